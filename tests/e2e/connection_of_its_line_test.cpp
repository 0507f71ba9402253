// Each line's connection is its own, on the running main window against the simulated modem on COM1 (with a plant's
// controller behind it) and a plant over TCP/IP, both sides' bytes read: the controller's answer to a hang-up's own
// "E"s arms nothing against the next call, so a plant chosen during another plant's remote operation reaches its own
// and "Telefon auflegen" goes out once; a modem dial replaces only the serial port's connection, and leaves a plant in
// remote operation over TCP/IP alone; the end of COM1's remote operation ends COM1's call whichever line is in use; a
// dial waits for its modem's answer only on a scan buffer emptied for it; and the toolbar's end sends no second "E"
// into a hang-up asked for in its pause.
#include "ModemAndPlantFixture.h"

#include "support/ConnectionMoves.h"
#include "support/OnceSent.h"
#include "support/ReadableBytes.h"

#include "platform/FormTimer.h"

#include <QAction>
#include <QTest>

using kovar::LinkLine;
using kovar::Variant;
using kovartest::readable;
using kovartest::waitUntil;
using platform::MsgResult;
using namespace kovartest::modemandplant;

namespace {

const QString kHangUpQuestion = QStringLiteral("Soll das Modem aufgelegt werden");
const QByteArray kNorthNumber = "0 57 21, 123";

class ConnectionOfItsLineTest : public kovartest::ModemAndPlantTest {
protected:
    // The controllers draw their screen right after their "*FERNBED": a hang-up's "E" that follows the remote start at
    // once meets a controller in remote operation, which answers it.
    ConnectionOfItsLineTest() : ModemAndPlantTest(0) {}

    // The terminal with the modem on COM1, its phone book loaded once (its initialisation over), "Fernbedienung
    // automatisch starten" as `autoStart` says; the dials stay recent however slow the machine.
    frmTerminal& start(bool autoStart)
    {
        modemOnCom1();
        frmTerminal& w = begin();
        openPhoneBook();
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(autoStart ? 1 : 0);
        w.Timer9.setEnabled(false);
        kovartest::dialledTicksAgo(0);
        return w;
    }

    // "Anlage Nord" dialled through the modem and in remote operation (the question, where one comes, answered Yes).
    void northInRemoteOperation(bool autoStart)
    {
        if (autoStart) {
            dial(showPhoneBook(), ModemPlant);
            ASSERT_TRUE(waitUntil([&] { return modemController.commandLines().count("FERNBED") == 1; }));
            ASSERT_TRUE(waitUntil([&] { return window->link.lineFree() && screenShows("Anlage Nord"); }));
        } else {
            ASSERT_NO_FATAL_FAILURE(remoteOperationWith(ModemPlant, modemController, "Anlage Nord"));
            ASSERT_TRUE(waitUntil([&] { return window->link.lineFree(); }));
        }
        ASSERT_EQ(window->link.fields.lines.shownLine(), LinkLine::Serial);
    }

    // Lets `seconds` of the program's time pass, counted by a timer of the kind the program's timers are.
    static void programSecondsPass(int seconds)
    {
        int ticks = 0;
        platform::FormTimer nominal(100, true);
        QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
        ASSERT_TRUE(waitUntil([&] { return ticks >= seconds * 10; }, 60000));
    }

