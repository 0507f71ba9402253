// Remote operation behind the terminal window and remote operation whose connection has gone, on the running main
// window on a real X display: a controller right on COM1 (a pty) and a plant over TCP/IP, both sides' bytes read, keys
// pressed through the X server. A remote operation that the view switch or the LOG file put behind the terminal window
// still runs: the toolbar's end reaches its line only, a start for the line in use is refused with the box, the other
// line's "*FERNBED" takes nothing over, and once it is back on the display its keys go to its controller. A remote
// operation whose connection has gone (the plant dropped the session, COM1's device went away) is over: the terminal
// window comes to the front, and the other line's "*FERNBED" takes the display and the keys. The keys of the socket's
// remote operation go out also while the TCP/IP mode is off and COM1 is closed.
#include "xdisplay/XFrameFixture.h"

#include "support/ConnectionMoves.h"
#include "support/ReadableBytes.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/SimController.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <QAction>

#include <memory>
#include <ostream>
#include <string>

using kovar::LinkLine;
using kovar::Variant;
using kovartest::pressKeys;
using kovartest::readable;
using kovartest::waitUntil;

namespace {

LinkLine otherThan(LinkLine line)
{
    return line == LinkLine::Tcp ? LinkLine::Serial : LinkLine::Tcp;
}

class BehindAndGoneTest : public kovartest::XFrameTest {
protected:
    // COM1 open with its controller right on the line (on a device of its own that can go away, where
    // `com1CanBeLost`), the socket connected to the plant, and `inUse` the line in use (the TCP/IP mode on for the
    // socket, off for COM1). Each controller takes "E" during its remote operation as its end and answers
    // " - OFFLINE - ". "Fernbedienung automatisch starten" is on: the plant's end of remote operation closes its
    // connection without a question. The test window lists every byte the receive chain handles.
    void startBothLines(LinkLine inUse, bool com1CanBeLost = false)
    {
        sim::Endpoint* com1Line = &pty;
        if (com1CanBeLost) {
            com1Device = std::make_unique<sim::SimPty>();
            mapPort(1, com1Device->slavePath());
            serialSent.attach(*com1Device);
            com1Line = com1Device.get();
        }
        sim::chain(*com1Line, {&com1});
        sim::chain(plant, {&plantController});
        sim::ControllerAnswers::Config com1Config;
        com1Config.plantName = "Regler Keller";
        sim::ControllerAnswers::Config plantConfig;
        plantConfig.plantName = "Anlage Sued";
        com1Answers = std::make_unique<sim::ControllerAnswers>(com1, com1Config);
        plantAnswers = std::make_unique<sim::ControllerAnswers>(plantController, plantConfig);

        frmTerminal& w = showWithPortOpen();
        ASSERT_TRUE(w.MSComm1.portOpen());
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(1);
        ASSERT_TRUE(connectSocket());
        // A CONNECT asks nothing about remote operation from here on.
        kovartest::dialledTicksAgo(1000);
        kovar::moduleState().tcpMode = inUse == LinkLine::Tcp;
        w.testwindow_Click();
        sentOnSerial();
        sentOnTcp();
    }

    sim::SimController& controller(LinkLine line) { return line == LinkLine::Tcp ? plantController : com1; }
    sim::ControllerAnswers& answers(LinkLine line) { return line == LinkLine::Tcp ? *plantAnswers : *com1Answers; }
    // Everything that arrived on the line since it was last read.
    sim::Recorder& arrivedOn(LinkLine line) { return line == LinkLine::Tcp ? tcpSent : serialSent; }
    // What the terminal sent on the line (still open) since it was last read.
    QByteArray sentOn(LinkLine line) { return line == LinkLine::Tcp ? sentOnTcp() : sentOnSerial(); }

    std::string remoteOf(LinkLine line) const
    {
        return kovar::LineConnection::name(window->link.fields.lines.on(line).remote());
    }

