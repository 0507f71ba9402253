// Controller text on its way from the simulator through the main window's real port and socket into the terminal
// window and the LOG file.
#include "support/ConnectionMoves.h"
#include "support/LinkedFrameFixture.h"

#include <QAction>
#include <QRegularExpression>

using kovartest::LinkedFrameTest;
using kovartest::waitUntil;

namespace {

enum class Line { Serial, Tcp };

QByteArray controllerText()
{
    QByteArray text("Kessel 1\r\nVorlauf 55");
    text.append('\0');
    // Two CRs in a row and a lone LF: two line breaks, each with its time stamp; the LF is dropped.
    text.append(" Grad\r\nR\x81" "cklauf\r\rBrenner\n an\r\n");
    return text;
}

// Time stamps of the fixed clock (14:05:xx) become "<t>", so that a second passing during the test does not matter.
QString withoutStamps(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("14:0[5-6]:\\d\\d")), QStringLiteral("<t>"));
}
QByteArray withoutStamps(const QByteArray& bytes)
{
    return withoutStamps(QString::fromLatin1(bytes)).toLatin1();
}

struct ReceiveCase {
    Line line;
    bool timeStamps;

    friend void PrintTo(const ReceiveCase& c, std::ostream* os)
    {
        *os << (c.line == Line::Serial ? "serial" : "tcp") << (c.timeStamps ? ", time stamps" : "");
    }
};

class ReceiveTest : public LinkedFrameTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTest, TextReachesTheTerminalWindowAndTheLogExactly)
{
    const ReceiveCase c = GetParam();
    platform::Clock::set(QDateTime(QDate(2024, 5, 17), QTime(14, 5, 0)));
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    if (c.line == Line::Tcp) {
        ASSERT_TRUE(connectSocket());
    }
    if (c.timeStamps)
        w.uhrterm->trigger();
    openLog();
    ASSERT_TRUE(w.link.log.isOpen());

    // The serial text is cut between CR and LF and right behind the NUL; the socket's comes byte by byte.
    if (c.line == Line::Serial)
        pty.send(controllerText(), sim::Cut::at({3, 9, 21}));
    else
        plant.send(controllerText(), sim::Cut::bytes(1));