    QString panel() const { return window->panelText(QStringLiteral("projekt")); }
};

// --- a plant chosen during another plant's remote operation -----------------------------------------------------

class AnotherPlantChosenTest : public ConnectionOfItsLineTest, public ::testing::WithParamInterface<bool> {};

// "Anlage Nord" is in remote operation through the modem (the automatic start on, as by default); "Wählen" on "Anlage
// West", also in the remote start's pause, ends Nord's remote operation and hangs the modem up, then dials West. The
// controller's " - OFFLINE - " that answers the hang-up's "E"s is the hang-up's: nothing is armed by it, West's
// CONNECT starts West's remote operation, and nothing hangs West up afterwards.
TEST_P(AnotherPlantChosenTest, ReachesItsOwnRemoteOperationAndNothingHangsItUp)
{
    const bool inThePause = GetParam();
    frmTerminal& w = start(true);
    std::optional<kovartest::OnceSent> chooseWest;
    if (inThePause) {
        // West is chosen while Nord's remote start waits between its Ctrl-A and "FERNBED".
        chooseWest.emplace(serialSent, "\x01", [] { dial(showPhoneBook(), OtherModemPlant); });
        dial(showPhoneBook(), ModemPlant);
    } else {
        ASSERT_NO_FATAL_FAILURE(northInRemoteOperation(true));
        serialSent.clear();
        dial(showPhoneBook(), OtherModemPlant);
    }

    const QByteArray toWest = "EE+++ATH\ratd" + kOtherNumber + "\r\x11\x01" "FERNBED\r";
    ASSERT_TRUE(waitUntil([&] {
        return serialSent.contains(toWest) && modemController.commandLines().contains("FERNBED") && w.link.lineFree();
    })) << readable(serialSent.bytes());
    EXPECT_EQ(modem.lastDialled(), kOtherNumber);

    // Long past Timer3's 1.2 s: West's call stays up, its remote operation on.
    ASSERT_NO_FATAL_FAILURE(programSecondsPass(5));
    const QByteArray sent = serialSent.bytes();
    EXPECT_TRUE(sent.endsWith(toWest)) << "something followed West's start: " << readable(sent);
    EXPECT_EQ(sent.count("+++"), 1) << readable(sent);
    EXPECT_TRUE(modem.carrier());
    EXPECT_EQ(w.link.fields.lines.shownLine(), LinkLine::Serial);
    EXPECT_FALSE(w.Timer3.enabled());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(When, AnotherPlantChosenTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InTheRemoteStartsPause" : "InRemoteOperation"; });

// --- "Telefon auflegen" during remote operation -------------------------------------------------------------------

class HangUpInRemoteOperationTest : public ConnectionOfItsLineTest, public ::testing::WithParamInterface<bool> {};

// "Telefon auflegen" during Nord's remote operation ends it ("E", "E") and hangs the modem up once ("+++", "ATH"); the
// controller's " - OFFLINE - " that answers those "E"s neither hangs up a second time nor, with the automatic start
// off, asks "Soll das Modem aufgelegt werden" afterwards. A dial chosen afterwards goes out at once.
TEST_P(HangUpInRemoteOperationTest, GoesOutOnceAndAsksNothingAfterwards)
{
    const bool autoStart = GetParam();
    frmTerminal& w = start(autoStart);
    ASSERT_NO_FATAL_FAILURE(northInRemoteOperation(autoStart));
    serialSent.clear();

    w.mnuHangUp->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return panel() == QStringLiteral("offline") && w.link.lineFree() && serialSent.contains("ATH\r");
    }));
    EXPECT_FALSE(modem.carrier());

    ASSERT_NO_FATAL_FAILURE(programSecondsPass(5));
    EXPECT_EQ(readable(serialSent.bytes()), readable("EE+++ATH\r")) << "one hang-up, and only one";
    EXPECT_FALSE(dialogs->shownTexts().contains(kHangUpQuestion));
    EXPECT_FALSE(w.Timer3.enabled());
    EXPECT_FALSE(w.link.fields.remoteActive());
}

INSTANTIATE_TEST_SUITE_P(AutomaticStart, HangUpInRemoteOperationTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// --- a modem dial beside a plant in remote operation over TCP/IP ----------------------------------------------------

// The plant over TCP/IP is in remote operation; a modem dial replaces only the serial port's connection: the plant's
// connection stays and gets no byte, the modem's CONNECT is greeted, and the remote start that would follow it is
// refused with the box while the plant's remote operation runs. The display's keys still reach the plant.
TEST_F(ConnectionOfItsLineTest, AModemDialLeavesAPlantInRemoteOperationAlone)
{
    frmTerminal& w = start(true);
    dial(showPhoneBook(), HostPlant);
    ASSERT_TRUE(waitUntil([&] { return plantController.commandLines().contains("FERNBED") && screenShows("Anlage Netz"); }));
    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree(); }));
    sentOnSerial();
    tcpSent.clear();

    dialogs->expectMessage(frmTerminal::RemoteRunsOverTcpText, MsgResult::OK);
    dial(showPhoneBook(), ModemPlant);
    ASSERT_TRUE(waitUntil([&] { return modem.carrier() && dialogs->pending() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree() && !w.Timer4.enabled(); }));

    EXPECT_EQ(readable(sentOnSerial()), readable("atd" + kNorthNumber + "\r\x11"));
    EXPECT_TRUE(modemController.commandLines().isEmpty()) << "no remote start on COM1";
    EXPECT_TRUE(plant.isOpen()) << "the plant's connection was closed";
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    EXPECT_EQ(w.link.fields.lines.shownLine(), LinkLine::Tcp);
    EXPECT_EQ(readable(sentOnTcp()), "") << "the plant got a byte of the dial";

    QTest::keyClick(w.Picture1, Qt::Key_Down);
    EXPECT_EQ(readable(sentOnTcp()), "<10>");
    EXPECT_EQ(readable(sentOnSerial()), "");
}

