// The phone book's load, its closes and its files.
#include "PhoneBookFixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using kovar::Variant;
using kovartest::inodeOf;
using kovartest::PhoneBookTest;
using kovartest::waitUntil;
namespace pb = phonebookbytes;

namespace {

// Start of the message shown when a save close finds the book was not read whole; the file path
// follows it.
const QString kRefused = QStringLiteral("Das Telefonbuch wurde nicht vollständig gelesen und wird nicht gespeichert: ");

} // namespace

TEST_F(PhoneBookTest, LoadAndSaveCloseWriteExactlyTheRecords)
{
    // The "unknown" file is valid up to record 5, whose Name has the type 99 that the reader
    // cannot handle; the 3 records after it are never reached.
    const pb::RichFile rich = pb::richFile();
    StoredBytes unknown;
    pb::emptyLegacyRecords(unknown, pb::kLegacyRecords);
    pb::emptyRecords(unknown, 5);
    unknown.raw16(5).unknownType(99);
    pb::emptyRecords(unknown, 3);

    struct Case {
        const char* name;
        bool exists;
        QByteArray before;
        // An empty after marks a refused save, which leaves the file as it was.
        QByteArray after; // empty: refused, the file stays as it was
    };
    const Case cases[] = {
        {"missing file", false, {}, pb::emptyFile()},
        {"every kind of field, a stale tail", true, rich.withTail, rich.records},
        {"short file", true, pb::emptyFile().left(1000), pb::emptyFile()},
        {"unknown type in record 5's Name", true, unknown.data(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed so that each case starts from only what it writes itself.
        QFile::remove(path("telefon.par"));
        QFile::remove(path("dispauf.par"));
        if (c.exists)
            write("telefon.par", c.before);
        // The inode shows whether a save replaced the file or wrote into the old one.
        const ino_t inode = inodeOf(path("telefon.par"));

        frmtelefon& b = load();
        // Both files exist from the load on; a missing one is created empty.
        EXPECT_EQ(bytesOf("telefon.par"), c.before);
        EXPECT_EQ(bytesOf("dispauf.par"), QByteArray());

        if (c.after.isEmpty())
            dialogs->expectMessage(kRefused + path("telefon.par"), platform::MsgResult::OK);
        // The refused save still closes the form.
        b.Command11->click();
        EXPECT_FALSE(b.isLoaded()) << "the close goes on";

        if (c.after.isEmpty()) {
            // Same bytes and same inode: a refused save neither rewrites nor replaces the file,
            // and dispauf.par stays empty.
            EXPECT_EQ(bytesOf("telefon.par"), c.before);
            EXPECT_EQ(inodeOf(path("telefon.par")), inode);
            EXPECT_EQ(bytesOf("dispauf.par"), QByteArray()) << "nothing is written";
            EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
        } else {
            // A save writes exactly the records: a stale tail is dropped, and a short file is
            // padded to a full empty book. dispauf.par receives 601 empty values.
            EXPECT_EQ(bytesOf("telefon.par"), c.after);
            if (c.exists) {
                EXPECT_NE(inodeOf(path("telefon.par")), inode) << "a new file takes the old one's place";
            }
            EXPECT_EQ(bytesOf("dispauf.par"), StoredBytes().empties(601).data());
        }
    }
    // A full book of empty records is 122602 bytes.
    EXPECT_EQ(pb::emptyFile().size(), 122602);
    // The refused records stay in memory.
    EXPECT_EQ(record(5).Index, 5);
}

TEST_F(PhoneBookTest, MigrationClearsLegacyCollectModesOnce)
{
    const pb::RichFile rich = pb::richFile();
    write("telefon.par", rich.records);
    // Version 21 makes the next save clear the collect modes of legacy records; the stored version
    // then becomes 22, so this runs once.
    kovar::settings().terminal.settingsVersion2 = Variant::fromInteger(21);

    load().Command11_Click();

    EXPECT_EQ(kovar::settings().terminal.settingsVersion2.toInt(), 22);
    // The saved bytes equal pb::richFile(0).records.
    EXPECT_EQ(bytesOf("telefon.par"), pb::richFile(0).records);
    EXPECT_EQ(kovar::phoneBook()[0].CollectMode, 8) << "only legacy records change";
}

TEST_F(PhoneBookTest, InsertAtPositionOneOfAnEmptyBook)
{
    frmtelefon& b = load();
    b.Picture1_Click(0);
    dialogs->expectMessage(QStringLiteral("Soll an Pos 1  eine freie Zeile eingefügt werden?"),
                           platform::MsgResult::Yes);
    b.Command5->click();
    b.Command11->click();

    StoredBytes expected;
    pb::emptyLegacyRecords(expected, pb::kLegacyRecords);
    // Record 0 as the insert writes it: Index 0, empty strings, zero integers, SpareDate 32874.0,
    // more empty strings and nine empty values. The file comes out 14 bytes longer than an empty
    // book.
    expected.raw16(0).strings(5, "").raw16(0).raw32(0).raw32(0).rawDouble(32874.0).strings(2, "").empties(9);
    pb::emptyRecords(expected, pb::kRecords - 1);
    EXPECT_EQ(bytesOf("telefon.par"), expected.data());
    EXPECT_EQ(expected.size(), 122616);
}

TEST_F(PhoneBookTest, SnapshotFileRoundTripsAndAFailingWriteKeepsItWhole)
{
    // Large enough that a limit the phone-book file passes stops it.
    StoredBytes snapshots;
    // 3 values plus 4 strings plus 594 empties make the 601 values of the snapshot file. The
    // trailing "tail" must be dropped by the save.
    snapshots.string("Bild \xe4").longValue(3).null();
    for (int i = 0; i < 4; ++i)
        snapshots.string(QByteArray(60000, char('a' + i)));
    snapshots.empties(601 - 7);
    write("dispauf.par", snapshots.data() + "tail");

    load().Command11_Click();
    EXPECT_EQ(bytesOf("dispauf.par"), snapshots.data());
    EXPECT_EQ(bytesOf("telefon.par"), pb::emptyFile());

    // The values of an earlier load are written back even when a snapshot taken since kept the next load from
    // reading the file.
    kovar::moduleState().snapshotTaken = true;
    write("dispauf.par", QByteArray("changed"));
    const ino_t inode = inodeOf(path("dispauf.par"));
    const QString failure = QStringLiteral("Telefonbuch kann nicht gespeichert werden: ") + path("dispauf.par") +
                            QStringLiteral(" (File too large)");
    {
        // 150000 bytes lets the 122602-byte phone-book file through, but stops the snapshot file
        // with its four 60000-byte strings.
        kovartest::FileSizeLimit limit(150000);
        dialogs->expectMessage(failure, platform::MsgResult::Cancel);
        load().Command11_Click();
    }
    EXPECT_EQ(dialogs->shown().last().buttons, platform::MsgButtons::RetryCancel);
    // Answering Cancel keeps the old file under the same inode, so a failed write never leaves a
    // partly written file.
    EXPECT_EQ(bytesOf("dispauf.par"), QByteArray("changed"));
    EXPECT_EQ(inodeOf(path("dispauf.par")), inode);
    {
        kovartest::FileSizeLimit limit(150000);
        // Retry first lifts the limit; the second try then writes the values read by the earlier
        // load.
        dialogs->expectMessage(failure, platform::MsgResult::Retry, [&limit] {
            limit.lift();
            return true;
        });
        load().Command11_Click();
    }
    EXPECT_EQ(bytesOf("dispauf.par"), snapshots.data());
}

TEST_F(PhoneBookTest, SnapshotsNotReadInThisRunAreNotWritten)
{
    // A snapshot taken before the phone book's first load: the file's values were never read.
    write("dispauf.par", StoredBytes().string("alt").data());
    kovar::moduleState().snapshotTaken = true;
    // Because snapshotTaken was set before any load, this run never read dispauf.par, and the
    // close leaves it as it was.
    load().Command11_Click();
    EXPECT_EQ(bytesOf("dispauf.par"), StoredBytes().string("alt").data());
    EXPECT_EQ(bytesOf("telefon.par"), pb::emptyFile());
}

TEST_F(PhoneBookTest, ImportReadsAnotherFileWhoseRecordsLaterSavesWrite)
{
    const pb::RichFile rich = pb::richFile();
    // The tail after the records of other.par must not survive a later save.
    write("other.par", rich.withTail);
    write("bad.par", StoredBytes().raw16(0).unknownType(50).data());
    frmtelefon& b = load();
    const QString title = QStringLiteral("Telefonnummern importieren");

    // Cancelled, and a file that cannot be read whole: nothing changes.
    dialogs->expectFile(title, QString());
    // An empty path from the dialog counts as Cancel.
    b.mnutele_Click();
    dialogs->expectFile(title, path("bad.par"));
    dialogs->expectMessage(QStringLiteral("Datei kann nicht als Telefonbuch gelesen werden: ") + path("bad.par"),
                           platform::MsgResult::OK);
    b.mnutele_Click();
    // Neither the cancel nor the bad file moves the book's path or touches the records.
    EXPECT_EQ(kovar::settings().terminal.phoneBookPath.toString(), path("telefon.par"));
    EXPECT_TRUE(record(0).Name.isEmpty());

    dialogs->expectFile(title, path("other.par"));
    b.mnutele_Click();
    // A successful import switches the book's path to the chosen file and refreshes the rows from
    // its records.
    EXPECT_EQ(kovar::settings().terminal.phoneBookPath.toString(), path("other.par"));
    EXPECT_EQ(b.nam1[0]->text(), QStringLiteral("Müller Wärme"));
    EXPECT_EQ(b.num1[0]->text(), QStringLiteral("5551234"));

    // "Abbrechen" goes back to the book and the path as loaded.
    b.cmdCancel_Click();
    EXPECT_EQ(kovar::settings().terminal.phoneBookPath.toString(), path("telefon.par"));
    EXPECT_TRUE(record(0).Name.isEmpty());
    EXPECT_TRUE(record(0).Number.isEmpty());

    // Imported and saved: the chosen file gets the records, the old one stays.
    dialogs->expectFile(title, path("other.par"));
    // The save close writes to the imported path. telefon.par stays the empty file the first load
    // created.
    load().mnutele_Click();
    book().Command11_Click();
    EXPECT_EQ(bytesOf("other.par"), rich.records);
    EXPECT_EQ(bytesOf("telefon.par"), QByteArray());
}

// A name that does not exist (mistyped, or gone before it is read) is no phone book: the user is told, and the list,
// the book's path and the folder's files stay as they were, also through the "OK" close that follows.
TEST_F(PhoneBookTest, ImportOfAMissingFileChangesNothing)
{
    const pb::RichFile rich = pb::richFile();
    write("telefon.par", rich.records);
    frmtelefon& b = load();
    // The first row's name is kept to check that the failed import leaves both the row and the
    // record unchanged.
    const QString name = b.nam1[0]->text();
    ASSERT_FALSE(name.isEmpty());
    const QDir folder(home.path());
    // The folder's file list is taken so the close below can be shown to create no new file.
    const QStringList files = folder.entryList(QDir::Files);

    dialogs->expectFile(QStringLiteral("Telefonnummern importieren"), path("telefn.par"));
    dialogs->expectMessage(path("telefn.par") + QStringLiteral(" nicht gefunden!"), platform::MsgResult::OK);
    b.mnutele_Click();
    ASSERT_EQ(dialogs->shown().size(), 2);
    // The dialog only accepts a file that exists; the name typed here is missing all the same, so
    // the message is still shown.
    EXPECT_TRUE(dialogs->shown().first().fileMustExist) << "the dialog accepts only an existing file";
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(b.nam1[0]->text(), name);
    EXPECT_EQ(nameOf(0), name);

    // An OK close after the failed import leaves the path, the folder and telefon.par unchanged.
    b.cmdOK_Click();
    EXPECT_EQ(kovar::settings().terminal.phoneBookPath.toString(), path("telefon.par"));
    EXPECT_EQ(folder.entryList(QDir::Files), files);
    EXPECT_EQ(bytesOf("telefon.par"), rich.records);
}

TEST_F(PhoneBookTest, EveryCloseActsOnItsOwnMode)
{
    // Closer lists the six ways a close can start; each case pairs one of them with whether the
    // file is written and whether the settings area is copied back.
    enum class Closer { SaveButton, CloseBox, Escape, OK, AutoClose, Cancel };
    struct Case {
        const char* name;
        Closer closer;
        bool written;
        bool copiedBack;
    };
    const Case cases[] = {
        {"Schließen und Änderungen SPEICHERN", Closer::SaveButton, true, true},
        {"close box", Closer::CloseBox, true, true},
        {"Esc", Closer::Escape, true, true},
        {"OK", Closer::OK, false, true},
        {"automatic close", Closer::AutoClose, false, true},
        {"Abbrechen", Closer::Cancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("telefon.par"));
        // Preset before each load, so the Cancel case can show it is left untouched.
        kovar::settings().terminal.callerName = Variant::fromText(QStringLiteral("Fa. Wendrik"));
        frmtelefon& b = load();
        b.form()->show();
        b.nam1[0]->setText(QStringLiteral("Neue Anlage"));
        b.txtanrufer->setText(QStringLiteral("Fa. Nachtschicht"));
        // An edit in a name cell goes into the record in memory at once.
        EXPECT_EQ(nameOf(0), QStringLiteral("Neue Anlage"));

        switch (c.closer) {
        case Closer::SaveButton: b.Command11->click(); break;
        case Closer::CloseBox: b.form()->close(); break;
        case Closer::Escape: QTest::keyClick(b.form(), Qt::Key_Escape); break;
        case Closer::OK: b.cmdOK->click(); break;
        case Closer::AutoClose:
            // With the counter already at 300, a single tick is enough to start the automatic
            // close.
            b.autoCloseTicks = 300;
            b.Timer99_Timer();
            break;
        case Closer::Cancel: b.cmdCancel->click(); break;
        }

        EXPECT_FALSE(b.isLoaded());
        // A written file is the empty-book size plus 13 bytes for the one edited name; an
        // unwritten file does not exist and reads as empty.
        EXPECT_EQ(bytesOf("telefon.par").size(), c.written ? 122602 + 13 : 0);
        EXPECT_EQ(kovar::settings().terminal.callerName.toString(),
                  c.copiedBack ? QStringLiteral("Fa. Nachtschicht") : QStringLiteral("Fa. Wendrik"));
        // Only "Abbrechen" takes the edit back.
        EXPECT_EQ(nameOf(0), c.closer == Closer::Cancel ? QString() : QStringLiteral("Neue Anlage"));
        // Both close-mode flags are reset after every close, whatever its kind.
        EXPECT_FALSE(b.closeWithoutSaving);
        EXPECT_FALSE(b.closeCancelled);
    }

    // A close box after an "OK" close saves: the button's mode held for its own close only.
    QFile::remove(path("telefon.par"));
    load().cmdOK_Click();
    EXPECT_EQ(bytesOf("telefon.par"), QByteArray());
    load().form()->close();
    EXPECT_EQ(bytesOf("telefon.par"), pb::emptyFile());
}

TEST_F(PhoneBookTest, CancelAfterEditsLeavesFilesAndSettingsAndRestoresTheRecords)
{
    const pb::RichFile rich = pb::richFile();
    write("telefon.par", rich.records);
    write("dispauf.par", QByteArray());
    const kovar::TerminalSettings before = kovar::settings().terminal;

    frmtelefon& b = load();
    b.nam1[0]->setText(QStringLiteral("Umbenannt"));
    b.Picture1_Click(1);
    dialogs->expectMessage(QString(), platform::MsgResult::Yes);
    b.Command6_Click();
    b.txtmodinit->setText(QStringLiteral("&f"));
    // The delete has taken effect in memory before Cancel.
    EXPECT_EQ(nameOf(1998), QStringLiteral("Kabelwerk"));
    b.cmdCancel_Click();

    // Cancel writes neither file, leaves the terminal settings as they were before the load, and
    // puts the records back as the file holds them.
    EXPECT_EQ(bytesOf("telefon.par"), rich.records);
    EXPECT_EQ(bytesOf("dispauf.par"), QByteArray());
    EXPECT_EQ(kovar::settings().terminal.modemInit, before.modemInit);
    EXPECT_EQ(kovar::settings().terminal.selectedRow, before.selectedRow);
    EXPECT_TRUE(kovar::phoneBook() == *recordsIn(rich.records));
}

TEST_F(PhoneBookTest, CloseCopiesTheSelectionBackUnlessADialNamedThePanel)
{
    // Record 101 is given a visualisation file and snapshot bytes, so the close can be checked to
    // copy both.
    name(101, QStringLiteral("Heizwerk Süd"));
    record(101).VisualisationFile = Variant::fromText(QStringLiteral("c:\\vis\\kerrowvis.exe"));
    record(101).Snapshot = Variant::fromBytes("Bild S\xfc\x64");
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    kovar::ModuleState& ms = kovar::moduleState();

    struct Case {
        QString panel;
        QString projectAfter;
    };
    // A panel showing "offline" takes the name of the selected record, and so does the project. A
    // panel ending in "ANGEWÄHLT" keeps its text, and the project stays "Anlage X".
    const Case cases[] = {
        {QStringLiteral("offline"), QStringLiteral("Heizwerk Süd")},
        {QStringLiteral("Anlage X ANGEWÄHLT"), QStringLiteral("Anlage X")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel.toStdString());
        frmtelefon& b = load();
        // With the view at 100, row 1 is record 101.
        b.VScroll1->setValue(100);
        b.Picture1_Click(1);
        ms.projectName = QStringLiteral("Anlage X");
        mainWindow.panel = c.panel;
        mainWindow.snapshot.clear();
        b.cmdOK_Click();

        EXPECT_EQ(ms.projectName, c.projectAfter);
        EXPECT_EQ(mainWindow.panel, c.panel == QStringLiteral("offline") ? c.projectAfter : c.panel);
        // Row, first visible entry, visualisation path and snapshot are copied back in both cases.
        EXPECT_EQ(kovar::settings().terminal.selectedRow, 1);
        EXPECT_EQ(kovar::settings().terminal.firstVisibleEntry.toInt(), 100);
        EXPECT_EQ(ms.visualisationPath, QStringLiteral("c:\\vis\\kerrowvis.exe"));
        EXPECT_EQ(mainWindow.snapshot, QByteArray("Bild S\xfc\x64"));
    }

    // A selection scrolled out of the rows is saved as no row.
    frmtelefon& b = load();
    b.Picture1_Click(1);
    // At top 150, record 101 falls before the first row, so the saved row becomes -1.
    b.VScroll1->setValue(150);
    ms.selectedEntryIndex = 101;
    b.cmdOK_Click();
    EXPECT_EQ(kovar::settings().terminal.selectedRow, -1);
}

TEST_F(PhoneBookTest, LoadRestoresTheSavedRow)
{
    for (int i = 100; i <= 110; ++i) {
        name(i, QStringLiteral("Anlage %1").arg(i));
        record(i).Snapshot = Variant::fromText(QStringLiteral("Bild %1").arg(i));
    }
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    kovar::TerminalSettings& t = kovar::settings().terminal;
    kovar::ModuleState& ms = kovar::moduleState();
    t.firstVisibleEntry = Variant::fromInteger(100);

    // Row 3 under top 100 restores record 103, shown as number 104. Its snapshot and name go to
    // the main window, the project and the panel.
    t.selectedRow = 3;
    frmtelefon& b = load();
    EXPECT_EQ(selected(), 103);
    EXPECT_EQ(redRows(), std::vector<int>{3});
    EXPECT_EQ(b.nr[3]->text(), QStringLiteral("104"));
    EXPECT_EQ(mainWindow.snapshot, QByteArray("Bild 103"));
    EXPECT_EQ(ms.projectName, QStringLiteral("Anlage 103"));
    EXPECT_EQ(mainWindow.panel, QStringLiteral("Anlage 103"));
    EXPECT_EQ(b.mnuloginauto->isChecked(), false);
    b.cmdOK_Click();

    // With no saved row nothing is selected, the project keeps its name, and the panel takes it.
    t.selectedRow = -1;
    ms.projectName = QStringLiteral("vorher");
    mainWindow.panel.clear();
    mainWindow.snapshot.clear();
    // The auto-login menu item follows the network setting at load.
    kovar::settings().network.autoLogin = Variant::fromBoolean(true);
    load();
    EXPECT_EQ(selected(), -1);
    EXPECT_TRUE(redRows().empty());
    EXPECT_EQ(ms.projectName, QStringLiteral("vorher"));
    EXPECT_EQ(mainWindow.panel, QStringLiteral("vorher"));
    EXPECT_TRUE(mainWindow.snapshot.isEmpty());
    EXPECT_EQ(book().mnuloginauto->isChecked(), true);
}

TEST_F(PhoneBookTest, FirstRunEntryGoesIntoAnEmptyRecordZeroUntilASaveFilesIt)
{
    kovar::TerminalSettings& t = kovar::settings().terminal;
    // The first-run entry is written into record 0 because the restart counter is 1 and that
    // record is empty. The number must be digits only.
    t.restartCounter = Variant::fromInteger(1);
    StoredBytes file;
    pb::emptyLegacyRecords(file, pb::kLegacyRecords);
    pb::emptyRecords(file, 100);
    file.raw16(100).string("Hundert").string("100").empties(3).raw16(0).raw32(0).raw32(0).rawDouble(0.0).empties(11);
    write("telefon.par", file.data());

    // The list starts at 100: row 0 briefly shows the entry, record 100 keeps its own name.
    t.firstVisibleEntry = Variant::fromInteger(100);
    frmtelefon& b = load();
    EXPECT_EQ(nameOf(0), QStringLiteral("Kerrowstr. Tollmar"));
    EXPECT_EQ(record(0).Remarks.toString(), QStringLiteral("Modemzugang"));
    EXPECT_EQ(record(0).VisualisationFile.toString(), home.path() + QStringLiteral("/kerrowvis.exe"));
    const QByteArray number = record(0).Number.toBytes();
    EXPECT_FALSE(number.isEmpty());
    EXPECT_TRUE(std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(nameOf(100), QStringLiteral("Hundert"));
    EXPECT_EQ(record(100).Number.toString(), QStringLiteral("100"));
    EXPECT_EQ(b.nam1[0]->text(), QStringLiteral("Hundert"));
    // The OK close writes nothing, so the file is unchanged.
    b.cmdOK_Click();
    EXPECT_EQ(bytesOf("telefon.par"), file.data()) << "memory only";

    // The list at 0 shows it in row 0; a save close files it.
    t.firstVisibleEntry = Variant::fromInteger(0);
    load();
    EXPECT_EQ(book().nam1[0]->text(), QStringLiteral("Kerrowstr. Tollmar"));
    // The save close writes the entry into record 0 of the file, next to record 100.
    book().Command11_Click();
    const auto stored = recordsIn(bytesOf("telefon.par"));
    EXPECT_EQ((*stored)[0].Name.toString(), QStringLiteral("Kerrowstr. Tollmar"));
    EXPECT_EQ((*stored)[100].Name.toString(), QStringLiteral("Hundert"));

    // A book brought from another installation keeps its record 0.
    StoredBytes own;
    pb::emptyLegacyRecords(own, pb::kLegacyRecords);
    // A record 0 that already has a name is kept, and no number is added to it.
    own.raw16(0).string("Eigene").empties(4).raw16(0).raw32(0).raw32(0).rawDouble(0.0).empties(11);
    write("telefon.par", own.data());
    load();
    EXPECT_EQ(nameOf(0), QStringLiteral("Eigene"));
    EXPECT_TRUE(record(0).Number.isEmpty());
    EXPECT_EQ(book().nam1[0]->text(), QStringLiteral("Eigene"));
}

TEST_F(PhoneBookTest, ModemInitialisationStartsAtTheRunsFirstLoadOnly)
{
    // Three loads in one run: the modem is initialised at the first only, while the seconds reset
    // happens at each of the three.
    load().cmdOK_Click();
    load().cmdCancel_Click();
    load();
    EXPECT_EQ(mainWindow.modemInits, 1);
    EXPECT_EQ(mainWindow.secondsResets, 3);
    EXPECT_TRUE(book().modemInitStarted);
}

TEST_F(PhoneBookTest, AutomaticCloseCountsDownAndClosesAsOK)
{
    frmtelefon& b = load();
    EXPECT_TRUE(b.Label22->text().isEmpty());
    QStringList shown;
    // Label22 is collected at each tick of Timer99, while the label still exists.
    QObject::connect(&b.Timer99, &platform::FormTimer::tick, &b, [&] {
        if (b.Label22)
            shown.append(b.Label22->text());
    });
    b.txtanrufer->setText(QStringLiteral("Fa. Automatik"));

    // Up to 60 s is allowed for the countdown to close the form by itself.
    ASSERT_TRUE(waitUntil([&] { return !b.isLoaded(); }, 60000));
    QStringList expected;
    // 301 ticks are seen, from 299 down to -1; the close happens after the last one.
    for (int n = 299; n >= -1; --n)
        expected.append(QString::number(n));
    EXPECT_EQ(shown, expected);
    // Mode "OK": the settings area is copied back, no file is written.
    EXPECT_EQ(kovar::settings().terminal.callerName.toString(), QStringLiteral("Fa. Automatik"));
    EXPECT_EQ(bytesOf("telefon.par"), QByteArray());
}

TEST_F(PhoneBookTest, AutomaticCloseWaitsWhileThePhoneBooksOwnDialogIsOpen)
{
    frmtelefon& b = load();
    // Three ticks are awaited first so the counter is known to be running.
    ASSERT_TRUE(waitUntil([&] { return b.autoCloseTicks >= 3; }));
    int heldAt = -1;
    bool moved = false;
    platform::ScriptedDialogs::Expectation search;
    search.kind = platform::ScriptedDialogs::Kind::Input;
    search.answerText = QString(); // cancelled
    QDeadlineTimer held(400);
    // answerWhen is polled while the search box is open. The first poll records the counter, and
    // every later poll notes any change. The box is answered, as a cancel, after 400 ms.
    search.answerWhen = [&] {
        if (heldAt < 0)
            heldAt = b.autoCloseTicks;
        moved = moved || b.autoCloseTicks != heldAt;
        return held.hasExpired();
    };
    dialogs->expect(search);
    b.Command7_Click();
    EXPECT_FALSE(moved) << "20 scaled seconds passed while the search box was open";
    EXPECT_EQ(b.autoCloseTicks, heldAt);
    // Once the box is closed, the counter runs on.
    ASSERT_TRUE(waitUntil([&] { return b.autoCloseTicks > heldAt; }));
}
