#include "controller-sim/Recorder.h"
#include "controller-sim/SimPty.h"
#include "platform/SerialPort.h"

#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using platform::ControlError;
using platform::SerialPort;

namespace {

// The number of the ControlError that `action` throws; 0 when it throws none.
int errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ControlError& e) {
        return e.number();
    }
    return 0;
}

// A pty pair from the simulator mapped to a port number, and the terminal's port on it.
class SerialOverPty : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override
    {
        qputenv("KOVAR_COM7", pty.slavePath().toLocal8Bit());
        recorder.attach(pty);
        port.setCommPort(kPort);
    }
    void TearDown() override { qunsetenv("KOVAR_COM7"); }

    // Collects what the port's receive events deliver, as the terminal's receive handler reads it.
    QByteArray collectReceived(int expectedSize, int* events = nullptr)
    {
        QByteArray got;
        int count = 0;
        QMetaObject::Connection c = QObject::connect(&port, &SerialPort::onComm, [&] {
            if (port.commEvent() == SerialPort::EvReceive) {
                got += port.input();
                ++count;
            }
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() >= expectedSize; }, 5000));
        QObject::disconnect(c);
        if (events)
            *events = count;
        return got;
    }

    sim::SimPty pty;
    sim::Recorder recorder;
    SerialPort port;
};

} // namespace

TEST(SerialSettings, SettingsTextIsCheckedAndReadBackWithLowerCaseParity)
{
    struct Case {
        const char* text;
        const char* readBack; // nullptr: refused with 380, the old settings stay
    };
    const Case cases[] = {
        {"9600,o,7,2", "9600,o,7,2"},
        {"19200,N,8,1", "19200,n,8,1"},
        {"19200,n,8,1.5", "19200,n,8,1.5"},
        {"300,E,5,1", "300,e,5,1"},
        {"115200,m,8,2", "115200,m,8,2"},
        {"1200,s,4,1", "1200,s,4,1"},
        {"", nullptr},
        {"19200,x,8,1", nullptr},
        {"19200,n,9,1", nullptr},
        {"19200,n,8,3", nullptr},
        {"19200,n,8", nullptr},
        {"19200,n,8,1,1", nullptr},
        {"fast,n,8,1", nullptr},
        {"0,n,8,1", nullptr},
        {"-9600,n,8,1", nullptr},
        {"19200,,8,1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SerialPort port;
        port.setSettings(QStringLiteral("4800,e,7,1"));
        const int error = errorOf([&] { port.setSettings(QString::fromLatin1(c.text)); });
        if (c.readBack) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(port.settings(), QString::fromLatin1(c.readBack));
        } else {
            EXPECT_EQ(error, platform::InvalidPropertyValue);
            EXPECT_EQ(port.settings(), QStringLiteral("4800,e,7,1"));
        }
    }
}

TEST(SerialSettings, HandshakingAndPortNumberRanges)
{
    SerialPort port;
    for (int mode : {0, 1, 2, 3}) {
        port.setHandshaking(mode);
        EXPECT_EQ(port.handshaking(), mode);
    }
    for (int bad : {-1, 4}) {
        EXPECT_EQ(errorOf([&] { port.setHandshaking(bad); }), platform::InvalidPropertyValue);
        EXPECT_EQ(port.handshaking(), 3);
    }
    port.setCommPort(255);
    for (int bad : {0, 256}) {
        EXPECT_EQ(errorOf([&] { port.setCommPort(bad); }), platform::InvalidPortNumber);
        EXPECT_EQ(port.commPort(), 255);
    }
}

