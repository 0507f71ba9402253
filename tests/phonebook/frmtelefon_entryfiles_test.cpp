// The files a record names: what the list shows of them, the "..." picker of a row, and the creation of a protocol
// file.
#include "PhoneBookFixture.h"

#include "phonebook/frmedit.h"

#include "support/WindowWatch.h"
#include "support/RecordingDialogs.h"

#include "platform/Clock.h"

#include <QDir>
#include <QPixmap>

using namespace kovartest;

namespace {

class EntryFilesTest : public PhoneBookTest {
protected:
    EntryFilesTest()
    {
        files = installRecordingDialogs(dialogs);
        platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 5, 7)));
    }
    ~EntryFilesTest() override { platform::Clock::reset(); }

    // A file of `size` bytes (made sparse, so a megabyte costs nothing).
    void sized(const QString& file, qint64 size, bool executable = false)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(size));
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    // The picker of `row` in column mode `mode`, answered by the dialogs already scripted.
    void pick(int row, int mode)
    {
        frmtelefon& b = book();
        b.HScroll1->setValue(mode);
        b.txtversch_Click(row);
        ASSERT_TRUE(b.Comausw[row]->isVisibleTo(b.form()));
        b.Comausw[row]->click();
    }

    // The records in memory as the file the load reads.
    void storeRecords() { write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())); }

    static bool shown(QWidget* w) { return !w->isHidden(); }

    RecordingDialogs* files = nullptr;
};

// What a click on a row derives from its record, and the icons every shown row gets from its own record.
TEST_F(EntryFilesTest, DetailsFollowTheSelectedRecordAndEachRowsFiles)
{
    struct Row {
        const char* number;
        bool host;
        QString protocol;       // stored path
        qint64 protocolSize;    // -1: no file
        bool valid;
        QString visualisation;  // stored path
        bool visIcon;
        qint64 archiveSize;     // -1: no file
        int16_t collectMode;
        int archiveIcon;        // 0 none, 1 picauto, 2 picnotauto
    };
    const QString h = home.path() + u'/';
    // Relative stored paths are opened in the program folder, names found without regard to case.
    sized(h + QStringLiteral("protokolle/anlage3.txt"), 4);
    sized(h + QStringLiteral("kerrowvis"), 10, true);
    sized(h + QStringLiteral("notizen"), 10);
    const Row rows[] = {
        {"192.168.0.1", true, h + "p0.txt", 3, false, QStringLiteral("C:\\Vis\\ANLAGE.EXE"), true, 999999, 8, 0},
        {"anlage-3", true, QStringLiteral("Protokolle\\ANLAGE3.TXT"), -1, true, {}, false, 1000000, 8, 1},
        {"host:23", true, h + "fehlt.txt", -1, false, h + "kerrowvis", true, 1000000, 0, 2},
        {"12a", true, {}, -1, false, h + "notizen", false, -1, 8, 0},
        {"0231 12,34", false, h + "p4.txt", 1000, true, QStringLiteral("anlage.exe.bak"), true, 1000001, 3, 2},
        {"", false, h + "p5.txt", 0, false, {}, false, 0, 8, 0},
    };
    for (int k = 0; k < int(std::size(rows)); ++k) {
        const Row& r = rows[k];
        kovar::PhoneBookRecord& rec = record(k);
        rec.Number = kovar::Variant::fromBytes(r.number);
        rec.ProtocolFile = kovar::Variant::fromText(r.protocol);
        rec.VisualisationFile = kovar::Variant::fromText(r.visualisation);
        const QString archive = h + QStringLiteral("archiv%1.dat").arg(k);
        rec.QuarterHourFile = kovar::Variant::fromText(archive);
        rec.CollectMode = r.collectMode;
        if (r.protocolSize >= 0)
            sized(r.protocol, r.protocolSize);
        if (r.archiveSize >= 0)
            sized(archive, r.archiveSize);
    }
    storeRecords();
    frmtelefon& b = load();
    kovar::ModuleState& ms = kovar::moduleState();

    for (int k = 0; k < int(std::size(rows)); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.number);
        EXPECT_EQ(shown(b.visthumb[k]), r.visIcon);
        EXPECT_EQ(shown(b.viertthumb[k]), r.archiveIcon != 0);
        if (r.archiveIcon != 0) {
            const QLabel* holder = r.archiveIcon == 1 ? b.picauto : b.picnotauto;
            EXPECT_EQ(b.viertthumb[k]->pixmap().cacheKey(), holder->pixmap().cacheKey());
        }

        b.Picture1_Click(k);
        EXPECT_EQ(ms.entryIsHost, r.host);
        EXPECT_EQ(ms.protocolFilePath, r.protocol);
        EXPECT_EQ(ms.protocolFileValid, r.valid);
        EXPECT_EQ(shown(b.Command4), r.valid);
    }

    // Nothing selected: no valid file, no button, and the path of the last selection stays.
    b.Picture1_Click(1);
    ASSERT_TRUE(ms.protocolFileValid);
    b.ResetRowColours();
    b.RefreshEntryDetails();
    EXPECT_FALSE(ms.protocolFileValid);
    EXPECT_FALSE(shown(b.Command4));
    EXPECT_EQ(ms.protocolFilePath, QStringLiteral("Protokolle\\ANLAGE3.TXT"));
    EXPECT_FALSE(ms.entryIsHost);
}

