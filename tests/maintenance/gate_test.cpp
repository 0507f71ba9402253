// One controller operation at a time: while a panel's sequence runs, every button that would start another one is
// disabled on every panel, the device menu's command line is refused, and the panel that runs it cannot be closed;
// the program's end stops a sequence where it waits.
#include "PanelFixture.h"

#include "maintenance/frmiepcore.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

// Runs `check` once, from inside the running sequence's wait, when `pattern` has reached the line.
void whenArrived(sim::Recorder& line, const QByteArray& pattern, QObject* context, std::function<void()> check)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(&line, &sim::Recorder::recorded, context, [&line, pattern, check, done](const QByteArray&) {
        if (*done || !line.contains(pattern))
            return;
        *done = true;
        check();
    });
}

TEST_F(PanelTest, WhileASequenceRunsNoOtherOperationStartsAndItsPanelStaysOpen)
{
    frmTerminal& w = startSerial();
    MaintenancePanel& quen = panel(QStringLiteral("frmquen"));
    MaintenancePanel& orvik = panel(QStringLiteral("frmorvik"));
    MaintenancePanel& delsat = panel(QStringLiteral("frmdelsat"));
    bool checked = false;

    whenArrived(serialSent, "WATCHDOG\r", &quen, [&] {
        checked = true;
        EXPECT_EQ(kovar::ControllerOperationGate::instance().holder(), QStringLiteral("frmquen.Commandreset_Click"));
        for (MaintenancePanel* p : {&orvik, &delsat, &quen})
            for (const char* name : {"Commandreset", "Command5", "Command7", "Command8"})
                EXPECT_FALSE(p->control(QString::fromLatin1(name))->isEnabled())
                    << p->objectName().toStdString() << "." << name;
        control(orvik, "Command5")->click();
        control(quen, "Commandreset")->click();
        EXPECT_TRUE(orvik.control(QStringLiteral("cmdexit"))->isEnabled()) << "other panels may close";
        EXPECT_TRUE(delsat.control(QStringLiteral("checkminusx"))->isEnabled());
        EXPECT_TRUE(orvik.control(QStringLiteral("Command11"))->isEnabled()) << "the LCD-text button starts nothing";

        // Its own panel: "Abbruch" disabled, the close box refused.
        EXPECT_FALSE(quen.control(QStringLiteral("cmdexit"))->isEnabled());
        dialogs->expectMessage(MaintenancePanel::CloseRefusedText, platform::MsgResult::OK);
        EXPECT_FALSE(quen.close());
        EXPECT_TRUE(quen.isVisible());

        // The device menu's command lines are refused before anything goes out; no panel opens, and the open
        // panel is not activated again.
        const QString busy = QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge.");
        dialogs->expectMessage(busy, platform::MsgResult::OK);
        w.findChild<QAction*>(QStringLiteral("mnuiepcore"))->trigger();
        EXPECT_EQ(kovar::maintenance::loadedPanel(QStringLiteral("frmiepcore")), nullptr);
        dialogs->expectMessage(busy, platform::MsgResult::OK);
        w.findChild<QAction*>(QStringLiteral("mnuquen"))->trigger();
    });

    control(quen, "Commandreset")->click();

    EXPECT_TRUE(checked);
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("ACTIVATE RESET\r"); }));
    EXPECT_EQ(serialSent.bytes(), QByteArray("\x01TERMINATE Watch -- PREVENT WATCHDOG\r\x01TERMINATE START\r\x01"
                                             "AFTER 60 MIN ACTIVATE RESET\r"))
        << "only the reset";
    for (MaintenancePanel* p : {&orvik, &delsat, &quen})
        for (const char* name : {"Commandreset", "Command5", "cmdexit"})
            EXPECT_TRUE(p->control(QString::fromLatin1(name))->isEnabled());
    EXPECT_FALSE(dialogs->shown().isEmpty());
}

// A refusal shown while a sequence waits does not hold that wait up: with the box left open for 15 s (on the
// program's scale), "TERMINATE START" goes out at the Quenta reset's own tick, while the box is still open.
struct RefusalCase {
    const char* name;
    bool byMenu; // the device menu's "Quenta" again, else a close request on the panel
};

