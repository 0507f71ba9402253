// The simulator's remote-display side: the screen writer's sequences, scripted streams and --remote-script.
#include "controller-sim/Recorder.h"
#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/ScreenScript.h"
#include "controller-sim/ScreenWriter.h"
#include "controller-sim/SimController.h"
#include "platform/TcpSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Renders bytes in the recorder's readable form, so control bytes appear as their decimal value in
// angle brackets, as in the expected strings.
std::string show(const QByteArray& bytes)
{
    return sim::Recorder::readable(bytes).toStdString();
}

TEST(SimScreenWriter, EverySequenceAsTheControllerSendsIt)
{
    using W = sim::ScreenWriter;
    struct Case {
        const char* name;
        std::function<void(W&)> write;
        const char* bytes;
    };
    const Case cases[] = {
        {"text", [](W& w) { w.text("Kessel 1"); }, "Kessel 1"},
        {"clear", [](W& w) { w.clearScreen(); }, "<26>"},
        {"home", [](W& w) { w.home(); }, "<30>"},
        {"CR LF", [](W& w) { w.cr().lineFeed(); }, "<13><10>"},
        {"erase left", [](W& w) { w.eraseLeft(); }, "<8> <8>"},
        {"move to 1,1 and 24,80", [](W& w) { w.moveTo(1, 1).moveTo(24, 80, 'Y'); }, "<27>=  <27>Y7o"},
        {"inverse on and off", [](W& w) { w.inverse(true).inverse(false); }, "<27>G4<27>G0"},
        {"inverse field", [](W& w) { w.inverseField(5, 10); }, "<27>G0<27>=$)<27>G4"},
        {"mark cells", [](W& w) { w.markCells(3, 10, "%U( "); }, "<27>I<27>=\")%U( <27>x"},
        {"clear marks", [](W& w) { w.clearMarks(); }, "<27>I<27>@<27>x"},
        {"editor cursor", [](W& w) { w.editorCursor(true).editorCursor(false); }, "<27>.3<27>.0"},
        {"blank row below", [](W& w) { w.blankRowBelow(); }, "<27>T"},
        {"red on and off", [](W& w) { w.red(true).red(false); }, "<27><31>m<27><30>m"},
        {"reset", [](W& w) { w.reset(); }, "<27>@<27>I<27>@<27>N<27>@<27>H<27>x"},
        {"LOG file", [](W& w) { w.openLog(); }, "<27><27>R"},
        {"recording", [](W& w) { w.startRecording(); }, "<27><27>P"},
        {"download", [](W& w) { w.requestDownload(); }, "<27><27>q"},
        {"day record", [](W& w) { w.dayRecord("0815"); }, "<27><27>G10815<27><27>G0"},
        {"weekly view", [](W& w) { w.weeklyView(); }, "<27><27>G8"},
        {"line", [](W& w) { w.line(100, 20, 3, 999, 1); }, "<27><27>Q1000200039991"},
    };
    for (const Case& c : cases) {
        // A fresh writer for each case keeps any case from seeing bytes left by another.
        W w;
        c.write(w);
        EXPECT_EQ(show(w.bytes()), c.bytes) << c.name;
    }
}

