// The main window watching its connections, against the simulator over a real pty and real sockets: the scanner's
// CONNECT and its remote-operation start, the socket's connect and error events, the connect and dial watchdogs, the
// socket lamp and the timers that end a connection.
#include "support/ConnectionMoves.h"
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/SilentPort.h"
#include "controller-sim/SimController.h"

#include "shared/ControllerOperationGate.h"
#include "shared/EntryProtocol.h"
#include "shared/PhoneBookHooks.h"
#include "shared/ScannerFlag.h"

#include "transfer/frmCancelSend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

#include <optional>
#include <utility>

using kovartest::LinkedFrameTest;
using kovartest::OnceSent;
using kovartest::waitUntil;
using platform::MsgResult;
using platform::TcpSocket;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QString kStartQuestion = QStringLiteral("Soll die Fernbedienung gestartet werden");
const QString kCloseQuestion = QStringLiteral("Soll die TCP/IP Verbindung getrennt werden");
const QString kHangUpQuestion = QStringLiteral("Soll das Modem aufgelegt werden");

// `seconds` of the program's time pass, counted by a timer of the same kind as its own.
bool programSecondsPass(int seconds)
{
    int ticks = 0;
    platform::FormTimer nominal(100, true);
    QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
    return waitUntil([&] { return ticks >= seconds * 10; }, 60000);
}

kovar::ControllerOperationGate& gate()
{
    return kovar::ControllerOperationGate::instance();
}

const QString kDirectEnd = QStringLiteral("Verbindung beendet\r\n\r\n");

class ConnectionTest : public LinkedFrameTest {
protected:
    // Starts the window with its port open; remote operation starts with or without asking as given. The phone
    // book's timers that the main window switches are counted instead (set after the start, which registers the
    // phone book's own).
    frmTerminal& begin(int autoStart)
    {
        EXPECT_TRUE(startWithPortOpen());
        kovar::PhoneBookHooks& hooks = kovar::phoneBookHooks();
        hooks.startTimer14 = [this] {
            ++timer14;
            if (onTimer14)
                onTimer14();
        };
        hooks.startTimer15 = [this] {
            ++timer15;
            if (onTimer15)
                onTimer15();
        };
        hooks.stopTimer4 = [this] { ++stopTimer4; };
        operatorPath(false);
        modemInitDoneEarlier();
        kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(int16_t(autoStart));
        return *window;
    }

    // The phone book's "telnet" box, and the socket's connection made the way a dial with the box so makes it.
    void operatorPath(bool on)
    {
        kovar::phoneBookHooks().telnetChecked = [on] { return on; };
        window->link.connection(kovar::LinkLine::Tcp)
            .madeFor({}, on ? kovar::ConnectionWay::PoolModem : kovar::ConnectionWay::DirectHost);
    }

    QString terminal() const { return window->link.txtterm.text(); }

    // Connects the socket as the dialing does; the connect watchdog runs once the refusal (if any) has come, so that
    // its first tick cannot come before the refusal.
    void connectPool(quint16 port)
    {
        frmTerminal& w = *window;
        kovar::moduleState().connectTimeoutSeconds = 0;
        QObject::connect(
            &w.Winsock1, &TcpSocket::error, &w, [&w] { w.Timer23.setEnabled(true); }, Qt::SingleShotConnection);
        w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), port);
    }

    // Counts the scanner's starts of Timer3 and notes whether the output rested then: Timer3 can tick and stop again
    // before a loaded test looks at it.
    void watchTimer3Starts()
    {
        kovar::ControllerScanner::Hooks& hooks = window->link.scanner.hooks();
        hooks.startTimer3 = [this, start = hooks.startTimer3](kovar::LinkLine line) {
            start(line);
            ++timer3Starts;
            outputRestedAtTimer3 = !window->link.fields.lines.on(line).outputOn();
        };
    }

    // A case's step in which the operation `holder` takes the line (held until lineOwner is released).
    std::function<void(frmTerminal&)> takeLine(const char* holder)
    {
        return [this, holder](frmTerminal&) {
            lineOwner = kovar::ControllerOperationGate::instance().tryAcquire(QString::fromLatin1(holder));
        };
    }

    // A hang-up after a download or a collected plant has ended the connection: a direct link's socket closed with its
    // text and nothing sent to the plant, or the modem hung up ("+++" twice without an answer, then "ATH").
    void expectHungUp(bool direct)
    {
        frmTerminal& w = *window;
        if (direct) {
            EXPECT_TRUE(waitUntil([&] { return !plant.isOpen(); }));
            EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
            EXPECT_FALSE(kovar::moduleState().tcpMode);
            EXPECT_EQ(terminal(), kDirectEnd);
            EXPECT_EQ(tcpSent.bytes(), QByteArray());
        } else {
            EXPECT_TRUE(waitUntil([&] {
                return serialSent.contains("ATH\r") && w.modemDialogue() == frmTerminal::ModemDialogue::None;
            }));
            EXPECT_EQ(sentOnSerial(), QByteArray("++++++ATH\r"));
        }
    }

    kovar::ControllerOperationGate::Hold lineOwner;
    int timer14 = 0;
    int timer15 = 0;
    int stopTimer4 = 0;
    int timer3Starts = 0;
    bool outputRestedAtTimer3 = false;
    std::function<void()> onTimer14;
    std::function<void()> onTimer15;
};

// --- over the pty, through the simulated modem -------------------------------------------------------------------

class ModemLineTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        modem.config().connectDelayMs = 50;
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
    }

    // A dial answered by the modem's CONNECT: Chr(17) goes to the plant, then remote operation starts (Ctrl-A and
    // "FERNBED" after the pause) or its question is asked, as `autoStart` says. Nothing else is sent.
    void dialStartsRemoteOperation(int autoStart)
    {
        frmTerminal& w = *window;
        const qsizetype shownBefore = dialogs->shownTexts().size();
        kovartest::dialledTicksAgo(0);
        if (autoStart == 0)
            dialogs->expectMessage(kStartQuestion, MsgResult::No);

        w.link.SendToController("ATD4711\r");

        ASSERT_TRUE(waitUntil([&] { return controller.keysReceived().contains('\x11'); }))
            << "the answer to CONNECT reaches the plant";
        // Timer4 was started with the answer; once it has run, the question was asked or not.
        EXPECT_TRUE(waitUntil([&] { return !w.Timer4.enabled(); }));
        EXPECT_EQ(dialogs->shownTexts().mid(shownBefore), autoStart == 0 ? QStringList{kStartQuestion} : QStringList{});
        QByteArray expected("ATD4711\r\x11");
        if (autoStart != 0) {
            ASSERT_TRUE(waitUntil([&] { return controller.commandLines().contains("FERNBED"); }));
            expected += "\x01" "FERNBED\r";
        }
        EXPECT_EQ(sentOnSerial(), expected);
        EXPECT_FALSE(w.link.scanner.txtvergl(kovar::LinkLine::Serial).text().contains("CONNECT"));
    }

    sim::HayesModem modem;
    sim::SimController controller;
};

class ModemConnectTest : public ModemLineTest, public ::testing::WithParamInterface<int> {};

TEST_P(ModemConnectTest, DialAnsweredConnectStartsRemoteOperationAsSet)
{
    begin(GetParam());
    dialStartsRemoteOperation(GetParam());
}

INSTANTIATE_TEST_SUITE_P(RemoteAutoStart, ModemConnectTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("Starts") : std::string("Asks"); });

struct StreamBeforeDial {
    const char* name;
    int autoStart;
    bool cancelled; // "Abbrechen" in the progress dialog while the data goes
};

class StreamBeforeDialTest : public ModemLineTest, public ::testing::WithParamInterface<StreamBeforeDial> {};

