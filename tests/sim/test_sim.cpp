#include "controller-sim/HayesModem.h"
#include "controller-sim/LineEditor.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/PlantLogin.h"
#include "controller-sim/Recorder.h"
#include "controller-sim/SimController.h"
#include "controller-sim/SimPty.h"
#include "controller-sim/SimTcpEndpoint.h"
#include "platform/FormTimer.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"
#include "platform/Wait.h"
#include "support/TimeScale.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using platform::SerialPort;
using platform::TcpSocket;

namespace {

QString show(const QByteArray& bytes)
{
    return sim::Recorder::readable(bytes);
}

// The terminal's end of a serial line: a platform port on the pty, collecting what its receive events deliver.
struct SerialTerminal {
    explicit SerialTerminal(const QString& device)
    {
        qputenv("KOVAR_COM11", device.toLocal8Bit());
        port.setCommPort(11);
        port.setSettings(QStringLiteral("19200,n,8,1"));
        port.setPortOpen(true);
        QObject::connect(&port, &SerialPort::onComm, [this] {
            if (port.commEvent() == SerialPort::EvReceive) {
                got += port.input();
                ++receiveEvents;
            }
        });
    }
    ~SerialTerminal() { qunsetenv("KOVAR_COM11"); }

    bool waitFor(const QByteArray& text, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return got.contains(text); }, ms);
    }

    SerialPort port;
    QByteArray got;
    int receiveEvents = 0;
};

// The terminal's end of a TCP link.
struct TcpTerminal {
    TcpTerminal()
    {
        QObject::connect(&socket, &TcpSocket::dataArrival, [this] { got += socket.getData(); });
    }
    bool connectTo(quint16 port)
    {
        QSignalSpy connected(&socket, &TcpSocket::connected);
        socket.connectTo(QStringLiteral("127.0.0.1"), port);
        return connected.wait(5000);
    }
    bool waitFor(const QByteArray& text, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return got.contains(text); }, ms);
    }

    TcpSocket socket;
    QByteArray got;
};

// A modem with a controller behind it on a pty, as the simulator program wires them.
class ModemOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
        QObject::connect(&modem, &sim::HayesModem::hungUp, &controller, &sim::SimController::restart);
        recorder.attach(pty);
    }

    // Sends and waits for the probe's answer, so that everything the modem says to what was sent before is in.
    // Sends the bytes, then "ATZ", and waits until the terminal holds as much as `expected` and ends with the
    // probe's OK (an OK for the bytes themselves must not end the wait early).
    void sendThenProbe(const QByteArray& bytes, SerialTerminal& terminal, const QByteArray& expected)
    {
        terminal.port.output(bytes);
        terminal.port.output("ATZ\r");
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return terminal.got.size() >= expected.size() && terminal.got.endsWith("\r\nOK\r\n");
        }, 5000)) << show(terminal.got).toStdString();
    }

    sim::SimPty pty;
    sim::HayesModem modem;
    sim::SimController controller;
    sim::Recorder recorder;
};

} // namespace

