// Remote operation is its own connection's, on the running main window with a controller straight on COM1 (a pty) and
// a plant over TCP/IP, both sides' bytes read: the keys typed into the display go to the controller whose screen it
// shows, whichever line is in use; the end of one line's remote operation keeps only that line's text out of the
// terminal window; a recording that the display's ESC ESC "P" starts is the line's of that chunk, also after a LOG
// dialog during which the other line wrote; a recording of one line hides no transfer answer of the other; Timer31's
// hang-up of one line leaves the other line's remote operation on; and the toolbar's end without a running display
// takes the line in use, so that the plant's confirmation ends its connection.
#include "support/ConnectionMoves.h"
#include "support/DialSetUp.h"
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"
#include "support/TimeScale.h"
#include "support/TransferWatchdog.h"
#include "support/ReadableBytes.h"

#include "transfer/AckTransfer.h"
#include "transfer/TransferHost.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/ScreenWriter.h"
#include "controller-sim/SimController.h"
#include "controller-sim/TransferReceiver.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <QAction>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using kovar::LinkLine;
using kovar::Variant;
using kovartest::readable;
using kovartest::waitUntil;
using sim::ScreenWriter;

namespace {

class RemoteOnItsLineTest : public kovartest::LinkedFrameTest {
protected:
    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        LinkedFrameTest::TearDown();
    }

    // COM1 open with its controller right on the line, the socket connected to the plant (the TCP/IP mode on, so the
    // socket is the line in use); each controller answers as configured. "Fernbedienung automatisch starten" as
    // `autoStart` says; `dialled`: the plant was dialled a moment ago, and its connect asks whether remote operation
    // is to start (the test expects the question). The test window lists every byte the receive chain handles.
    void startBothLines(int autoStart, bool dialled = false)
    {
        sim::chain(pty, {&com1});
        sim::chain(plant, {&plantController});
        sim::ControllerAnswers::Config plantConfig;
        plantConfig.plantName = "Anlage Sued";
        com1Answers = std::make_unique<sim::ControllerAnswers>(com1, sim::ControllerAnswers::Config{});
        com1Transfers = std::make_unique<sim::TransferReceiver>(com1);
        plantAnswers = std::make_unique<sim::ControllerAnswers>(plantController, plantConfig);
        ASSERT_TRUE(startWithPortOpen());
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(int16_t(autoStart));
        kovar::ModuleState& ms = kovar::moduleState();
        if (dialled) {
            // Dialled a moment ago and no login expected: the connect asks whether remote operation is to start.
            kovartest::dialledTicksAgo(0);
            ms.usernamePromptSeen = true;
            ms.passwordPromptSeen = true;
        }
        ASSERT_TRUE(connectSocket());
        if (dialled) {
            ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !window->Timer4.enabled(); }));
        }
        // A CONNECT asks nothing about remote operation from here on.
        kovartest::dialledTicksAgo(1000);
        window->testwindow_Click();
        sentOnSerial();
        sentOnTcp();
    }

    // The plant's remote operation started by the toolbar key and its start screen shown.
    void startPlantsRemoteOperation()
    {
        frmTerminal& w = *window;
        w.tbrButton(QStringLiteral("fernbed"))->trigger();
        const QString panel = QStringLiteral("Fernbed.: ") + QStringLiteral("Anlage Sued").leftJustified(40);
        ASSERT_TRUE(waitUntil([&] {
            return plantAnswers->remoteOn() && w.panelText(QStringLiteral("projekt")) == panel;
        }));
        ASSERT_TRUE(w.link.fields.remoteActive());
        ASSERT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
        sentOnTcp();
    }

    // COM1's controller switches the remote display on by itself and draws its screen.
    void com1StartsItsRemoteOperation()
    {
        bring(LinkLine::Serial, "*FERNBED\r\n");
        bring(LinkLine::Serial, ScreenWriter().clearScreen().moveTo(1, 1).text("COM1-Regler Keller").moveTo(3, 2)
                                    .text("Vorlauf 55 Grad"));
        ASSERT_TRUE(window->link.fields.remoteActive());
        ASSERT_EQ(window->link.fields.lines.remoteLine(), LinkLine::Serial);
        ASSERT_TRUE(kovar::moduleState().tcpMode) << "the socket stays the line in use";
    }

    // A protocol file the phone book found usable, holding its creation line.
    void useProtocolFile()
    {
        protocolFile = home.filePath(QStringLiteral("anlage.txt"));
        ASSERT_TRUE(kovartest::writeFileBytes(protocolFile, kCreated));
        kovar::moduleState().protocolFilePath = protocolFile;
        kovar::moduleState().protocolFileValid = true;
    }
    QByteArray protocolAdded() const { return kovartest::fileBytes(protocolFile).mid(kCreated.size()); }

    static inline const QByteArray kCreated = "neu angelegt am:  11.12.2024\r\n";

    sim::SimController com1;
    sim::SimController plantController;
    std::unique_ptr<sim::ControllerAnswers> com1Answers;
    std::unique_ptr<sim::TransferReceiver> com1Transfers;
    std::unique_ptr<sim::ControllerAnswers> plantAnswers;
    QString protocolFile;
};