// A file copied with the modem in command mode gets no echo (the modem answers no line without "AT"): the copy's
// wait for the echo's line feed ends by its time-out, and its end line "SD /TY/ 33" waits for none. What they awaited
// ends with the copy: the modem's "CONNECT" of the next dial, a line feed in the same text, is acted on.
TEST_P(StreamBeforeDialTest, TheNextDialsConnectIsActedOn)
{
    const StreamBeforeDial c = GetParam();
    frmTerminal& w = begin(c.autoStart);
    const QString path = home.filePath(QStringLiteral("ed.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(3000, 'a')) == 3000);
    }
    dialogs->expectFile(QStringLiteral("Datei senden"), path);
    // The click comes with the events handled right after the first chunk of data was written: a busy machine
    // may let the whole file out before the simulated line has read any of it.
    std::optional<kovartest::OnceWritten> cancel;
    if (c.cancelled)
        cancel.emplace(w.MSComm1, "aaaa", [] { frmCancelSend::existing()->Command1->click(); });

    w.mnusendtext_Click(1);

    const QByteArray copied = sentOnSerial();
    ASSERT_TRUE(copied.startsWith("\x01" "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test\r")) << copied.left(60).data();
    ASSERT_TRUE(copied.endsWith("\x04\x01" "SD /TY/ 33\r")) << copied.right(30).data();
    EXPECT_EQ(copied.count('a') < 3000, c.cancelled);
    EXPECT_FALSE(kovar::moduleState().awaitingLineFeed);

    dialStartsRemoteOperation(c.autoStart);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamBeforeDialTest,
                         ::testing::Values(StreamBeforeDial{"WholeThenStarts", 1, false},
                                           StreamBeforeDial{"WholeThenAsks", 0, false},
                                           StreamBeforeDial{"CancelledThenStarts", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModemConnectTest, ConnectSeventySecondsAfterTheDialOnlyAnswers)
{
    frmTerminal& w = begin(0);
    modem.config().dialResult = sim::HayesModem::DialResult::Silent;
    kovartest::dialledTicksAgo(0);
    w.link.SendToController("ATD4711\r");
    // Timer9 counts the dial's age in 2-s ticks.
    ASSERT_TRUE(waitUntil([&] { return w.link.connection(kovar::LinkLine::Serial).dialAgeTicks() >= 35; }));

    pty.send("\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
    EXPECT_FALSE(w.Timer4.enabled());
    pty.send("Anlage\r\n");
    ASSERT_TRUE(waitUntil([&] { return terminal().endsWith(QStringLiteral("Anlage\r\n")); }));
    EXPECT_EQ(sentOnSerial(), QByteArray("ATD4711\r\x11")) << "answered once, nothing more";
    EXPECT_FALSE(w.Timer4.enabled());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// The controller's ESC ESC "E" closes the LOG and sends CR twice, but only when the next chunk arrives.
TEST_F(ConnectionTest, ControllerEndsTheLogWithTheFollowingChunk)
{
    frmTerminal& w = begin(1);
    sim::SimController controller;
    sim::ControllerAnswers answers(controller, {});
    sim::chain(pty, {&controller});
    openLog();
    ASSERT_TRUE(w.link.log.isOpen());

    answers.sendLogEnd("und mehr");
    ASSERT_TRUE(waitUntil([&] { return terminal().endsWith(QStringLiteral("und mehr")); }));
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_TRUE(w.link.log.isOpen());

    controller.send("weiter");
    ASSERT_TRUE(waitUntil([&] { return !w.link.log.isOpen(); }));
    EXPECT_EQ(sentOnSerial(), QByteArray("\r\r"));
    EXPECT_EQ(logBytes(), QByteArray("\x1b\x1b" "Eund mehrweiter")) << "the chunk that closes it is still logged";
    EXPECT_FALSE(w.mnuCloseLog->isEnabled());
}

// --- over TCP: the operator's pool and a plant -------------------------------------------------------------------

// A dial through the pool was given up before its answer, and its pool modem may still have dialled on. A new connect to
// a pool modem is a new far end: nothing of that dial is waited for, and the CONNECT the new pool modem reports for
// the collection's dial counts (greeted with Chr(17), the collection's CONNECT taken).
TEST_F(ConnectionTest, ANewPoolConnectionKeepsNothingOfAGivenUpDial)
{
    frmTerminal& w = begin(1);
    kovar::LineConnection& socket = w.link.connection(kovar::LinkLine::Tcp);
    socket.dialSent();
    socket.dialGivenUp();
    ASSERT_TRUE(socket.dialMayGoOn());
    operatorPath(true);
    sim::ModemPool pool({0});
    sim::Recorder poolSent;
    poolSent.attach(pool.endpoint(0));
    connectPool(pool.port(0));
    ASSERT_TRUE(waitUntil([&] { return timer14 == 1 && poolSent.contains("\x11"); }));
    EXPECT_FALSE(socket.dialMayGoOn());

    const kovar::ScannerFlag awaited(kovar::moduleState().autoCollectAwaitingConnect, kovar::LinkLine::Tcp);
    pool.endpoint(0).send("\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(waitUntil([&] { return !kovar::moduleState().autoCollectAwaitingConnect; }))
        << "the collection's CONNECT was not taken";
    EXPECT_TRUE(waitUntil([&] { return poolSent.bytes().count('\x11') == 2; }));
}

TEST_F(ConnectionTest, OperatorPathConnectGreetsThePoolAndDialsASecondLater)
{
    frmTerminal& w = begin(1);
    platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 30, 5)));
    const QString protocol = home.filePath(QStringLiteral("anlage.txt"));
    {
        QFile f(protocol);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("neu angelegt am:  11.12.2024\r\n");
    }
    kovar::ModuleState& ms = kovar::moduleState();
    ms.protocolFilePath = protocol;
    ms.protocolFileValid = kovar::EntryProtocol::isUsable(protocol);
    ms.showTcpText = false;
    operatorPath(true);
    sim::ModemPool pool({0});
    sim::Recorder poolSent;
    poolSent.attach(pool.endpoint(0));
    struct AtTimer14 {
        bool showTcpText;
        int waitTicks;
        bool tcpMode;
    } seen{};
    onTimer14 = [&] { seen = {kovar::moduleState().showTcpText, w.waitTicks.value(), kovar::moduleState().tcpMode}; };

    connectPool(pool.port(0));
    w.Timer23.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return timer14 == 1; }));

    EXPECT_EQ(terminal(), QStringLiteral("\nVerbindung zum Voltaris-Modem hergestellt!\r\n"));
    EXPECT_EQ(poolSent.bytes(), QByteArray("\x11"));
    EXPECT_FALSE(w.Timer23.enabled());
    EXPECT_TRUE(seen.tcpMode);
    EXPECT_LE(seen.waitTicks, 0) << "the dial waits for the second's pause to run out";
    EXPECT_TRUE(seen.showTcpText);
    QFile f(protocol);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("neu angelegt am:  11.12.2024\r\n\r\n11.12.2024 09:30:05  CONNECT "));
}

// The user hangs up during the pause after the greeting: the dial for that connection is left, none goes out on
// whatever line is in use after it.
TEST_F(ConnectionTest, APoolConnectEndedDuringItsPauseIsNotDialledThrough)
{
    frmTerminal& w = begin(1);
    kovar::moduleState().showTcpText = false;
    operatorPath(true);
    sim::ModemPool pool({0});
    sim::Recorder poolSent;
    poolSent.attach(pool.endpoint(0));
    // Connected after the window's own handler: it tells when that handler, pause and all, has returned.
    bool handled = false;
    QObject::connect(&w.Winsock1, &TcpSocket::connected, &w, [&handled] { handled = true; });
    const OnceSent hangUp(poolSent, "\x11", [&w] { w.mnuHangUp_Click(); });

    connectPool(pool.port(0));
    ASSERT_TRUE(waitUntil([&] { return handled; }));

    EXPECT_TRUE(hangUp.ran);
    EXPECT_EQ(timer14, 0) << "no dial for the connection hung up";
    EXPECT_FALSE(kovar::moduleState().showTcpText);
}

struct DirectCase {
    const char* name;
    int dialAgeTicks;
    bool lineOwned; // an operation owns the line (a controller reset reconnecting)
    bool collecting;
    bool usernameSeen;
    bool passwordSeen;
    bool timer4;

    friend void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }
};

class DirectConnectTest : public ConnectionTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectConnectTest, GreetsThePlantAndStartsRemoteOperationOnlyWhenNothingElseIsDue)
{
    const DirectCase c = GetParam();
    frmTerminal& w = begin(0);
    // The dial's age stays as the case sets it, however slowly the connect comes on a loaded machine.
    w.Timer9.setEnabled(false);
    kovar::ModuleState& ms = kovar::moduleState();
    kovartest::dialledTicksAgo(c.dialAgeTicks);
    kovar::ControllerOperationGate::Hold owner;
    if (c.lineOwned)
        owner = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmiepcore.Commandreset_Click"));
    ms.autoCollectAwaitingConnect = c.collecting;
    ms.usernamePromptSeen = c.usernameSeen;
    ms.passwordPromptSeen = c.passwordSeen;
    ms.showTcpText = false;
    if (c.timer4)
        dialogs->expectMessage(kStartQuestion, MsgResult::No);

