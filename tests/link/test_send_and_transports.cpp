/*
 * Tests how the controller link chooses the line for outgoing text and how received bytes reach
 * the terminal window, over a real serial port opened on a simulated pty and a real TCP socket
 * connected to a local simulated endpoint. The fixture collects what each simulated end receives,
 * routes the port's and socket's events into the link's handlers, and hands the link both
 * transports and hooks that record lamps and connection-lost notices. Because arrival is
 * asynchronous, output is checked by sending a '#' marker after it and waiting for the marker. A
 * parameter table covers TCP mode, socket connection and port state; a last test checks the
 * character-code dump in the test window.
 */
#include "LinkFixture.h"

#include "controller-sim/SimPty.h"
#include "controller-sim/SimTcpEndpoint.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"

#include <QTest>

using namespace kovartest;
using kovar::Lamp;
using kovar::Transport;

namespace {

// The link with a real serial port on a pty and a real socket to a local endpoint.
class TransportTest : public LinkTest {
protected:
    TransportTest()
    {
        // Maps COM port 7 to the pty's slave device through the environment before the port number
        // is set, so opening the port opens the pty.
        qputenv("KOVAR_COM7", pty.slavePath().toLocal8Bit());
        port.setCommPort(7);
        QObject::connect(&pty, &sim::Endpoint::received, [this](const QByteArray& b) { atSerial += b; });
        QObject::connect(&tcp, &sim::Endpoint::received, [this](const QByteArray& b) { atTcp += b; });
        // Port and socket events go straight to the link's handlers, so received data takes the
        // same path as in the program.
        QObject::connect(&port, &platform::SerialPort::onComm, [this] { link.MSComm1_OnComm(); });
        QObject::connect(&socket, &platform::TcpSocket::dataArrival, [this](int n) { link.Winsock1_DataArrival(n); });
        link.setTransports({&port, &socket});
        kovar::ControllerLink::Hooks hooks;
        hooks.lightLamp = [this](Lamp l) { lamps << l; };
        hooks.showConnectionLost = [this] { ++notices; };
        link.setHooks(hooks);
    }
    // The port is closed and the variable removed so that neither an open port nor the COM7
    // mapping carries into the next test.
    ~TransportTest() override
    {
        if (port.portOpen())
            port.setPortOpen(false);
        qunsetenv("KOVAR_COM7");
    }

    void connectSocket()
    {
        socket.connectTo(QStringLiteral("127.0.0.1"), tcp.port());
        // A fatal assertion inside this helper only returns from the helper; the calling test goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == platform::TcpSocket::Connected && tcp.isOpen(); }));
    }

    // Sends a marker over the given line and waits for it: everything before it on that line has arrived too.
    QByteArray untilMarker(bool overTcp)
    {
        // Forces the line the marker goes out on, then restores the test's own mode so later sends
        // are unaffected.
        const bool wasTcp = kovar::moduleState().tcpMode;
        kovar::moduleState().tcpMode = overTcp;
        link.SendToController("#");
        kovar::moduleState().tcpMode = wasTcp;
        QByteArray& at = overTcp ? atTcp : atSerial;
        EXPECT_TRUE(QTest::qWaitFor([&] { return at.endsWith('#'); }));
        // If the marker never arrived, everything collected so far is returned unchanged and the
        // failed wait is already reported.
        return at.chopped(at.endsWith('#') ? 1 : 0);
    }

    sim::SimPty pty;
    sim::SimTcpEndpoint tcp;
    platform::SerialPort port;
    platform::TcpSocket socket;
    QByteArray atSerial, atTcp;
    QList<Lamp> lamps;
    int notices = 0;
};

// One row of the send table: tcpMode, connected and serialOpen set up the state; toTcp, toSerial
// and notice are the expected results.
struct SendCase {
    const char* name;
    bool tcpMode;
    bool connected;
    bool serialOpen;
    bool toTcp;
    bool toSerial;
    bool notice;
};

class SendTest : public TransportTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendTest, ChoosesTheLine)
{
    const SendCase& c = GetParam();
    if (c.connected)
        connectSocket();
    // The port is opened before tcpMode is set and closed again only for rows that need it closed
    // at send time.
    port.setPortOpen(true);
    kovar::moduleState().tcpMode = c.tcpMode;
    if (!c.serialOpen)
        port.setPortOpen(false);