    bool terminalWindowInFront() const
    {
        return window->txtterm->isVisible() && !window->Picture1->isVisible() && !window->link.fields.remoteActive();
    }

    // The controller of `line` switches its remote operation on by itself, as a service engineer at the plant does:
    // it sends "*FERNBED" and then its start screen. Returns once the terminal has handled every byte of them.
    void controllerSwitchesOn(LinkLine line)
    {
        sim::SimController& c = controller(line);
        const qsizetype bytes = answers(line).script().onFernbed.bytes().size();
        const qsizetype before = receivedBytesHandled();
        c.setEcho(false);
        c.takeLine("FERNBED");
        c.setEcho(true);
        ASSERT_TRUE(waitUntil([&] { return receivedBytesHandled() >= before + bytes; }))
            << "the screen was not handled: " << receivedBytesHandled() - before << " of " << bytes << " bytes";
    }

    // Presses `keys` through the X server while the remote display is shown and has the keyboard.
    void pressIntoTheDisplay(const QStringList& keys)
    {
        frmTerminal& w = *window;
        ASSERT_TRUE(w.Picture1->isVisible()) << "the remote display is not shown";
        w.activateWindow();
        ASSERT_TRUE(kovartest::waitForShown(&w, true));
        kovartest::syncWithServer();
        ASSERT_EQ(QApplication::focusWidget(), w.Picture1)
            << "the keyboard is with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        pressKeys(keys);
    }

    // Presses Down into the display: it reaches the controller of `line`, and only that controller. `otherOpen`: the
    // other line is still open and is read.
    void downReaches(LinkLine line, bool otherOpen = true)
    {
        sentOn(line);
        if (otherOpen)
            sentOn(otherThan(line));
        pressIntoTheDisplay({QStringLiteral("Down")});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return arrivedOn(line).contains("\n"); }))
            << "Down did not reach the controller; it got " << readable(arrivedOn(line).bytes());
        EXPECT_EQ(readable(sentOn(line)), "<10>");
        if (otherOpen) {
            EXPECT_EQ(readable(sentOn(otherThan(line))), "") << "the other controller got keys typed into the display";
        }
    }

    // "Fernbedienung beenden" while the remote operation of `line` runs: its "E"s go to that controller only, and the
    // terminal window comes to the front. The controller's " - OFFLINE - " counts from that line: the plant's
    // connection is then closed, while COM1's controller, right on the line and not the line in use, stays connected.
    void endByTheToolbar(LinkLine line)
    {
        frmTerminal& w = *window;
        const LinkLine other = otherThan(line);
        sentOn(line);
        sentOn(other);
        w.tbrButton(QStringLiteral("notfernbed"))->trigger();
        EXPECT_EQ(remoteOf(line), "JustEnded");
        EXPECT_EQ(remoteOf(other), "None");
        EXPECT_TRUE(terminalWindowInFront());

        ASSERT_TRUE(waitUntil([&] {
            return arrivedOn(line).contains("EE") && !answers(line).remoteOn()
                   && w.panelText(QStringLiteral("projekt")).startsWith(QStringLiteral("online mit: "))
                   && !w.Timer3.enabled() && (line == LinkLine::Serial || !plant.isOpen());
        })) << "sent: " << readable(arrivedOn(line).bytes()) << ", panel "
            << w.panelText(QStringLiteral("projekt")).toStdString();
        EXPECT_EQ(readable(arrivedOn(line).bytes()), "EE");
        EXPECT_EQ(readable(sentOn(other)), "") << "the other controller got the end";
        EXPECT_TRUE(w.MSComm1.portOpen());
        if (line == LinkLine::Tcp) {
            EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet")));
        } else {
            EXPECT_TRUE(plant.isOpen()) << "COM1's end closed the plant's connection";
        }
    }

    sim::SimController com1;
    sim::SimController plantController;
    std::unique_ptr<sim::ControllerAnswers> com1Answers;
    std::unique_ptr<sim::ControllerAnswers> plantAnswers;
    // COM1's device where it can go away.
    std::unique_ptr<sim::SimPty> com1Device;
};

