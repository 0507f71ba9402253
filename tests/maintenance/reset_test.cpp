// "RESET -- STOP": the reset sequence of every panel on the serial line and over TCP/IP, tick by tick; the DUZ-Irov
// panel's reset over TCP/IP, which reconnects, logs in again and restarts the controller from its Timer21; the ends
// of that re-login when the program cannot log in or no login comes; and the reset through the operator's pool.
#include "PanelFixture.h"

#include "maintenance/frmiepcore.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/ModemPool.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "support/FileChecks.h"
#include "support/OnceSent.h"

#include <gtest/gtest.h>

#include <QTimer>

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
        dialogs->expectMessage(frmiepcore::ReloginAbandonedBox, platform::MsgResult::OK);

        control(p, "Commandreset")->click();

        EXPECT_TRUE(p.Timer21.enabled());
        EXPECT_TRUE(kovar::moduleState().tcpResetActive) << "the re-login owns the link";
        EXPECT_TRUE(window->link.txtterm.text().contains(
            QStringLiteral("\r\nKein automatisches Login: bitte von Hand einloggen und TERMINATE START, AFTER 60 MIN "
                           "ACTIVATE RESET senden\r\n")));
        ASSERT_TRUE(waitUntil([&] { return plant.sessions() == sessions + 1; }));
        ASSERT_TRUE(waitUntil([&] { return kovar::moduleState().usernamePromptSeen; }));
        // The user logs in by hand, for the next case; the prompts stay unanswered by the program.
        window->Winsock1.sendData("service\r");
        ASSERT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::AwaitPassword; }));
        window->Winsock1.sendData("geheim\r");
        ASSERT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::LoggedIn; }));

        // Without the program's login no restart goes out: the re-login ends with its prompt window, and says so.
        expectEnded(p);
        EXPECT_EQ(dialogs->pending(), 0);
        EXPECT_EQ(sim::Recorder::readable(tcpSent.bytes()),
                  sim::Recorder::readable(QByteArray("\x01") + kWatchdog + "\r\bservice\rgeheim\r"))
            << "after the reset command only the connect's own Chr(8) and the user's login";
        EXPECT_FALSE(window->Timer4.enabled());
    }
}

TEST_F(TcpResetTest, GivesUpWhenNoLoginComesWithinThePromptWindow)
{
    frmiepcore& p = startIepcore();
    // The plant takes the new connection but never asks for a login.
    plantLogin.config().promptDelayMs = 3600 * 1000;
    window->link.txtterm.clear();
    dialogs->expectMessage(frmiepcore::ReloginAbandonedBox, platform::MsgResult::OK);
    control(p, "Commandreset")->click();
    EXPECT_TRUE(p.Timer21.enabled());
    expectEnded(p);
    EXPECT_GE(kovar::moduleState().connectAgeTicks, 15);
    EXPECT_TRUE(window->link.txtterm.text().contains(
        QStringLiteral("\r\nNeustart abgebrochen: keine Anmeldung nach dem Wiederverbinden\r\n")));
    EXPECT_EQ(sim::Recorder::readable(tcpSent.bytes()), sim::Recorder::readable(QByteArray("\x01") + kWatchdog + "\r\b"))
        << "nothing after the reset command but the connect's own Chr(8)";
}