    link.SendToController("AT\r");

    // Reopened so the serial marker can still travel; for such rows the bytes before the marker
    // must then be empty.
    if (!c.serialOpen)
        port.setPortOpen(true);
    EXPECT_EQ(untilMarker(false), c.toSerial ? QByteArray("AT\r") : QByteArray());
    if (c.connected) {
        EXPECT_EQ(untilMarker(true), c.toTcp ? QByteArray("AT\r") : QByteArray());
    }
    EXPECT_EQ(notices, c.notice ? 1 : 0);
    // The TCP marker lights TcpSend too, hence the extra one when connected: TcpWhenConnected
    // expects 2, SerialWhenTcpModeOff expects 1.
    EXPECT_EQ(lamps.count(Lamp::TcpSend), (c.toTcp ? 1 : 0) + (c.connected ? 1 : 0));
}

// The last argument names each instance after its row, so a failure reads as
// ChoosesTheLine/TcpWhenConnected.
INSTANTIATE_TEST_SUITE_P(
    Lines, SendTest,
    ::testing::Values(
        //       name                    tcpMode connected serial toTcp toSerial notice
        SendCase{"TcpWhenConnected", true, true, true, true, false, false},
        SendCase{"TcpModeUnconnectedSendsNothing", true, false, true, false, false, true},
        SendCase{"SerialWhenTcpModeOff", false, true, true, false, true, false},
        SendCase{"ClosedPortDropsSilently", false, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Controller text cut into chunks arrives through the real port and socket events in the window, in order.
TEST_F(TransportTest, ReceivedOverPtyAndTcpReachesTheWindow)
{
    port.setPortOpen(true);
    connectSocket();
    const QByteArray text("READY\r\nline\x84 two\r\n");
    // Cut at offsets 3, 9 and 10 gives the chunks "REA", "DY\r\nli", "n" and the rest; the 18
    // bytes become 18 characters, with 0x84 shown as ä.
    pty.send(text, sim::Cut::at({3, 9, 10}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Received chunks are posted to the dispatcher, so the wait drains it on each poll until
        // the window holds all 18 characters.
        link.dispatcher.drain();
        return link.txtterm.length() >= 18;
    }));
    EXPECT_EQ(link.txtterm.text(), QString::fromUtf8("READY\r\nlineä two\r\n"));
    EXPECT_TRUE(lamps.contains(Lamp::SerialReceive));

    link.txtterm.clear();
    // The same text over TCP, this time one byte per chunk.
    tcp.send(text, sim::Cut::bytes(1));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        link.dispatcher.drain();
        return link.txtterm.length() >= 18;
    }));
    EXPECT_EQ(link.txtterm.text(), QString::fromUtf8("READY\r\nlineä two\r\n"));
    EXPECT_TRUE(lamps.contains(Lamp::TcpReceive));
}

// The test window shows every code; a secret text only as '*'.
TEST_F(LinkTest, TestWindowShowsCodesOfSentAndReceivedCharacters)
{
    kovar::moduleState().testWindowOn = true;
    struct Row {
        QByteArray text;
        bool secret;
        QString dump;
    };
    // Each sent character gets its own line: the prefix, its code and, for printable ones, the
    // character itself; codes 1 and 13 show the code only. The secret "geheim\r" has seven
    // characters, so seven "*" lines.
    const QString out = QStringLiteral("        out: ");
    for (const Row& r : {Row{"v", false, out + "118 v\r\n"},
                         Row{"\x01" "A\r", false, out + "1\r\n" + out + "65 A\r\n" + out + "13\r\n"},
                         Row{"geheim\r", true, QString(out + "*\r\n").repeated(7)}}) {
        link.txttest10.clear();
        link.SendToController(r.text, r.secret); // no line at all: the dump is written anyway
        EXPECT_EQ(link.txttest10.text(), r.dump);
    }
    EXPECT_FALSE(link.txttest10.text().contains(QLatin1String("geheim")));

    link.txttest10.clear();
    // Received characters are dumped without the "out:" prefix; 0 and 13 show only their code, and
    // 132 is shown with „.
    receive({bytes({'A', 13, 0, 132})});
    EXPECT_EQ(link.txttest10.text(), QString::fromUtf8("65 A\r\n13\r\n0\r\n132 \u201e\r\n"))
        << "received characters are dumped as they arrived";
}

} // namespace