    w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
    ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("\b") && terminal().contains(QStringLiteral("\r\n")); }));

    EXPECT_EQ(terminal(), QStringLiteral("\nVerbindung hergestellt\r\n"));
    EXPECT_EQ(tcpSent.bytes(), QByteArray("\b"));
    EXPECT_EQ(stopTimer4, 1);
    EXPECT_TRUE(ms.tcpMode);
    EXPECT_TRUE(ms.showTcpText);
    EXPECT_FALSE(ms.autoCollectAwaitingConnect);
    if (c.timer4) {
        EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer4.enabled(); }));
    } else {
        // Started, it would still be on, or would have asked already (an unexpected question fails the test).
        EXPECT_FALSE(w.Timer4.enabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, DirectConnectTest,
    ::testing::Values(
        //         name                      dialAge owned  collect user   password timer4
        DirectCase{"RecentDialNoLoginDue", 30, false, false, true, true, true},
        DirectCase{"DialTooLongAgo", 31, false, false, true, true, false},
        DirectCase{"ControllerResetReconnects", 0, true, false, true, true, false},
        DirectCase{"CollectionWaitsForTheConnect", 0, false, true, true, true, false},
        DirectCase{"UsernameStillToCome", 0, false, false, false, true, false},
        DirectCase{"PasswordStillToCome", 0, false, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, RefusedPoolModemsAreTriedTwiceThenGivenUp)
{
    frmTerminal& w = begin(1);
    operatorPath(true);
    sim::ModemPool pool({0, 0});
    pool.setRefusing(0, true);
    pool.setRefusing(1, true);
    // The phone book's retry: the second pool modem, half a second later.
    onTimer15 = [&] { QTimer::singleShot(0, &w, [&] { connectPool(pool.port(1)); }); };

    connectPool(pool.port(0));
    ASSERT_TRUE(waitUntil([&] { return timer15 == 1; }));
    EXPECT_TRUE(terminal().startsWith(QStringLiteral(".\r\nVersuch fehlgeschlagen"))) << terminal().toStdString();
    EXPECT_TRUE(kovar::moduleState().operatorRetryUsed);

    ASSERT_TRUE(waitUntil([&] { return terminal().endsWith(QStringLiteral("  Bitte nochmal versuchen")); }));
    EXPECT_EQ(terminal(),
              QStringLiteral(".\r\nVersuch fehlgeschlagen.\r\nVersuch fehlgeschlagen  Bitte nochmal versuchen"));
    EXPECT_EQ(timer15, 1);
    EXPECT_FALSE(w.Timer23.enabled());
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
}

TEST_F(ConnectionTest, SilentPoolModemIsGivenUpAfterTenSeconds)
{
    frmTerminal& w = begin(1);
    operatorPath(true);
    sim::SilentPort silent;
    connectPool(silent.port());
    w.Timer23.setEnabled(true);

    ASSERT_TRUE(waitUntil([&] { return timer15 == 1; }));
    EXPECT_EQ(terminal(), QStringLiteral("..........\r\nVersuch fehlgeschlagen"));
    EXPECT_FALSE(w.Timer23.enabled());
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
}

// A dial through the pool modem: the connect to the pool, then the dial string and the dial watchdog.
class DialWatchdogTest : public ConnectionTest {
protected:
    void dialThroughPool()
    {
        frmTerminal& w = begin(1);
        operatorPath(true);
        connectPool(pool.port(0));
        w.Timer23.setEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return timer14 == 1; }));
        w.link.SendToController("atd4711\r");
        start = int(terminal().size());
        kovar::moduleState().connectTimeoutSeconds = 0;
        // Armed for the socket's connection, as the pool dial arms it.
        w.startTimer24();
    }
    QString sinceDial() const { return terminal().mid(start); }

    sim::ModemPool pool{{0}, sim::HayesModem::Config{.dialResult = sim::HayesModem::DialResult::Silent}};
    int start = 0;
};

TEST_F(DialWatchdogTest, GivesUpAfterSixtySeconds)
{
    for (bool retried : {false, true}) {
        SCOPED_TRACE(retried ? "after the retry" : "first pool modem");
        kovar::moduleState().operatorRetryUsed = retried;
        ASSERT_NO_FATAL_FAILURE(dialThroughPool());
        frmTerminal& w = *window;
        ASSERT_TRUE(waitUntil([&] { return !w.Timer24.enabled(); }));
        EXPECT_EQ(sinceDial(), QString(60, QLatin1Char('.')) + QStringLiteral("\r\nModemeinwahl fehlgeschlagen (besetzt,...)")
                                   + (retried ? QStringLiteral("\r\n  Bitte nochmal versuchen\r\n") : QString()));
        EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
        window.reset();
        timer14 = 0;
    }
}

// Posted on the 59th dot, the CONNECT is handled before the watchdog's next tick can come.
TEST_F(DialWatchdogTest, ConnectAfterFiftyNineDotsStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(dialThroughPool());
    frmTerminal& w = *window;
    struct Watcher : kovar::TextBoxModel::Listener {
        std::function<void()> changed;
        void textReplaced(const kovar::TextBoxModel&, int, const QString&, int) override { changed(); }
    } watcher;
    bool posted = false;
    watcher.changed = [&] {
        if (!posted && sinceDial().count(QLatin1Char('.')) == 59) {
            posted = true;
            w.link.dispatcher.post("\r\nCONNECT 9600\r\n", kovar::Transport::Tcp);
        }
    };
    w.link.txtterm.addListener(&watcher);

    ASSERT_TRUE(waitUntil([&] { return !w.Timer24.enabled(); }));
    w.link.txtterm.removeListener(&watcher);
    EXPECT_TRUE(sinceDial().startsWith(QString(59, QLatin1Char('.')) + QStringLiteral("\r\nCONNECT 9600")))
        << sinceDial().toStdString();
    EXPECT_FALSE(sinceDial().contains(QStringLiteral("fehlgeschlagen")));
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
    EXPECT_TRUE(waitUntil([&] { return pool.endpoint(0).isOpen() && kovar::moduleState().tcpMode; }));
}

TEST_F(ConnectionTest, RefusedDirectConnectShowsTheErrorAndLeavesTcpMode)
{
    frmTerminal& w = begin(1);
    kovar::moduleState().tcpMode = true;
    plant.setRefusing(true);
    w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
    ASSERT_TRUE(waitUntil([&] { return terminal().endsWith(QStringLiteral("getrennt\r\n")); }));
    EXPECT_EQ(terminal(),
              QStringLiteral("\nWinsock Fehler Nr.: 10061 Verbindung abgelehnt\r\nVerbindung wird getrennt\r\n"));
    EXPECT_FALSE(kovar::moduleState().tcpMode);
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
}

TEST_F(ConnectionTest, SocketLampShowsEveryState)
{
    frmTerminal& w = begin(1);
    const char* captions[] = {
        "TCP/IP geschl. (0)",          "TCP/IP offen (1)",
        "TCP/IP lauschen (2)",         "TCP/IP Verb. anstehend (3)",
        "TCP/IP Host Name auflösen (4)", "TCP/IP Host Name aufgelöst (5)",
        "TCP/IP connecting (6)",       "TCP/IP verbunden (7)",
        "TCP/IP Partner beendet (8)",  "TCP/IP Fehler (9)",
    };
    for (int state = 0; state <= 9; ++state) {
        w.picipunterbr->show();
        w.showSocketState(state);
        EXPECT_EQ(w.Label5->text(), QString::fromUtf8(captions[state]));
        EXPECT_EQ(frmTerminal::backColor(w.Picture6), state == 7 ? kGreen : kRed) << state;
        EXPECT_EQ(w.picipunterbr->isHidden(), state == 7) << state;
    }
    w.showSocketState(10);
    EXPECT_EQ(w.Label5->text(), QString::fromUtf8(captions[9])) << "another value changes nothing";
}

TEST_F(ConnectionTest, Timer12FollowsTheSocket)
{
    frmTerminal& w = begin(1);
    ASSERT_TRUE(waitUntil([&] { return w.Label5->text() == QStringLiteral("TCP/IP geschl. (0)"); }));
    EXPECT_EQ(frmTerminal::backColor(w.Picture6), kRed);
    kovar::moduleState().tcpMode = true;
    kovar::SendToController("x");
    ASSERT_FALSE(w.picipunterbr->isHidden());

    ASSERT_TRUE(connectSocket());
    ASSERT_TRUE(waitUntil([&] { return w.Label5->text() == QStringLiteral("TCP/IP verbunden (7)"); }));
    EXPECT_EQ(frmTerminal::backColor(w.Picture6), kGreen);
    EXPECT_TRUE(w.picipunterbr->isHidden());

    plant.dropSession();
    ASSERT_TRUE(waitUntil([&] { return w.Label5->text() == QStringLiteral("TCP/IP Partner beendet (8)"); }));
    EXPECT_EQ(frmTerminal::backColor(w.Picture6), kRed);
    EXPECT_EQ(terminal(), QString()) << "a peer close is no error";
}