// "Telefon auflegen" during the re-login, with remote operation on: no byte of the hang-up goes between the restart
// lines. Chosen before the restart has begun (right after the password answer), the re-login gives up, the terminal
// says that the restart was not sent, and no restart line goes out; chosen once the first Ctrl-A of the restart has
// gone, the restart lines go out whole first. The hang-up follows in either case.
TEST_F(TcpResetTest, AHangUpDuringTheReloginNeverCutsTheRestartLines)
{
    const struct {
        const char* name;
        QByteArray after; // the hang-up is chosen right after the write that ends with this
        bool restartSent;
    } cases[] = {{"after the password", "geheim\r", false}, {"after the restart's first Ctrl-A", "\x01", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmiepcore& p = window ? *qobject_cast<frmiepcore*>(kovar::maintenance::loadedPanel(QStringLiteral("frmiepcore")))
                               : startIepcore();
        if (c.restartSent == false) {
            ASSERT_TRUE(window->Winsock1.state() == platform::TcpSocket::Connected);
        } else {
            // The first case's hang-up closed nothing on this direct link: its socket is still up.
            ASSERT_TRUE(waitUntil([&] { return window->Winsock1.state() == platform::TcpSocket::Connected; }));
        }
        clock.restart(tcpSent);
        window->link.txtterm.clear();
        if (!c.restartSent)
            dialogs->expectMessage(frmiepcore::ReloginAbandonedBox, platform::MsgResult::OK);
        bool passwordSent = false;
        bool hungUp = false;
        QObject context;
        QObject::connect(&window->Winsock1, &platform::TcpSocket::sent, &context, [&](const QByteArray& bytes) {
            passwordSent = passwordSent || bytes == "geheim\r";
            if (hungUp || !passwordSent || bytes != c.after)
                return;
            hungUp = true;
            QMetaObject::invokeMethod(
                &context,
                [this] {
                    // Remote operation runs on the reconnected socket's connection (the reset ended the one before).
                    window->link.fields.lines.startRemote(kovar::LinkLine::Tcp);
                    window->mnuHangUp_Click();
                },
                Qt::QueuedConnection);
        });

        control(p, "Commandreset")->click();
        ASSERT_TRUE(waitUntil([&] { return hungUp && tcpSent.contains("ATH\r"); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return window->modemDialogue() == frmTerminal::ModemDialogue::None; }, 30000));
        expectEnded(p);
        const QByteArray sent = tcpSent.bytes();
        const QByteArray afterPassword = sent.mid(sent.indexOf("geheim\r") + 7);
        const QByteArray hangUp = "EE+++";
        if (c.restartSent) {
            EXPECT_TRUE(afterPassword.startsWith("\x01TERMINATE START\r\x01" "AFTER 60 MIN ACTIVATE RESET\r" + hangUp))
                << sim::Recorder::readable(afterPassword).toStdString();
            EXPECT_EQ(plantController.commandLines(),
                      (QList<QByteArray>{"TERMINATE START", "AFTER 60 MIN ACTIVATE RESET"}));
        } else {
            EXPECT_TRUE(afterPassword.startsWith(hangUp)) << sim::Recorder::readable(afterPassword).toStdString();
            EXPECT_FALSE(sent.contains("TERMINATE START")) << sim::Recorder::readable(sent).toStdString();
            EXPECT_FALSE(sent.contains("AFTER 60 MIN"));
            EXPECT_TRUE(window->link.txtterm.text().contains(frmiepcore::RestartHungUpText))
                << window->link.txtterm.text().toStdString();
            EXPECT_EQ(dialogs->pending(), 0);
        }
        window->link.connection(kovar::LinkLine::Tcp).remoteSwitchedOff();
    }
}

// "Telefon auflegen" in the reset's own waits over TCP/IP, before the re-login has begun: right after the reset
// command, and after the socket was closed for the controller's restart. The reset stops there: it neither connects
// again nor logs in, no restart line goes out, the terminal and a box say that the restart was not sent, and the
// hang-up follows on the line in use when it was chosen (the socket, then the serial port).
TEST_F(TcpResetTest, AHangUpInTheResetsOwnWaitStopsTheReset)
{
    enum class When { AfterTheCommand, AfterTheClose };
    for (const When when : {When::AfterTheCommand, When::AfterTheClose}) {
        SCOPED_TRACE(when == When::AfterTheCommand ? "after the reset command" : "after the socket's close");
        if (window) {
            // The first case's hang-up left the socket up, with no modem to hang up behind it.
            ASSERT_EQ(window->Winsock1.state(), platform::TcpSocket::Connected);
        }
        frmiepcore& p = window ? *qobject_cast<frmiepcore*>(kovar::maintenance::loadedPanel(QStringLiteral("frmiepcore")))
                               : startIepcore();
        clock.restart(tcpSent);
        serialSent.clear();
        window->link.txtterm.clear();
        const int sessions = plant.sessions();
        dialogs->expectMessage(frmiepcore::ReloginAbandonedBox, platform::MsgResult::OK);
        QObject context;
        bool hungUp = false;
        const auto hangUp = [&] {
            if (hungUp)
                return;
            hungUp = true;
            QMetaObject::invokeMethod(&context, [this] { window->mnuHangUp_Click(); }, Qt::QueuedConnection);
        };
        QTimer poll;
        if (when == When::AfterTheCommand) {
            QObject::connect(&window->Winsock1, &platform::TcpSocket::sent, &context, [&](const QByteArray& bytes) {
                if (bytes.contains(kWatchdog))
                    hangUp();
            });
        } else {
            QObject::connect(&poll, &QTimer::timeout, &context, [&] {
                if (kovar::moduleState().tcpResetActive && window->Winsock1.state() == platform::TcpSocket::Closed)
                    hangUp();
            });
            poll.start(1);
        }

        control(p, "Commandreset")->click();
        ASSERT_TRUE(hungUp);
        sim::Recorder& hangUpLine = when == When::AfterTheCommand ? tcpSent : serialSent;
        ASSERT_TRUE(waitUntil([&] { return hangUpLine.contains("ATH\r"); }, 30000))
            << sim::Recorder::readable(tcpSent.bytes()).toStdString();
        ASSERT_TRUE(waitUntil([&] { return window->modemDialogue() == frmTerminal::ModemDialogue::None; }, 30000));
        expectEnded(p);
        ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));

        EXPECT_EQ(plant.sessions(), sessions) << "no new connection";
        const QByteArray sent = tcpSent.bytes();
        EXPECT_TRUE(sent.startsWith(QByteArray("\x01") + kWatchdog + '\r')) << sim::Recorder::readable(sent).toStdString();
        EXPECT_FALSE(sent.contains("geheim")) << "no login";
        EXPECT_FALSE(sent.contains("TERMINATE START"));
        EXPECT_EQ(hangUpLine.bytes().count("ATH\r"), 1);
        EXPECT_TRUE(window->link.txtterm.text().contains(frmiepcore::RestartHungUpText))
            << window->link.txtterm.text().toStdString();
        EXPECT_FALSE(window->Timer4.enabled());
    }
}