TEST_F(ModemOnPty, AnswersCommandsAsConfigured)
{
    struct Case {
        const char* name;
        std::function<void(sim::HayesModem::Config&)> configure;
        QByteArray sent;
        QByteArray answer; // before the probe's own answer
    };
    const Case cases[] = {
        {"plain AT", [](auto&) {}, "AT\r", "\r\nOK\r\n"},
        {"init string, lower case", [](auto&) {}, "ATe1\r", "\r\nOK\r\n"},
        {"only the second AT is answered", [](auto& c) { c.firstAnsweredAt = 2; }, "AT\r", ""},
        {"init string refused", [](auto& c) { c.replies.insert("ATE1", "ERROR"); }, "ATe1\r", "\r\nERROR\r\n"},
        {"echo", [](auto& c) { c.echo = true; }, "AT\r", "AT\r\r\nOK\r\n"},
        {"escape in command mode is noise, ATH answers", [](auto&) {}, "+++ATH\r", "\r\nOK\r\n"},
        {"line without AT is ignored", [](auto&) {}, "hello\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.config() = {};
        c.configure(modem.config());
        modem.restart();
        SerialTerminal terminal(pty.slavePath());
        const QByteArray probeAnswer = modem.config().echo ? "ATZ\r\r\nOK\r\n" : "\r\nOK\r\n";
        sendThenProbe(c.sent, terminal, c.answer + probeAnswer);
        EXPECT_EQ(show(terminal.got), show(c.answer + probeAnswer));
    }
}

TEST_F(ModemOnPty, DialGetsTheConfiguredResultAndOnlyAConnectReachesTheController)
{
    struct Case {
        sim::HayesModem::DialResult result;
        QByteArray answer;
    };
    const Case cases[] = {
        {sim::HayesModem::DialResult::Connect, "\r\nCONNECT 9600\r\n"},
        {sim::HayesModem::DialResult::Busy, "\r\nBUSY\r\n"},
        {sim::HayesModem::DialResult::NoCarrier, "\r\nNO CARRIER\r\n"},
        {sim::HayesModem::DialResult::Silent, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.isEmpty() ? "silent" : c.answer.trimmed().constData());
        modem.restart();
        modem.config().dialResult = c.result;
        modem.config().connectDelayMs = 50;
        SerialTerminal terminal(pty.slavePath());
        QSignalSpy dialled(&modem, &sim::HayesModem::dialled);

        terminal.port.output("atd0 57 21, 123\r");
        ASSERT_TRUE(dialled.wait(5000));
        EXPECT_EQ(modem.lastDialled(), QByteArray("0 57 21, 123"));
        if (c.result == sim::HayesModem::DialResult::Connect) {
            ASSERT_TRUE(terminal.waitFor(c.answer));
            EXPECT_TRUE(modem.carrier());
            // Transparent now: the controller echoes a command line with its line feed.
            terminal.port.output("\x01" "FERNBED\r");
            ASSERT_TRUE(terminal.waitFor("FERNBED\r\n"));
            EXPECT_EQ(controller.commandLines(), QList<QByteArray>{"FERNBED"});
            EXPECT_EQ(show(terminal.got), show(c.answer + "FERNBED\r\n"));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return modem.mode() == sim::HayesModem::Mode::Command; }, 5000));
            sendThenProbe("", terminal, c.answer + "\r\nOK\r\n");
            EXPECT_EQ(show(terminal.got), show(c.answer + "\r\nOK\r\n"));
            EXPECT_FALSE(modem.carrier());
        }
    }
}