// --- the keys of the display ---------------------------------------------------------------------------------------

// The plant was dialled and its question answered "Nein": TCP/IP is the line in use and no remote operation runs.
// COM1's controller then switches its display on: Down, Down, "+", a function key's macro and Enter typed into the
// display reach COM1's controller only, and the plant gets nothing. The same keys after the toolbar's end of COM1's
// remote operation go to the plant again, the line in use.
TEST_F(RemoteOnItsLineTest, KeysTypedIntoTheDisplayReachTheControllerWhoseScreenItShows)
{
    dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), platform::MsgResult::No);
    startBothLines(0, true);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    ASSERT_FALSE(w.link.fields.remoteActive());
    kovar::settings().terminal.fkeyTexts[2] = Variant::fromText(QStringLiteral("<01>lu<13>"));
    com1StartsItsRemoteOperation();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(w.Picture1->isHidden());

    const auto typeKeys = [&] {
        QTest::keyClick(w.Picture1, Qt::Key_Down);
        QTest::keyClick(w.Picture1, Qt::Key_Down);
        QTest::keyClick(w.Picture1, '+');
        QTest::keyClick(w.Picture1, Qt::Key_F2);
        QTest::keyClick(w.Picture1, Qt::Key_Return);
    };
    const QByteArray keys = "\n\n+\x01lu\r\r";
    typeKeys();
    ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= keys.size(); })) << readable(serialSent.bytes());
    EXPECT_EQ(readable(sentOnSerial()), readable(keys));
    EXPECT_EQ(readable(sentOnTcp()), "") << "the plant got keys typed into COM1's display";

    // COM1's remote operation ended from the toolbar: the keys follow the line in use again.
    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !w.link.fields.remoteActive(); }));
    EXPECT_EQ(readable(sentOnSerial()), "EE");
    typeKeys();
    ASSERT_TRUE(waitUntil([&] { return tcpSent.size() >= keys.size(); })) << readable(tcpSent.bytes());
    EXPECT_EQ(readable(sentOnTcp()), readable(keys));
    EXPECT_EQ(readable(sentOnSerial()), "");
}

// --- each line's output switch -----------------------------------------------------------------------------------

// The plant's remote operation is ended by the toolbar key while COM1 writes a numbered line every 250 ms: the plant's
// " - OFFLINE - " keeps the plant's text out of the terminal window until Timer3, and every line of COM1 stands in
// the window, in order.
TEST_F(RemoteOnItsLineTest, TheOtherLinesTextReachesTheWindowWhileOneLinesRemoteOperationEnds)
{
    // Ticks long enough that several of COM1's lines come while the plant's text is off.
    kovartest::ScopedTimeScale slower(0.2);
    startBothLines(1);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    startPlantsRemoteOperation();
    if (HasFatalFailure())
        return;

    // COM1's chunks handled while the plant's text was switched off.
    int com1WhileOff = 0;
    w.link.dispatcher.setChain([&](const QByteArray& chunk, kovar::Transport transport) {
        if (transport == kovar::Transport::Serial && !w.link.fields.lines.on(LinkLine::Tcp).outputOn())
            ++com1WhileOff;
        w.link.DispatchReceivedChunk(chunk, transport);
    });
    int written = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        pty.send("COM1 Zeile " + QByteArray::number(++written).rightJustified(3, '0') + "\r\n");
    });
    writer.start(platform::FormTimer::scaled(250));
    ASSERT_TRUE(waitUntil([&] { return written >= 2; }));

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen() && w.Winsock1.state() != platform::TcpSocket::Connected; }));
    ASSERT_TRUE(kovartest::bothLinesShown(w.link));
    const int last = written + 2;
    ASSERT_TRUE(waitUntil([&] { return written >= last; }));
    writer.stop();
    ASSERT_TRUE(waitUntil([&] {
        return w.link.txtterm.text().contains(QStringLiteral("COM1 Zeile %1").arg(last, 3, 10, QLatin1Char('0')));
    })) << w.link.txtterm.text().toStdString();
    ASSERT_GT(com1WhileOff, 0) << "no line of COM1 came while the plant's text was off";

    QList<int> numbers;
    const QRegularExpression line(QStringLiteral("COM1 Zeile (\\d{3})\\r\\n"));
    for (const QRegularExpressionMatch& m : line.globalMatch(w.link.txtterm.text()))
        numbers << m.captured(1).toInt();
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.first(), 1);
    for (int i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "COM1's lines are missing or out of order before "
                                                   << numbers[i];
    EXPECT_GE(numbers.last(), last);
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet")));
    EXPECT_EQ(readable(sentOnSerial()), "");
}

