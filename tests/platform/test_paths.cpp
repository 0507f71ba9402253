/*
 * Checks how platform paths map stored Windows paths onto this machine. The fixture points
 * KOVAR_DRIVES and KOVAR_HOME into a temporary folder, and restores the caller's values
 * afterwards. hostPath turns a drive path into a path under the drives folder, and a relative path
 * into one under the program folder, matching existing entries without regard to case. programPath
 * looks for a program under its stored name or without ".exe". folderOfPath and fileNameOfPath
 * split a path at its last separator.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

void touch(const QString& path)
{
    // QFile does not create missing folders, so the parent path is made first. The file is opened
    // only to create it empty.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class Paths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The current values are kept so TearDown can give the environment back exactly as it was.
        savedDrives = qgetenv("KOVAR_DRIVES");
        savedHome = qgetenv("KOVAR_HOME");
        qputenv("KOVAR_DRIVES", drives().toUtf8());
        qputenv("KOVAR_HOME", (temp.path() + QStringLiteral("/home")).toUtf8());
    }
    void TearDown() override
    {
        restore("KOVAR_DRIVES", savedDrives);
        restore("KOVAR_HOME", savedHome);
    }
    static void restore(const char* name, const QByteArray& value)
    {
        // qgetenv gives a null array for a variable that was not set at all, so such a variable is
        // removed again rather than left set to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QString drives() const { return temp.path() + QStringLiteral("/drives"); }

    QTemporaryDir temp;
    QByteArray savedDrives;
    QByteArray savedHome;
};

} // namespace

TEST_F(Paths, StoredPathsMapIntoTheDrivesFolder)
{
    const QString d = drives();
    // With nothing on disk, no part can be matched, so every part keeps its stored spelling. The
    // drive letter becomes the first folder under the drives folder.
    EXPECT_EQ(hostPath(QStringLiteral("c:\\Daten\\Datencsv\\telefon.txt")),
              d + QStringLiteral("/c/Daten/Datencsv/telefon.txt"))
        << "nothing exists yet: kept as given";

    touch(d + QStringLiteral("/c/daten/a.dat"));
    touch(d + QStringLiteral("/S/Eigene Dateien/x.txt"));
    touch(d + QStringLiteral("/c/daten/telefon.par"));
    // Existing entries fix the spelling: "C:\DATEN\A.DAT" becomes /c/daten/a.dat. The first part
    // with no match, and every part after it, keep the stored spelling, as with
    // Datencsv/telefon.txt. Either slash separates parts and a trailing separator is dropped. "."
    // and ".." are resolved, but ".." never climbs above the drive folder. An empty path gives an
    // empty path.
    const struct {
        QString stored;
        QString host;
    } cases[] = {
        {QStringLiteral("c:\\Daten\\Datencsv\\telefon.txt"), d + QStringLiteral("/c/daten/Datencsv/telefon.txt")},
        {QStringLiteral("C:\\DATEN\\A.DAT"), d + QStringLiteral("/c/daten/a.dat")},
        {QStringLiteral("c:\\Daten\\TELEFON.PAR"), d + QStringLiteral("/c/daten/telefon.par")},
        {QStringLiteral("c:/daten\\A.dat"), d + QStringLiteral("/c/daten/a.dat")},
        {QStringLiteral("s:\\eigene dateien\\X.TXT"), d + QStringLiteral("/S/Eigene Dateien/x.txt")},
        {QStringLiteral("d:\\Neu\\Ordner\\"), d + QStringLiteral("/d/Neu/Ordner")},
        {QStringLiteral("c:\\"), d + QStringLiteral("/c")},
        {QStringLiteral("c:\\Daten\\.\\..\\DATEN\\a.dat"), d + QStringLiteral("/c/daten/a.dat")},
        {QStringLiteral("c:\\..\\..\\daten\\a.dat"), d + QStringLiteral("/c/daten/a.dat")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostPath(c.stored), c.host) << c.stored.toStdString();

    EXPECT_EQ(drivesFolder(), d);
    EXPECT_EQ(programFolder(), temp.path() + QStringLiteral("/home"));
}

// Case is folded only where a stored Windows path is mapped; a path of this machine names exactly one file.
TEST_F(Paths, OnlyStoredWindowsPathsAreFoundWithoutRegardToCase)
{
    const QString home = temp.path() + QStringLiteral("/home");
    touch(home + QStringLiteral("/Telefon.PAR"));
    touch(home + QStringLiteral("/Sub/Dispauf.par"));
    touch(temp.path() + QStringLiteral("/logs/Anlage.LOG"));
    const struct {
        QString stored;
        QString host;
    } cases[] = {
        // Relative stored paths belong to the program folder.
        {QStringLiteral("telefon.par"), home + QStringLiteral("/Telefon.PAR")},
        {QStringLiteral("sub\\DISPAUF.PAR"), home + QStringLiteral("/Sub/Dispauf.par")},
        {QStringLiteral("..\\..\\telefon.par"), home + QStringLiteral("/Telefon.PAR")},
        {QStringLiteral("neu\\datei.txt"), home + QStringLiteral("/neu/datei.txt")},
        // Absolute paths of this machine are used as they are.
        {temp.path() + QStringLiteral("/logs/anlage.log"), temp.path() + QStringLiteral("/logs/anlage.log")},
        {temp.path() + QStringLiteral("/LOGS/Anlage.LOG"), temp.path() + QStringLiteral("/LOGS/Anlage.LOG")},
        {temp.path() + QStringLiteral("/logs/Anlage.LOG"), temp.path() + QStringLiteral("/logs/Anlage.LOG")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostPath(c.stored), c.host) << c.stored.toStdString();
}

TEST_F(Paths, ARelativeProgramFolderIsTakenFromTheWorkingFolderOfTheStart)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    qputenv("KOVAR_HOME", "prog/../kovar");
    // This first call must come while the working folder is still temp, where "prog/../kovar"
    // resolves to temp/kovar. The later calls show that the value stays the same after the working
    // folder moves.
    const QString folder = programFolder();
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    EXPECT_EQ(folder, temp.path() + QStringLiteral("/kovar"));
    EXPECT_EQ(programFolder(), folder) << "a later change of the working folder does not move it";
    EXPECT_EQ(hostPath(QStringLiteral("telefon.par")), folder + QStringLiteral("/telefon.par"));
    // This gives the working folder back, so other tests that resolve relative paths are not
    // affected.
    QDir::setCurrent(before);
}

TEST_F(Paths, ProgramPathFallsBackToTheNameWithoutExe)
{
    // halvoria exists only without its extension, so the fallback finds it. KERROW.EXE is found by
    // a match that ignores case. A missing program, or a path that names a folder, yields an empty
    // string.
    touch(drives() + QStringLiteral("/c/vis/halvoria"));
    touch(drives() + QStringLiteral("/c/vis/kerrow.exe"));
    const QString d = drives();
    EXPECT_EQ(programPath(QStringLiteral("c:\\vis\\halvoria.exe")), d + QStringLiteral("/c/vis/halvoria"));
    EXPECT_EQ(programPath(QStringLiteral("c:\\VIS\\KERROW.EXE")), d + QStringLiteral("/c/vis/kerrow.exe"));
    EXPECT_EQ(programPath(QStringLiteral("c:\\vis\\fehlt.exe")), QString());
    EXPECT_EQ(programPath(QStringLiteral("c:\\vis")), QString()) << "a folder is no program";
}

TEST(PathParts, FolderAndFileNameSplitAtEitherSeparator)
{
    const struct {
        const char* stored;
        const char* folder;
        const char* file;
    } cases[] = {
        {"c:\\Daten\\Datencsv\\telefon.txt", "c:\\Daten\\Datencsv", "telefon.txt"},
        {"/home/k/einst.par", "/home/k", "einst.par"},
        {"c:\\mix/a\\b.dat", "c:\\mix/a", "b.dat"},
        {"nurname.log", "", "nurname.log"},
        {"c:\\ordner\\", "c:\\ordner", ""},
    };
    // The split is at the last separator of either kind. A bare name has an empty folder, and a
    // trailing separator leaves an empty file name with the folder stripped of that separator.
    for (const auto& c : cases) {
        EXPECT_EQ(folderOfPath(QString::fromUtf8(c.stored)), QString::fromUtf8(c.folder)) << c.stored;
        EXPECT_EQ(fileNameOfPath(QString::fromUtf8(c.stored)), QString::fromUtf8(c.file)) << c.stored;
    }
}