// A modem that dials takes no data: any character stops the dial, as on a real modem. It answers "NO CARRIER" at once,
// is back in command mode, and takes what follows the first character as commands (a hang-up's "+++ATH" gets its
// OK); the dial's own result never comes, and nothing reaches the controller.
TEST_F(ModemOnPty, AnyCharacterWhileDiallingStopsTheDial)
{
    struct Case {
        const char* name;
        QByteArray sent;
        QByteArray answer;
    };
    const Case cases[] = {
        {"a carriage return", "\r", "\r\nNO CARRIER\r\n"},
        {"a hang-up", "+++ATH\r", "\r\nNO CARRIER\r\n\r\nOK\r\n"},
        {"a second dial", "atd0 44 12 90\r", "\r\nNO CARRIER\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.restart();
        // Long enough that only a stop can end the dial while the test runs.
        modem.config().connectDelayMs = 10 * 60 * 1000;
        SerialTerminal terminal(pty.slavePath());
        QSignalSpy stopped(&modem, &sim::HayesModem::dialStopped);
        QSignalSpy connected(&modem, &sim::HayesModem::connectedToPlant);
        terminal.port.output("atd0 57 21, 123\r");
        ASSERT_TRUE(QTest::qWaitFor([&] { return modem.mode() == sim::HayesModem::Mode::Dialing; }, 5000));

        terminal.port.output(c.sent);
        ASSERT_TRUE(stopped.wait(5000));
        EXPECT_NE(modem.mode(), sim::HayesModem::Mode::Online);
        sendThenProbe("", terminal, c.answer + "\r\nOK\r\n");
        EXPECT_EQ(show(terminal.got), show(c.answer + "\r\nOK\r\n"));
        EXPECT_TRUE(connected.isEmpty());
        EXPECT_FALSE(modem.carrier());
        EXPECT_TRUE(controller.keysReceived().isEmpty());
    }
}

// "+" is data unless it is part of "+++" with the guard times of silence before and after it.
TEST_F(ModemOnPty, OnlyAGuardedEscapeLeavesTheLineAndEveryOtherPlusIsData)
{
    modem.config().connectDelayMs = 0;
    SerialTerminal terminal(pty.slavePath());
    terminal.port.output("ATD1\r");
    ASSERT_TRUE(terminal.waitFor("CONNECT"));
    terminal.got.clear();
    auto controllerHas = [&](const QByteArray& keys) {
        return QTest::qWaitFor([&] { return controller.keysReceived().endsWith(keys); }, 5000);
    };

    // With the modem's own guard times: a plus after other data passes at once, also as the last byte sent.
    terminal.port.output("1+");
    ASSERT_TRUE(controllerHas("1+")) << controller.keysReceived().constData();

    constexpr int kGuardMs = 500;
    modem.config().guardBeforeMs = kGuardMs;
    modem.config().guardAfterMs = kGuardMs;
    // A lone plus after silence passes once the guard time after it has shown it is no escape.
    QTest::qWait(2 * kGuardMs);
    terminal.port.output("+");
    ASSERT_TRUE(controllerHas("1++")) << controller.keysReceived().constData();

    // "+++" right after other data, inside the guard time before it: data.
    terminal.port.output("x");
    ASSERT_TRUE(controllerHas("x"));
    terminal.port.output("+++");
    ASSERT_TRUE(controllerHas("x+++")) << controller.keysReceived().constData();

    // "+++" after silence, but followed by more inside the guard time after it: data.
    QTest::qWait(2 * kGuardMs);
    terminal.port.output("+++");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.bytes().endsWith("x++++++"); }, 5000));
    terminal.port.output("y");
    ASSERT_TRUE(controllerHas("x++++++y")) << controller.keysReceived().constData();
    EXPECT_EQ(modem.mode(), sim::HayesModem::Mode::Online);
    EXPECT_FALSE(terminal.got.contains("OK"));

    // Silence, "+++", silence: the modem answers in command mode, still holding the line.
    QSignalSpy hungUp(&modem, &sim::HayesModem::hungUp);
    QTest::qWait(2 * kGuardMs);
    terminal.port.output("+++");
    ASSERT_TRUE(terminal.waitFor("\r\nOK\r\n"));
    EXPECT_EQ(modem.mode(), sim::HayesModem::Mode::OnlineCommand);
    EXPECT_TRUE(hungUp.isEmpty());
    EXPECT_TRUE(controller.keysReceived().endsWith("x++++++y"));

    terminal.got.clear();
    terminal.port.output("ATH\r");
    ASSERT_TRUE(hungUp.wait(5000));
    ASSERT_TRUE(terminal.waitFor("\r\nOK\r\n"));
    EXPECT_FALSE(modem.carrier());

    // The controller is out of reach now.
    terminal.got.clear();
    sendThenProbe("\x01" "TEST\r", terminal, "\r\nOK\r\n");
    EXPECT_EQ(show(terminal.got), show("\r\nOK\r\n"));
    EXPECT_TRUE(controller.commandLines().isEmpty());
}