TEST(SimScreenScript, TextBecomesBytesAndPausesOrNamesTheBadToken)
{
    QString error;
    // Literal line breaks in the text are not bytes: the "\n" after <13> and the "\r\n" after the
    // pause vanish. Each pause ends a byte step and becomes a step of its own, so "<pause 0>"
    // still counts as the fourth step.
    const auto script = sim::ScreenScript::parse("<26>Kessel<13>\n<27>=  <pause 250>\r\nA<0><255><pause 0>", &error);
    ASSERT_TRUE(script) << error.toStdString();
    ASSERT_EQ(script->steps().size(), 4);
    EXPECT_EQ(show(script->steps()[0].bytes), "<26>Kessel<13><27>=  ");
    EXPECT_EQ(script->steps()[1].pauseMs, 250);
    EXPECT_EQ(show(script->steps()[2].bytes), "A<0><255>");
    EXPECT_TRUE(script->steps()[3].bytes.isEmpty());

    struct Bad {
        const char* text;
        const char* error;
    };
    // Rejected forms include numbers above 255, names other than pause, a pause with no number or
    // a negative one, an empty token, and an unclosed token. An unclosed token is quoted up to the
    // end of its line, and lines are counted from 1.
    const Bad bad[] = {
        {"ab<256>", "bad token in line 1: <256>"},
        {"a\nb<x>", "bad token in line 2: <x>"},
        {"<pause>", "bad token in line 1: <pause>"},
        {"<pause -5>", "bad token in line 1: <pause -5>"},
        {"<>", "bad token in line 1: <>"},
        {"<1000>", "bad token in line 1: <1000>"},
        {"x<13\ny>", "bad token in line 1: <13"},
        {"<pause 10", "bad token in line 1: <pause 10"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(sim::ScreenScript::parse(b.text, &error)) << b.text;
        EXPECT_EQ(error.toStdString(), b.error);
    }
    // When the file cannot be read, the error begins with the path and ": ".
    EXPECT_FALSE(sim::ScreenScript::load(QStringLiteral("/no/such/script"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("/no/such/script: "))) << error.toStdString();
}

// The built-in answer to "FERNBED" is the default; a script replaces it as the whole answer after the echo, cut as
// the controller's output is, and remote operation still ends on "E" as before.
TEST(SimScreenScript, ScriptIsTheWholeAnswerToFernbedAfterTheEcho)
{
    struct Case {
        bool scripted;
        const char* answer;
    };
    // Without a script, the echo is followed by the built-in "*FERNBED" answer and the menu. With
    // a script, the echo is followed only by the script's bytes.
    for (const Case& c : {Case{false, "FERNBED<13><10>*FERNBED<13><10><26> Ende: <E>      Invers: <I>             Anlage"},
                          Case{true, "FERNBED<13><10>ABCD"}}) {
        SCOPED_TRACE(c.scripted);
        sim::SimController controller;
        sim::ControllerAnswers::Config config;
        config.plantName = "Anlage";
        if (c.scripted)
            config.fernbedScript = sim::ScreenScript().add("AB").pause(300).add("CD");
        sim::ControllerAnswers answers(controller, config);
        // A cut of one byte per chunk makes every chunk one byte long, which the loop below checks
        // for the scripted bytes as well.
        controller.output().setDefaultCut(sim::Cut::bytes(1));

        QList<QByteArray> chunks;
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&controller, &sim::SimController::toTerminal, [&](const QByteArray& b) {
            chunks.append(b);
            times.append(clock.elapsed());
        });
        controller.fromTerminal("\x01" "FERNBED\r");
        // This is the tail the wait looks for, to know that the whole answer has arrived.
        const QByteArray last =
            c.scripted ? QByteArray("CD") : sim::RemoteMenu(sim::RemoteScript::header("Anlage")).start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.join().endsWith(last) && controller.output().idle(); }, 10000));
        EXPECT_TRUE(show(chunks.join()).starts_with(c.answer)) << show(chunks.join());
        for (const QByteArray& chunk : chunks)
            EXPECT_EQ(chunk.size(), 1);
        if (c.scripted) {
            EXPECT_EQ(show(chunks.join()), c.answer);
            // The pause lies between B and C (scaled as every delay of the simulator).
            const qsizetype at = chunks.size() - 2;
            EXPECT_GE(times[at] - times[at - 1], sim::scaledMs(300) * 8 / 10);
        }
        chunks.clear();
        // "E" ends remote operation whether or not a script answered.
        controller.fromTerminal("E");
        ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.join() == " - OFFLINE - "; }, 10000)) << show(chunks.join());
    }
}

// kovar-sim itself: a script it cannot use ends it with a message naming the token or the file; a good one answers
// "FERNBED" on a plant port.
TEST(SimScreenScript, ProgramTakesTheScriptOrSaysWhatIsWrongWithIt)
{
    const QString program = QStringLiteral(KOVAR_BIN_DIR) + QStringLiteral("/kovar-sim");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };

    struct Refused {
        QString path;
        const char* said;
    };
    const QString bad = write(QStringLiteral("bad.txt"), "ok\n<27>=<pause x>");
    for (const Refused& r : {Refused{bad, "bad.txt: bad token in line 2: <pause x>"},
                             Refused{dir.filePath(QStringLiteral("missing.txt")), "missing.txt: "}}) {
        QProcess sim;
        sim.start(program, {QStringLiteral("--plant"), QStringLiteral("0"), QStringLiteral("--remote-script"), r.path});
        ASSERT_TRUE(sim.waitForFinished(10000));
        // For both refusals the program must end with exit code 2, and its error output must
        // contain the file name together with the reason.
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_TRUE(sim.readAllStandardError().contains(r.said)) << r.said;
    }

    const QString good = write(QStringLiteral("good.txt"), "<26>Kessel<13>\n<27><27>R");
    QProcess sim;
    sim.start(program, {QStringLiteral("--plant"), QStringLiteral("0"), QStringLiteral("--remote-script"), good});
    QByteArray said;
    // The program reports its plant port on its first line of standard output, which the regular
    // expression below reads.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += sim.readAllStandardOutput();
            return said.contains('\n');
        },
        10000));
    const auto match = QRegularExpression(QStringLiteral("plant 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromLatin1(said));
    ASSERT_TRUE(match.hasMatch()) << said.constData();

    platform::TcpSocket socket;
    QByteArray got;
    QObject::connect(&socket, &platform::TcpSocket::dataArrival, [&] { got += socket.getData(); });
    QSignalSpy connected(&socket, &platform::TcpSocket::connected);
    socket.connectTo(QStringLiteral("127.0.0.1"), quint16(match.captured(1).toUInt()));
    ASSERT_TRUE(connected.wait(5000));
    socket.sendData("\x01" "FERNBED\r");
    // The wait ends on the script's final ESC ESC R; the full answer is then the echo followed by
    // the script, minus its line break.
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.endsWith("\x1b\x1bR"); }, 5000)) << show(got);
    EXPECT_EQ(show(got), "FERNBED<13><10><26>Kessel<13><27><27>R");
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(10000));
}

} // namespace