// The plant's remote operation ends and Timer3 asks whether its connection is to be closed; while the question is open
// COM1's controller starts and ends a remote operation of its own. Once Timer3 has ticked again, COM1's text reaches
// the terminal window, whatever the question's answer.
TEST_F(RemoteOnItsLineTest, ALinesEndDuringTimer3sQuestionKeepsItsTextOffOnlyUntilTimer3)
{
    startBothLines(0);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    bring(LinkLine::Tcp, "*FERNBED\r\n");
    int ticks = 0;
    QObject::connect(&w.Timer3, &platform::FormTimer::tick, &w, [&] { ++ticks; });
    // COM1's end of remote operation, seen where the scanner arms Timer3 for it (its text is off from there on).
    bool com1Ended = false;
    kovar::ControllerScanner::Hooks& hooks = w.link.scanner.hooks();
    hooks.startTimer3 = [&com1Ended, start = hooks.startTimer3](LinkLine line) {
        start(line);
        com1Ended = com1Ended || line == LinkLine::Serial;
    };
    int step = 0;
    dialogs->expectMessage(QStringLiteral("Soll die TCP/IP Verbindung getrennt werden"), platform::MsgResult::No, [&] {
        if (step == 0) {
            step = 1;
            pty.send("*FERNBED\r\n");
        } else if (step == 1 && w.link.fields.remoteActive() && w.link.fields.lines.remoteLine() == LinkLine::Serial) {
            step = 2;
            pty.send(" - OFFLINE - \r\n");
        } else if (step == 2 && com1Ended) {
            step = 3;
            ticks = 0;
        }
        return step == 3 && ticks >= 2;
    });

    bring(LinkLine::Tcp, " - OFFLINE - \r\n");
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer3.enabled(); }));
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(plant.isOpen());
    w.link.txtterm.clear();
    bring(LinkLine::Serial, "COM1 nach dem Ende\r\n");
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("COM1 nach dem Ende"))) << "COM1's text stays off";
    EXPECT_TRUE(kovartest::bothLinesShown(w.link));
}

// --- the display's recording -------------------------------------------------------------------------------------