TEST(SerialSettings, PortNumberMapsToItsDevice)
{
    qunsetenv("KOVAR_COM3");
    EXPECT_EQ(SerialPort::devicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(SerialPort::devicePath(3), QStringLiteral("/dev/ttyS2"));
    qputenv("KOVAR_COM3", "/tmp/line-three");
    EXPECT_EQ(SerialPort::devicePath(3), QStringLiteral("/tmp/line-three"));
    qunsetenv("KOVAR_COM3");
}

TEST(SerialOpen, MissingDeviceIsAnInvalidPortNumber)
{
    QTemporaryDir dir;
    qputenv("KOVAR_COM9", (dir.path() + QStringLiteral("/no-such-line")).toLocal8Bit());
    SerialPort port;
    port.setCommPort(9);
    try {
        port.setPortOpen(true);
        FAIL() << "opened a missing device";
    } catch (const ControlError& e) {
        EXPECT_EQ(e.number(), platform::InvalidPortNumber);
        EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(errorOf([&] { port.output("AT\r"); }), platform::PortNotOpen);
    qunsetenv("KOVAR_COM9");
}

TEST_F(SerialOverPty, ASecondOpenOfTheSameLineIsRefusedAsAlreadyOpen)
{
    port.setPortOpen(true);
    ASSERT_TRUE(port.portOpen());
    EXPECT_EQ(errorOf([&] { port.setPortOpen(true); }), platform::PortAlreadyOpen);
    EXPECT_EQ(errorOf([&] { port.setCommPort(2); }), platform::PortAlreadyOpen);

    // Another handle on the same line, also under another name for it.
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/com-link");
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    for (const QByteArray& path : {pty.slavePath().toLocal8Bit(), link.toLocal8Bit()}) {
        SCOPED_TRACE(path.constData());
        qputenv("KOVAR_COM8", path);
        SerialPort other;
        other.setCommPort(8);
        EXPECT_EQ(errorOf([&] { other.setPortOpen(true); }), platform::PortAlreadyOpen);
        EXPECT_FALSE(other.portOpen());
    }
    qunsetenv("KOVAR_COM8");

    // Once closed, the line is free again.
    port.setPortOpen(false);
    SerialPort again;
    again.setCommPort(kPort);
    again.setPortOpen(true);
    EXPECT_TRUE(again.portOpen());
}

TEST_F(SerialOverPty, ALineHeldByAnotherProgramIsRefusedAsAlreadyOpen)
{
    QProcess holder;
    // flock holds the lock while `cat` runs; `cat` ends when its input is closed.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("--close"), pty.slavePath(), QStringLiteral("cat")});
    ASSERT_TRUE(holder.waitForStarted());
    // The holder has the lock once a probe of our own can no longer take it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess probe;
            probe.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), pty.slavePath(),
                                                  QStringLiteral("true")});
            probe.waitForFinished();
            return probe.exitCode() != 0;
        },
        5000));

    EXPECT_EQ(errorOf([&] { port.setPortOpen(true); }), platform::PortAlreadyOpen);
    EXPECT_FALSE(port.portOpen());

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    port.setPortOpen(true);
    EXPECT_TRUE(port.portOpen());
}

TEST_F(SerialOverPty, BytesRoundTripAndTheLineTakesTheSettings)
{
    port.setSettings(QStringLiteral("19200,n,8,2"));
    port.setHandshaking(3);
    port.setPortOpen(true);
    EXPECT_EQ(pty.lineSettings(), QStringLiteral("19200,n,8,2"));
    EXPECT_EQ(port.handshaking(), 3);

    // Terminal to line, every byte value, with a send event.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    QSignalSpy events(&port, &SerialPort::onComm);
    port.output(all);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() >= all.size(); }, 5000));
    EXPECT_EQ(recorder.bytes(), all);
    EXPECT_TRUE(QTest::qWaitFor([&] { return port.outBufferCount() == 0; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 5000));
    EXPECT_EQ(port.commEvent(), SerialPort::EvSend);

    // Line to terminal.
    pty.send(all);
    EXPECT_EQ(collectReceived(all.size()), all);

    // New settings on an open port reach the line (a pty carries no parity and always eight data bits, yet the port
    // takes and reports the format); settings no line can carry leave it as it was.
    port.setSettings(QStringLiteral("9600,o,7,1"));
    EXPECT_EQ(port.settings(), QStringLiteral("9600,o,7,1"));
    EXPECT_EQ(pty.lineSettings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(errorOf([&] { port.setSettings(QStringLiteral("57600,n,4,1")); }), SerialPort::SettingsRefused);
    EXPECT_EQ(port.settings(), QStringLiteral("9600,o,7,1"));
    EXPECT_EQ(pty.lineSpeed(), 9600);
}

TEST_F(SerialOverPty, InputLenLimitsOneReadAndTheRestWaits)
{
    port.setPortOpen(true);
    pty.send("ABCDEFGHIJ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.inBufferCount() >= 10; }, 5000));
    port.setInputLen(4);
    EXPECT_EQ(port.input(), QByteArray("ABCD"));
    EXPECT_EQ(port.inBufferCount(), 6);
    port.setInputLen(0);
    EXPECT_EQ(port.input(), QByteArray("EFGHIJ"));
}

TEST_F(SerialOverPty, AReceiveHandlerThatWaitsStillGetsTheNextChunk)
{
    port.setPortOpen(true);
    QByteArray order;
    bool waited = false;
    QObject::connect(&port, &SerialPort::onComm, [&] {
        if (port.commEvent() != SerialPort::EvReceive)
            return;
        const QByteArray chunk = port.input();
        order += "<" + chunk;
        if (!waited) {
            waited = true;
            // The handler waits with events running, as the terminal's modal windows do.
            pty.send("second");
            EXPECT_TRUE(QTest::qWaitFor([&] { return order.contains("second"); }, 5000));
        }
        order += ">";
    });
    pty.send("first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.endsWith(">>"); }, 5000));
    EXPECT_EQ(order, QByteArray("<first<second>>"));
}

TEST_F(SerialOverPty, DiscardedOutputNeverReachesTheLine)
{
    port.setPortOpen(true);
    // The pty holds a few kilobytes; the rest waits in the port's own buffer until the line takes it.
    const QByteArray big(256 * 1024, 'x');
    port.output(big);
    EXPECT_GT(port.outBufferCount(), 0);
    port.discardOutput();
    EXPECT_EQ(port.outBufferCount(), 0);
    port.output("END");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.contains("END"); }, 5000));
    EXPECT_LT(recorder.size(), big.size());
}

