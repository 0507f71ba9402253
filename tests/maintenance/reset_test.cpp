// "RESET -- STOP": the reset sequence of every panel on the serial line and over TCP/IP, tick by tick; the DUZ-Irov
// panel's reset over TCP/IP, which reconnects, logs in again and restarts the controller from its Timer21; and the
// ends of that re-login when the program cannot log in or no login comes.
#include "PanelFixture.h"

#include "maintenance/frmiepcore.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

struct ResetCase {
    const char* panel;
    QByteArray command;
    int resetTicks;
    int lastTick; // the last command's tick after the click
    bool tcp;

    friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.panel << (c.tcp ? " tcp" : " serial"); }
};

const QByteArray kWatchdog = "TERMINATE Watch -- PREVENT WATCHDOG";

const ResetCase kResets[] = {
    {"frmorvik", "SYSTEM_RESET", 50, 74, false},   {"frmorvik2", "SYSTEM_RESET", 50, 74, false},
    {"frmdelsat", kWatchdog, 60, 84, false},       {"frmquen", kWatchdog, 125, 149, false},
    {"frmiepcore", kWatchdog, 90, 114, false},     {"frmorvik", "SYSTEM_RESET", 50, 74, true},
    {"frmorvik2", "SYSTEM_RESET", 50, 74, true},   {"frmdelsat", kWatchdog, 60, 84, true},
    {"frmquen", kWatchdog, 125, 149, true},
};

class ResetTest : public PanelTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetTest, SendsTheResetThenTheRestartCommandsTickByTick)
{
    const ResetCase& c = GetParam();
    if (c.tcp)
        startTcp();
    else
        startSerial();
    sim::Recorder& line = c.tcp ? tcpSent : serialSent;
    MaintenancePanel& p = panel(QString::fromLatin1(c.panel));
    clock.count(p.Timer5);
    clock.restart(line);

    control(p, "Commandreset")->click();

    const QByteArray a("\x01");
    const QByteArray expected = a + c.command + '\r' + a + "TERMINATE START\r" + a + "AFTER 60 MIN ACTIVATE RESET\r";
    ASSERT_TRUE(waitUntil([&] { return line.size() >= expected.size(); }));
    EXPECT_EQ(line.bytes(), expected) << "no question, nothing else";
    const qsizetype start = line.indexOf("TERMINATE START");
    const int ticks[] = {clock.tickOf(line, a),
                         clock.tickOf(line, c.command + '\r'),
                         clock.tickOf(line, a, line.indexOf(c.command)),
                         clock.tickOf(line, "TERMINATE START\r"),
                         clock.tickOf(line, a, start),
                         clock.tickOf(line, "AFTER 60 MIN ACTIVATE RESET\r")};
    const int want[] = {0, 6, 6 + c.resetTicks, 12 + c.resetTicks, 18 + c.resetTicks, c.lastTick};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(ticks[i], want[i], 1) << "step " << i;
    EXPECT_EQ(c.lastTick, 24 + c.resetTicks);
    EXPECT_FALSE(kovar::moduleState().tcpResetActive);
    if (c.tcp) {
        EXPECT_EQ(window->Winsock1.state(), platform::TcpSocket::Connected) << "only the DUZ-Irov panel reconnects";
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, ResetTest, ::testing::ValuesIn(kResets), [](const auto& info) {
    return std::string(info.param.panel) + (info.param.tcp ? "_Tcp" : "_Serial");
});

// The DUZ-Irov panel over TCP/IP with a plant that asks for a login.
class TcpResetTest : public PanelTest {
protected:
    frmiepcore& startIepcore()
    {
        startTcp(true);
        kovar::NetworkSettings& n = kovar::settings().network;
        n.loginUser = kovar::Variant::fromText(QStringLiteral("service"));
        n.loginPassword = kovar::Variant::fromText(QStringLiteral("geheim"));
        n.autoLogin = kovar::Variant::fromBoolean(true);
        kovar::moduleState().testWindowOn = true;
        auto* p = qobject_cast<frmiepcore*>(&panel(QStringLiteral("frmiepcore")));
        EXPECT_NE(p, nullptr);
        clock.count(p->Timer5);
        clock.count(p->Timer21);
        QObject::connect(&plant, &sim::Endpoint::closed, &clock, [this] { closedAt = clock.ticks(); });
        QObject::connect(&plant, &sim::Endpoint::opened, &clock, [this] { openedAt = clock.ticks(); });
        clock.restart(tcpSent);
        return *p;
    }