// The plant closes the socket: an operation that lived on that connection loses it at once, as at a hang-up, and one
// that goes on over the next connection (a reset's re-login) keeps it; what was armed for the connection still acts
// on it (Timer3 closes what is left of the socket).
TEST_F(ConnectionTest, APeerCloseEndsTheOperationsOfItsConnection)
{
    frmTerminal& w = begin(1);
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    for (const bool spans : {false, true}) {
        SCOPED_TRACE(spans ? "spans connections" : "lives on the connection");
        w.Winsock1.close();
        ASSERT_TRUE(connectSocket());
        kovar::ControllerOperationGate::Hold hold = gate.tryAcquire(QStringLiteral("test"));
        ASSERT_TRUE(hold.held());
        bool hookRan = false;
        hold.endsWithConnection([&] { hookRan = true; });
        if (spans)
            hold.spansConnections();
        const kovar::LinkSession before = w.link.session();
        QSignalSpy closed(&w.Winsock1, &platform::TcpSocket::closed);

        plant.dropSession();
        ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
        EXPECT_EQ(hold.connectionEnded(), !spans);
        EXPECT_EQ(hookRan, !spans);
        EXPECT_TRUE(hold.held());
        EXPECT_TRUE(w.link.session() == before);
    }
}

// --- ending a connection -----------------------------------------------------------------------------------------

struct EndCase {
    const char* name;
    enum Path { Direct, Operator, Modem } path;
    int autoStart;
    MsgResult answer; // to the question when one is asked
    bool closed;
    QString text;
    // The phone book chose a plant of the other way since the connection was made.
    bool otherChosenSince = false;

    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class EndTest : public ConnectionTest, public ::testing::WithParamInterface<EndCase> {};

// The controller ends remote operation; 1.2 s later Timer3 ends the connection the way it was made, asking first unless
// set not to.
TEST_P(EndTest, Timer3EndsTheConnectionByItsPath)
{
    const EndCase c = GetParam();
    frmTerminal& w = begin(c.autoStart);
    sim::Endpoint& line = c.path == EndCase::Modem ? static_cast<sim::Endpoint&>(pty) : plant;
    if (c.path != EndCase::Modem) {
        ASSERT_TRUE(connectSocket());
    }
    operatorPath(c.path == EndCase::Operator);
    if (c.otherChosenSince) {
        kovar::phoneBookHooks().telnetChecked = [&c] { return c.path != EndCase::Operator; };
        kovar::moduleState().entryIsHost = false;
    }
    // Remote operation on the connection that ends it.
    w.link.fields.lines.startRemote(c.path == EndCase::Modem ? kovar::LinkLine::Serial : kovar::LinkLine::Tcp);
    QString question;
    if (c.autoStart == 0) {
        question = c.path == EndCase::Modem ? kHangUpQuestion : kCloseQuestion;
        dialogs->expectMessage(question, c.answer);
    }

    watchTimer3Starts();
    line.send(" - OFFLINE - ");
    ASSERT_TRUE(waitUntil([&] { return timer3Starts == 1; }));
    EXPECT_TRUE(outputRestedAtTimer3) << "the output rests until Timer3";
    ASSERT_TRUE(waitUntil([&] { return !w.Timer3.enabled(); }));

    EXPECT_TRUE(kovartest::bothLinesShown(w.link));
    EXPECT_EQ(dialogs->shownTexts(), question.isEmpty() ? QStringList{} : QStringList{question});
    EXPECT_EQ(terminal(), c.text);
    if (c.path != EndCase::Modem) {
        EXPECT_EQ(w.Winsock1.state(), c.closed ? int(TcpSocket::Closed) : int(TcpSocket::Connected));
        EXPECT_EQ(kovar::moduleState().tcpMode, !c.closed);
    }
}

const QString kOperatorEnd = QStringLiteral("Vorgang abgeschlossen, Verbindung zum Voltaris-Modem wieder unterbrochen!\r\n\r\n");

INSTANTIATE_TEST_SUITE_P(
    Paths, EndTest,
    ::testing::Values(
        //      name                   path               auto answer          closed text
        EndCase{"DirectAtOnce", EndCase::Direct, 1, MsgResult::Yes, true, kDirectEnd},
        EndCase{"OperatorAtOnce", EndCase::Operator, 1, MsgResult::Yes, true, kOperatorEnd},
        EndCase{"DirectWhilePoolIsChosen", EndCase::Direct, 1, MsgResult::Yes, true, kDirectEnd, true},
        EndCase{"OperatorWhileNoPoolIsChosen", EndCase::Operator, 1, MsgResult::Yes, true, kOperatorEnd, true},
        EndCase{"DirectAskedYes", EndCase::Direct, 0, MsgResult::Yes, true, kDirectEnd},
        EndCase{"DirectAskedNoKeepsTheLink", EndCase::Direct, 0, MsgResult::No, false, QString()},
        EndCase{"ModemAtOnce", EndCase::Modem, 1, MsgResult::Yes, false, QString()},
        EndCase{"ModemAskedNo", EndCase::Modem, 0, MsgResult::No, false, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The controller ends remote operation while the modem initialisation talks to COM1 (which answers nothing): Timer3
// falls due during the initialisation, waits for it, and then closes the direct link.
TEST_F(ConnectionTest, Timer3BehindTheModemInitialisationEndsTheConnectionAfterIt)
{
    frmTerminal& w = begin(1);
    ASSERT_TRUE(connectSocket());
    w.link.fields.lines.startRemote(kovar::LinkLine::Tcp);
    QSignalSpy timer3Ticks(&w.Timer3, &platform::FormTimer::tick);
    // The end comes once the initialisation has written its first "AT"; its first wait lasts until Timer3 has ticked.
    QObject context;
    bool ended = false;
    QDeadlineTimer giveUp(60000);
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &context, [&] {
        if (w.modemDialogue() == frmTerminal::ModemDialogue::Init && timer3Ticks.count() == 0 && !giveUp.hasExpired())
            w.waitTicks.setValue(w.waitTicks.value() + 1);
    });
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &context, [&](const QByteArray& bytes) {
        if (!ended && bytes == "AT\r") {
            ended = true;
            plant.send(" - OFFLINE - ");
        }
    });

    w.modinit_Click();
    ASSERT_TRUE(waitUntil([&] { return ended && timer3Ticks.count() >= 1 && !w.Timer6.enabled(); }));
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen(); }));

    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
    EXPECT_FALSE(kovar::moduleState().tcpMode);
    EXPECT_TRUE(terminal().endsWith(kDirectEnd)) << terminal().toStdString();
    EXPECT_TRUE(terminal().contains(QStringLiteral("Modem meldet sich nicht"))) << "the initialisation ran to its end";
    EXPECT_EQ(tcpSent.bytes(), QByteArray());
}

// Timer3 asks once per end of remote operation. A second end reported while its question is open (the controller's
// confirmation within the short period after the toolbar's end key, or a new session ended meanwhile) starts the
// timer again, but the end of the run stops it: "Nein" is the last word, no second question follows.
class Timer3OnceTest : public ConnectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Timer3OnceTest, ASecondEndWhileTheQuestionIsOpenAsksNothingMore)
{
    const bool byKey = GetParam();
    frmTerminal& w = begin(0);
    ASSERT_TRUE(connectSocket());
    plant.send("*FERNBED\r\n");
    ASSERT_TRUE(waitUntil([&] { return w.link.fields.remoteActive(); }));
    if (byKey) {
        w.tbrButton(QStringLiteral("notfernbed"))->trigger();
        ASSERT_TRUE(w.link.fields.lines.remoteJustEnded());
        // The short period stays open for the whole test, however slow the machine.
        w.Timer30.setEnabled(false);
    }

    enum { Start, AwaitRemote, Sent } step = Start;
    bool restartedWhileOpen = false;
    // The question stays open across two ticks of the timer at least: a tick must not run its handler again.
    bool questionOpen = false;
    int ticksWhileOpen = 0;
    QObject::connect(&w.Timer3, &platform::FormTimer::tick, &w, [&] { ticksWhileOpen += questionOpen; });
    dialogs->expectMessage(kCloseQuestion, MsgResult::No, [&] {
        questionOpen = true;
        if (step == Start && !byKey) {
            plant.send("*FERNBED\r\n");
            step = AwaitRemote;
        }
        if (step == Start || (step == AwaitRemote && w.link.fields.remoteActive())) {
            plant.send(" - OFFLINE - zwei");
            step = Sent;
        }
        if (step != Sent || !w.link.receivedChunk.contains("zwei"))
            return false;
        restartedWhileOpen = restartedWhileOpen || w.Timer3.enabled();
        return ticksWhileOpen >= 2;
    });