// A protocol file chosen in the picker is made ready for entries: created when missing, given the creation line when
// empty, never changed when it holds something. It is valid from the next refresh on.
TEST_F(EntryFilesTest, PickedProtocolFileIsCreatedWithItsFirstLineOnlyWhenEmpty)
{
    const QByteArray created = "neu angelegt am:  11.12.2024\r\n";
    ASSERT_EQ(created.size(), 30);
    struct Case {
        const char* name;
        QByteArray before; // "<none>": no file
        QByteArray after;
    };
    const Case cases[] = {
        {"neu.txt", "<none>", created},
        {"leer.txt", "", created},
        {"voll.txt", "\r\n11.12.2024 08:00:00  CONNECT ", "\r\n11.12.2024 08:00:00  CONNECT "},
    };
    frmtelefon& b = load();
    kovar::ModuleState& ms = kovar::moduleState();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before != "<none>")
            write(c.name, c.before);
        files->fileRequests.clear();
        dialogs->expectFile(QStringLiteral("Protokolldatei auswählen"), path(c.name));
        pick(row, 2);

        EXPECT_EQ(bytesOf(c.name), c.after);
        EXPECT_EQ(record(row).ProtocolFile.toString(), path(c.name));
        EXPECT_EQ(ms.protocolFilePath, path(c.name));
        EXPECT_FALSE(ms.protocolFileValid) << "valid only from the next refresh";
        b.Picture1_Click(row);
        EXPECT_TRUE(ms.protocolFileValid);
        EXPECT_TRUE(shown(b.Command4));
        ++row;
    }

    // Choosing again: the dialog is a save dialog starting in the file's folder with its name; Cancel changes nothing.
    files->fileRequests.clear();
    dialogs->expectFile(QStringLiteral("Protokolldatei auswählen"), {});
    pick(2, 2);
    ASSERT_EQ(files->fileRequests.size(), 1);
    const platform::FileDialogRequest& request = files->fileRequests.first();
    EXPECT_EQ(request.kind, platform::FileDialogRequest::Save);
    EXPECT_EQ(request.filter, QStringLiteral("Alle Dateien (*.*)|*.*"));
    EXPECT_EQ(request.initDir, home.path());
    EXPECT_EQ(request.fileName, QStringLiteral("voll.txt"));
    EXPECT_EQ(record(2).ProtocolFile.toString(), path("voll.txt"));

    // A stored name that does not exist: the folder, but no file name.
    record(3).ProtocolFile = kovar::Variant::fromText(QStringLiteral("c:\\Daten\\fehlt.txt"));
    b.VScroll1_Change();
    files->fileRequests.clear();
    dialogs->expectFile(QStringLiteral("Protokolldatei auswählen"), {});
    pick(3, 2);
    ASSERT_EQ(files->fileRequests.size(), 1);
    EXPECT_EQ(files->fileRequests.first().initDir, QStringLiteral("c:\\Daten"));
    EXPECT_TRUE(files->fileRequests.first().fileName.isEmpty());
}