struct RecordingCase {
    const char* name;
    bool protocolFile;
    // The plant's piece begins with its "*FERNBED" once more: the scan empties the buffer for it and so loses the
    // ESC ESC "P" behind it, and the recording is the display's to start.
    bool scanLosesTheStart;
    friend void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayRecordingTest : public RemoteOnItsLineTest, public ::testing::WithParamInterface<RecordingCase> {};

// The plant in remote operation sends ESC ESC "R" ESC ESC "P" in one piece; while the LOG dialog is open COM1 writes a
// line (and, with a protocol file, the plant's protocol comes and ends); the dialog is cancelled; COM1 writes again and
// the plant sends its next screen. The recording (or its warning) belongs to the plant's line: its one Chr(8) goes to
// the plant, COM1 gets none, and the protocol file holds only the plant's text, once. The display meets the same
// ESC ESC "P" once the dialog is answered: where the scan started the recording with it, it starts nothing more; where
// the scan lost it, the display starts the plant's recording, which takes the protocol waiting in the plant's buffer.
TEST_P(DisplayRecordingTest, TheRecordingIsTheLineOfTheChunkThatBroughtItsStart)
{
    const RecordingCase c = GetParam();
    // The display's recording runs from the dialog's answer to the plant's next screen: its 50 s long against that.
    std::optional<kovartest::ScopedTimeScale> slower;
    if (c.scanLosesTheStart)
        slower.emplace(0.5);
    startBothLines(0);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    bring(LinkLine::Tcp, "*FERNBED\r\n");
    ASSERT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
    if (c.protocolFile)
        useProtocolFile();

    const QByteArray plantsProtocol = "Protokoll Anlage Sued: Kessel 1 Stoerung\r\n";
    int step = 0;
    qsizetype protocolHandled = 0;
    platform::ScriptedDialogs::Expectation dialog;
    dialog.kind = platform::ScriptedDialogs::Kind::File;
    dialog.text = QStringLiteral("LOG-Datei öffnen");
    dialog.cancel = true;
    dialog.answerWhen = [&] {
        if (step == 0 && c.protocolFile) {
            const QByteArray protocol = plantsProtocol + ScreenWriter().endRecording().bytes();
            protocolHandled = receivedBytesHandled() + protocol.size();
            plant.send(protocol);
            step = 1;
        }
        // The protocol is in: ended by the scan's recording, or waiting in the plant's buffer for the display's.
        const bool protocolIn = !c.protocolFile || (c.scanLosesTheStart ? receivedBytesHandled() >= protocolHandled
                                                                         : tcpSent.contains("\b"));
        if (step <= 1 && protocolIn) {
            pty.send("COM1 Meldung 4711\r\n");
            step = 2;
        }
        return step == 2 && w.link.txtterm.text().contains(QStringLiteral("COM1 Meldung 4711"));
    };
    dialogs->expect(dialog);

    plant.send((c.scanLosesTheStart ? QByteArray("*FERNBED\r\n") : QByteArray())
               + ScreenWriter().openLog().startRecording().bytes());
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && tcpSent.contains("\r"); }));
    bring(LinkLine::Serial, "COM1 Meldung 4712\r\n");
    // The plant's next screen: it ends the display's recording, and would end one started again.
    bring(LinkLine::Tcp, ScreenWriter().clearScreen().text("Anlage Sued Seite 2"));
    ASSERT_TRUE(waitUntil([&] { return !w.Timer10.enabled() && !kovar::moduleState().protocolRecording; }));

    const QByteArray toPlant = sentOnTcp();
    EXPECT_EQ(readable(sentOnSerial()), "") << "COM1 got the recording's Chr(8)";
    // The CR after the dialog and the one Chr(8), in the order the recording's end and the dialog's answer came.
    EXPECT_EQ(toPlant.count('\b'), 1) << readable(toPlant);
    EXPECT_EQ(toPlant.count('\r'), 1) << readable(toPlant);
    EXPECT_EQ(toPlant.size(), 2) << readable(toPlant);
    if (c.protocolFile) {
        EXPECT_EQ(readable(protocolAdded()), readable(plantsProtocol + "\r\n\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayRecordingTest,
                         ::testing::Values(RecordingCase{"WithoutProtocolFile", false, false},
                                           RecordingCase{"WithProtocolFile", true, false},
                                           RecordingCase{"StartedByTheDisplay", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a recording beside a transfer, Timer31, the toolbar's end: each acts on its own line only ---------------------

// A file sent by the acknowledged transfer on COM1 while the plant's protocol is recorded: COM1's "OKK" answers every
// frame at once; the recording of the plant's text hides none of COM1's answers.
TEST_F(RemoteOnItsLineTest, ARecordingOfThePlantHidesNoAnswerOfCom1sTransfer)
{
    // The recording's 50 s long against the transfer, also on a loaded machine.
    kovartest::ScopedTimeScale slower(0.2);
    startBothLines(0);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    useProtocolFile();
    bring(LinkLine::Tcp, ScreenWriter().startRecording().text("Protokoll Anlage Sued\r\n"));
    ASSERT_TRUE(kovar::moduleState().protocolRecording);
    ASSERT_EQ(kovar::moduleState().protocolRecordingLine, LinkLine::Tcp);
    // The transfer goes to COM1: the line in use is the serial port, and the plant's socket stays connected.
    kovar::moduleState().tcpMode = false;

    QByteArray file;
    for (int i = 0; i < 2500; ++i)
        file.append(char(' ' + (i * 31) % 90));
    const QString path = home.filePath(QStringLiteral("quelle.epr"));
    ASSERT_TRUE(kovartest::writeFileBytes(path, file));
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    kovar::transfer::LinkTransferHost host(w.link, panelTicks);
    const kovar::transfer::TransferMember& member = kovar::transfer::member(kovar::transfer::MemberId::QuenText);
    kovar::transfer::AckTransfer transfer(member, host);
    dialogs->expectFile(member.dialogTitle, path);
    const kovartest::TransferWatchdog watchdog;

    EXPECT_EQ(transfer.run(2), kovar::transfer::AckTransfer::Outcome::Completed);

    EXPECT_TRUE(kovar::moduleState().protocolRecording) << "the recording ended before the transfer: it proves nothing";
    EXPECT_EQ(kovar::moduleState().transferErrors, 0) << "a frame went out again";
    const sim::TransferReceiver::Session* s = com1Transfers->last();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->complete);
    EXPECT_EQ(s->rebuilt, file);
    EXPECT_EQ(s->repeatsTaken, 0);
}

// COM1's controller is in remote operation while the socket is the line in use; a download over TCP/IP armed Timer31,
// whose hang-up closes the plant's socket. COM1's remote operation goes on: its display stays, and its keys still
// reach COM1.
TEST_F(RemoteOnItsLineTest, Timer31sHangUpOfThePlantLeavesCom1sRemoteOperation)
{
    startBothLines(0);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    com1StartsItsRemoteOperation();
    if (HasFatalFailure())
        return;

    w.startTimer31(kovar::selectedLine());
    ASSERT_TRUE(waitUntil([&] { return !w.Timer31.enabled() && !w.watchdogHangUp(); }));
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen(); }));
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet")));

    EXPECT_TRUE(w.link.fields.remoteActive()) << "COM1's display was dropped";
    EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Serial);
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_EQ(readable(sentOnSerial()), "");
    QTest::keyClick(w.Picture1, Qt::Key_Down);
    EXPECT_EQ(readable(sentOnSerial()), "<10>");
}

