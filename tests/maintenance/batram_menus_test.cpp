// The menu "&Gepufferte Daten" against the simulated controller: the backup's preamble, file choice and dump into
// exactly the file chosen; the replace question; the BIN backup straight over the serial port; the restore after an
// optional reset; one operation at a time, held by a backup until its dump ends.
#include "PanelFixture.h"

#include "support/FileChecks.h"

#include "maintenance/BatramMenus.h"

#include "transfer/TransferSupport.h"

#include "controller-sim/BatramDumpSource.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kovartest;

namespace {

// Builds blocks × 100 bytes from the pattern (i*7+3) mod 256, so image(3) is 300 bytes beginning
// 3, 10, 17. Because 7 and 256 share no factor, the pattern repeats only every 256 bytes, and a
// dump that is cut short or shifted no longer compares equal.
QByteArray image(int blocks)
{
    QByteArray bytes;
    for (int i = 0; i < blocks * 100; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    return bytes;
}

// The file dialog's title for the backup menus, savebatdelsa and savebatdelsa2. The tests match
// every expected dialog by its title.
const QString kBackupTitle = QStringLiteral("Gepufferte Parameter-Datei erstellen");
// The file dialog's title for the restore menu, sendbatdelsa.
const QString kRestoreTitle = QStringLiteral("vorhandene Parameter-Datei senden");
// The filter text that both the backup dialog and the restore dialog must be given.
const QString kParameterFilter = QStringLiteral("Parameterdateien (*.par)|*.par|Alle Dateien (*.*)|*.*");
// Indexed by the menu index: entry 0 is empty, so indexes 1 to 4 map directly, and indexes 3 and 4
// offer the same program title.
const char* const kProgramTitles[] = {"", "Übertragungsprogramm Delsa senden", "Übertragungsprogramm Orvik senden",
                                      "Übertragungsprogramm Faron senden", "Übertragungsprogramm Faron senden"};

// Each test starts the terminal on a frozen clock, so the file name the backup dialog suggests is
// known in advance and equals target.
class BatramMenuTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Freezing the clock fixes the day, and with it the day's name in target and in the
        // dialog's suggested file name.
        platform::Clock::freeze(QDateTime(QDate(2024, 5, 17), QTime(9, 30)));
        target = home.filePath(QStringLiteral("24-05-17BAT.par"));
    }

    // Starts the terminal on the serial line and points the first purpose folder at home. It then
    // times the serial output in ticks of the main window's Timer5.
    frmTerminal& startMain()
    {
        frmTerminal& w = startSerial();
        // Slot 1 is the folder the backup dialog opens in. The first test checks it as initDir,
        // and then checks that the chosen file is written back into this slot.
        kovar::settings().terminal.purposeFolders[1] = kovar::Variant::fromText(home.path());
        clock.count(w.Timer5);
        // Starts the serial record afresh, so the first expected entry of expectSerialStart sits
        // at tick 0.
        clock.restart(serialSent);
        return w;
    }

    // Attaches a simulated controller to the pty that answers the dump request with the given
    // bytes. Tests that call nothing here get a dump that is asked for and never answered.
    void dumpSource(const QByteArray& bytes)
    {
        sim::BatramDumpSource::Config config;
        config.image = bytes;
        source = std::make_unique<sim::BatramDumpSource>(ptyController, config);
    }

    // The transfer program's dialog of the menu index, cancelled: nothing goes to the controller.
    void cancelProgram(int index) { dialogs->expectFile(QString::fromUtf8(kProgramTitles[index]), QString()); }

    // Returns false if waitUntil gives up before the module state reports that the dump has ended.
    bool dumpEnded()
    {
        return waitUntil([] { return !kovar::moduleState().batramDumpActive; });
    }

    // True when no operation holds the controller.
    static bool gateFree() { return !kovar::ControllerOperationGate::instance().busy(); }

    // The day's backup file in home. It is the name the dialog suggests and the file the tests
    // choose.
    QString target;
    // Owned by the fixture, so the simulated controller keeps answering until the test ends.
    std::unique_ptr<sim::BatramDumpSource> source;
};