TEST(PlantLoginOverTcp, AcceptsTheRightAnswersAndRefusesWrongOnes)
{
    struct Case {
        QByteArray user;
        QByteArray password;
        bool accepted;
    };
    const Case cases[] = {
        {"service", "geheim", true},
        {"service", "falsch", false},
        {"gast", "geheim", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.user + "/" + c.password).constData());
        sim::SimTcpEndpoint plant;
        sim::PlantLogin login(
            {.user = "service", .password = "geheim", .promptDelayMs = 20, .passwordPromptDelayMs = 20});
        sim::SimController controller;
        sim::chain(plant, {&login, &controller});
        QSignalSpy loggedIn(&login, &sim::PlantLogin::loggedIn);

        TcpTerminal terminal;
        QSignalSpy closed(&terminal.socket, &TcpSocket::closed);
        QSignalSpy errors(&terminal.socket, &TcpSocket::error);
        ASSERT_TRUE(terminal.connectTo(plant.port()));
        // What the terminal sends on connecting, before any prompt, is no part of the answer.
        terminal.socket.sendData("\x08");
        ASSERT_TRUE(terminal.waitFor("Username:"));
        terminal.socket.sendData(c.user + "\r");
        ASSERT_TRUE(terminal.waitFor("Password:"));
        terminal.socket.sendData(c.password + "\r");

        if (c.accepted) {
            ASSERT_TRUE(loggedIn.wait(5000));
            terminal.socket.sendData("\x01" "FERNBED\r");
            ASSERT_TRUE(terminal.waitFor("FERNBED\r\n"));
            EXPECT_EQ(terminal.socket.state(), TcpSocket::Connected);
        } else {
            ASSERT_TRUE(closed.wait(5000));
            EXPECT_TRUE(terminal.got.contains("Login incorrect"));
            EXPECT_EQ(terminal.socket.state(), TcpSocket::Closing);
            EXPECT_TRUE(loggedIn.isEmpty());
            EXPECT_TRUE(controller.commandLines().isEmpty());
        }
        EXPECT_EQ(login.enteredUser(), c.user);
        EXPECT_EQ(login.enteredPassword(), c.password);
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST(ModemPoolOverTcp, ARefusingPoolModemIsRefusedAndTheOtherDials)
{
    sim::HayesModem::Config config;
    config.connectDelayMs = 20;
    sim::ModemPool pool({0, 0}, config);
    pool.setRefusing(0, true);

    TcpTerminal terminal;
    QSignalSpy errors(&terminal.socket, &TcpSocket::error);
    terminal.socket.connectTo(QStringLiteral("127.0.0.1"), pool.port(0));
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(errors.first().at(0).toInt(), TcpSocket::ConnectionRefused);
    EXPECT_EQ(terminal.socket.state(), TcpSocket::Error);

    terminal.socket.close();
    ASSERT_TRUE(terminal.connectTo(pool.port(1)));
    terminal.socket.sendData("\x11" "AT\r");
    ASSERT_TRUE(terminal.waitFor("\r\nOK\r\n"));
    terminal.socket.sendData("atd0123\r");
    ASSERT_TRUE(terminal.waitFor("CONNECT"));
    EXPECT_EQ(pool.modem(1).lastDialled(), QByteArray("0123"));
    terminal.socket.sendData("\x01" "ZUB\r");
    ASSERT_TRUE(terminal.waitFor("ZUB\r\n"));
    EXPECT_EQ(pool.controller(1).commandLines(), QList<QByteArray>{"ZUB"});
    EXPECT_EQ(pool.endpoint(0).sessions(), 0);
}

TEST(SimRecorder, ShowsExactBytesAndThePauseBetweenThem)
{
    sim::SimPty pty;
    sim::SimController controller;
    sim::chain(pty, {&controller});
    sim::Recorder recorder;
    recorder.attach(pty);
    SerialTerminal terminal(pty.slavePath());
    QObject::connect(&terminal.port, &platform::SerialPort::sent, &recorder, &sim::Recorder::sending);

    // Ctrl-A, the terminal's 22-tick wait of 100-ms ticks, then the command text, on a shrunk time scale.
    kovartest::ScopedTimeScale scale(0.1);
    platform::FormTimer ticker(100);
    platform::WaitCounter waitTicks(&ticker);
    const int kPauseMs = platform::FormTimer::scaled(2000);
    terminal.port.output("\x01");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() == 1; }, 5000));
    platform::waitTicks(waitTicks, 22, platform::WaitKind::Pause);
    terminal.port.output("FERNBED\r");
    ASSERT_TRUE(terminal.waitFor("FERNBED\r\n"));

    EXPECT_EQ(recorder.bytes(), QByteArray("\x01" "FERNBED\r"));
    // The command text came as one piece, at least 2 s (scaled) after Ctrl-A.
    EXPECT_GE(recorder.gap(0, 1), kPauseMs);
    EXPECT_LT(recorder.gap(1, recorder.size() - 1), kPauseMs / 2);
    EXPECT_EQ(controller.commandLines(), QList<QByteArray>{"FERNBED"});
    EXPECT_TRUE(recorder.dump().contains(QStringLiteral("  1\n")));
    for (qsizetype i = 0; i < recorder.size(); ++i)
        EXPECT_GE(recorder.sentMsOf(i), 0) << "the port tells when it sends";
}