    plant.send(" - OFFLINE - ");
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && dialogs->openBoxes() == 0; }));
    EXPECT_TRUE(restartedWhileOpen);
    EXPECT_FALSE(w.Timer3.enabled()) << "stopped at the end of its run";

    // Five seconds on the program's scale, counted by a timer of the same kind.
    int ticks = 0;
    platform::FormTimer nominal(100, true);
    QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 50; }, 60000));
    EXPECT_EQ(dialogs->shownTexts(), QStringList{kCloseQuestion});
    EXPECT_FALSE(w.Timer3.enabled());
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
}

INSTANTIATE_TEST_SUITE_P(Ends, Timer3OnceTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ToolbarKey" : "NewSession"; });

// Timer4 asks once per start: a second "CONNECT" while its question is open, and ticks of the timer meanwhile, ask
// nothing more; "Ja" starts remote operation once.
TEST_F(ConnectionTest, Timer4AsksOnceAlsoWhenASecondConnectComesWhileItsQuestionIsOpen)
{
    frmTerminal& w = begin(0);
    // The dial stays recent, however slow the machine.
    w.Timer9.setEnabled(false);
    kovartest::dialledTicksAgo(0);
    bool questionOpen = false;
    int ticksWhileOpen = 0;
    QObject::connect(&w.Timer4, &platform::FormTimer::tick, &w, [&] { ticksWhileOpen += questionOpen; });
    dialogs->expectMessage(kStartQuestion, MsgResult::Yes, [&] {
        if (!questionOpen)
            pty.send("\r\nCONNECT 9600\r\n");
        questionOpen = true;
        // The second CONNECT has been answered, and the timer it started has ticked twice.
        return serialSent.bytes().count('\x11') >= 2 && ticksWhileOpen >= 2;
    });

    pty.send("\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && dialogs->openBoxes() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("FERNBED\r"); }));
    // Five seconds on the program's scale, counted by a timer of the same kind.
    int ticks = 0;
    platform::FormTimer nominal(100, true);
    QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 50; }, 60000));
    EXPECT_EQ(dialogs->shownTexts(), QStringList{kStartQuestion});
    EXPECT_EQ(sentOnSerial().count("\x01" "FERNBED\r"), 1);
    EXPECT_FALSE(w.Timer4.enabled()) << "stopped at the end of its run";
}

TEST_F(ConnectionTest, Timer3StaysSilentWhileTheWatchdogHangsUp)
{
    frmTerminal& w = begin(0);
    ASSERT_TRUE(connectSocket());
    // Timer31 hangs the socket's connection up and waits.
    w.link.connection(kovar::LinkLine::Tcp).startRun(kovar::LineConnection::Armed::DownloadHangUp);
    ASSERT_TRUE(w.watchdogHangUp());
    w.link.fields.lines.startRemote(kovar::LinkLine::Tcp);
    watchTimer3Starts();
    plant.send(" - OFFLINE - ");
    ASSERT_TRUE(waitUntil([&] { return timer3Starts == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !w.Timer3.enabled(); }));
    EXPECT_TRUE(kovartest::bothLinesShown(w.link));
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
    EXPECT_TRUE(kovar::moduleState().tcpMode);
}

// Timer31 ends remote operation before it hangs up, so no "E" goes out, and the remote display's dead screen gives way
// to the terminal window; on a direct link it closes the socket.
TEST_F(ConnectionTest, Timer31HangsUpWithoutSendingE)
{
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct TCP/IP" : "modem");
        frmTerminal& w = begin(0);
        if (direct) {
            ASSERT_TRUE(connectSocket());
        }
        kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Serial));
        kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Tcp));
        // Remote operation on the screen, for the connection in use.
        w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
        const kovar::LinkLine armed = direct ? kovar::LinkLine::Tcp : kovar::LinkLine::Serial;
        ASSERT_EQ(w.link.fields.lines.shownLine(), armed);
        ASSERT_TRUE(w.Picture1->isVisibleTo(&w));
        // Looks at the window from inside Timer31's wait.
        struct During {
            bool seen = false;
            bool remoteActive = true;
            bool terminalOutputOn = false;
        } during;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (w.watchdogHangUp() && !during.seen)
                during = {true, w.link.fields.remoteActive(), w.link.fields.lines.on(armed).outputOn()};
        });
        probe.start();

        w.startTimer31(kovar::selectedLine());
        ASSERT_TRUE(waitUntil([&] { return during.seen && !w.watchdogHangUp(); }));
        EXPECT_FALSE(during.remoteActive);
        EXPECT_TRUE(during.terminalOutputOn);
        EXPECT_TRUE(dialogs->shown().isEmpty());
        EXPECT_FALSE(w.Timer31.enabled());
        EXPECT_TRUE(w.txtterm->isVisibleTo(&w));
        EXPECT_FALSE(w.Picture1->isVisibleTo(&w));
        expectHungUp(direct);
        window.reset();
    }
}

TEST_F(ConnectionTest, Timer20EndsTheCollectedConnectionByItsPath)
{
    struct Case {
        const char* name;
        bool connected;
        bool operatorPath;
        QString text;
    };
    for (const Case& c : {Case{"operator pool", true, true, QString()}, Case{"direct", true, false, kDirectEnd},
                          Case{"modem", false, false, QString()}}) {
        SCOPED_TRACE(c.name);
        frmTerminal& w = begin(0);
        operatorPath(false);
        if (c.connected) {
            ASSERT_TRUE(connectSocket());
        }
        operatorPath(c.operatorPath);
        w.startTimer20(kovar::selectedLine());
        ASSERT_TRUE(waitUntil([&] { return !w.Timer20.enabled(); }));
        if (c.operatorPath) {
            // The pool modem hangs up first; the socket closes after a pause.
            ASSERT_TRUE(waitUntil([&] { return w.Winsock1.state() == TcpSocket::Closed; }));
        }
        EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
        EXPECT_FALSE(kovar::moduleState().tcpMode);
        EXPECT_EQ(terminal(), c.text);
        window.reset();
    }
}

TEST_F(ConnectionTest, ConnectionAgesStopAtOneThousand)
{
    frmTerminal& w = begin(1);
    kovar::ModuleState& ms = kovar::moduleState();
    kovartest::dialledTicksAgo(998);
    ms.connectAgeTicks = 990;
    QSignalSpy ticks(&w.Timer9, &platform::FormTimer::tick);
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 12; }));
    EXPECT_EQ(w.link.connection(kovar::LinkLine::Serial).dialAgeTicks(), 1000);
    EXPECT_EQ(w.link.connection(kovar::LinkLine::Tcp).dialAgeTicks(), 1000);
    EXPECT_EQ(ms.connectAgeTicks, 1000);
}

// A dial that no modem answers owns the line only as long as its CONNECT could still start remote operation: then the
// line is free again, and the dial's wait is over: a CONNECT that comes for that dial after all is a CONNECT long after
// the dial, greeted with Chr(17) and written into the protocol once, with no remote operation.
TEST_F(ConnectionTest, ADialThatNothingAnswersGivesTheLineBackWithItsAge)
{
    frmTerminal& w = begin(1);
    w.testwindow_Click();
    kovartest::dialledTicksAgo(0);
    const QString protocol = home.filePath(QStringLiteral("anlage.txt"));
    {
        QFile f(protocol);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("neu angelegt am:  11.12.2024\r\n");
    }
    kovar::moduleState().protocolFilePath = protocol;
    kovar::moduleState().protocolFileValid = kovar::EntryProtocol::isUsable(protocol);
    QSignalSpy ticks(&w.Timer9, &platform::FormTimer::tick);
    w.link.awaitDialAnswer(kovar::LinkLine::Serial, gate().tryAcquire(QStringLiteral("frmtelefon.Command1_Click")));
    ASSERT_FALSE(w.link.lineFree());

    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree(); }, 60000));
    EXPECT_GE(ticks.count(), kovar::LineConnection::RemoteStartDialAge);
    EXPECT_EQ(w.link.connection(kovar::LinkLine::Serial).call(), kovar::LineConnection::Call::Idle);

    ASSERT_NO_FATAL_FAILURE(bring(kovar::LinkLine::Serial, "\r\nCONNECT 9600\r\n"));
    EXPECT_FALSE(w.Timer4.enabled());
    EXPECT_EQ(sentOnSerial(), QByteArray("\x11")) << "the greeting";
    QFile f(protocol);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("  CONNECT "), 1) << "one protocol line";
}