// A reset sequence on the serial line cut by "Telefon auflegen" in its wait for the controller's restart: the sequence
// ends there, the terminal and a box say which command lines did not go out (the controller may be left stopped),
// and the hang-up follows.
TEST_F(PanelTest, AResetSequenceCutByAHangUpSaysWhatWasNotSent)
{
    frmTerminal& w = startSerial();
    MaintenancePanel& p = panel(QStringLiteral("frmdelsat"));
    const QString broken = kovar::maintenance::CommandSequence::BrokenText
                           + QStringLiteral("TERMINATE START, AFTER 60 MIN ACTIVATE RESET");
    dialogs->expectMessage(broken, platform::MsgResult::OK);
    const kovartest::OnceWritten hangUp(w.MSComm1, kWatchdog, [&w] { w.mnuHangUp_Click(); });
    control(p, "Commandreset")->click();
    ASSERT_TRUE(hangUp.ran);
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("ATH\r"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_TRUE(w.link.txtterm.text().contains(broken)) << w.link.txtterm.text().toStdString();
    const QByteArray sent = serialSent.bytes();
    EXPECT_TRUE(sent.startsWith("\x01" + kWatchdog + "\r+++")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_FALSE(sent.contains("TERMINATE START"));
    ASSERT_TRUE(waitUntil([&] { return w.modemDialogue() == frmTerminal::ModemDialogue::None; }, 30000));
}

// The reset through the operator's modem pool (its first modem refusing), with and without the automatic login: the
// pool is dialled again, its CONNECT (slower than the prompt window) starts no remote operation while the re-login
// owns the link, and since the plant asks for no login the re-login is given up with a box; no restart command goes
// out without the login.
class PoolResetTest : public PanelTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        PanelTest::TearDown();
        kovar::resetPhoneBook();
        for (const char* name : {"KOVAR_POOL_HOST", "KOVAR_TCP23", "KOVAR_TCP24"})
            qunsetenv(name);
    }
};