    const QString t = c.timeStamps ? QStringLiteral("<t>") : QString();
    const QString shown = QStringLiteral("Kessel 1\r\n") + t + QStringLiteral("Vorlauf 55 Grad\r\n") + t
        + QStringLiteral("Rücklauf\r\n") + t + QStringLiteral("\r\n") + t + QStringLiteral("Brenner an\r\n") + t;
    // Time stamps off: every chunk raw as it came, only NUL taken out. On: the text as shown.
    const QByteArray logged = c.timeStamps
        ? QByteArray("Kessel 1\r\n<t>Vorlauf 55 Grad\r\n<t>R\xfc" "cklauf\r\n<t>\r\n<t>Brenner an\r\n<t>")
        : QByteArray("Kessel 1\r\nVorlauf 55 Grad\r\nR\x81" "cklauf\r\rBrenner\n an\r\n");
    waitUntil([&] {
        return withoutStamps(w.link.txtterm.text()) == shown && withoutStamps(logBytes()) == logged;
    });
    EXPECT_EQ(withoutStamps(w.link.txtterm.text()), shown);
    EXPECT_EQ(withoutStamps(terminalText()), QString(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(withoutStamps(logBytes()), logged) << sim::Recorder::readable(logBytes()).toStdString();

    w.tbrButton(QStringLiteral("CloseLogFile"))->trigger();
    EXPECT_FALSE(w.link.log.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Lines, ReceiveTest,
                         ::testing::Values(ReceiveCase{Line::Serial, false}, ReceiveCase{Line::Serial, true},
                                           ReceiveCase{Line::Tcp, false}, ReceiveCase{Line::Tcp, true}),
                         [](const auto& info) {
                             return std::string(info.param.line == Line::Serial ? "Serial" : "Tcp")
                                 + (info.param.timeStamps ? "WithTimeStamps" : "WithoutTimeStamps");
                         });

struct ShowCase {
    const char* name;
    Line line;
    bool showTcpText;
    bool terminalOutputOn;
    bool shown;

    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

class ShowTest : public LinkedFrameTest, public ::testing::WithParamInterface<ShowCase> {};

// Every chunk is scanned; whether it is shown depends on the line and the two switches.
TEST_P(ShowTest, SwitchesDecideWhatIsShown)
{
    const ShowCase c = GetParam();
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    kovar::moduleState().showTcpText = c.showTcpText;
    // The line's own switch decides: the other line's is set the other way.
    const kovar::LinkLine line = c.line == Line::Serial ? kovar::LinkLine::Serial : kovar::LinkLine::Tcp;
    kovartest::switchOutputOff(w.link.connection(c.terminalOutputOn ? (line == kovar::LinkLine::Serial
                                                                            ? kovar::LinkLine::Tcp
                                                                            : kovar::LinkLine::Serial)
                                                                     : line));
    // The test window lists each chunk before the chain goes on with it: once the list is complete, so is the chain.
    w.testwindow->trigger();

    sim::Endpoint& from = c.line == Line::Serial ? static_cast<sim::Endpoint&>(pty) : plant;
    from.send("Abc\r\n");
    ASSERT_TRUE(waitUntil([&] { return w.link.txttest10.text().endsWith(QStringLiteral("13\r\n10\r\n")); }));

    EXPECT_TRUE(w.link.scanner.txtvergl(c.line == Line::Serial ? kovar::LinkLine::Serial : kovar::LinkLine::Tcp)
                    .text()
                    .endsWith("Abc\r\n"));
    EXPECT_EQ(w.link.txtterm.text(), c.shown ? QStringLiteral("Abc\r\n") : QString());
    EXPECT_EQ(terminalText(), c.shown ? QStringLiteral("Abc\n") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ShowTest,
    ::testing::Values(
        //       name                          line          showTcpText outputOn shown
        ShowCase{"SerialIgnoresShowTcpText", Line::Serial, false, true, true},
        ShowCase{"TcpShownWhileShowTcpText", Line::Tcp, true, true, true},
        ShowCase{"TcpHiddenWithoutShowTcpText", Line::Tcp, false, true, false},
        ShowCase{"SerialHiddenWhileOutputOff", Line::Serial, true, false, false},
        ShowCase{"TcpHiddenWhileOutputOff", Line::Tcp, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// 50 MB of text without a keyword, in writes of 4000 bytes: after every chunk the scan buffer holds at most its cap and
// that chunk, and a CONNECT behind it all is still acted on.
TEST_F(LinkedFrameTest, FiftyMegabytesWithoutAKeywordKeepTheScanBufferAtItsCap)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    // A dial long ago: the CONNECT is answered and written down, and starts no remote operation.
    kovartest::dialledTicksAgo(1000);
    // The terminal window is not what is looked at here: with its output off the test takes a few seconds.
kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Serial));
    kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Tcp));
    qint64 received = 0;
    qsizetype beyondCap = 0;
    w.link.dispatcher.setChain([&](const QByteArray& chunk, kovar::Transport transport) {
        w.link.DispatchReceivedChunk(chunk, transport);
        received += chunk.size();
        beyondCap = std::max(beyondCap, w.link.scanner.txtvergl(kovar::LinkLine::Serial).size() - chunk.size());
    });

    QByteArray line;
    while (line.size() < 4000)
        line += "kessel 1 vorlauf 55,5 grad ruecklauf 40,0 pumpe ein\r\n";
    line.truncate(4000);
    constexpr int kWrites = 50 * 1000 * 1000 / 4000;
    constexpr int kWritesAtOnce = 250;
    for (int sent = 0; sent < kWrites; sent += kWritesAtOnce) {
        for (int i = 0; i < kWritesAtOnce; ++i)
            pty.send(line, sim::Cut::none());
        // A megabyte at a time, so that the simulator never holds much.
        const qint64 until = qint64(sent + kWritesAtOnce) * line.size();
        ASSERT_TRUE(waitUntil([&] { return received >= until; }, 60000)) << received << " of " << until;
    }
    EXPECT_GT(w.link.scanner.txtvergl(kovar::LinkLine::Serial).size(), kovar::ControllerScanner::BufferCap);
    EXPECT_LE(beyondCap, kovar::ControllerScanner::BufferCap);

    serialSent.clear();
    pty.send("\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
    EXPECT_TRUE(w.link.scanner.txtvergl(kovar::LinkLine::Serial).isEmpty());
}
