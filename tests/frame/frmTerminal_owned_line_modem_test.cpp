// The modem initialisation and the modem search against a line that an operation owns: a BATRAM backup whose
// controller never sends its dump holds the serial line until the key "e" (as a real one does until its end mark).
// Neither dialogue sends a byte into it, however it was started and whenever the line was taken.
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"

#include "controller-sim/SimController.h"

#include "shared/ControllerOperationGate.h"

#include <QTest>

using kovartest::LinkedFrameTest;
using kovartest::OnceWritten;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

class OwnedLineModemTest : public LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        // A controller that echoes command lines and sends no dump: "AT" lines are keys to it, left unanswered.
        sim::chain(pty, {&controller});
        ASSERT_TRUE(startWithPortOpen());
        kovar::settings().terminal.purposeFolders[1] = kovar::Variant::fromText(home.path());
    }

    // The backup of the menu "&Gepufferte Daten": no transfer program, the file chosen, the dump asked for. From
    // then on the backup owns the line. The controller's echo of the dump command is awaited: it is the last thing the
    // controller sends, so that what the terminal window shows after it is the test's.
    void startBackup()
    {
        dialogs->expectFile(QStringLiteral("Übertragungsprogramm Delsa senden"), QString());
        dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"),
                            home.filePath(QStringLiteral("24-05-17BAT.par")));
        window->savebatdelsa_Click(1);
        ASSERT_TRUE(kovar::moduleState().batramDumpActive);
        ASSERT_TRUE(lineOwned());
        ASSERT_TRUE(waitUntil([&] { return terminal().contains(QStringLiteral("SENDBATB2BIN\r\n")); }))
            << terminal().toStdString();
    }
    // The key "e" ends the dump, and with it the backup's hold.
    void endBackup()
    {
        QTest::keyClick(window->txtterm, Qt::Key_E, Qt::NoModifier);
        EXPECT_FALSE(lineOwned());
    }

    static bool lineOwned() { return kovar::ControllerOperationGate::instance().busy(); }
    QString terminal() const { return window->link.txtterm.text(); }

    sim::SimController controller;
};

// The phone book's first load starts the initialisation without asking; on an owned line it sends and shows nothing.
TEST_F(OwnedLineModemTest, ThePhoneBooksFirstLoadInitialisesNoModemOnAnOwnedLine)
{
    frmTerminal& w = *window;
    startBackup();
    sentOnSerial();
    w.link.txtterm.clear();
    ASSERT_FALSE(frmtelefon::instance().isLoaded());

    // As a connect reading the phone book's telnet box loads it.
    frmtelefon::instance().ensureLoaded();
    ASSERT_TRUE(frmtelefon::instance().modemInitStarted);
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));

    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_EQ(terminal(), QString());
    EXPECT_TRUE(dialogs->shown().size() == 2) << "the backup's two file dialogs and nothing else";
    endBackup();
}

// The initialisation owns the line while it waits for its modem: an operation asked for in its wait is refused as on
// any owned line, and gets no "AT" into its data; the initialisation runs to its end.
TEST_F(OwnedLineModemTest, AnOperationAskedForDuringTheInitialisationsWaitIsRefused)
{
    frmTerminal& w = *window;
    modemInitDoneEarlier();
    dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
    // Inside the wait for the first "AT"'s answer.
    const OnceWritten backup(w.MSComm1, "AT\r", [&w] { w.savebatdelsa_Click(1); });
    w.modinit_Click();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));
    ASSERT_TRUE(backup.ran);

    const QByteArray sent = sentOnSerial();
    EXPECT_EQ(sent, QByteArray("AT\rAT\r")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_TRUE(terminal().startsWith(QStringLiteral("initialisiere Modem\r\n\r\n")));
    EXPECT_TRUE(terminal().contains(QStringLiteral("Modem meldet sich nicht")));
    EXPECT_FALSE(kovar::moduleState().batramDumpActive);
    EXPECT_FALSE(lineOwned());
}

// "Modem suchen" on an owned line says so and sends nothing: when the line is owned at the click, at once and without
// starting the search's timer; when an operation takes it between the click and the search's first tick, at that
// tick, which stops the timer, so that the search does not start behind the operation's back once the line is free.
TEST_F(OwnedLineModemTest, TheSearchOnAnOwnedLineSaysSoAndSendsNothing)
{
    for (const bool atTheClick : {true, false}) {
        SCOPED_TRACE(atTheClick ? "owned at the click" : "taken before the first tick");
        frmTerminal& w = *window;
        const qsizetype shownBefore = dialogs->shown().size();
        if (atTheClick) {
            startBackup();
            dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
            w.modsearch_Click();
            EXPECT_FALSE(w.Timer11.enabled()) << "the search's timer started on an owned line";
        } else {
            w.modsearch_Click();
            ASSERT_TRUE(w.Timer11.enabled());
            // The backup's waits let the search's timer tick.
            dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
            startBackup();
        }
        ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && dialogs->openBoxes() == 0; }));
        EXPECT_EQ(dialogs->shownTexts().mid(shownBefore).count(kovar::ControllerOperationGate::BusyText), 1);
        EXPECT_FALSE(w.Timer11.enabled());
        sentOnSerial();

        // The line free again: nothing of the search follows.
        endBackup();
        const int ticksBefore = w.secondsCounter;
        ASSERT_TRUE(waitUntil([&] { return w.secondsCounter >= ticksBefore + 3; }));
        EXPECT_FALSE(sentOnSerial().contains("AT")) << "the search ran after all";
        EXPECT_FALSE(terminal().contains(QStringLiteral("suche Modem")));
        EXPECT_TRUE(w.MSComm1.portOpen());
        EXPECT_EQ(w.MSComm1.commPort(), 1);
        w.link.txtterm.clear();
    }
}

} // namespace