TEST(SerialLineLost, APortWhoseDeviceWentAwayClosesInsteadOfFailingEveryRead)
{
    auto pty = std::make_unique<sim::SimPty>();
    qputenv("KOVAR_COM6", pty->slavePath().toLocal8Bit());
    SerialPort port;
    port.setCommPort(6);
    QSignalSpy lost(&port, &SerialPort::lost);
    port.setPortOpen(true);
    ASSERT_TRUE(port.portOpen());
    port.setPortOpen(false);
    port.setPortOpen(true);
    EXPECT_EQ(lost.count(), 0) << "a close asked for is no loss";

    pty.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !port.portOpen(); }, 5000));
    EXPECT_EQ(lost.count(), 1) << "the owner learns that the port closed itself";
    EXPECT_EQ(errorOf([&] { port.output("AT\r"); }), platform::PortNotOpen);
    qunsetenv("KOVAR_COM6");
}

TEST_F(SerialOverPty, EveryReceiveEventHasInputWaiting)
{
    port.setPortOpen(true);
    QByteArray got;
    int events = 0;
    int emptyEvents = 0;
    QObject::connect(&port, &SerialPort::onComm, [&] {
        if (port.commEvent() != SerialPort::EvReceive)
            return;
        ++events;
        if (port.inBufferCount() == 0)
            ++emptyEvents;
        if (events == 1) {
            // More comes in while the handler waits with events running; the nested event takes it all, and the
            // waiting handler's own read then finds nothing, which is no event of its own.
            pty.send("second");
            EXPECT_TRUE(QTest::qWaitFor([&] { return got.contains("second"); }, 5000));
        }
        got += port.input();
    });
    pty.send("first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return got == "firstsecond"; }, 5000)) << got.constData();
    QTest::qWait(100);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(emptyEvents, 0);
}

TEST_F(SerialOverPty, HandshakingReachesTheLineAndXonWithRtsRunsAsHardwareFlowControl)
{
    struct Case {
        int mode;
        bool hardware;
        bool software;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, false}};
    // Our own look at the line's settings, beside the simulator's.
    const int line = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (bool whileOpen : {false, true}) {
            SCOPED_TRACE(whileOpen ? "set on the open port" : "set before opening");
            port.setPortOpen(false);
            port.setHandshaking(0);
            if (whileOpen)
                port.setPortOpen(true);
            port.setHandshaking(c.mode);
            if (!whileOpen)
                port.setPortOpen(true);
            EXPECT_EQ(port.handshaking(), c.mode);
            struct termios t {};
            ASSERT_EQ(::tcgetattr(line, &t), 0);
            EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.hardware);
            EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.software);
        }
    }
    ::close(line);
}

namespace {

// Runs the event loop as the program does (not in the steps of a test's wait) until `done` holds or `ms` have passed.
bool runEventLoopUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

// A large burst, read the way the terminal's receive handler reads (every receive event takes the input) under a
// running event loop: the port never mistakes a read that finds nothing waiting for a lost device.
TEST_F(SerialOverPty, ALargeBurstArrivesWholeAndThePortStaysOpen)
{
    port.setPortOpen(true);
    QByteArray got;
    QObject::connect(&port, &SerialPort::onComm, [&] {
        if (port.commEvent() == SerialPort::EvReceive)
            got += port.input();
    });
    QByteArray burst(1024 * 1024, '\0');
    for (qsizetype i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        got.clear();
        pty.send(burst);
        ASSERT_TRUE(runEventLoopUntil([&] { return got.size() >= burst.size() || !port.portOpen(); }, 60000))
            << got.size();
        ASSERT_TRUE(port.portOpen()) << "closed after " << got.size() << " bytes";
        ASSERT_EQ(got.size(), burst.size());
        ASSERT_TRUE(got == burst);
    }
}

// Closing with output still pending drops it rather than waiting for a line that takes nothing.
TEST(SerialClose, OutputStillPendingIsDroppedAtClose)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const auto cleanUp = qScopeGuard([&] {
        ::close(master);
        ::close(slave);
        qunsetenv("KOVAR_COM5");
    });
    struct termios t {};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    qputenv("KOVAR_COM5", name);
    SerialPort port;
    port.setCommPort(5);
    port.setPortOpen(true);

    // Nobody reads the line: its far end's buffer fills up, and the rest waits in the system and in the port.
    port.output(QByteArray(256 * 1024, 'x'));
    int taken = 0;
    int before = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            before = taken;
            ::ioctl(master, FIONREAD, &taken);
            return taken > 0 && taken == before;
        },
        5000));
    ASSERT_GT(port.outBufferCount(), 0);
    port.setPortOpen(false);
    EXPECT_FALSE(port.portOpen());

    // Only what the far end had taken before the close is there to read.
    qint64 reached = 0;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        reached += n;
    EXPECT_EQ(reached, taken);
}
