// The terminal program as a whole, started as its own process on a simulated line.
#include "support/FrameFixture.h"

#include "controller-sim/SimPty.h"

#include "shared/PhoneBookBytes.h"
#include "support/FileChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kovartest::waitUntil;

namespace {

// True while process `pid` holds `device` open.
bool holdsOpen(qint64 pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == device)
            return true;
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KOVAR_HOME"), home.path());
        env.insert(QStringLiteral("KOVAR_DRIVES"), home.filePath(QStringLiteral("drives")));
        env.insert(QStringLiteral("KOVAR_COM1"), line.slavePath());
        env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("0.05"));
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(KOVAR_BIN_DIR "/kovarv72"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    QTemporaryDir home;
    sim::SimPty line;
    QProcess program;
};

} // namespace

TEST_F(ProgramTest, FirstStartOpensThePortWritesItsFilesAndEndsCleanlyWhenClosed)
{
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));

    ASSERT_TRUE(waitUntil([&] { return holdsOpen(program.processId(), line.slavePath()); }, 20000))
        << "the serial port was not opened";
    // The line gets its settings just after the device is opened.
    EXPECT_TRUE(waitUntil([&] { return line.lineSettings() == QStringLiteral("19200,n,8,1"); }, 20000))
        << line.lineSettings().toStdString();
    for (const char* name : {"einst.par", "lan.par", "datpfad.par"})
        EXPECT_TRUE(QFileInfo::exists(home.filePath(QString::fromLatin1(name)))) << name;

    // The system asking the program to end closes its window: settings saved, port drained and closed.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The count of this start reached the file with the save at the end.
    kovar::Settings stored;
    kovar::SettingsLoader loader(home.path(), stored);
    EXPECT_EQ(loader.readPass(), kovar::SettingsLoader::Pass::Completed);
    EXPECT_EQ(stored.terminal.restartCounter.toInt(-1), 1);
}

TEST_F(ProgramTest, ResumedCollectionLoadsThePhoneBookUnseenAndTheEndKeepsItsFile)
{
    // Settings of an earlier version, a collection interrupted at entry 3, and a phone book with legacy marks.
    kovar::Settings settings;
    {
        kovar::SettingsLoader loader(home.path(), settings);
        while (loader.readPass() == kovar::SettingsLoader::Pass::StartOver) {
        }
    }
    kovar::applyRecoveryDefaults(settings.terminal, home.path());
    settings.terminal.settingsVersion2 = kovar::Variant::fromInteger(21);
    settings.network.autoCollectIndex = kovar::Variant::fromInteger(3);
    kovar::writeSettingsFiles(home.path(), settings);
    const QString book = home.filePath(QStringLiteral("telefon.par"));
    const QByteArray records = phonebookbytes::richFile().records;
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records);
    }
    const ino_t inode = kovartest::inodeOf(book);

    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    // The resume 20 s after the start loads the phone book, which makes the missing snapshot file.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(home.filePath(QStringLiteral("dispauf.par"))); }, 30000))
        << "the phone book was not loaded";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);

    kovar::Settings stored;
    kovar::SettingsLoader loader(home.path(), stored);
    EXPECT_EQ(loader.readPass(), kovar::SettingsLoader::Pass::Completed);
    EXPECT_EQ(stored.terminal.settingsVersion2.toInt(), 22);
    EXPECT_EQ(stored.network.autoCollectIndex.toInt(), 0);
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), records);
    EXPECT_EQ(kovartest::inodeOf(book), inode);
}
