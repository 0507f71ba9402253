// The simulated controller's answers that the terminal's keyword scanner waits for, the silent pool modem and the
// lines typed into the simulator.
#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/SilentPort.h"
#include "controller-sim/Simulator.h"
#include "controller-sim/StdinLines.h"
#include "platform/TcpSocket.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using platform::TcpSocket;

namespace {

// Both sides of each EXPECT_EQ go through sim::Recorder::readable, so a failure prints expected
// and received bytes in the same form.
QString show(const QByteArray& bytes)
{
    return sim::Recorder::readable(bytes);
}

// The terminal's end of a TCP link: everything it received, and how many reads brought it.
struct Terminal {
    Terminal()
    {
        // Each dataArrival appends what was read and counts one read, so a test can tell whether
        // an answer arrived in one chunk or several.
        QObject::connect(&socket, &TcpSocket::dataArrival, [this] {
            got += socket.getData();
            ++reads;
        });
    }
    bool connectTo(quint16 port)
    {
        QSignalSpy connected(&socket, &TcpSocket::connected);
        socket.connectTo(QStringLiteral("127.0.0.1"), port);
        // False when no connected signal comes within 5 s.
        return connected.wait(5000);
    }
    // Sends, then a command line whose echo shows that everything before it has been answered.
    bool sendAndSettle(const QByteArray& bytes)
    {
        // The trailing command line is the marker. The controller answers bytes in order, so its
        // echo "ZUB\r\n" arrives only after the answers to everything sent before it.
        socket.sendData(bytes + "\x01" "ZUB\r");
        const bool ok = QTest::qWaitFor([&] { return got.endsWith("ZUB\r\n"); }, 5000);
        // Drops the five bytes of the marker's echo, so got holds only what the sent bytes
        // brought.
        got.chop(5);
        return ok;
    }
    // Looks anywhere in got and never clears it, so text that arrived earlier also counts.
    bool waitFor(const QByteArray& text) { return QTest::qWaitFor([&] { return got.contains(text); }, 5000); }