// --- a remote operation behind the terminal window --------------------------------------------------------------

enum class Behind { ViewSwitch, Log };

struct BehindRow {
    const char* name;
    LinkLine line; // the line of the remote operation; the other line is the line in use
    Behind by;
    friend void PrintTo(const BehindRow& r, std::ostream* os) { *os << r.name; }
};

class BehindTheTerminalWindowTest : public BehindAndGoneTest, public ::testing::WithParamInterface<BehindRow> {
protected:
    const char* behindState() const { return GetParam().by == Behind::ViewSwitch ? "BehindView" : "BehindLog"; }

    // The row's controller in remote operation while the other line is the line in use, put behind the terminal
    // window by the view switch or by the LOG file opened through the toolbar.
    void startBehind()
    {
        const BehindRow& row = GetParam();
        startBothLines(otherThan(row.line));
        if (HasFatalFailure())
            return;
        controllerSwitchesOn(row.line);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(remoteOf(row.line), "Shown");
        ASSERT_TRUE(window->Picture1->isVisible());
        if (row.by == Behind::ViewSwitch)
            window->tbrButton(QStringLiteral("bildumschalt"))->trigger();
        else
            openLog();
        ASSERT_EQ(remoteOf(row.line), behindState());
        ASSERT_TRUE(terminalWindowInFront());
    }

    // The view switch, or the LOG's close, brings the remote operation back on the display.
    void bringBack()
    {
        window->tbrButton(GetParam().by == Behind::ViewSwitch ? QStringLiteral("bildumschalt")
                                                              : QStringLiteral("CloseLogFile"))
            ->trigger();
        ASSERT_EQ(remoteOf(GetParam().line), "Shown");
        ASSERT_TRUE(window->Picture1->isVisible() && !window->txtterm->isVisible());
    }
};

// "Fernbedienung beenden" while the remote operation runs behind the terminal window ends it on its own line: its
// controller gets the "E"s and ends, the other controller (the line in use) gets nothing.
TEST_P(BehindTheTerminalWindowTest, TheToolbarsEndReachesItsLineOnly)
{
    startBehind();
    if (HasFatalFailure())
        return;
    endByTheToolbar(GetParam().line);
}