// Bytes the sender told the recorder about carry the time and mark of their sending, however late they arrive, also
// across a clear(); bytes the sender dropped before they left are passed over; bytes never told keep their arrival.
TEST(SimRecorder, ToldBytesCarryTheirSending)
{
    sim::Recorder recorder;
    int mark = 1;
    recorder.setSendMark([&] { return mark; });
    recorder.sending("AB");
    mark = 2;
    recorder.sending("XY");
    mark = 3;
    recorder.sending("CD");
    // A slow line.
    QElapsedTimer line;
    line.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.elapsed() > 30; }));
    recorder.record("ABCD");
    ASSERT_EQ(recorder.bytes(), "ABCD");
    const int marks[] = {1, 1, 3, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.sentMarkOf(i), marks[i]) << i;
        EXPECT_GE(recorder.entries().at(i).ms - recorder.sentMsOf(i), 30) << i;
    }
    EXPECT_LT(recorder.gap(0, 3), 30) << "measured between the sendings";

    mark = 4;
    recorder.sending("E");
    recorder.clear();
    recorder.record("EZ");
    EXPECT_EQ(recorder.sentMarkOf(0), 4);
    EXPECT_EQ(recorder.sentMarkOf(1), -1);
    EXPECT_EQ(recorder.timeOf(1), recorder.entries().at(1).ms);
}

TEST(SimOutput, CutOutputArrivesWholeAndInOrder)
{
    QByteArray text = "\x1a\x1bY!!" " Ende: <E>      Invers: <I>             ";
    for (int i = 0; i < 256; ++i)
        text.append(static_cast<char>(i));

    {
        SCOPED_TRACE("pty, byte by byte");
        sim::SimPty pty;
        sim::SimController controller;
        sim::chain(pty, {&controller});
        SerialTerminal terminal(pty.slavePath());
        controller.send(text, sim::Cut::bytes(2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.got.size() >= text.size(); }, 20000));
        EXPECT_EQ(terminal.got, text);
        EXPECT_GT(terminal.receiveEvents, 1);
    }
    {
        SCOPED_TRACE("tcp, cut at offsets, queued behind earlier output");
        sim::SimTcpEndpoint plant;
        sim::SimController controller;
        sim::chain(plant, {&controller});
        TcpTerminal terminal;
        ASSERT_TRUE(terminal.connectTo(plant.port()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return plant.isOpen(); }, 5000));
        controller.send(text, sim::Cut::at({1, 2, 5, 100, 9999}, 5));
        controller.send("after");
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.got.size() >= text.size() + 5; }, 5000));
        EXPECT_EQ(terminal.got, text + "after");
    }
}

