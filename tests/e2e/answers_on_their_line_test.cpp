// What the terminal answers to the controller's own texts goes back on the line the text came on, on the running main
// window with a controller on COM1 (a pty) and a plant connected over TCP/IP (the TCP/IP mode on): the two CRs after
// the end of a LOG (ESC ESC "E"), the caller name after an identification prompt, Chr(17) after "CONNECT" and the
// Chr(8) that ends a recorded protocol (from either line), also when the other line's text comes in between. And a
// modem waiting for its "OK" on COM1 is not answered by an "OK" of the plant.
#include "support/ConnectionMoves.h"
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include <QAction>
#include <QDeadlineTimer>

using kovartest::waitUntil;

namespace {

enum class Line { Com1, Socket };

// A text one line brings; the next piece is sent once the receive chain has handled all of it.
struct Piece {
    Line line;
    QByteArray bytes;
};

struct Row {
    std::string name;
    QList<Piece> pieces;
    // What goes back, all of it on `answerLine`, and nothing on the other line.
    Line answerLine;
    QByteArray answer;
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

const QByteArray kCaller = "Fa. Nachtschicht";
const QByteArray kDots = QByteArray(34, '.') + ": Wer ruft an? ";
const QByteArray kBlanksDots = "  " + QByteArray(32, '.') + ": Wer ruft an? ";

class AnswersOnTheirLineTest : public kovartest::LinkedFrameTest {
protected:
    // COM1 open, the socket connected to the plant; the test window lists every byte the receive chain handles.
    void startBothLines()
    {
        ASSERT_TRUE(startWithPortOpen());
        kovar::settings().terminal.callerName = kovar::Variant::fromText(QString::fromLatin1(kCaller));
        ASSERT_TRUE(connectSocket());
        ASSERT_TRUE(kovar::moduleState().tcpMode);
        // The last dial is long past: a CONNECT asks nothing about remote operation.
        kovartest::dialledTicksAgo(1000);
        // A protocol file to record into.
        protocol = home.filePath(QStringLiteral("anlage.txt"));
        ASSERT_TRUE(kovartest::writeFileBytes(protocol, "neu angelegt am:  11.12.2024\r\n"));
        kovar::moduleState().protocolFilePath = protocol;
        kovar::moduleState().protocolFileValid = true;
        window->testwindow_Click();
        sentOnSerial();
        sentOnTcp();
    }

    // Sends the piece from its line and waits until the terminal has handled every byte of it.
    void bring(const Piece& piece)
    {
        LinkedFrameTest::bring(piece.line == Line::Com1 ? kovar::LinkLine::Serial : kovar::LinkLine::Tcp, piece.bytes);
    }

    QString protocol;
};

class ScannerAnswerTest : public AnswersOnTheirLineTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ScannerAnswerTest, GoesBackOnTheLineItsTextCameOn)
{
    const Row& row = GetParam();
    startBothLines();
    if (HasFatalFailure())
        return;
    for (const Piece& piece : row.pieces) {
        bring(piece);
        if (HasFatalFailure())
            return;
    }
    // The answer is out once as many bytes as it has reached either line.
    ASSERT_TRUE(waitUntil([&] { return serialSent.size() + tcpSent.size() >= row.answer.size(); }))
        << "no answer at all";

