// The LOG's write-error question over TCP/IP, on the main window's real socket to a simulated plant, with the LOG in a
// real file whose writes fail at the process's file-size limit ("File too large"): while the question is open the
// plant's text waits at the plant, and after "Wiederholen" the LOG holds every byte in order.
#include "support/ConnectionMoves.h"
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

using kovartest::waitUntil;
using platform::MsgResult;
using platform::TcpSocket;

namespace {

// Numbered lines of at least `size` bytes, without a word the keyword scanner acts on.
QByteArray numberedLines(qsizetype size, const QByteArray& word = "Zeile")
{
    QByteArray lines;
    for (int n = 1; lines.size() < size; ++n)
        lines += word + ' ' + QByteArray::number(n).rightJustified(7, '0') + " Vorlauf 55,5 Grad\r\n";
    return lines;
}

struct Answers {
    const char* name;
    // "Wiederholen" answers while the limit stays, before the one with the limit lifted.
    int failingRetries;

    friend void PrintTo(const Answers& a, std::ostream* os) { *os << a.name; }
};

class LogQuestionOverTcpTest : public kovartest::LinkedFrameTest, public ::testing::WithParamInterface<Answers> {};

// The plant's 6 MB come while the question is open; the answers: at once with the limit lifted, or 100 times while it
// stays and then once more with it lifted (a user holding Enter down). The terminal holds no more of the text than
// its socket had taken when the question came: however often the question is answered and asked again, the socket
// is not read in between. Each answer waits until the socket takes nothing more (or, if it goes on taking, until all
// has come): a terminal that went on reading would have had its chance.
TEST_P(LogQuestionOverTcpTest, TheTextWaitsAtThePlantAndTheLogGetsEveryByteInOrder)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    openLog();
    ASSERT_TRUE(w.link.log.isOpen());
    // The window is not what is looked at here: with its output off the test spends its time on the LOG.
kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Serial));
    kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Tcp));

    const QByteArray head = numberedLines(3000, "Kopf");
    const QByteArray lines = numberedLines(6000000);
    kovartest::FileSizeLimit limit(1000);
    qsizetype mostHeld = 0;
    bool sent = false;
    const auto stoppedTaking = [&] {
        if (!sent) {
            sent = true;
            plant.send(lines, sim::Cut::none());
        }
        mostHeld = std::max<qsizetype>(mostHeld, w.link.dispatcher.pendingBytes() + w.Winsock1.bytesReceived());
        const qsizetype taken = w.link.dispatcher.pendingBytes() + w.link.dispatcher.droppedBytes();
        return w.Winsock1.holdsBack() || taken >= head.size() + lines.size() - 1000;
    };
    const QString tooLarge = QStringLiteral("File too large");
    for (int i = 0; i < GetParam().failingRetries; ++i) {
        // Each answer comes once events have run in its question.
        dialogs->expectMessage(tooLarge, MsgResult::Retry,
                               [&stoppedTaking, asked = false]() mutable { return std::exchange(asked, true) && stoppedTaking(); });
    }
    dialogs->expectMessage(tooLarge, MsgResult::Retry, [&] {
        if (!stoppedTaking())
            return false;
        limit.lift();
        return true;
    });
    // The head passes the limit: its write fails there and asks.
    plant.send(head, sim::Cut::none());

    const QByteArray all = head + lines;
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(logPath()).size() >= all.size(); }, 120000))
        << QFileInfo(logPath()).size();
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_TRUE(logBytes() == all) << "the LOG differs from what the plant sent";
    EXPECT_EQ(w.link.dispatcher.droppedBytes(), 0);
    // What the socket had taken before it stopped, and its own buffer.
    EXPECT_LE(mostHeld, 4 * TcpSocket::kReadBuffer) << "held by the terminal while the question was open";
}

INSTANTIATE_TEST_SUITE_P(Answers, LogQuestionOverTcpTest,
                         ::testing::Values(Answers{"LiftedThenWiederholen", 0},
                                           Answers{"HundredWiederholenThenLifted", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