TEST_F(BatramMenuTest, BackupSendsThePreambleAndWritesExactlyTheDump)
{
    frmTerminal& w = startMain();
    dumpSource(image(3));
    cancelProgram(1);
    dialogs->expectFile(kBackupTitle, target);
    w.savebatdelsa_Click(1);

    // The dialog: its texts, the slot as folder, the name of the day.
    const platform::FileDialogRequest& request = fileDialogs->fileRequests.last();
    EXPECT_EQ(request.filter, kParameterFilter);
    EXPECT_EQ(request.initDir, home.path());
    EXPECT_EQ(request.fileName, QStringLiteral("24-05-17BAT.par"));
    // The slot is in "einst.par" at once.
    EXPECT_EQ(readStoredSettings().terminal.purposeFolders[1].toString(), target);

    // The dump runs after savebatdelsa_Click returns, so the file and the terminal's text are
    // checked only once it has ended.
    ASSERT_TRUE(dumpEnded());
    EXPECT_EQ(fileBytes(target), image(3));
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("PC gesZeichen: 00000600")));
    EXPECT_TRUE(w.txtbattload->isHidden());
    EXPECT_TRUE(gateFree()) << "the dump's end frees the controller";
    // Each pair is the bytes sent and the ticks since the previous entry. Ctrl-A goes before every
    // command line.
    expectSerialStart({{"\x01", 0},
                     {"TERMINATE SERTAST\r", 10},
                     {"\x01", 10}, // 5 ticks, the cancelled program dialog, 5 ticks
                     {"load ed.test\r", 10},
                     {"\x01", 5},
                     {"SENDBATB2BIN\r", 10}});
    // The last answer goes out as the dump ends and may still be on its way.
    EXPECT_EQ(sentOnSerial().count("OKK\r"), 3) << "each block answered once";
}