TEST(SimControllerDecoding, CommandsAndKeysFindTheirHandlersWhateverTheChunks)
{
    sim::SimController controller;
    QByteArray out;
    QObject::connect(&controller, &sim::Stage::toTerminal, [&](const QByteArray& b) { out += b; });
    QList<QByteArray> handled;
    controller.onCommand("FERNBED", [&](sim::SimController& c, const QByteArray& line) {
        handled << line;
        c.send("*FERNBED");
    });
    controller.onCommand("flload", [&](sim::SimController&, const QByteArray& line) { handled << line; });
    controller.onKey('E', [&](sim::SimController& c, char) { c.send(" - OFFLINE - "); });

    const QByteArray input = "\x01" "FERNBED\r" "\x01" "flload /a/b\r" "\x01" "UNBEKANNT\r" "E" "v";
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "one chunk");
        controller.restart();
        out.clear();
        handled.clear();
        if (byteByByte) {
            for (char c : input)
                controller.fromTerminal(QByteArray(1, c));
        } else {
            controller.fromTerminal(input);
        }
        EXPECT_EQ(controller.commandLines(), (QList<QByteArray>{"FERNBED", "flload /a/b", "UNBEKANNT"}));
        EXPECT_EQ(handled, (QList<QByteArray>{"FERNBED", "flload /a/b"}));
        EXPECT_EQ(controller.keysReceived(), QByteArray("Ev"));
        EXPECT_EQ(out, QByteArray("FERNBED\r\n*FERNBED" "flload /a/b\r\n" "UNBEKANNT\r\n" " - OFFLINE - "));
    }

    // A raw receiver takes bytes before the line decoding while it is set.
    controller.restart();
    QByteArray stream;
    controller.setRawReceiver([&](sim::SimController& c, char b) {
        if (b == '\x04') {
            c.setRawReceiver({});
            return true;
        }
        stream.append(b);
        return true;
    });
    controller.fromTerminal("data\x01\r\x04" "\x01" "ZUB\r");
    EXPECT_EQ(stream, QByteArray("data\x01\r"));
    EXPECT_EQ(controller.commandLines(), QList<QByteArray>{"ZUB"});
}

TEST(SimProgram, OffersAModemOnAPtyAndEndsCleanly)
{
    const QString program = QStringLiteral(KOVAR_BIN_DIR) + QStringLiteral("/kovar-sim");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/com1");

    QProcess sim;
    sim.start(program, {QStringLiteral("--pty-link"), link, QStringLiteral("--connect-delay"), QStringLiteral("0"),
                        QStringLiteral("--pool"), QStringLiteral("0"), QStringLiteral("--guard-before"),
                        QStringLiteral("100"), QStringLiteral("--guard-after"), QStringLiteral("100")});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += sim.readAllStandardOutput();
            return said.contains("pool ");
        },
        10000))
        << said.constData();
    EXPECT_TRUE(said.startsWith("pty /dev/pts/")) << said.constData();
    ASSERT_TRUE(QFileInfo(link).isSymLink());

    {
        SerialTerminal terminal(link);
        terminal.port.output("AT\r");
        ASSERT_TRUE(terminal.waitFor("\r\nOK\r\n"));
        terminal.port.output("atd4711\r");
        ASSERT_TRUE(terminal.waitFor("CONNECT 9600"));
        terminal.port.output("\x01" "FERNBED\r");
        ASSERT_TRUE(terminal.waitFor("FERNBED\r\n"));
        // The guard times as given: silence, "+++", silence, and the modem answers.
        QTest::qWait(300);
        terminal.got.clear();
        terminal.port.output("+++");
        ASSERT_TRUE(terminal.waitFor("\r\nOK\r\n"));
    }

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