TEST_F(EntryFilesTest, ProtocolFileThatCannotBeCreatedIsReportedAndStaysInvalid)
{
    frmtelefon& b = load();
    const QString chosen = path("kein-ordner/anlage.txt");
    dialogs->expectFile(QStringLiteral("Protokolldatei auswählen"), chosen);
    platform::ScriptedDialogs::Expectation e;
    e.kind = platform::ScriptedDialogs::Kind::Message;
    dialogs->expect(e);
    pick(0, 2);

    ASSERT_EQ(dialogs->shown().size(), 2);
    const auto& message = dialogs->shown().last();
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Protokolldatei kann nicht angelegt werden: ") + chosen
                                        + QStringLiteral(" (")))
        << message.text.toStdString();
    EXPECT_TRUE(message.text.endsWith(u')'));
    EXPECT_GT(message.text.size(), QStringLiteral("Protokolldatei kann nicht angelegt werden: ").size()
                                       + chosen.size() + 3)
        << "the reason is named";
    EXPECT_EQ(message.icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(record(0).ProtocolFile.toString(), chosen);
    b.Picture1_Click(0);
    EXPECT_FALSE(kovar::moduleState().protocolFileValid);
    EXPECT_FALSE(shown(b.Command4));
}

// A visualisation or archive must exist: a missing one is reported and the dialog comes again until the user picks an
// existing file or cancels; a path the system refuses to look at ends the picker with the system's reason.
TEST_F(EntryFilesTest, VisualisationAndArchiveMustExist)
{
    frmtelefon& b = load();
    record(0).VisualisationFile = kovar::Variant::fromText(QStringLiteral("alt.exe"));
    b.VScroll1_Change();

    // Mode 3: missing, then Cancel: nothing stored.
    dialogs->expectFile(QStringLiteral("Visualisierungsdatei auswählen"), path("fehlt.exe"));
    dialogs->expectMessage(path("fehlt.exe") + QStringLiteral(" nicht gefunden!"), platform::MsgResult::OK);
    dialogs->expectFile(QStringLiteral("Visualisierungsdatei auswählen"), {});
    pick(0, 3);
    EXPECT_EQ(record(0).VisualisationFile.toString(), QStringLiteral("alt.exe"));
    EXPECT_EQ(dialogs->shown()[1].icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(path("fehlt.exe"))) << "nothing is created";

    // Mode 4: missing, then an existing file: stored.
    sized(path("archiv.dat"), 10);
    dialogs->expectFile(QStringLiteral("1/4h Datei auswählen"), path("fehlt.dat"));
    dialogs->expectMessage(path("fehlt.dat") + QStringLiteral(" nicht gefunden!"), platform::MsgResult::OK);
    dialogs->expectFile(QStringLiteral("1/4h Datei auswählen"), path("archiv.dat"));
    pick(1, 4);
    EXPECT_EQ(record(1).QuarterHourFile.toString(), path("archiv.dat"));

    // A name longer than the system takes: its reason, and no second dialog.
    const QString tooLong = home.filePath(QString(300, u'x'));
    dialogs->expectFile(QStringLiteral("Visualisierungsdatei auswählen"), tooLong);
    dialogs->expectMessage(qt_error_string(ENAMETOOLONG), platform::MsgResult::OK);
    pick(2, 3);
    EXPECT_TRUE(record(2).VisualisationFile.isEmpty());
}

// "Protokoll editieren" opens the editor on the selected record's file, modally over the phone book.
TEST_F(EntryFilesTest, EditButtonOpensTheEditorOnTheSelectedFile)
{
    write("anlage.txt", "neu angelegt am:  11.12.2024\r\n");
    record(4).ProtocolFile = kovar::Variant::fromText(path("anlage.txt"));
    storeRecords();
    frmtelefon& b = load();
    b.Picture1_Click(4);
    ASSERT_TRUE(shown(b.Command4));

    QString caption;
    QString text;
    whenShownModally<frmedit>([&](frmedit& editor) {
        caption = editor.windowTitle();
        text = editor.Richtxtedit->toPlainText();
        editor.Command1->click();
    });
    b.Command4->click();
    EXPECT_EQ(caption, QStringLiteral("Editor ") + path("anlage.txt"));
    EXPECT_EQ(text, QStringLiteral("neu angelegt am:  11.12.2024\n"));
    EXPECT_TRUE(b.isLoaded());
}

} // namespace