    const QByteArray com1 = sentOnSerial();
    const QByteArray socket = sentOnTcp();
    const auto readable = [](const QByteArray& bytes) { return sim::Recorder::readable(bytes).toStdString(); };
    EXPECT_EQ(readable(row.answerLine == Line::Com1 ? com1 : socket), readable(row.answer)) << "on its own line";
    EXPECT_EQ(readable(row.answerLine == Line::Com1 ? socket : com1), "") << "nothing on the other line";
}

Piece com1(const QByteArray& bytes)
{
    return {Line::Com1, bytes};
}
Piece socket(const QByteArray& bytes)
{
    return {Line::Socket, bytes};
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScannerAnswerTest,
    ::testing::Values(
        // The end of a LOG acts when the next chunk comes.
        Row{"LogEndOnCom1", {com1("\x1b\x1b" "E"), com1("x")}, Line::Com1, "\r\r"},
        Row{"LogEndOnTheSocket", {socket("\x1b\x1b" "E"), socket("x")}, Line::Socket, "\r\r"},
        Row{"CallerNameOnCom1", {com1(kDots)}, Line::Com1, kCaller},
        Row{"CallerNameAfterBlanksAndDotsOnCom1", {com1(kBlanksDots)}, Line::Com1, kCaller},
        Row{"CallerNameOnTheSocket", {socket(kDots)}, Line::Socket, kCaller},
        Row{"ConnectOnCom1", {com1("CONNECT 9600\r\n")}, Line::Com1, "\x11"},
        Row{"ConnectOnTheSocket", {socket("CONNECT 9600\r\n")}, Line::Socket, "\x11"},
        Row{"ProtocolOnCom1", {com1("\x1b\x1bPKessel 1 Stoerung\x1b\x1bO")}, Line::Com1, "\b"},
        Row{"ProtocolOnCom1WithTheSocketInBetween",
            {com1("\x1b\x1bPKessel 1 "), socket("Anlage meldet sich\r\n"), com1("Stoerung\x1b\x1bO")}, Line::Com1,
            "\b"},
        Row{"ProtocolOnTheSocket", {socket("\x1b\x1bPKessel 1 Stoerung\x1b\x1bO")}, Line::Socket, "\b"},
        Row{"ProtocolOnTheSocketWithCom1InBetween",
            {socket("\x1b\x1bPKessel 1 "), com1("Anlage meldet sich\r\n"), socket("Stoerung\x1b\x1bO")},
            Line::Socket, "\b"},
        // The other line's text comes before the line that brought the end of the LOG or the prompt says more.
        Row{"LogEndOnCom1WithTheSocketInBetween",
            {com1("\x1b\x1b" "E"), socket("Anlage meldet sich\r\n"), com1("x")}, Line::Com1, "\r\r"},
        Row{"CallerPromptOnCom1WithTheSocketInBetween",
            {com1(QByteArray(34, '.') + " "), socket("Anlage meldet sich\r\n"), com1(": Wer ruft an? ")}, Line::Com1,
            kCaller}),
    [](const auto& info) { return info.param.name; });

// A hang-up of the modem on COM1 waits for the modem's "OK" after its "+++"; an "OK" that the plant sends over TCP/IP
// meanwhile is no answer to it: no "OK" came from COM1, so the "+++" goes out a second time before "ATH". The hang-up
// begins before the socket connects (as a hang-up chosen while a dial's connect is still under way), so that the
// TCP/IP mode is on while it waits.
TEST_F(AnswersOnTheirLineTest, AModemHangUpOnCom1IsNotAnsweredByThePlantsOk)
{
    ASSERT_TRUE(startWithPortOpen());
    modemInitDoneEarlier();
    frmTerminal& w = *window;
    ASSERT_FALSE(kovar::moduleState().tcpMode);
    QObject guard;
    // The plant greets its caller with an "OK" of its own.
    const QByteArray greeting = "Anlage OK\r\n";
    QObject::connect(&plant, &sim::Endpoint::opened, &guard, [&] { plant.send(greeting); });
    w.testwindow_Click();
    const auto greeted = [&] { return receivedBytesHandled() >= greeting.size(); };
    // The socket connects once the first "+++" is out; the hang-up's wait does not run out before the plant's "OK"
    // has been handled, however slowly the machine runs.
    bool connecting = false;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &guard, [&](const QByteArray& bytes) {
        if (!connecting && bytes == "+++") {
            connecting = true;
            QMetaObject::invokeMethod(
                &guard, [&] { w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port()); },
                Qt::QueuedConnection);
        }
    });
    // (Given up after a while when the plant is never heard, so that the test fails instead of hanging.)
    QDeadlineTimer giveUp(60000);
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &guard, [&] {
        if (connecting && !greeted() && !giveUp.hasExpired())
            w.waitTicks.setValue(w.waitTicks.value() + 1);
    });

    w.mnuHangUp->trigger();

    ASSERT_TRUE(connecting);
    ASSERT_TRUE(greeted()) << "the plant's OK was not handled";
    EXPECT_TRUE(kovar::moduleState().tcpMode);
    EXPECT_EQ(sim::Recorder::readable(sentOnSerial()).toStdString(), "++++++ATH<13>") << "\"+++\" twice, then \"ATH\"";
    EXPECT_EQ(sim::Recorder::readable(sentOnTcp()).toStdString(), "<8>") << "the connect's Chr(8) only";
}

} // namespace