// A simulator started on the path of a running one takes the link over; the older one's end leaves it in place, and
// the newer one's end removes it.
TEST(SimProgram, EndsRemovingOnlyThePtyLinkItMadeItself)
{
    const QString program = QStringLiteral(KOVAR_BIN_DIR) + QStringLiteral("/kovar-sim");
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/com1");
    // Starts a simulator on the link and returns the pty it offers.
    auto start = [&](QProcess& sim) {
        sim.start(program, {QStringLiteral("--pty-link"), link, QStringLiteral("--no-modem")});
        QByteArray said;
        const bool offered = sim.waitForStarted() && QTest::qWaitFor(
                                 [&] {
                                     said += sim.readAllStandardOutput();
                                     return said.contains("pty-link ");
                                 },
                                 10000);
        EXPECT_TRUE(offered) << said.constData();
        const QByteArray first = said.left(said.indexOf('\n'));
        return first.startsWith("pty ") ? QString::fromLocal8Bit(first.mid(4)) : QString();
    };
    auto stop = [](QProcess& sim) {
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 0);
    };

    QProcess older;
    const QString olderPty = start(older);
    ASSERT_FALSE(olderPty.isEmpty());
    ASSERT_EQ(QFileInfo(link).symLinkTarget(), olderPty);

    QProcess newer;
    const QString newerPty = start(newer);
    ASSERT_FALSE(newerPty.isEmpty());
    ASSERT_NE(newerPty, olderPty);
    ASSERT_EQ(QFileInfo(link).symLinkTarget(), newerPty);

    stop(older);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), newerPty) << "the newer simulator's link stays";

    stop(newer);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(SimTcpEndpointSessions, ANewerClientReplacesTheOlderOneEvenWhileOutputIsUnderWay)
{
    sim::SimTcpEndpoint plant;
    sim::SimController controller;
    sim::chain(plant, {&controller});

    TcpTerminal older;
    QSignalSpy olderClosed(&older.socket, &TcpSocket::closed);
    ASSERT_TRUE(older.connectTo(plant.port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plant.sessions() == 1 && plant.isOpen(); }, 5000));
    plant.send(QByteArray(200, 'x'), sim::Cut::bytes(20));
    ASSERT_TRUE(older.waitFor("x"));

    TcpTerminal newer;
    ASSERT_TRUE(newer.connectTo(plant.port()));
    ASSERT_TRUE(olderClosed.wait(5000));
    EXPECT_EQ(older.socket.state(), TcpSocket::Closing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return plant.sessions() == 2; }, 5000));

    // The new session starts afresh: nothing of the old output reaches it, and it talks to the controller.
    newer.socket.sendData("\x01" "ZUB\r");
    ASSERT_TRUE(newer.waitFor("ZUB\r\n"));
    EXPECT_EQ(newer.got, QByteArray("ZUB\r\n"));
}

TEST(SimLineEditing, TypedBytesMakeTheLinesAModemOrALoginTakes)
{
    struct Case {
        const char* name;
        QByteArray typed;
        QList<QByteArray> lines;
        QByteArray left; // typed but not yet ended by CR
    };
    const Case cases[] = {
        {"CR ends a line, LF and NUL are ignored", QByteArray("AT\r\nATe1\0\r", 11), {"AT", "ATe1"}, ""},
        {"backspace and delete erase", "ATX\bH\r" "geheimX\x7f\r", {"ATH", "geheim"}, ""},
        {"erasing an empty line erases nothing", "\b\x7f" "AT\r", {"AT"}, ""},
        {"empty lines count", "\r\r", {"", ""}, ""},
        {"a line without CR waits", "AT\rATD12", {"AT"}, "ATD12"},
        {"an overlong line is cut", QByteArray(300, 'x') + "\r", {QByteArray(256, 'x')}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::LineEditor editor;
        QList<QByteArray> lines;
        for (char b : c.typed)
            if (const auto line = editor.take(b))
                lines << *line;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(editor.text(), c.left);
    }
}