    // The restart is over: the timer off, the flag clear, the gate free.
    void expectEnded(frmiepcore& p)
    {
        ASSERT_TRUE(waitUntil([&] { return !p.Timer21.enabled(); }, 30000));
        EXPECT_FALSE(kovar::moduleState().tcpResetActive);
        EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
        EXPECT_FALSE(p.operationRunning());
        EXPECT_TRUE(p.control(QStringLiteral("cmdexit"))->isEnabled());
    }

    int closedAt = -1;
    int openedAt = -1;
};

TEST_F(TcpResetTest, ReconnectsLogsInOnceAndRestartsTheController)
{
    frmiepcore& p = startIepcore();
    // A second user-name prompt once the login is through.
    QObject::connect(&plantLogin, &sim::PlantLogin::loggedIn, &plantController,
                     [this] { plantController.send("\r\nUsername: "); });

    control(p, "Commandreset")->click();
    EXPECT_TRUE(kovar::moduleState().tcpResetActive) << "the click returns with the re-login under way";
    EXPECT_TRUE(kovar::ControllerOperationGate::instance().busy());
    EXPECT_FALSE(p.control(QStringLiteral("cmdexit"))->isEnabled());
    EXPECT_FALSE(p.control(QStringLiteral("Command6"))->isEnabled());
    expectEnded(p);

    // The reset command on the old session, its close 6 ticks later, the new connection 50 ticks after that.
    EXPECT_EQ(plant.sessions(), 2);
    const int command = clock.tickOf(tcpSent, kWatchdog + '\r');
    EXPECT_NEAR(command, 6, 1);
    EXPECT_NEAR(closedAt - command, 6, 1);
    EXPECT_NEAR(openedAt - closedAt, 50, 1);

    // The new session: user and password once each, then the restart 15, 21, 27 and 33 ticks after the password.
    EXPECT_EQ(plantLogin.enteredUser(), "service");
    EXPECT_EQ(plantLogin.enteredPassword(), "geheim");
    const QByteArray sent = tcpSent.bytes();
    EXPECT_EQ(sent.count("service\r"), 1) << "the second prompt is not answered";
    EXPECT_EQ(sent.count("geheim\r"), 1);
    const int password = clock.tickOf(tcpSent, "geheim\r");
    const qsizetype afterPassword = tcpSent.indexOf("geheim\r");
    EXPECT_NEAR(clock.tickOf(tcpSent, "\x01", afterPassword) - password, 15, 1);
    EXPECT_NEAR(clock.tickOf(tcpSent, "TERMINATE START\r") - password, 21, 1);
    const qsizetype start = tcpSent.indexOf("TERMINATE START\r");
    EXPECT_NEAR(clock.tickOf(tcpSent, "\x01", start) - password, 27, 1);
    EXPECT_NEAR(clock.tickOf(tcpSent, "AFTER 60 MIN ACTIVATE RESET\r") - password, 33, 1);
    EXPECT_EQ(sent.mid(afterPassword + 7), QByteArray("\x01TERMINATE START\r\x01" "AFTER 60 MIN ACTIVATE RESET\r"));
    EXPECT_EQ(plantController.commandLines(),
              (QList<QByteArray>{"TERMINATE START", "AFTER 60 MIN ACTIVATE RESET"}));

    // The password shows as stars in the test window; no remote operation started.
    const QString testWindow = window->link.txttest10.text();
    EXPECT_EQ(testWindow.count(QStringLiteral("        out: *\r\n")), 7);
    EXPECT_FALSE(window->Timer4.enabled());
    EXPECT_TRUE(kovar::moduleState().tcpMode);
}

TEST_F(TcpResetTest, ThePlantDroppingTheSessionItselfChangesNothing)
{
    plantCommands.resetDropMs = 0;
    frmiepcore& p = startIepcore();
    control(p, "Commandreset")->click();
    expectEnded(p);
    EXPECT_EQ(plantLogin.enteredPassword(), "geheim");
    EXPECT_EQ(plantController.commandLines(),
              (QList<QByteArray>{"TERMINATE START", "AFTER 60 MIN ACTIVATE RESET"}));
}

TEST_F(TcpResetTest, WithoutAutomaticLoginItReconnectsAndLeavesTheLoginToTheUser)
{
    const struct {
        const char* name;
        bool autoLogin;
        const char* password;
    } cases[] = {{"automatic login off", false, "geheim"}, {"no password", true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) {
            startIepcore();
        } else {
            ASSERT_TRUE(waitUntil([&] { return window->Winsock1.state() == platform::TcpSocket::Connected; }));
            clock.restart(tcpSent);
        }
        kovar::NetworkSettings& n = kovar::settings().network;
        n.autoLogin = kovar::Variant::fromBoolean(c.autoLogin);
        n.loginPassword = kovar::Variant::fromText(QString::fromLatin1(c.password));
        auto& p = *qobject_cast<frmiepcore*>(kovar::maintenance::loadedPanel(QStringLiteral("frmiepcore")));
        const int sessions = plant.sessions();
        window->link.txtterm.clear();

        control(p, "Commandreset")->click();

        EXPECT_FALSE(p.Timer21.enabled());
        EXPECT_FALSE(kovar::moduleState().tcpResetActive) << "cleared after the connect";
        EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
        EXPECT_TRUE(window->link.txtterm.text().contains(
            QStringLiteral("\r\nKein automatisches Login: bitte von Hand einloggen und TERMINATE START, AFTER 60 MIN "
                           "ACTIVATE RESET senden\r\n")));
        ASSERT_TRUE(waitUntil([&] { return plant.sessions() == sessions + 1; }));
        ASSERT_TRUE(waitUntil([&] { return kovar::moduleState().usernamePromptSeen; }));
        // The prompt stays unanswered: after the reset command only the connect's own Chr(8), then the marker
        // (erased again, for the login).
        window->Winsock1.sendData("#\b");
        ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("#\b"); }));
        EXPECT_EQ(sim::Recorder::readable(tcpSent.bytes()),
                  sim::Recorder::readable(QByteArray("\x01") + kWatchdog + "\r\b#\b"));
        // The user logs in by hand, for the next case.
        window->Winsock1.sendData("service\r");
        ASSERT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::AwaitPassword; }));
        window->Winsock1.sendData("geheim\r");
        ASSERT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::LoggedIn; }));
    }
}