class RefusalDuringSequenceTest : public PanelTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalDuringSequenceTest, TheBoxDoesNotHoldTheSequenceUp)
{
    const RefusalCase c = GetParam();
    frmTerminal& w = startSerial();
    MaintenancePanel& quen = panel(QStringLiteral("frmquen"));
    clock.count(quen.Timer5);
    clock.restart(serialSent);
    const QString text = c.byMenu ? QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge.")
                                  : MaintenancePanel::CloseRefusedText;
    // The box's 15 s, counted by a timer of the program's kind from the moment it opens.
    int boxTicks = 0;
    platform::FormTimer boxClock(100, false);
    QObject::connect(&boxClock, &platform::FormTimer::tick, [&] { ++boxTicks; });
    bool openAtRestart = false;

    whenArrived(serialSent, "WATCHDOG\r", &quen, [&] {
        dialogs->expectMessage(text, platform::MsgResult::OK, [&] { return boxTicks >= 150; });
        boxClock.setEnabled(true);
        if (c.byMenu) {
            w.findChild<QAction*>(QStringLiteral("mnuquen"))->trigger();
        } else {
            EXPECT_FALSE(quen.close());
        }
    });
    whenArrived(serialSent, "TERMINATE START\r", &quen, [&] { openAtRestart = dialogs->openBoxes() == 1; });

    control(quen, "Commandreset")->click();

    EXPECT_TRUE(openAtRestart) << "the restart command went out only after the box was closed";
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("ACTIVATE RESET\r"); }));
    const QByteArray a("\x01");
    const QByteArray reset = "TERMINATE Watch -- PREVENT WATCHDOG\r";
    EXPECT_EQ(serialSent.bytes(), a + reset + a + "TERMINATE START\r" + a + "AFTER 60 MIN ACTIVATE RESET\r");
    const int command = clock.tickOf(serialSent, reset);
    EXPECT_NEAR(command, 6, 1);
    EXPECT_NEAR(clock.tickOf(serialSent, "TERMINATE START\r") - command, 125 + 6, 1);
    ASSERT_TRUE(waitUntil([&] { return dialogs->openBoxes() == 0; }, 60000));
    EXPECT_EQ(dialogs->shownTexts(), QStringList{text});
    EXPECT_TRUE(quen.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalDuringSequenceTest,
                         ::testing::Values(RefusalCase{"SecondQuentaFromTheMenu", true},
                                           RefusalCase{"CloseRequestOnThePanel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, TheProgramsEndStopsASequenceAtItsWait)
{
    frmTerminal& w = startSerial();
    QPointer<MaintenancePanel> quen(&panel(QStringLiteral("frmquen")));
    clock.count(quen->Timer5);
    clock.restart(serialSent);
    whenArrived(serialSent, "WATCHDOG\r", quen, [&] { QTimer::singleShot(0, &w, [&w] { w.close(); }); });

    control(*quen, "Commandreset")->click();

    EXPECT_EQ(endCalls, std::vector<int>{0}) << "the program ended";
    EXPECT_LT(clock.ticks(), 6 + 125) << "the sequence ended at its wait";
    EXPECT_EQ(serialSent.bytes(), QByteArray("\x01TERMINATE Watch -- PREVENT WATCHDOG\r"));
    EXPECT_TRUE(waitUntil([&] { return quen.isNull(); })) << "closed with the program";
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

TEST_F(PanelTest, TheProgramsEndStopsTheReloginAndClearsItsFlag)
{
    frmTerminal& w = startTcp(true);
    kovar::NetworkSettings& n = kovar::settings().network;
    n.loginUser = kovar::Variant::fromText(QStringLiteral("service"));
    n.loginPassword = kovar::Variant::fromText(QStringLiteral("geheim"));
    n.autoLogin = kovar::Variant::fromBoolean(true);
    plantLogin.config().promptDelayMs = 3600 * 1000;
    auto* iepcore = qobject_cast<frmiepcore*>(&panel(QStringLiteral("frmiepcore")));
    ASSERT_NE(iepcore, nullptr);
    control(*iepcore, "Commandreset")->click();
    ASSERT_TRUE(iepcore->Timer21.enabled());
    ASSERT_TRUE(kovar::moduleState().tcpResetActive);
    QPointer<frmiepcore> alive(iepcore);

    w.close();

    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_FALSE(kovar::moduleState().tcpResetActive);
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
    if (alive) {
        EXPECT_FALSE(alive->Timer21.enabled());
    }
}

} // namespace
