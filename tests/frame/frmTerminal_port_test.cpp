/*
 * Tests the terminal window's serial port handling against simulated pseudo-terminals: the start
 * timer that opens the port on its fourth tick, the open/close toggle reached through the menu,
 * the label and the images, the port closing itself when its far end goes away, a refused open
 * reported by one message, and the data lamps turned green by their timers. Where a test needs a
 * real device, it maps a port number to a pty's slave path with mapPort before start() or before
 * the toggle. Two helpers check together every indicator that the open and the closed state must
 * show at once, so no test can pass with only part of the window updated.
 */
#include "support/FrameFixture.h"

#include "controller-sim/SimPty.h"

#include <QAction>
#include <QLabel>

#include <memory>

#include <utility>
#include <vector>

using kovar::Variant;
using kovartest::FrameTest;
using kovartest::waitUntil;

namespace {

// Indicator colours compared by value: green for an open port and for idle data lamps, red for a
// closed port or a lamp set by hand.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

class PortTest : public FrameTest {
protected:
    // Checks the port itself, the menu tick, the front image, the Picture5 colour, the label, the
    // "Settings" panel, and the dialling and hang-up entries, which must all agree with the port
    // being open.
    void expectOpenIndicators(frmTerminal& w, const QString& panel)
    {
        EXPECT_TRUE(w.MSComm1.portOpen());
        EXPECT_TRUE(w.mnuOpen->isChecked());
        EXPECT_EQ(w.frontImage(), w.imgConnected);
        EXPECT_EQ(frmTerminal::backColor(w.Picture5), kGreen);
        EXPECT_EQ(w.Label4->text(), QStringLiteral("COM geöffnet"));
        EXPECT_EQ(w.panelText(QStringLiteral("Settings")), panel);
        EXPECT_TRUE(w.mnutelefonbuch->isEnabled());
        EXPECT_TRUE(w.tbrButton(QStringLiteral("DialPhoneNumber"))->isEnabled());
        EXPECT_TRUE(w.mnuHangUp->isEnabled());
        EXPECT_TRUE(w.tbrButton(QStringLiteral("HangUpPhone"))->isEnabled());
    }

    // `byToggle`: the toggle's close also stops a running transfer's send loop (a lost device ends only what runs on
    // the serial line, through its connection).
    void expectClosedIndicators(frmTerminal& w, bool byToggle = true)
    {
        EXPECT_FALSE(w.mnuOpen->isChecked());
        EXPECT_EQ(w.frontImage(), w.imgNotConnected);
        EXPECT_EQ(frmTerminal::backColor(w.Picture5), kRed);
        EXPECT_EQ(w.Label4->text(), QStringLiteral("COM geschlossen"));
        EXPECT_EQ(w.panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: "));
        // The tests clear transferStop before closing, so its value here shows what the close did:
        // true after the toggle, still false after a lost device.
        EXPECT_EQ(kovar::moduleState().transferStop, byToggle);
        // Closing keeps the hang-up entries as they were; dialling stays possible over TCP/IP.
        EXPECT_TRUE(w.mnuHangUp->isEnabled());
        EXPECT_TRUE(w.tbrButton(QStringLiteral("HangUpPhone"))->isEnabled());
        EXPECT_TRUE(w.mnutelefonbuch->isEnabled());
    }

    // The pty used as COM1 by the tests that map it; destroying it is not how a lost device is
    // simulated here, a separate one is.
    sim::SimPty com1;
};

} // namespace

TEST_F(PortTest, StartOpensThePortOnTheFourthTickOfItsTimer)
{
    mapPort(1, com1.slavePath());
    frmTerminal& w = start();
    // Records the counter and the port state at each tick of Timer26, so the expected list pins
    // the open to exactly the fourth tick: ticks one to three see the port closed.
    std::vector<std::pair<int, bool>> ticks;
    QObject::connect(&w.Timer26, &platform::FormTimer::tick, &w,
                     [&] { ticks.emplace_back(w.portOpenTicks, w.MSComm1.portOpen()); });
    EXPECT_FALSE(w.MSComm1.portOpen());

    // Timer26 disables itself once its start sequence is done, so a disabled timer marks the end
    // of the start.
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));

    const std::vector<std::pair<int, bool>> expected{{1, false}, {2, false}, {3, false}, {4, true}};
    EXPECT_EQ(ticks, expected);
    expectOpenIndicators(w, QStringLiteral("Einstellungen: Com1  19200,n,8,1"));
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));
    EXPECT_EQ(w.MSComm1.inputLen(), 0);
    // Read from the pty side, which proves the line settings reached the device and not only the
    // panel text.
    EXPECT_EQ(com1.lineSettings(), QStringLiteral("19200,n,8,1"));
    EXPECT_FALSE(kovar::moduleState().transferStop);
}