TEST_F(TcpResetTest, GivesUpWhenNoLoginComesWithinThePromptWindow)
{
    frmiepcore& p = startIepcore();
    // The plant takes the new connection but never asks for a login.
    plantLogin.config().promptDelayMs = 3600 * 1000;
    window->link.txtterm.clear();
    control(p, "Commandreset")->click();
    EXPECT_TRUE(p.Timer21.enabled());
    expectEnded(p);
    EXPECT_GE(kovar::moduleState().connectAgeTicks, 15);
    EXPECT_TRUE(window->link.txtterm.text().contains(
        QStringLiteral("\r\nNeustart abgebrochen: keine Anmeldung nach dem Wiederverbinden\r\n")));
    EXPECT_EQ(sim::Recorder::readable(tcpSent.bytes()), sim::Recorder::readable(QByteArray("\x01") + kWatchdog + "\r\b"))
        << "nothing after the reset command but the connect's own Chr(8)";
}

TEST_F(PanelTest, TheTcpResetWithoutAConnectionIsRefused)
{
    sim::chain(plant, {&plantController});
    startSerial();
    kovar::moduleState().tcpMode = true;
    MaintenancePanel& p = panel(QStringLiteral("frmiepcore"));
    dialogs->expectMessage(QStringLiteral("Keine Verbindung zum Regler."), platform::MsgResult::OK);
    control(p, "Commandreset")->click();
    EXPECT_EQ(plant.sessions(), 0) << "no connect";
    EXPECT_FALSE(kovar::moduleState().tcpResetActive);
    kovar::moduleState().tcpMode = false;
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

} // namespace