    TcpSocket socket;
    QByteArray got;
    int reads = 0;
};

// A plant's controller with its answers behind a TCP port; a connect counts as the connect to the controller.
struct AnsweringPlant {
    // answers is built from controller in the initializer list, so controller must stay declared
    // before answers.
    explicit AnsweringPlant(const sim::ControllerAnswers::Config& config = {}) : answers(controller, config)
    {
        // Routes the terminal's bytes from the TCP endpoint to the controller.
        sim::chain(endpoint, {&controller});
        // Every opened connection starts the controller's connect-time behaviour, such as the
        // identification prompt or a timed download request.
        QObject::connect(&endpoint, &sim::Endpoint::opened, &answers, &sim::ControllerAnswers::connected);
    }
    sim::SimTcpEndpoint endpoint;
    sim::SimController controller;
    sim::ControllerAnswers answers;
};

// Begins the start screen's header line; the plant name and 30 blanks follow it, as the check
// below shows.
const QByteArray kHeader = " Ende: <E>      Invers: <I>             ";

TEST(SimAnswers, RemoteOperationStartsAndEndsByItsScript)
{
    // Runs once for each way that remote operation can end, with the matching end text in end.
    for (bool beendet : {false, true}) {
        SCOPED_TRACE(beendet ? "ends with Fernbedienung beendet" : "ends with OFFLINE");
        sim::ControllerAnswers::Config config;
        config.plantName = "Anlage Ost";
        config.endWithBeendet = beendet;
        AnsweringPlant plant(config);
        Terminal t;
        ASSERT_TRUE(t.connectTo(plant.endpoint.port()));
        const QByteArray end = beendet ? "   Fernbedienung beendet   " : " - OFFLINE - ";

        ASSERT_TRUE(t.sendAndSettle("E"));
        // Before FERNBED, E brings no answer at all, only the marker's echo, which sendAndSettle
        // removes.
        EXPECT_EQ(t.got, QByteArray()) << "outside remote operation E is just a key";

        const int readsBefore = t.reads;
        ASSERT_TRUE(t.sendAndSettle("\x01" "FERNBED\r"));
        const QByteArray startScreen = sim::RemoteMenu(sim::RemoteScript::header("Anlage Ost")).start();
        EXPECT_TRUE(startScreen.startsWith("\x1a" + kHeader + "Anlage Ost" + QByteArray(30, ' ') + "\r\n"));
        // FERNBED is answered by its echo, a second line with a leading asterisk, then the start
        // screen.
        EXPECT_EQ(show(t.got), show("FERNBED\r\n*FERNBED\r\n" + startScreen));
        // At least two reads, because the header is written separately from the rest of the
        // screen.
        EXPECT_GE(t.reads - readsBefore, 2) << "the header comes in a chunk of its own";
        EXPECT_TRUE(plant.answers.remoteOn());

        t.got.clear();
        ASSERT_TRUE(t.sendAndSettle("EE"));
        // The first E ends remote operation and brings the end text once; the second E then gets
        // no answer.
        EXPECT_EQ(show(t.got), show(end)) << "the second E finds remote operation ended";

        t.got.clear();
        ASSERT_TRUE(t.sendAndSettle("\x01" "EDINFO\r" "E"));
        // EDINFO gets the same echo and asterisk line but no start screen, and the E after it
        // again brings the end text.
        EXPECT_EQ(show(t.got), show("EDINFO\r\n*EDINFO\r\n" + end));
    }
}

TEST(SimAnswers, TransferAnswersAndResumePosition)
{
    sim::ControllerAnswers::Config config;
    // Maps a command word to the bytes written right after that command's echo.
    config.answers = {{"EMPFB1", "OKK"}, {"EMPFB2", "ERR"}, {"EMPFTY", "NEUV2.0"}};
    AnsweringPlant plant(config);
    Terminal t;
    ASSERT_TRUE(t.connectTo(plant.endpoint.port()));
    // "EMPFB2 x" still gets EMPFB2's answer, so words after the command do not change the match.
    ASSERT_TRUE(t.sendAndSettle("\x01" "EMPFB1\r\x01" "EMPFB2 x\r\x01" "EMPFTY\r\x01" "EMPFWEITER\r"));
    // Each answer follows its echo with no line end. EMPFWEITER is not in the config but still
    // gets a fixed position and text.
    EXPECT_EQ(show(t.got),
              show("EMPFB1\r\nOKKEMPFB2 x\r\nERREMPFTY\r\nNEUV2.0EMPFWEITER\r\n00012345Fortsetzung Datei"));

    t.got.clear();
    // Writes ESC ESC "E" followed by the given text, outside any command.
    plant.answers.sendLogEnd("weiter");
    ASSERT_TRUE(t.waitFor("weiter"));
    EXPECT_EQ(t.got, QByteArray("\x1b\x1b" "Eweiter"));
}

// The plant asks for a quarter-hour download on request, or by the option a set time after every connect.
TEST(SimAnswers, DownloadRequestOnRequestAndAfterEveryConnect)
{
    {
        AnsweringPlant plant;
        Terminal t;
        ASSERT_TRUE(t.connectTo(plant.endpoint.port()));
        // Settling first makes sure the session is open at the plant's side before got is cleared.
        ASSERT_TRUE(t.sendAndSettle(""));
        t.got.clear();
        plant.answers.requestDownload();
        ASSERT_TRUE(t.waitFor("q"));
        // The request is ESC ESC "q" and nothing more.
        EXPECT_EQ(show(t.got), show("\x1b\x1b" "q"));
    }
    sim::Options options;
    // parseOptions returns false on success; the later calls expecting true are rejected options.
    ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--plant"), QStringLiteral("0"),
                                    QStringLiteral("--request-download"), QStringLiteral("50")},
                                   options));
    EXPECT_EQ(options.answers.requestDownloadAfterMs, 50);
    sim::Simulator simulator(options);
    // Two connects in a row, each getting its own request, show that the timer restarts on every
    // connect.
    for (int connect = 0; connect < 2; ++connect) {
        Terminal t;
        ASSERT_TRUE(t.connectTo(simulator.plantEndpoint(0).port()));
        ASSERT_TRUE(t.waitFor("\x1b\x1b" "q")) << "connect " << connect;
        EXPECT_EQ(show(t.got), show("\x1b\x1b" "q"));
        t.socket.close();
        // Waits until the plant side has seen the close, so the next connect is a new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !simulator.plantEndpoint(0).isOpen(); }, 5000));
    }
}