TEST_F(PortTest, ToggleClosesAndReopensWithTheConfiguredPort)
{
    sim::SimPty com3;
    mapPort(3, com3.slavePath());
    frmTerminal& w = start();
    // Set while the start timer still runs; after the timer ends, the test expects the port
    // closed, so the open below comes from the toggle alone.
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    ASSERT_FALSE(w.MSComm1.portOpen());

    // Port and settings changed on the control and in the stored settings; the expected panel text
    // "Com3  9600,n,8,1" shows that the toggle opens with these.
    w.MSComm1.setCommPort(3);
    w.MSComm1.setSettings(QStringLiteral("9600,n,8,1"));
    kovar::settings().terminal.commPort = Variant::fromInteger(3);
    w.mnuOpen->trigger();
    expectOpenIndicators(w, QStringLiteral("Einstellungen: Com3  9600,n,8,1"));
    EXPECT_EQ(com3.lineSettings(), QStringLiteral("9600,n,8,1"));

    // Cleared so that the closed-indicator check sees transferStop set by this close and not left
    // over from an earlier step.
    kovar::moduleState().transferStop = false;
    // Clicking Label4 toggles the port as the menu does; clicking the "not connected" image opens
    // it again.
    w.Label4_Click();
    EXPECT_FALSE(w.MSComm1.portOpen());
    expectClosedIndicators(w);

    w.imgNotConnected_Click();
    EXPECT_TRUE(w.MSComm1.portOpen());
}

// The far end of the line goes away (the simulator ended, an adapter pulled): the port closes itself, and the window
// says so as the toggle's close does; the toggle opens the port again.
TEST_F(PortTest, ALostDeviceShowsThePortClosed)
{
    // Held in a unique_ptr so that the far end can be destroyed in the middle of the test while
    // the window keeps its port.
    auto farEnd = std::make_unique<sim::SimPty>();
    mapPort(1, farEnd->slavePath());
    frmTerminal& w = start();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    expectOpenIndicators(w, QStringLiteral("Einstellungen: Com1  19200,n,8,1"));
    // The link session is captured so that, after the loss, a different session proves the old
    // connection's armed actions cannot reach a new one.
    const kovar::LinkSession before = w.link.session();

    kovar::moduleState().transferStop = false;
    // Destroying the pty is the only step taken; the window must notice the loss by itself, with
    // no call into it.
    farEnd.reset();
    ASSERT_TRUE(waitUntil([&] { return !w.MSComm1.portOpen(); }));
    expectClosedIndicators(w, false);
    EXPECT_FALSE(w.link.session() == before) << "what was armed for the lost line's connection acts on no later one";

    // A fresh device for COM1, so the toggle's reopen has something to open.
    mapPort(1, com1.slavePath());
    w.mnuOpen->trigger();
    expectOpenIndicators(w, QStringLiteral("Einstellungen: Com1  19200,n,8,1"));
}

TEST_F(PortTest, RefusedOpenIsReportedOncePerToggle)
{
    frmTerminal& w = start();
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    // Switched back to 0 before the click, so the toggle attempts the open; the test expects it
    // refused.
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(0);

    // The message text is not pinned here; only its icon and that it is not empty are checked
    // below.
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    w.mnuOpen_Click();
    // Exactly one message for one click: the refused open is not reported again by a retry or a
    // timer.
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().at(0).icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(dialogs->shown().at(0).text.isEmpty());
    EXPECT_FALSE(w.mnuOpen->isChecked());
    EXPECT_EQ(w.Label4->text(), QStringLiteral("COM geschlossen"));
}

TEST_F(PortTest, DataLampsTurnGreenAtTheNextTickOfTheirTimer)
{
    frmTerminal& w = start();
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
    // At the start, both lamp timers run until they disable themselves, and every lamp ends up
    // green.
    ASSERT_TRUE(waitUntil([&] { return !w.Timer7.enabled() && !w.Timer8.enabled(); }));
    for (QLabel* lamp : {w.Picture3, w.Picture4, w.Picture7, w.Picture8})
        EXPECT_EQ(frmTerminal::backColor(lamp), kGreen) << lamp->objectName().toStdString();

    // Two lamps are forced red and their timers are re-enabled; the next tick of each timer turns
    // its lamp green and stops the timer, which the wait below relies on.
    frmTerminal::setBackColor(w.Picture4, kRed);
    frmTerminal::setBackColor(w.Picture8, kRed);
    w.Timer7.setEnabled(true);
    w.Timer8.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !w.Timer7.enabled() && !w.Timer8.enabled(); }));
    EXPECT_EQ(frmTerminal::backColor(w.Picture4), kGreen);
    EXPECT_EQ(frmTerminal::backColor(w.Picture8), kGreen);
}