// While the remote operation runs behind the terminal window, "Fernbedienung starten" for the line in use is refused
// with the box and sends nothing to either controller, and the other controller's "*FERNBED" and start screen take
// nothing over: the terminal window stays in front and the status bar keeps its plant. Brought back on the display,
// the remote operation has the keys again: Down pressed through the X server reaches its controller only, and so does
// the toolbar's end.
TEST_P(BehindTheTerminalWindowTest, ItKeepsTheDisplayAndTheKeysUntilItIsBack)
{
    const BehindRow& row = GetParam();
    startBehind();
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    const LinkLine other = otherThan(row.line);
    const QString panel = w.panelText(QStringLiteral("projekt"));
    ASSERT_TRUE(panel.startsWith(QStringLiteral("Fernbed.: "))) << panel.toStdString();

    const QString refusal =
        row.line == LinkLine::Serial ? frmTerminal::RemoteRunsOverSerialText : frmTerminal::RemoteRunsOverTcpText;
    dialogs->expectMessage(refusal, platform::MsgResult::OK);
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; })) << "the start was not refused";
    EXPECT_EQ(readable(sentOnSerial()), "");
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_EQ(remoteOf(row.line), behindState());
    EXPECT_EQ(remoteOf(other), "None");
    EXPECT_TRUE(terminalWindowInFront());

    controllerSwitchesOn(other);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(remoteOf(row.line), behindState());
    EXPECT_EQ(remoteOf(other), "None") << "the other line's \"*FERNBED\" took the remote operation over";
    EXPECT_TRUE(terminalWindowInFront());
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), panel) << "the other line's plant renamed the remote operation";

    bringBack();
    if (HasFatalFailure())
        return;
    downReaches(row.line);
    if (HasFatalFailure())
        return;
    endByTheToolbar(row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BehindTheTerminalWindowTest,
    ::testing::Values(BehindRow{"Com1BehindTheViewSwitch", LinkLine::Serial, Behind::ViewSwitch},
                      BehindRow{"PlantBehindTheLog", LinkLine::Tcp, Behind::Log},
                      BehindRow{"Com1BehindTheLog", LinkLine::Serial, Behind::Log},
                      BehindRow{"PlantBehindTheViewSwitch", LinkLine::Tcp, Behind::ViewSwitch}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a remote operation whose connection has gone ---------------------------------------------------------------

struct GoneRow {
    const char* name;
    LinkLine lost; // the line of the remote operation, the line in use, whose connection goes
    friend void PrintTo(const GoneRow& r, std::ostream* os) { *os << r.name; }
};

class ConnectionGoneTest : public BehindAndGoneTest, public ::testing::WithParamInterface<GoneRow> {};

// The remote operation on the display loses its connection (the plant drops the session; COM1's device goes away)
// while its line is the line in use: the terminal window comes to the front and the status bar says "offline". The
// other controller's "*FERNBED" and start screen then show on the display, and Down pressed through the X server
// reaches that controller.
TEST_P(ConnectionGoneTest, TheOtherLinesRemoteOperationThenTakesTheDisplayAndTheKeys)
{
    const LinkLine lost = GetParam().lost;
    const LinkLine other = otherThan(lost);
    startBothLines(lost, lost == LinkLine::Serial);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    controllerSwitchesOn(lost);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(remoteOf(lost), "Shown");
    ASSERT_TRUE(w.Picture1->isVisible());

    if (lost == LinkLine::Tcp)
        plant.dropSession();
    else
        com1Device.reset();
    ASSERT_TRUE(waitUntil([&] { return remoteOf(lost) == "None"; })) << remoteOf(lost);
    if (lost == LinkLine::Tcp) {
        EXPECT_NE(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    } else {
        EXPECT_FALSE(w.MSComm1.portOpen());
    }
    EXPECT_TRUE(terminalWindowInFront());
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));

    controllerSwitchesOn(other);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(remoteOf(other), "Shown");
    EXPECT_EQ(remoteOf(lost), "None");
    ASSERT_TRUE(w.Picture1->isVisible() && !w.txtterm->isVisible());
    downReaches(other, false);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConnectionGoneTest,
                         ::testing::Values(GoneRow{"ThePlantDropsTheSession", LinkLine::Tcp},
                                           GoneRow{"Com1sDeviceGoesAway", LinkLine::Serial}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the keys of the socket's remote operation without the TCP/IP mode --------------------------------------------

// The plant is in remote operation; COM1 is then closed by the user, and the serial port is the line in use (the
// TCP/IP mode off, as a dial on COM1's modem leaves it). Down and "+" pressed into the display still reach the plant:
// the keys' line is the socket, which is connected.
TEST_F(BehindAndGoneTest, KeysOfTheSocketsRemoteOperationGoOutWithoutTheTcpModeWhileCom1IsClosed)
{
    startBothLines(LinkLine::Tcp);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    controllerSwitchesOn(LinkLine::Tcp);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(remoteOf(LinkLine::Tcp), "Shown");

    w.mnuOpen->trigger();
    ASSERT_FALSE(w.MSComm1.portOpen());
    kovar::moduleState().tcpMode = false;
    ASSERT_EQ(remoteOf(LinkLine::Tcp), "Shown");

    sentOnTcp();
    pressIntoTheDisplay({QStringLiteral("Down"), QStringLiteral("plus")});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitUntil([&] { return tcpSent.contains("\n+"); })) << readable(tcpSent.bytes());
    EXPECT_EQ(readable(sentOnTcp()), "<10>+");
}

} // namespace