// --- the end of COM1's remote operation while TCP/IP is the line in use ----------------------------------------------

class Com1EndWhileTcpInUseTest : public ConnectionOfItsLineTest, public ::testing::WithParamInterface<bool> {};

// Nord is in remote operation through the modem; the plant over TCP/IP is dialled, and its start is refused with the
// box. "Fernbedienung beenden" ends Nord's remote operation, as the box says: the controller's " - OFFLINE - " ends
// COM1's call, although TCP/IP is the line in use: the modem is hung up, asked about first with the automatic start
// off. The plant gets nothing of it.
TEST_P(Com1EndWhileTcpInUseTest, HangsUpCom1sCall)
{
    const bool autoStart = GetParam();
    frmTerminal& w = start(autoStart);
    ASSERT_NO_FATAL_FAILURE(northInRemoteOperation(autoStart));
    dialogs->expectMessage(frmTerminal::RemoteRunsOverSerialText, MsgResult::OK);
    dial(showPhoneBook(), HostPlant);
    ASSERT_TRUE(waitUntil([&] { return plant.isOpen() && dialogs->pending() == 0 && !w.Timer4.enabled(); }));
    ASSERT_TRUE(kovar::moduleState().tcpMode);
    ASSERT_TRUE(plantController.commandLines().isEmpty());
    sentOnSerial();
    tcpSent.clear();

    if (!autoStart)
        dialogs->expectMessage(kHangUpQuestion, MsgResult::Yes);
    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !modem.carrier() && panel() == QStringLiteral("offline"); }))
        << readable(serialSent.bytes());
    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree() && dialogs->pending() == 0; }));

    EXPECT_EQ(readable(sentOnSerial()), readable("EE+++ATH\r"));
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_TRUE(plant.isOpen()) << "the plant's connection stays";
}

INSTANTIATE_TEST_SUITE_P(AutomaticStart, Com1EndWhileTcpInUseTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// --- a dial's wait on its own line's text ------------------------------------------------------------------------------

// COM1's controller wrote "BUSY" into its text long before: the dial empties COM1's scan buffer before its dial string,
// so the old word answers nothing. The dial owns the line until its modem answers, also when other text comes on COM1
// meanwhile.
TEST_F(ConnectionOfItsLineTest, AnOldWordOnTheLineAnswersNoDial)
{
    frmTerminal& w = start(false);
    w.testwindow_Click();
    ASSERT_NO_FATAL_FAILURE(bring(LinkLine::Serial, "Kessel 2: BUSY\r\n"));
    modem.config().connectDelayMs = 10 * 60 * 1000;
    dial(showPhoneBook(), ModemPlant);
    ASSERT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Dialing; }));

    ASSERT_NO_FATAL_FAILURE(bring(LinkLine::Serial, "\r\n"));
    EXPECT_TRUE(w.link.dialAwaited(LinkLine::Serial)) << "the old BUSY ended the dial's wait";
    EXPECT_FALSE(w.link.lineFree());
}

// --- the toolbar's end and a hang-up asked for in its pause ---------------------------------------------------------

// The toolbar's end of Nord's remote operation sends its first "E"; "Telefon auflegen" chosen in the pause after it ends
// the connection: no second "E" goes into the hang-up, which follows after the pause.
TEST_F(ConnectionOfItsLineTest, AHangUpInTheToolbarEndsPauseGetsNoSecondE)
{
    frmTerminal& w = start(true);
    ASSERT_NO_FATAL_FAILURE(northInRemoteOperation(true));
    sentOnSerial();
    const kovartest::OnceSent hangUp(serialSent, "E", [&w] { w.mnuHangUp->trigger(); });

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(hangUp.ran);
    ASSERT_TRUE(waitUntil([&] { return panel() == QStringLiteral("offline") && w.link.lineFree(); }));
    EXPECT_EQ(readable(sentOnSerial()), readable("E+++ATH\r"));
}

} // namespace