// "--chatter MS:TEXT": a plant writes the text (escapes as on standard input) every MS ms while a terminal is connected,
// from every new connect on; its controller still answers the terminal's commands in between.
TEST(SimAnswers, ChatterWritesItsTextWhileConnected)
{
    sim::Options options;
    ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--plant"), QStringLiteral("0"),
                                    QStringLiteral("--chatter"), QStringLiteral("20:ERR\\r\\nOKK\\r\\n")},
                                   options));
    // Escapes are resolved as on standard input: "\\r\\n" becomes CR LF.
    EXPECT_EQ(options.chatterText, QByteArray("ERR\r\nOKK\r\n"));
    // A text without the "MS:" prefix is rejected.
    EXPECT_TRUE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--plant"), QStringLiteral("0"),
                                   QStringLiteral("--chatter"), QStringLiteral("Vorlauf")},
                                  options));
    sim::Simulator simulator(options);
    for (int connect = 0; connect < 2; ++connect) {
        Terminal t;
        ASSERT_TRUE(t.connectTo(simulator.plantEndpoint(0).port()));
        // Three copies within 5 s at 20 ms intervals show that the text repeats, not just one
        // write at connect.
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.got.count("ERR\r\nOKK\r\n") >= 3; }, 5000)) << "connect " << connect;
        t.socket.sendData("\x01" "LIST\r");
        // The command's echo still comes through between chatter writes.
        EXPECT_TRUE(t.waitFor("LIST\r\n")) << "the echo of a command line";
        t.socket.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !simulator.plantEndpoint(0).isOpen(); }, 5000));
    }
}

// After a connect the controller asks who calls; what the terminal answers, up to its next command line, is kept.
TEST(SimAnswers, IdentificationPromptRecordsTheAnswer)
{
    using Prompt = sim::ControllerAnswers::IdPrompt;
    // Both prompt styles are checked, each with its own prompt text.
    for (Prompt prompt : {Prompt::Dots, Prompt::BlanksDots}) {
        sim::ControllerAnswers::Config config;
        config.idPrompt = prompt;
        // The prompt is written 50 ms after the connect.
        config.idPromptDelayMs = 50;
        AnsweringPlant plant(config);
        Terminal t;
        ASSERT_TRUE(t.connectTo(plant.endpoint.port()));
        const QByteArray asked = sim::ControllerAnswers::idPromptText(prompt) + ": Wer ruft an? ";
        ASSERT_TRUE(t.waitFor(asked));
        // Nothing else is sent before the prompt.
        EXPECT_EQ(t.got, asked);
        // 49 bytes: the prompt text plus the 15 bytes of ": Wer ruft an? ".
        EXPECT_EQ(asked.size(), 34 + 15) << "the prompt and enough behind it for the terminal to answer";

        // The answer ends at the next command line, here the settle marker, so "noch" sent
        // afterwards is not part of it.
        ASSERT_TRUE(t.sendAndSettle("Leitstelle"));
        t.socket.sendData("noch");
        ASSERT_TRUE(t.sendAndSettle(""));
        EXPECT_EQ(plant.answers.idAnswer(), QByteArray("Leitstelle"));
    }
}

// A silent pool modem neither accepts nor refuses: the connect stays under way, until the terminal gives up.
TEST(SimSilentPool, ConnectStaysUnderWay)
{
    sim::Options options;
    options.poolPorts = {0, 0};
    // Index 1 is the silent one; index 0 behaves as usual.
    options.silentPool = {1};
    sim::Simulator simulator(options);
    // The last line of the description marks the silent modem.
    EXPECT_TRUE(simulator.describe().last().endsWith(QStringLiteral("(silent)")));

    TcpSocket toSilent;
    QSignalSpy connected(&toSilent, &TcpSocket::connected);
    QSignalSpy failed(&toSilent, &TcpSocket::error);
    // Starts the connect without waiting, so the other modem's connect runs while this one hangs.
    toSilent.connectTo(QStringLiteral("127.0.0.1"), simulator.pool()->port(1));

    Terminal toOther;
    ASSERT_TRUE(toOther.connectTo(simulator.pool()->port(0))) << "the other pool modem answers";
    // 300 ms is long enough for an answering modem to have accepted, as index 0 did.
    QTest::qWait(300);
    EXPECT_EQ(toSilent.state(), TcpSocket::Connecting);
    EXPECT_EQ(connected.count(), 0);
    // Neither connected nor error fired, so the attempt is still pending.
    EXPECT_EQ(failed.count(), 0);
    toSilent.close();
    // Closing ends the pending connect at once.
    EXPECT_EQ(toSilent.state(), TcpSocket::Closed);
}

