// An operation ends only with its own line, on the running main window against the simulated controller: a stream
// over TCP/IP runs to its end while COM1's far end goes away or COM1 is opened by its toggle; and the toolbar's
// hang-up key on a direct TCP/IP link with remote operation on ends a running stream before its "E".
//
// The plant reads nothing while the event happens: the terminal's stream stalls on the full line, so the event comes
// in the middle of the stream however fast or slow the machine is.
#include "ControllerLineFixture.h"

#include "transfer/TransferSupport.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/StreamReceiver.h"

#include "shared/ControllerOperationGate.h"

#include <QAction>
#include <QFile>
#include <QTimer>

using kovartest::waitUntil;

namespace {

enum class Stream { CopyToEdTest, SendOnly };
enum class Event { PortLost, PortOpened };

struct Row {
    Stream stream;
    Event event;
    std::string name;
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class OwnLineTest : public kovartest::ControllerLineTest {
protected:
    void SetUp() override
    {
        ControllerLineTest::SetUp();
        streams.idleMs = 300;
    }
    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        ControllerLineTest::TearDown();
    }

    // The window with COM1 open (on a device of its own when `com1OnFarEnd`) and its socket connected to the plant.
    void startOverTcp(bool com1OnFarEnd)
    {
        if (com1OnFarEnd) {
            farEnd = std::make_unique<sim::SimPty>();
            mapPort(1, farEnd->slavePath());
        }
        sim::chain(plant, {&controller});
        answers = std::make_unique<sim::ControllerAnswers>(controller, sim::ControllerAnswers::Config{});
        ASSERT_TRUE(startWithPortOpen());
        ASSERT_TRUE(connectSocket());
        // The connect's own Chr(8) is no part of a stream.
        streams.clear();
    }

    QByteArray writeFile(qsizetype size)
    {
        path = home.filePath(QStringLiteral("gross.txt"));
        return kovartest::writeLetterFile(path, size);
    }

    // Runs `during` once the stream has filled the line to the plant, which reads nothing until then.
    void whileStalled(const std::function<void()>& during)
    {
        frmTerminal& w = *window;
        QObject::connect(&poll, &QTimer::timeout, [this, &w, during] {
            if (done || !kovar::ControllerOperationGate::instance().busy() || w.Winsock1.bytesToWrite() == 0
                || kovar::moduleState().transferPosition == 0)
                return;
            done = true;
            poll.stop();
            during();
            plant.setReadingPaused(false);
        });
        poll.start(1);
    }

    sim::StreamReceiver streams{controller};
    std::unique_ptr<sim::SimPty> farEnd;
    QString path;
    bool done = false;
    QTimer poll;
};

class SerialEndTest : public OwnLineTest, public ::testing::WithParamInterface<Row> {};

// Large enough that the system's buffers of the connection cannot take all of it: the stream stalls.
constexpr qsizetype kLarge = 16 * 1024 * 1024;

TEST_P(SerialEndTest, AStreamOverTcpRunsToItsEnd)
{
    const Row& row = GetParam();
    startOverTcp(row.event == Event::PortLost);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    if (row.event == Event::PortOpened) {
        w.mnuOpen_Click();
        ASSERT_FALSE(w.MSComm1.portOpen());
    }
    const QByteArray content = writeFile(kLarge);
    plant.setReadingPaused(true);
    bool eventSeen = false;
    whileStalled([&] {
        if (row.event == Event::PortLost) {
            farEnd.reset();
            // The port notices its loss in the stream's own waits, which go on while the line stays full.
            eventSeen = waitUntil([&] { return !w.MSComm1.portOpen(); });
        } else {
            w.mnuOpen_Click();
            eventSeen = w.MSComm1.portOpen();
        }
    });
    if (row.stream == Stream::CopyToEdTest) {
        dialogs->expectFile(QStringLiteral("Datei senden"), path);
        w.mnusendtext_Click(1);
    } else {
        dialogs->expectFile(QStringLiteral("Datei senden"), path);
        w.mnusendonly_Click();
    }
    ASSERT_TRUE(done) << "the stream never stalled";
    EXPECT_TRUE(eventSeen);
    ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("SD /TY/ 33\r") && !streams.active(); }, 60000))
        << sim::Recorder::readable(tcpSent.bytes().right(120)).toStdString();
    EXPECT_FALSE(terminalText().contains(kovar::transfer::LinkLostText)) << terminalText().toStdString();
    if (row.stream == Stream::CopyToEdTest) {
        ASSERT_NE(streams.last(), nullptr);
        EXPECT_EQ(streams.last()->end, sim::StreamReceiver::End::CtrlD);
        EXPECT_TRUE(streams.stored("/ed/test") == content) << streams.stored("/ed/test").size() << " bytes stored";
    } else {
        EXPECT_TRUE(streams.strays() == content) << streams.strays().size() << " bytes came";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SerialEndTest,
    ::testing::Values(Row{Stream::CopyToEdTest, Event::PortLost, "CopyPortLost"},
                      Row{Stream::CopyToEdTest, Event::PortOpened, "CopyPortOpened"},
                      Row{Stream::SendOnly, Event::PortLost, "SendOnlyPortLost"},
                      Row{Stream::SendOnly, Event::PortOpened, "SendOnlyPortOpened"}),
    [](const auto& info) { return info.param.name; });

// The toolbar's hang-up key on a direct TCP/IP link while remote operation is on and a stream runs: the stream ends
// first, as a dropped line ends it, and its "E" comes after the last byte of the file that went out; nothing of the
// file, and no end of the stream, follows it.
TEST_F(OwnLineTest, TheHangUpKeyEndsAStreamOverTcpBeforeItsE)
{
    startOverTcp(false);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    const QByteArray content = writeFile(kLarge);
    w.link.fields.lines.startRemote(kovar::LinkLine::Tcp);
    plant.setReadingPaused(true);
    whileStalled([&] { w.tbrButton(QStringLiteral("HangUpPhone"))->trigger(); });
    dialogs->expectFile(QStringLiteral("Datei senden"), path);
    w.mnusendonly_Click();
    ASSERT_TRUE(done) << "the stream never stalled";
    ASSERT_TRUE(waitUntil([&] { return w.Winsock1.state() == platform::TcpSocket::Closed && !plant.isOpen(); }, 60000));

    const QByteArray sent = tcpSent.bytes();
    const qsizetype end = sent.lastIndexOf('E');
    ASSERT_GT(end, 0);
    EXPECT_EQ(end, sent.size() - 1) << "the E is the last byte: "
                                    << sim::Recorder::readable(sent.right(80)).toStdString();
    EXPECT_LT(end, content.size()) << "the file did not go out whole";
    EXPECT_TRUE(content.startsWith(sent.left(end))) << "nothing but the file before the E";
    EXPECT_FALSE(sent.contains("SD /TY/")) << "no end of the stream";
    EXPECT_TRUE(terminalText().contains(kovar::transfer::LinkLostText)) << terminalText().toStdString();
}

} // namespace