// A start of remote operation armed for one connection goes out on that connection only, and never while an operation
// owns the line (a collection run, a download, a controller reset's re-login); every hang-up stops it. Remote
// operation would start at once (no question), so each case shows by what reaches the lines once Timer4 has run.
TEST_F(ConnectionTest, Timer4StartsNothingOnAnotherConnectionOrAnOwnedLine)
{
    struct Case {
        const char* name;
        bool tcp;
        std::function<void(frmTerminal&)> then;
        QByteArray serial; // what the serial line gets (the case with the serial line hangs up)
    };
    const Case cases[] = {
        {"a collection run between two entries", true, takeLine("frmtelefon.Timer2_Timer"), {}},
        {"a download", true, takeLine("frmgrafick.download_Click"), {}},
        {"a controller reset's re-login", true, takeLine("frmiepcore.Commandreset_Click"), {}},
        // As the reset leaves it after its close: the serial line is the line in use.
        {"the connection left for the serial line", true, [](frmTerminal&) { kovar::moduleState().tcpMode = false; }, {}},
        {"a hang-up", false, [](frmTerminal& w) { w.mnuHangUp_Click(); }, "++++++ATH\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmTerminal& w = begin(1);
        if (c.tcp) {
            ASSERT_TRUE(connectSocket());
        }
        int ticks = 0;
        QObject::connect(&w.Timer4, &platform::FormTimer::tick, &w, [&ticks] { ++ticks; });
        w.startTimer4(kovar::selectedLine());
        c.then(w);
        if (!c.tcp) {
            // At once: the hang-up's own waits would let Timer4 tick and give up by itself.
            EXPECT_EQ(ticks, 0) << "the hang-up stopped it before its first wait";
        }
        ASSERT_TRUE(waitUntil([&] { return !w.Timer4.enabled(); }));

        EXPECT_EQ(sentOnSerial(), c.serial);
        if (c.tcp) {
            EXPECT_EQ(sentOnTcp(), QByteArray());
        }
        EXPECT_FALSE(w.link.fields.remoteActive());
        EXPECT_TRUE(dialogs->shown().isEmpty());
        lineOwner.release();
        window.reset();
        kovar::moduleState() = {};
    }
}

// The pause between the Ctrl-A and "FERNBED" belongs to the command line: the start owns the line through it. A
// connection that ends meanwhile takes the command line with it (the plant closes its socket, or a hang-up asked for
// meanwhile ends the connection and goes out after the pause), and the terminal window comes back. What else asks for
// the line meanwhile gets none of the pause: the hang-up after a collected plant waits and closes the socket after
// "FERNBED" (the remote operation it started is over with its connection), and an operation that would start (a
// collection run falling due, a controller reset's re-login) finds the line owned.
TEST_F(ConnectionTest, TheCommandLineOfARemoteStartFollowsItsCtrlAOnly)
{
    struct Case {
        const char* name;
        std::function<void(frmTerminal&)> meanwhile;
        QByteArray toPlant;
        bool remoteOn;
        bool connectionEnds;
    };
    const Case cases[] = {
        {"the plant ends the connection",
         [this](frmTerminal& w) {
             plant.dropSession();
             EXPECT_TRUE(waitUntil([&] { return w.Winsock1.state() != int(TcpSocket::Connected); }));
         },
         "\x01", false, true},
        {"a hang-up by key", [](frmTerminal& w) { w.tbrButton(QStringLiteral("HangUpPhone"))->trigger(); }, "\x01",
         false, true},
        // The hang-up after a collected plant.
        {"the connection's end after a collected plant",
         [](frmTerminal& w) {
             w.startTimer20(kovar::selectedLine());
             w.Timer20_Timer();
         },
         "\x01" "FERNBED\r", false, true},
        {"a collection run falls due", takeLine("frmtelefon.Timer2_Timer"), "\x01" "FERNBED\r", true, false},
        {"a controller reset's re-login", takeLine("frmiepcore.Commandreset_Click"), "\x01" "FERNBED\r", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmTerminal& w = begin(1);
        ASSERT_TRUE(connectSocket());
        // As soon as the Ctrl-A has reached the plant.
        const OnceSent meanwhile(tcpSent, "\x01", [&c, &w] { c.meanwhile(w); });

        w.StartRemoteOperation();

        ASSERT_TRUE(meanwhile.ran);
        EXPECT_FALSE(lineOwner) << "no operation takes the line in the pause";
        // Once the plant has seen its connection end, or a marker behind what the terminal sent, everything is in.
        ASSERT_TRUE(waitUntil([&] {
            return w.link.lineFree()
                && (!c.connectionEnds || (w.Winsock1.state() != int(TcpSocket::Connected) && !plant.isOpen()));
        }));
        EXPECT_EQ(c.connectionEnds ? tcpSent.bytes() : sentOnTcp(), c.toPlant);
        EXPECT_EQ(sentOnSerial(), QByteArray()) << "nothing on the serial line";
        EXPECT_EQ(w.link.fields.remoteActive(), c.remoteOn);
        EXPECT_EQ(w.Picture1->isVisibleTo(&w), c.remoteOn);
        EXPECT_EQ(w.txtterm->isVisibleTo(&w), !c.remoteOn);
        EXPECT_EQ(w.Winsock1.state() != int(TcpSocket::Connected), c.connectionEnds);
        lineOwner.release();
        window.reset();
        kovar::moduleState() = {};
        tcpSent.clear();
    }
}

// Timer3 and Timer31 end the connection they were started for: while an operation owns the line (a collection run
// hangs up each plant itself) and on a connection that ended meanwhile they neither ask nor close nor hang up.
TEST_F(ConnectionTest, Timer3AndTimer31LeaveWhatTheyWereNotStartedFor)
{
    struct Case {
        const char* name;
        bool timer31;
        bool run; // else the connection ends as a controller reset ends it
    };
    for (const Case& c : {Case{"Timer3 in a collection run", false, true}, Case{"Timer3, connection ended", false, false},
                          Case{"Timer31 in a collection run", true, true}, Case{"Timer31, connection ended", true, false}}) {
        SCOPED_TRACE(c.name);
        frmTerminal& w = begin(0);
        ASSERT_TRUE(connectSocket());
        platform::FormTimer& timer = c.timer31 ? w.Timer31 : w.Timer3;
        if (c.timer31)
            w.startTimer31(kovar::selectedLine());
        else
            w.startTimer3(kovar::selectedLine());
        kovar::ControllerOperationGate::Hold run;
        if (c.run) {
            run = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
        } else {
            // The program closes the socket (a controller reset does so): the connection on its line has ended.
            w.Winsock1.close();
            kovar::LinkLineEnded(kovar::LinkLine::Tcp);
            kovar::moduleState().tcpMode = false;
        }
        ASSERT_TRUE(waitUntil([&] { return !timer.enabled(); }, 60000));

        EXPECT_TRUE(dialogs->shown().isEmpty());
        EXPECT_EQ(sentOnSerial(), QByteArray());
        if (c.run) {
            EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
            EXPECT_EQ(sentOnTcp(), QByteArray());
        }
        window.reset();
        kovar::moduleState() = {};
    }
}

// --- what is armed for a connection, on the two lines ------------------------------------------------------------

enum class Armed { Timer3, Timer4, Timer31, VisualisationRequest };
enum class SerialEnd { Toggled, Lost };

struct ArmedCase {
    Armed armed;
    SerialEnd end;
    const char* name;

    friend void PrintTo(const ArmedCase& c, std::ostream* os) { *os << c.name; }
};

class SerialEndTest : public ConnectionTest, public ::testing::WithParamInterface<ArmedCase> {};

// Each line numbers its own connections: what was armed for the socket's connection (Timer3's close after remote
// operation, Timer4's start of remote operation, Timer31's hang-up, a visualisation's request that waits for the line)
// still acts on that connection after the serial port's connection has ended (the port closed by its toggle, or its
// device gone). The armed tick is held back until the port's end has been seen.
TEST_P(SerialEndTest, WhatIsArmedForTheSocketStillActsOnIt)
{
    const ArmedCase c = GetParam();
    std::unique_ptr<sim::SimPty> farEnd;
    if (c.end == SerialEnd::Lost) {
        farEnd = std::make_unique<sim::SimPty>();
        mapPort(1, farEnd->slavePath());
    }
    frmTerminal& w = begin(1);
    ASSERT_TRUE(connectSocket());
    platform::FormTimer* timer = nullptr;
    switch (c.armed) {
    case Armed::Timer3:
        w.startTimer3(kovar::selectedLine());
        timer = &w.Timer3;
        break;
    case Armed::Timer4:
        w.startTimer4(kovar::selectedLine());
        timer = &w.Timer4;
        break;
    case Armed::Timer31:
        w.startTimer31(kovar::selectedLine());
        timer = &w.Timer31;
        break;
    case Armed::VisualisationRequest:
        // The visualisation asks for its next block while a download owns the line: the request waits.
        lineOwner = gate().tryAcquire(QStringLiteral("frmgrafick.download_Click"));
        w.link.fields.visLinkActive = true;
        w.visualisation.txttoterm_Change("neuanf");
        break;
    }
    if (timer)
        timer->setEnabled(false);

    if (c.end == SerialEnd::Lost) {
        farEnd.reset();
        ASSERT_TRUE(waitUntil([&] { return !w.MSComm1.portOpen(); }));
    } else {
        w.mnuOpen_Click();
        ASSERT_FALSE(w.MSComm1.portOpen());
    }
    if (timer)
        timer->setEnabled(true);
    lineOwner.release();

    switch (c.armed) {
    case Armed::Timer4:
        ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("FERNBED\r"); }));
        EXPECT_EQ(sentOnTcp(), QByteArray("\x01" "FERNBED\r"));
        break;
    case Armed::VisualisationRequest:
        ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("v"); }));
        EXPECT_EQ(sentOnTcp(), QByteArray("v"));
        break;
    case Armed::Timer3:
    case Armed::Timer31:
        ASSERT_TRUE(waitUntil([&] { return !plant.isOpen(); }));
        EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
        EXPECT_TRUE(terminal().endsWith(QStringLiteral("Verbindung beendet\r\n\r\n"))) << terminal().toStdString();
        EXPECT_EQ(tcpSent.bytes(), QByteArray());
        break;
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialEndTest,
    ::testing::Values(ArmedCase{Armed::Timer3, SerialEnd::Toggled, "Timer3PortToggled"},
                      ArmedCase{Armed::Timer3, SerialEnd::Lost, "Timer3PortLost"},
                      ArmedCase{Armed::Timer4, SerialEnd::Toggled, "Timer4PortToggled"},
                      ArmedCase{Armed::Timer4, SerialEnd::Lost, "Timer4PortLost"},
                      ArmedCase{Armed::Timer31, SerialEnd::Toggled, "Timer31PortToggled"},
                      ArmedCase{Armed::Timer31, SerialEnd::Lost, "Timer31PortLost"},
                      ArmedCase{Armed::VisualisationRequest, SerialEnd::Toggled, "VisualisationRequestPortToggled"},
                      ArmedCase{Armed::VisualisationRequest, SerialEnd::Lost, "VisualisationRequestPortLost"}),
    [](const auto& info) { return std::string(info.param.name); });