TEST_P(PoolResetTest, TheReconnectStartsNoRemoteOperationAndTheGiveUpIsShown)
{
    sim::ModemPool pool({0, 0});
    pool.setRefusing(0, true);
    sim::Recorder poolSent;
    poolSent.attach(pool.endpoint(1));
    qputenv("KOVAR_POOL_HOST", "127.0.0.1");
    qputenv("KOVAR_TCP23", QByteArray::number(pool.port(0)));
    qputenv("KOVAR_TCP24", QByteArray::number(pool.port(1)));
    startSerial();
    kovar::NetworkSettings& n = kovar::settings().network;
    n.useOperatorTelnet = kovar::Variant::fromInteger(1);
    n.loginUser = kovar::Variant::fromText(QStringLiteral("service"));
    n.loginPassword = kovar::Variant::fromText(QStringLiteral("geheim"));
    n.autoLogin = kovar::Variant::fromBoolean(GetParam());
    kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(1);
    kovar::settings().terminal.selectedRow = -1;
    kovar::PhoneBookRecord& r = kovar::phoneBook()[0];
    r.Name = kovar::Variant::fromBytes("Anlage Pool");
    r.Number = kovar::Variant::fromBytes("0 44 12");
    ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                          kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())));
    kovar::resetPhoneBook();

    // The dial: the second pool modem reaches the plant, and its CONNECT starts remote operation.
    frmtelefon& book = frmtelefon::instance().ensureLoaded();
    ASSERT_TRUE(waitUntil([&] { return !window->Timer6.enabled(); })) << "the first load's modem initialisation";
    kovar::moduleState().selectedEntryIndex = 0;
    book.Command1_Click();
    ASSERT_TRUE(waitUntil([&] { return poolSent.contains("FERNBED\r"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !window->Timer4.enabled(); }));
    poolSent.clear();
    // The pool's second dial answers later than the prompt window lasts (some 40 of Timer24's 60 ticks, 20 age ticks):
    // the re-login waits for it.
    pool.modem(1).config().connectDelayMs = 2000;

    auto* p = qobject_cast<frmiepcore*>(&panel(QStringLiteral("frmiepcore")));
    ASSERT_NE(p, nullptr);
    dialogs->expectMessage(frmiepcore::ReloginAbandonedBox, platform::MsgResult::OK);
    control(*p, "Commandreset")->click();
    // Over: the pool's connect and its CONNECT answered (a Chr(17) each), what that CONNECT may have started run to
    // its end, the re-login given up and its box answered.
    ASSERT_TRUE(waitUntil(
        [&] {
            return poolSent.bytes().count('\x11') >= 2 && !window->Timer4.enabled() && !p->Timer21.enabled()
                && dialogs->pending() == 0;
        },
        60000));

    // Everything sent before a marker has arrived with it.
    window->Winsock1.sendData("#");
    ASSERT_TRUE(waitUntil([&] { return poolSent.contains("#"); }));
    const QByteArray sent = poolSent.bytes();
    EXPECT_TRUE(sent.startsWith(QByteArray("\x01") + kWatchdog + '\r')) << sim::Recorder::readable(sent).toStdString();
    EXPECT_TRUE(sent.contains("atd0 44 12\r")) << "the pool dialled the plant again";
    EXPECT_FALSE(sent.contains("FERNBED")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_FALSE(sent.contains("TERMINATE START")) << "no restart without the login";
    EXPECT_EQ(dialogs->shownTexts(), QStringList{frmiepcore::ReloginAbandonedBox});
    EXPECT_TRUE(window->link.txtterm.text().contains(frmiepcore::ReloginAbandonedText));
    EXPECT_FALSE(kovar::moduleState().tcpResetActive);
    EXPECT_FALSE(window->Timer4.enabled());
    EXPECT_FALSE(p->operationRunning());
}

INSTANTIATE_TEST_SUITE_P(Login, PoolResetTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Automatic" : "ByHand"; });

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