TEST_F(BatramMenuTest, CancelledDialogsAskForNoDumpAndEachIndexOffersItsProgram)
{
    frmTerminal& w = startMain();
    // Each pass shows two dialogs, the program dialog and the backup dialog, so the four indexes
    // show eight. A ninth entry would mean a message box.
    for (int index = 1; index <= 4; ++index) {
        SCOPED_TRACE(index);
        cancelProgram(index);
        dialogs->expectFile(kBackupTitle, QString());
        w.savebatdelsa_Click(index);
        EXPECT_EQ(dialogs->pending(), 0);
        EXPECT_EQ(sentOnSerial(), "\x01TERMINATE SERTAST\r\x01load ed.test\r") << "the preamble goes on, no dump";
        EXPECT_FALSE(kovar::moduleState().batramDumpActive);
        EXPECT_TRUE(gateFree());
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(dialogs->shown().size(), 8) << "no message";
}

TEST_F(BatramMenuTest, AFileThatCannotBeCreatedIsReportedAndNoDumpIsAskedFor)
{
    frmTerminal& w = startMain();
    cancelProgram(1);
    // The folder "fehlt" does not exist, so the file cannot be created there.
    dialogs->expectFile(kBackupTitle, home.filePath(QStringLiteral("fehlt/24-05-17BAT.par")));
    bool freeAtTheBox = false;
    // The callback runs while the box is shown, so it records whether the line had already been
    // let go at that moment.
    dialogs->expectMessage(QString(), platform::MsgResult::OK, [&] {
        freeAtTheBox = gateFree();
        return true;
    });
    w.savebatdelsa_Click(1);
    EXPECT_TRUE(freeAtTheBox) << "the line is let go before the box waits for its OK";
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(kovar::moduleState().batramDumpActive);
    EXPECT_FALSE(sentOnSerial().contains("SENDBATB2BIN"));
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, TheTransferProgramGoesIntoEdTestBeforeItIsStarted)
{
    frmTerminal& w = startMain();
    const QString program = file(QStringLiteral("trans.psr"), "PROGRAMM\r\nENDE\r\n");
    // Index 2 uses the second program title. Choosing a file there makes the menu copy its
    // contents into /ed/test.
    dialogs->expectFile(QString::fromUtf8(kProgramTitles[2]), program);
    dialogs->expectFile(kBackupTitle, QString());
    w.savebatdelsa_Click(2);
    EXPECT_EQ(ptyStreams.stored("/ed/test"), "PROGRAMM\r\nENDE\r\n");
    const QByteArray sent = sentOnSerial();
    // The copy must come after TERMINATE SERTAST, and the program's text must come before load
    // ed.test starts it.
    EXPECT_LT(sent.indexOf("TERMINATE SERTAST"), sent.indexOf("COPY PRIO 1 /TYB/ > /ed/test"));
    EXPECT_LT(sent.indexOf("PROGRAMM"), sent.indexOf("load ed.test"));
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, AnExistingBackupIsReplacedOnlyByAFinishedDump)
{
    frmTerminal& w = startMain();
    // 450 bytes, longer than image(3)'s 300. If the dump only overwrote the file, its last 150
    // bytes would be left behind and the final comparison would fail.
    const QByteArray older = image(5).left(450);
    ASSERT_TRUE(writeFileBytes(target, older));
    const QString question = QStringLiteral("Bestehende Datei ersetzen - ") + target + QStringLiteral("?");

    // No and Cancel leave the file as it is and show the dialog again with the name chosen; then Cancel.
    cancelProgram(1);
    dialogs->expectFile(kBackupTitle, target);
    dialogs->expectMessage(question, platform::MsgResult::No);
    dialogs->expectFile(kBackupTitle, target);
    dialogs->expectMessage(question, platform::MsgResult::Cancel);
    dialogs->expectFile(kBackupTitle, QString());
    w.savebatdelsa_Click(1);
    EXPECT_EQ(dialogs->pending(), 0);
    // Shown in order: index 0 is the cancelled program dialog, 1 is the first file dialog and 2 is
    // the first replace question.
    const platform::ScriptedDialogs::Shown& asked = dialogs->shown().at(2);
    EXPECT_EQ(asked.buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_EQ(asked.icon, platform::MsgIcon::Question);
    EXPECT_EQ(asked.defaultButton, 0) << "Yes is the default";
    EXPECT_EQ(fileDialogs->fileRequests.last().fileName, target) << "the name chosen last";
    EXPECT_EQ(fileBytes(target), older);
    EXPECT_FALSE(sentOnSerial().contains("SENDBATB2BIN"));

    // Yes: the shorter dump takes the file's place whole.
    dumpSource(image(3));
    cancelProgram(1);
    dialogs->expectFile(kBackupTitle, target);
    dialogs->expectMessage(question, platform::MsgResult::Yes);
    w.savebatdelsa_Click(1);
    // The dump writes to the chosen file only once it has finished, so the old contents stay in
    // place while it runs.
    EXPECT_EQ(fileBytes(target), older) << "untouched while the dump runs";
    ASSERT_TRUE(dumpEnded());
    EXPECT_EQ(fileBytes(target), image(3));
}

TEST_F(BatramMenuTest, KeyEEndsTheBackupKeepsTheOldFileAndFreesTheController)
{
    frmTerminal& w = startMain();
    // An existing file forces the replace question. Its content must still be there after the dump
    // is broken off.
    ASSERT_TRUE(writeFileBytes(target, "alt"));
    // No dump source: the dump is asked for and nothing comes.
    cancelProgram(1);
    dialogs->expectFile(kBackupTitle, target);
    dialogs->expectMessage(QStringLiteral("Bestehende Datei ersetzen - ") + target + QStringLiteral("?"),
                           platform::MsgResult::Yes);
    w.savebatdelsa_Click(1);
    EXPECT_TRUE(kovar::moduleState().batramDumpActive);
    EXPECT_FALSE(w.txtbattload->isHidden());
    EXPECT_FALSE(gateFree()) << "held while the dump runs";

    // Meanwhile every other operation is refused.
    dialogs->expectMessage(kovar::transfer::RefusalTexts::Busy, platform::MsgResult::OK);
    // Both the restore menu and the BIN backup menu must be refused while the dump holds the
    // controller.
    w.sendbatdelsa_Click(1);
    dialogs->expectMessage(kovar::transfer::RefusalTexts::Busy, platform::MsgResult::OK);
    w.savebatdelsa2_Click(1);
    EXPECT_EQ(dialogs->pending(), 0);

    // Pressing E in the terminal breaks off a running dump.
    QTest::keyClick(w.txtterm, Qt::Key_E, Qt::NoModifier);
    EXPECT_FALSE(kovar::moduleState().batramDumpActive);
    EXPECT_TRUE(w.txtbattload->isHidden());
    EXPECT_EQ(fileBytes(target), "alt");
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, BinBackupGoesStraightToTheSerialPortAlsoInTcpMode)
{
    frmTerminal& w = startTcp();
    // The same setup as startMain, but with the terminal started over TCP/IP.
    kovar::settings().terminal.purposeFolders[1] = kovar::Variant::fromText(home.path());
    clock.count(w.Timer5);
    clock.restart(serialSent);
    ASSERT_TRUE(kovar::moduleState().tcpMode);
    dialogs->expectFile(kBackupTitle, target);
    w.savebatdelsa2_Click(1);
    EXPECT_TRUE(kovar::moduleState().batramDumpActive);
    expectSerialStart({{"\x01", 0}, {"SENDBIN\r", 10}});
    EXPECT_EQ(sentOnSerial(), "\x01SENDBIN\r");
    EXPECT_EQ(sentOnTcp(), QByteArray()) << "nothing on the TCP/IP link";
    // Ends the dump by key. This frees the gate and stops the dump from outliving the test.
    w.batramDump.endByKey();
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, BinBackupWithTheSerialPortClosedIsRefusedAndAFailingWriteEndsTheDump)
{
    frmTerminal& w = startMain();
    // With the port closed, the BIN backup is refused before any file dialog, so no file is
    // created.
    w.MSComm1.setPortOpen(false);
    dialogs->expectMessage(kovar::maintenance::BatramMenus::SerialClosedText, platform::MsgResult::OK);
    w.savebatdelsa2_Click(1);
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(kovar::moduleState().batramDumpActive);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(gateFree());

    // The port closes while the menu waits after Ctrl-A: "SENDBIN" fails, its text is shown and the dump ends.
    w.MSComm1.setPortOpen(true);
    ASSERT_TRUE(w.MSComm1.portOpen());
    // (Closed from the event loop once Ctrl-A has been sent, as a line that goes away would.)
    QMetaObject::Connection closeAfterCtrlA = QObject::connect(
        &w.MSComm1, &platform::SerialPort::sent, &w,
        [&](const QByteArray& bytes) {
            if (bytes.contains('\x01') && w.MSComm1.portOpen())
                w.MSComm1.setPortOpen(false);
        },
        Qt::QueuedConnection);
    dialogs->expectFile(kBackupTitle, target);
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    w.savebatdelsa2_Click(1);
    // Disconnected so that no later write can close the port again.
    QObject::disconnect(closeAfterCtrlA);
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(kovar::moduleState().batramDumpActive);
    EXPECT_FALSE(QFile::exists(target)) << "nothing written";
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, WithoutALinkTheMenusAreRefused)
{
    frmTerminal& w = startMain();
    w.MSComm1.setPortOpen(false);
    // Walks both menu slots through a member-function pointer. Each one must show the no-link
    // refusal once.
    for (auto click : {&frmTerminal::savebatdelsa_Click, &frmTerminal::sendbatdelsa_Click}) {
        dialogs->expectMessage(kovar::transfer::RefusalTexts::NoLink, platform::MsgResult::OK);
        (w.*click)(1);
    }
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, RestoreAfterAResetSendsTheFileAsBinaryFrames)
{
    frmTerminal& w = startMain();
    // Slot 2 is the restore dialog's folder. The chosen file is stored there in memory only.
    kovar::settings().terminal.purposeFolders[2] = kovar::Variant::fromText(home.path());
    const QByteArray bytes = image(7);
    const QString backup = file(QStringLiteral("anlage.par"), bytes);
    dialogs->expectMessage(QStringLiteral("Soll Orvik/Faron mit Reset gestoppt werden?"), platform::MsgResult::Yes);
    cancelProgram(2);
    dialogs->expectFile(kRestoreTitle, backup);
    w.sendbatdelsa_Click(2);
    // The first dialog shown is the reset question.
    EXPECT_EQ(dialogs->shown().first().defaultButton, 1) << "No is the default";
    EXPECT_EQ(fileDialogs->fileRequests.last().filter, kParameterFilter);
    EXPECT_EQ(fileDialogs->fileRequests.last().initDir, home.path());
    EXPECT_EQ(kovar::settings().terminal.purposeFolders[2].toString(), backup);
    EXPECT_NE(readStoredSettings().terminal.purposeFolders[2].toString(), backup) << "in memory only";

    // With a reset, the menu sends SYSTEM_RESET and waits 50 ticks. It then sends the stop and
    // reset-timer lines before the preamble that the backup also uses.
    expectSerialStart({{"\x01", 0},
                     {"SYSTEM_RESET\r", 6},
                     {"\x01", 50},
                     {"TERMINATE START\r", 6},
                     {"\x01", 6},
                     {"AFTER 60 MIN ACTIVATE RESET\r", 6},
                     {"\x01", 6},
                     {"TERMINATE SERTAST\r", 10},
                     {"\x01", 10},
                     {"load ed.test\r", 10}});
    // The pty keeps each binary transfer it received. The restore's transfer must be EMPFBATB2BIN,
    // complete, and rebuild exactly the file's 700 bytes.
    ASSERT_NE(ptyTransfers.last(), nullptr);
    EXPECT_EQ(ptyTransfers.last()->command, "EMPFBATB2BIN");
    EXPECT_TRUE(ptyTransfers.last()->complete);
    EXPECT_EQ(ptyTransfers.last()->rebuilt, bytes);
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, RestoreWithoutResetAndItsCancelledDialog)
{
    frmTerminal& w = startMain();
    dialogs->expectMessage(QStringLiteral("Soll Delsa mit Reset gestoppt werden?"), platform::MsgResult::No);
    cancelProgram(1);
    dialogs->expectFile(kRestoreTitle, QString());
    // A cancelled restore dialog, unlike a cancelled backup dialog, ends with this box.
    dialogs->expectMessage(QStringLiteral("Abbruch durch Benutzer"), platform::MsgResult::OK);
    w.sendbatdelsa_Click(1);
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    // Answering No sends no reset line, so only the preamble goes out.
    EXPECT_EQ(sentOnSerial(), "\x01TERMINATE SERTAST\r\x01load ed.test\r") << "no reset line";
    EXPECT_EQ(ptyTransfers.last(), nullptr);
    EXPECT_TRUE(gateFree());
}

TEST_F(BatramMenuTest, DelsaResetStopsTheWatchdog)
{
    frmTerminal& w = startMain();
    dialogs->expectMessage(QStringLiteral("Soll Delsa mit Reset gestoppt werden?"), platform::MsgResult::Yes);
    cancelProgram(1);
    dialogs->expectFile(kRestoreTitle, QString());
    dialogs->expectMessage(QStringLiteral("Abbruch durch Benutzer"), platform::MsgResult::OK);
    w.sendbatdelsa_Click(1);
    // Delsa's reset differs from Orvik/Faron's: it starts with the watchdog line, and the next
    // Ctrl-A follows 60 ticks later.
    expectSerialStart({{"\x01", 0}, {"TERMINATE Watch -- PREVENT WATCHDOG\r", 6}, {"\x01", 60}});
}

} // namespace