// Timer4 stops with the end of its own line only: armed for the socket's connect, it still asks after the modem on
// the serial port was hung up (the hang-up of a resumed collection); armed for the modem's CONNECT, it still asks
// after a connect of the socket was refused and the socket closed. Its tick is held back (no interval) until the
// other line's end has been handled.
class Timer4LineTest : public ConnectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Timer4LineTest, StopsOnlyWithTheEndOfItsOwnLine)
{
    const bool armedForTheSocket = GetParam();
    frmTerminal& w = begin(0);
    if (armedForTheSocket) {
        ASSERT_TRUE(connectSocket());
    }
    w.startTimer4(kovar::selectedLine());
    w.Timer4.setInterval(0);
    if (armedForTheSocket) {
        w.resumeTicks = 9;
        w.Timer27_Timer();
        EXPECT_EQ(sentOnSerial(), QByteArray("++++++ATH\r")) << "the modem was hung up";
    } else {
        plant.setRefusing(true);
        w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
        ASSERT_TRUE(waitUntil([&] { return terminal().endsWith(QStringLiteral("Verbindung wird getrennt\r\n")); }));
    }
    EXPECT_TRUE(w.Timer4.enabled()) << "still armed";

    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    w.Timer4.setInterval(1000);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer4.enabled(); }));
    EXPECT_EQ(dialogs->shownTexts(), QStringList{kStartQuestion});
}

INSTANTIATE_TEST_SUITE_P(Armed, Timer4LineTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "ForTheSocketTheModemHungUp" : "ForTheModemASocketConnectRefused";
});

// The plant closes the socket within the first second after a direct connect: the start of remote operation armed for
// that connect neither asks nor starts, whether its tick is still to come (held back until the close has been seen)
// or it already waits for the line behind a hang-up.
TEST_F(ConnectionTest, APeerCloseRightAfterTheConnectStartsNoRemoteOperation)
{
    for (const bool waitsForTheLine : {false, true}) {
        SCOPED_TRACE(waitsForTheLine ? "waiting for the line" : "before its tick");
        frmTerminal& w = begin(0);
        // The dial stays recent, however slow the machine; no login is due.
        w.Timer9.setEnabled(false);
        kovar::ModuleState& ms = kovar::moduleState();
        kovartest::dialledTicksAgo(0);
        ms.usernamePromptSeen = true;
        ms.passwordPromptSeen = true;
        kovar::ControllerOperationGate::Hold hangUp;
        QObject context;
        // Right after the window's own handler has armed Timer4.
        QObject::connect(&w.Winsock1, &TcpSocket::connected, &context, [&] {
            ASSERT_TRUE(w.Timer4.enabled());
            if (waitsForTheLine) {
                hangUp = gate().tryAcquire(QStringLiteral("frmTerminal.mnuHangUp_Click"));
                hangUp.brief();
            } else {
                w.Timer4.setInterval(0);
                plant.dropSession();
            }
        });
        QSignalSpy closed(&w.Winsock1, &TcpSocket::closed);
        QSignalSpy timer4Ticks(&w.Timer4, &platform::FormTimer::tick);

        w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
        if (waitsForTheLine) {
            // Its tick found the line owned by a hang-up: the start waits behind it.
            ASSERT_TRUE(waitUntil([&] { return timer4Ticks.count() >= 1 && !w.Timer4.enabled(); }));
            plant.dropSession();
        }
        ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
        w.Timer4.setInterval(1000);
        hangUp.release();
        // Long enough for a start that waited: its question, or its Ctrl-A, pause and command line.
        ASSERT_TRUE(programSecondsPass(3));

        // Nothing of a start: no question (an unexpected one fails the test), no remote display, nothing sent.
        EXPECT_TRUE(dialogs->shown().isEmpty());
        EXPECT_FALSE(w.Timer4.enabled());
        EXPECT_FALSE(w.link.fields.remoteActive());
        EXPECT_TRUE(w.txtterm->isVisibleTo(&w));
        EXPECT_FALSE(w.Picture1->isVisibleTo(&w));
        EXPECT_FALSE(tcpSent.contains("\x01")) << sim::Recorder::readable(tcpSent.bytes()).toStdString();
        window.reset();
        kovar::moduleState() = {};
    }
}

// A connect that comes while the modem initialisation owns the line (a dial chosen as the phone book's first load
// began it): the remote-operation question waits for the initialisation and is asked once the line is free.
TEST_F(ConnectionTest, TheStartQuestionWaitsBehindTheModemInitialisation)
{
    frmTerminal& w = begin(0);
    w.Timer9.setEnabled(false);
    kovar::ModuleState& ms = kovar::moduleState();
    kovartest::dialledTicksAgo(0);
    ms.usernamePromptSeen = true;
    ms.passwordPromptSeen = true;
    lineOwner = gate().tryAcquire(QStringLiteral("frmTerminal.Timer6_Timer"));
    lineOwner.brief();
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
    ASSERT_TRUE(waitUntil([&] { return gate().waiting(QStringLiteral("frmTerminal.Timer4 of the socket")); }));
    EXPECT_EQ(dialogs->pending(), 1) << "asked into the initialisation";

    lineOwner.release();
    EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer4.enabled(); }));
    kovar::moduleState() = {};
}

// The plant closes the socket while remote operation is about to start on it: while its question stands open (answered
// Yes after the close), or in the pause between the start's Ctrl-A and its command line. Nothing starts on the closed
// socket: no remote display, no "IP-Verbindung unterbrochen", no command line.
TEST_F(ConnectionTest, ARemoteStartOnASocketThePlantClosedStartsNothing)
{
    for (const int autoStart : {0, 1}) {
        SCOPED_TRACE(autoStart == 0 ? "question answered after the close" : "closed in the start's pause");
        frmTerminal& w = begin(autoStart);
        w.Timer9.setEnabled(false);
        kovar::ModuleState& ms = kovar::moduleState();
        kovartest::dialledTicksAgo(0);
        ms.usernamePromptSeen = true;
        ms.passwordPromptSeen = true;
        QSignalSpy closed(&w.Winsock1, &TcpSocket::closed);
        std::optional<OnceSent> dropInPause;
        bool dropped = false;
        if (autoStart == 0) {
            // The plant closes while the question stands open; the user answers once the close has come.
            dialogs->expectMessage(kStartQuestion, MsgResult::Yes, [&] {
                if (!std::exchange(dropped, true))
                    plant.dropSession();
                return closed.count() == 1;
            });
        } else {
            dropInPause.emplace(tcpSent, "\x01", [this] { plant.dropSession(); });
        }

        w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
        ASSERT_TRUE(waitUntil([&] {
            return closed.count() == 1 && dialogs->pending() == 0 && !w.Timer4.enabled()
                && (autoStart == 0 || tcpSent.contains("\x01"));
        }));
        // Long enough for the command line after the start's pause.
        ASSERT_TRUE(programSecondsPass(3));

        EXPECT_FALSE(w.link.fields.remoteActive());
        EXPECT_TRUE(w.txtterm->isVisibleTo(&w));
        EXPECT_FALSE(w.picipunterbr->isVisibleTo(&w));
        EXPECT_FALSE(tcpSent.contains("FERNBED")) << sim::Recorder::readable(tcpSent.bytes()).toStdString();
        window.reset();
        kovar::moduleState() = {};
    }
}