TEST(SimStdin, EscapesGiveTheirBytes)
{
    struct Case {
        QByteArray typed;
        QByteArray bytes;
    };
    // Covers \r \n \e, \x with two hex digits in either case, a doubled backslash, and forms kept
    // as typed: \x with one digit, an unknown letter, and a backslash at the line's end.
    const Case cases[] = {
        {"CONNECT 9600\\r\\n", "CONNECT 9600\r\n"},
        {"\\e\\eE und mehr", "\x1b\x1b" "E und mehr"},
        {"\\x00\\x81\\xfF", QByteArray("\x00\x81\xff", 3)},
        {"a\\\\b", "a\\b"},
        {"\\x4 \\q \\", "\\x4 \\q \\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(sim::unescapeLine(c.typed)), show(c.bytes)) << c.typed.constData();
}

TEST(SimStdin, LinesGoToTheNewestConnection)
{
    sim::Options options;
    options.plantPorts = {0, 0};
    sim::Simulator simulator(options);
    Terminal first;
    Terminal second;
    // The terminal on plant 1 connects first and the one on plant 0 second, so plant 0 holds the
    // newest connection.
    ASSERT_TRUE(first.connectTo(simulator.plantEndpoint(1).port()));
    // Waiting for the plant side to open fixes the order of the two connections.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.plantEndpoint(1).isOpen(); }, 5000));
    ASSERT_TRUE(second.connectTo(simulator.plantEndpoint(0).port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.plantEndpoint(0).isOpen(); }, 5000));

    simulator.sendToNewest("an die zweite");
    ASSERT_TRUE(second.waitFor("an die zweite"));

    second.socket.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !simulator.plantEndpoint(0).isOpen(); }, 5000));
    // With the newest connection closed, sendToNewest falls back to the connection before it.
    simulator.sendToNewest("an die erste");
    ASSERT_TRUE(first.waitFor("an die erste"));
    EXPECT_FALSE(second.got.contains("erste"));
}

TEST(SimStdin, TheProgramPassesTypedLinesOn)
{
    // KOVAR_BIN_DIR comes from the build and points at the built simulator.
    const QString program = QStringLiteral(KOVAR_BIN_DIR) + QStringLiteral("/kovar-sim");
    QProcess simProcess;
    simProcess.start(program, {QStringLiteral("--plant"), QStringLiteral("0"), QStringLiteral("--stdin")});
    ASSERT_TRUE(simProcess.waitForStarted());
    QByteArray said;
    // Reads standard output until the first full line has arrived, 10 s at most.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += simProcess.readAllStandardOutput();
            return said.contains('\n');
        },
        10000));
    // The port is taken as the number after the last colon in what was read.
    const quint16 port = quint16(said.mid(said.lastIndexOf(':') + 1).trimmed().toUInt());
    Terminal t;
    ASSERT_TRUE(t.connectTo(port));
    // The echo of a command line shows that the session is open at the simulator's side.
    ASSERT_TRUE(t.sendAndSettle(""));
    t.got.clear();
    // The newline ends the typed line and is not sent; the escapes in it are resolved before
    // sending.
    simProcess.write("CONNECT 9600\\r\\n\\e\\eEmehr\n");
    ASSERT_TRUE(t.waitFor("mehr"));
    EXPECT_EQ(show(t.got), show("CONNECT 9600\r\n\x1b\x1b" "Emehr"));
    // terminate asks the process to stop, and waitForFinished checks that it does.
    simProcess.terminate();
    ASSERT_TRUE(simProcess.waitForFinished(10000));
}

} // namespace