// COM1's controller ran remote operation earlier and ended it; the socket is the line in use. The toolbar's end of
// remote operation, without a running display, sends its "E"s to the plant and takes its line: the plant's
// " - OFFLINE - " then ends the plant's connection (Timer3 closes the socket).
TEST_F(RemoteOnItsLineTest, TheToolbarsEndWithoutADisplayTakesTheLineInUse)
{
    startBothLines(1);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    bring(LinkLine::Serial, "*FERNBED\r\n");
    bring(LinkLine::Serial, " - OFFLINE - \r\n");
    ASSERT_FALSE(w.link.fields.remoteActive());
    ASSERT_FALSE(w.link.fields.lines.remoteLine()) << "COM1's remote operation is over";
    ASSERT_TRUE(waitUntil([&] {
        return !w.Timer3.enabled() && w.link.connection(LinkLine::Serial).outputOn()
               && w.link.connection(LinkLine::Tcp).outputOn();
    }));
    ASSERT_TRUE(plant.isOpen()) << "COM1's end closed the plant's socket";

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    EXPECT_EQ(readable(sentOnTcp()), "EE");
    EXPECT_EQ(readable(sentOnSerial()), "");
    plant.send(" - OFFLINE - \r\n");
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen(); })) << "the plant's connection was not ended";
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet")));
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
}

// --- a start of remote operation while the other line's runs ----------------------------------------------------

// COM1's controller is in remote operation while the socket is the line in use: "Fernbedienung starten" for the plant
// is refused with a message, nothing goes to either controller, and COM1's display stays. Once COM1's remote operation
// is ended, the start goes to the plant.
TEST_F(RemoteOnItsLineTest, AStartWhileTheOtherLinesRemoteOperationRunsIsRefused)
{
    startBothLines(0);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    com1StartsItsRemoteOperation();
    if (HasFatalFailure())
        return;
    dialogs->expectMessage(frmTerminal::RemoteRunsOverSerialText, platform::MsgResult::OK);

    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_EQ(readable(sentOnSerial()), "");
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Serial);

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    EXPECT_EQ(readable(sentOnSerial()), "EE");
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("FERNBED\r"); }));
    EXPECT_EQ(readable(sentOnTcp()), "<1>FERNBED<13>");
    EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
    EXPECT_EQ(dialogs->shown().size(), 1);
}

// The view switch puts COM1's remote operation behind the terminal window and brings it back: the display is COM1's
// again, its screen is drawn there and its keys reach COM1, although the socket is the line in use.
TEST_F(RemoteOnItsLineTest, TheViewSwitchBringsBackTheRemoteOperationItHid)
{
    startBothLines(0);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    com1StartsItsRemoteOperation();
    if (HasFatalFailure())
        return;

    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_FALSE(w.link.fields.remoteActive());
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());
    EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Serial);

    w.link.txtterm.clear();
    bring(LinkLine::Serial, ScreenWriter().moveTo(5, 2).text("Pumpe ein"));
    EXPECT_EQ(w.screenBuffer[2][5].ch, 'P');
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("Pumpe"))) << "COM1's screen went into the window";
    QTest::keyClick(w.Picture1, Qt::Key_Down);
    EXPECT_EQ(readable(sentOnSerial()), "<10>");
    EXPECT_EQ(readable(sentOnTcp()), "");
}

} // namespace