// Timer20's hang-up after a collected plant: while the run's download still winds down it waits, and goes out under
// the run once the download has let go (a direct link's socket closed, the modem hung up); a connection that ended and
// was replaced before its tick is left as it is.
struct Timer20Case {
    const char* name;
    bool tcp;
    bool replaced;

    friend void PrintTo(const Timer20Case& c, std::ostream* os) { *os << c.name; }
};

class Timer20Test : public ConnectionTest, public ::testing::WithParamInterface<Timer20Case> {};

TEST_P(Timer20Test, WaitsForTheRunsDownloadAndEndsItsOwnConnectionOnly)
{
    const Timer20Case c = GetParam();
    frmTerminal& w = begin(0);
    if (c.tcp) {
        ASSERT_TRUE(connectSocket());
    }
    kovar::ControllerOperationGate::Hold run = gate().tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
    run.admitHangUps();
    kovar::ControllerOperationGate::Hold download;
    if (!c.replaced)
        download = run.share(QStringLiteral("frmgrafick.download_Click"));
    QSignalSpy ticks(&w.Timer20, &platform::FormTimer::tick);
    w.startTimer20(kovar::selectedLine());

    if (c.replaced) {
        w.Timer20.setEnabled(false);
        ASSERT_TRUE(connectSocket());
        w.Timer20.setEnabled(true);
    }
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 1 && !w.Timer20.enabled(); }));
    // Long enough for a hang-up that did not wait.
    ASSERT_TRUE(programSecondsPass(2));
    EXPECT_EQ(sentOnSerial(), QByteArray());
    if (c.tcp) {
        ASSERT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
        EXPECT_EQ(sentOnTcp(), QByteArray());
    }

    if (!c.replaced) {
        tcpSent.clear();
        download.release();
        expectHungUp(c.tcp);
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Timer20Test,
    ::testing::Values(Timer20Case{"DirectLinkBehindTheDownload", true, false},
                      Timer20Case{"ModemBehindTheDownload", false, false},
                      Timer20Case{"DirectLinkReplacedBeforeItsTick", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

const QString kSerialHangUp = QStringLiteral("frmTerminal.hang-up of the serial port");
const QString kSocketHangUp = QStringLiteral("frmTerminal.hang-up of the socket");

// A hang-up asked for while an operation owns the line waits for the line, and then goes to the line and the
// connection it was asked for: the modem's hang-up stays on the serial port when the socket connected meanwhile; a
// hang-up whose connection ended meanwhile (the port closed and opened again, the socket connected anew) is dropped.
enum class Meanwhile { SocketConnected, PortClosedAndOpened };

struct PendingHangUpCase {
    const char* name;
    bool direct; // the hang-up key on a direct TCP/IP link, else the menu's hang-up of the modem
    Meanwhile meanwhile;
    QByteArray serial;
    bool socketUp; // the socket is connected at the end, and nothing reached it

    friend void PrintTo(const PendingHangUpCase& c, std::ostream* os) { *os << c.name; }
};

class PendingHangUpTest : public ConnectionTest, public ::testing::WithParamInterface<PendingHangUpCase> {};

TEST_P(PendingHangUpTest, GoesToTheConnectionItWasAskedFor)
{
    const PendingHangUpCase c = GetParam();
    frmTerminal& w = begin(0);
    if (c.direct) {
        ASSERT_TRUE(connectSocket());
    }
    // A controller reset's re-login owns the line.
    lineOwner = gate().tryAcquire(QStringLiteral("frmiepcore.Commandreset_Click"));
    if (c.direct)
        w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
    else
        w.mnuHangUp_Click();
    const QString waiting = c.direct ? kSocketHangUp : kSerialHangUp;
    ASSERT_TRUE(gate().waiting(waiting));
    if (c.meanwhile == Meanwhile::SocketConnected) {
        ASSERT_TRUE(connectSocket());
    } else {
        w.mnuOpen_Click();
        w.mnuOpen_Click();
        ASSERT_TRUE(w.MSComm1.portOpen());
    }
    tcpSent.clear();

    lineOwner.release();
    ASSERT_TRUE(waitUntil([&] { return !gate().waiting(waiting); }));
    ASSERT_TRUE(waitUntil([&] { return w.modemDialogue() == frmTerminal::ModemDialogue::None; }));
    // Long enough for a hang-up of the connection in use now.
    ASSERT_TRUE(programSecondsPass(2));

    EXPECT_EQ(sentOnSerial(), c.serial);
    if (c.socketUp) {
        ASSERT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
        EXPECT_EQ(sentOnTcp(), QByteArray());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingHangUpTest,
    ::testing::Values(
        PendingHangUpCase{"TheModemsTheSocketConnectedMeanwhile", false, Meanwhile::SocketConnected, "++++++ATH\r", true},
        PendingHangUpCase{"TheModemsThePortClosedAndOpenedMeanwhile", false, Meanwhile::PortClosedAndOpened, {}, false},
        PendingHangUpCase{"TheSocketsTheSocketConnectedAnewMeanwhile", true, Meanwhile::SocketConnected, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The modem's hang-up and the socket's, both asked for while an operation owns the line, each wait for it: once it is
// free the modem hangs up on COM1 and the socket closes; neither replaces the other.
TEST_F(ConnectionTest, HangUpsOfTheTwoLinesWaitSideBySide)
{
    frmTerminal& w = begin(0);
    lineOwner = gate().tryAcquire(QStringLiteral("frmiepcore.Commandreset_Click"));
    w.mnuHangUp_Click();
    ASSERT_TRUE(connectSocket());
    w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
    ASSERT_TRUE(gate().waiting(kSerialHangUp));
    ASSERT_TRUE(gate().waiting(kSocketHangUp));

    lineOwner.release();
    ASSERT_TRUE(waitUntil([&] {
        return !gate().waiting(kSerialHangUp) && !gate().waiting(kSocketHangUp) && !gate().busy();
    }));
    EXPECT_EQ(sentOnSerial(), QByteArray("++++++ATH\r"));
    EXPECT_EQ(w.Winsock1.state(), int(TcpSocket::Closed));
}

// Timer31's hang-up falls due while an operation owns the line: it waits for the line and then hangs up the connection
// it was started for (the modem hung up, a direct link's socket closed); one whose connection ended meanwhile is
// dropped.
struct Timer31Case {
    const char* name;
    bool direct;
    bool portToggled;

    friend void PrintTo(const Timer31Case& c, std::ostream* os) { *os << c.name; }
};

class Timer31Test : public ConnectionTest, public ::testing::WithParamInterface<Timer31Case> {};

TEST_P(Timer31Test, WaitsForTheLineThenHangsUpItsConnection)
{
    const Timer31Case c = GetParam();
    frmTerminal& w = begin(0);
    if (c.direct) {
        ASSERT_TRUE(connectSocket());
    }
    // A file sent by hand owns the line.
    lineOwner = gate().tryAcquire(QStringLiteral("frmTerminal.mnusendonly_Click"));
    QSignalSpy ticks(&w.Timer31, &platform::FormTimer::tick);
    w.startTimer31(kovar::selectedLine());
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 1 && !w.Timer31.enabled(); }, 60000));
    if (c.portToggled) {
        w.mnuOpen_Click();
        w.mnuOpen_Click();
        ASSERT_TRUE(w.MSComm1.portOpen());
    }
    EXPECT_EQ(sentOnSerial(), QByteArray());
    if (c.direct) {
        ASSERT_EQ(w.Winsock1.state(), int(TcpSocket::Connected));
    }

    lineOwner.release();
    if (c.portToggled) {
        ASSERT_TRUE(programSecondsPass(2));
        EXPECT_EQ(sentOnSerial(), QByteArray());
    } else {
        expectHungUp(c.direct);
    }
    ASSERT_TRUE(waitUntil([&] { return !w.watchdogHangUp(); }));
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Timer31Test,
                         ::testing::Values(Timer31Case{"Modem", false, false}, Timer31Case{"DirectLink", true, false},
                                           Timer31Case{"ModemWhosePortWasClosedAndOpened", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
