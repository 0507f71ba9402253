#include "controller-sim/Recorder.h"
#include "controller-sim/SimTcpEndpoint.h"
#include "platform/TcpSocket.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using platform::TcpSocket;

namespace {

class TcpToSim : public ::testing::Test {
protected:
    void SetUp() override { recorder.attach(peer); }

    void connectAndWait(const QString& host = QStringLiteral("127.0.0.1"))
    {
        QSignalSpy connected(&socket, &TcpSocket::connected);
        socket.connectTo(host, peer.port());
        ASSERT_TRUE(connected.wait(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.isOpen(); }, 5000));
    }

    sim::SimTcpEndpoint peer;
    sim::Recorder recorder;
    TcpSocket socket;
};

} // namespace

TEST_F(TcpToSim, StatesRunFromConnectingToConnectedToPeerClosedToClosed)
{
    struct Case {
        const char* host;
        int firstState;
    };
    // An address connects at once; a name is resolved first.
    for (const Case c : {Case{"127.0.0.1", TcpSocket::Connecting}, Case{"localhost", TcpSocket::ResolvingHost}}) {
        SCOPED_TRACE(c.host);
        QSignalSpy connected(&socket, &TcpSocket::connected);
        QSignalSpy closed(&socket, &TcpSocket::closed);
        QSignalSpy errors(&socket, &TcpSocket::error);
        EXPECT_EQ(socket.state(), TcpSocket::Closed);
        socket.connectTo(QString::fromLatin1(c.host), peer.port());
        EXPECT_EQ(socket.state(), c.firstState);
        EXPECT_EQ(socket.remoteHost(), QString::fromLatin1(c.host));
        EXPECT_EQ(socket.remotePort(), peer.port());

        ASSERT_TRUE(connected.wait(5000));
        EXPECT_EQ(socket.state(), TcpSocket::Connected);
        EXPECT_GT(socket.localPort(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.isOpen(); }, 5000));

        // What the peer says just before it hangs up still arrives, and the hang-up is no error.
        QByteArray got;
        QObject::connect(&socket, &TcpSocket::dataArrival, [&] { got += socket.getData(); });
        peer.send("bye\r\n");
        peer.dropSession();
        ASSERT_TRUE(closed.wait(5000));
        EXPECT_EQ(socket.state(), TcpSocket::Closing);
        EXPECT_EQ(got, QByteArray("bye\r\n"));
        EXPECT_TRUE(errors.isEmpty());

        // The state stays until Close.
        QTest::qWait(50);
        EXPECT_EQ(socket.state(), TcpSocket::Closing);
        socket.close();
        EXPECT_EQ(socket.state(), TcpSocket::Closed);
        QObject::disconnect(&socket, &TcpSocket::dataArrival, nullptr, nullptr);
    }
}

TEST_F(TcpToSim, BytesRoundTripBothWays)
{
    connectAndWait();
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));

    socket.sendData(all);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() >= all.size(); }, 5000));
    EXPECT_EQ(recorder.bytes(), all);

    QSignalSpy arrival(&socket, &TcpSocket::dataArrival);
    QByteArray got;
    QObject::connect(&socket, &TcpSocket::dataArrival, [&](int waiting) {
        EXPECT_EQ(waiting, socket.bytesReceived());
        got += socket.getData();
        EXPECT_EQ(socket.bytesReceived(), 0);
    });
    peer.send(all);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= all.size(); }, 5000));
    EXPECT_EQ(got, all);
}

TEST_F(TcpToSim, RefusedConnectReportsTheErrorAndConnectWithoutArgumentsRetriesTheSameEndpoint)
{
    peer.setRefusing(true);
    QSignalSpy errors(&socket, &TcpSocket::error);
    QSignalSpy connected(&socket, &TcpSocket::connected);
    socket.connectTo(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(errors.first().at(0).toInt(), TcpSocket::ConnectionRefused);
    EXPECT_FALSE(errors.first().at(1).toString().isEmpty());
    // The error state stays until the owner closes the socket.
    EXPECT_EQ(socket.state(), TcpSocket::Error);
    EXPECT_TRUE(connected.isEmpty());

    socket.close();
    EXPECT_EQ(socket.state(), TcpSocket::Closed);
    peer.setRefusing(false);
    socket.connectTo();
    ASSERT_TRUE(connected.wait(5000));
    EXPECT_EQ(socket.state(), TcpSocket::Connected);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(TcpToSim, UnknownHostIsReportedAsHostNotFound)
{
    QSignalSpy errors(&socket, &TcpSocket::error);
    socket.connectTo(QStringLiteral("no-such-plant.invalid"), 23);
    ASSERT_TRUE(errors.wait(30000));
    EXPECT_EQ(errors.first().at(0).toInt(), TcpSocket::HostNotFound);
    EXPECT_EQ(socket.state(), TcpSocket::Error);
}

TEST_F(TcpToSim, SendingOutsideAConnectionIsRefused)
{
    EXPECT_THROW(socket.sendData("AT\r"), platform::ControlError);
    connectAndWait();
    socket.close();
    EXPECT_THROW(socket.sendData("AT\r"), platform::ControlError);
}

TEST_F(TcpToSim, CloseDropsEveryEventOfTheConnectionItEnds)
{
    // An event already posted when Close comes: a local port that cannot be bound reports its error from the event
    // loop. Closed at once and connected anew, the new connection must not get the old one's error.
    QSignalSpy errors(&socket, &TcpSocket::error);
    QSignalSpy connected(&socket, &TcpSocket::connected);
    socket.setLocalPort(peer.port());
    socket.connectTo(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_EQ(socket.state(), TcpSocket::Error) << "the bind should have failed";
    socket.close();
    socket.setLocalPort(0);
    socket.connectTo();
    ASSERT_TRUE(connected.wait(5000));
    QTest::qWait(20);
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).value(0).toInt();
    EXPECT_EQ(socket.state(), TcpSocket::Connected);

    // Data received and not yet taken when Close comes is dropped with its arrival event.
    QSignalSpy arrival(&socket, &TcpSocket::dataArrival);
    peer.send("late");
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.bytesReceived() > 0 || !arrival.isEmpty(); }, 5000));
    socket.close();
    arrival.clear();
    QTest::qWait(50);
    EXPECT_TRUE(arrival.isEmpty());
    EXPECT_EQ(socket.bytesReceived(), 0);
}

TEST_F(TcpToSim, WhatWasSentRightBeforeCloseArrivesWhole)
{
    QByteArray data(512 * 1024, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        recorder.clear();
        connectAndWait();
        socket.sendData(data);
        socket.close();
        EXPECT_EQ(socket.state(), TcpSocket::Closed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() >= data.size() || !peer.isOpen(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() >= data.size(); }, 1000)) << recorder.size();
        EXPECT_TRUE(recorder.bytes() == data);
        // The peer sees the connection end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.isOpen(); }, 5000));
    }
}

TEST(TcpErrors, NumbersComeFromQtsErrorCodesNotFromItsTexts)
{
    struct Case {
        QAbstractSocket::SocketError qt;
        int number;
    };
    const Case cases[] = {
        {QAbstractSocket::ConnectionRefusedError, TcpSocket::ConnectionRefused},
        {QAbstractSocket::SocketTimeoutError, TcpSocket::TimedOut},
        {QAbstractSocket::HostNotFoundError, TcpSocket::HostNotFound},
        {QAbstractSocket::AddressInUseError, 10048},
        {QAbstractSocket::NetworkError, TcpSocket::NetworkFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TcpSocket::errorNumberOf(c.qt), c.number) << c.qt;
}

TEST_F(TcpToSim, ADataHandlerThatWaitsStillGetsTheNextChunk)
{
    connectAndWait();
    QByteArray order;
    bool waited = false;
    QObject::connect(&socket, &TcpSocket::dataArrival, [&] {
        order += "<" + socket.getData();
        if (!waited) {
            waited = true;
            peer.send("second");
            EXPECT_TRUE(QTest::qWaitFor([&] { return order.contains("second"); }, 5000));
        }
        order += ">";
    });
    peer.send("first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.endsWith(">>"); }, 5000));
    EXPECT_EQ(order, QByteArray("<first<second>>"));
}

// KOVAR_TCP<p> sends a connect to remote port p to a port on this machine; the socket still reports p.
TEST_F(TcpToSim, MappedRemotePortReachesThePeerAndIsStillReported)
{
    qputenv("KOVAR_TCP23", QByteArray::number(peer.port()));
    QSignalSpy connected(&socket, &TcpSocket::connected);
    socket.connectTo(QStringLiteral("127.0.0.1"), 23);
    const bool up = connected.wait(5000);
    qunsetenv("KOVAR_TCP23");
    ASSERT_TRUE(up);
    EXPECT_EQ(socket.remotePort(), 23);
    socket.sendData("hallo");
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.bytes() == "hallo"; }, 5000));

    for (const char* bad : {"", "abc", "0", "70000"}) {
        qputenv("KOVAR_TCP4711", bad);
        EXPECT_EQ(TcpSocket::portOnThisMachine(4711), 4711) << bad;
    }
    qunsetenv("KOVAR_TCP4711");
}

TEST_F(TcpToSim, SendsKeepTheirOrderWhetherTheSystemTakesThemAtOnceOrLater)
{
    connectAndWait();
    // A small send leaves at once: nothing is left in the socket.
    socket.sendData("x");
    EXPECT_EQ(socket.bytesToWrite(), 0);
    // More than the system takes at once: the rest waits in the socket, and later small sends queue behind it.
    QByteArray big(8 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253);
    socket.sendData(big);
    EXPECT_GT(socket.bytesToWrite(), 0);
    for (char c : QByteArray("abc"))
        socket.sendData(QByteArray(1, c));
    const QByteArray all = "x" + big + "abc";
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() >= all.size(); }, 20000)) << recorder.size();
    EXPECT_TRUE(recorder.bytes() == all);
    EXPECT_EQ(socket.bytesToWrite(), 0);
}

// A reader that does not take what arrives makes the socket stop reading: it holds what it took and reported (one read
// buffer) and its own full buffer, never more, and the rest waits with the system and the peer. So a slow receive chain
// holds back a fast peer, and no report carries more than twice the read buffer.
TEST_F(TcpToSim, WhatTheReaderDoesNotTakeStopsTheSocketFromReading)
{
    connectAndWait();
    QByteArray text;
    for (int line = 0; text.size() < 8 * 1024 * 1024; ++line)
        text += QByteArray::number(line).rightJustified(8, '0') + " Vorlauf 55,5 Grad\r\n";
    peer.send(text, sim::Cut::none());

    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.bytesReceived() >= 2 * TcpSocket::kReadBuffer; }, 10000));
    // A round trip to the peer lets every read the socket would still make come first.
    socket.sendData("#");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.bytes() == "#"; }, 5000));
    EXPECT_EQ(socket.bytesReceived(), 2 * TcpSocket::kReadBuffer);

    QByteArray got;
    qsizetype largest = 0;
    QObject::connect(&socket, &TcpSocket::dataArrival, [&] {
        const QByteArray chunk = socket.getData();
        largest = std::max(largest, chunk.size());
        got += chunk;
    });
    got += socket.getData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= text.size(); }, 30000)) << got.size();
    EXPECT_TRUE(got == text);
    EXPECT_LE(largest, 2 * TcpSocket::kReadBuffer);
}

// While reading is paused the socket takes no more than its paused read buffer and reports nothing: the rest waits with
// the system and the peer. Resumed, every byte arrives, in order; the switch outlasts a new connection.
TEST_F(TcpToSim, PausedReadingLeavesTheTextWithThePeerAndResumesInOrder)
{
    socket.setReadingPaused(true);
    connectAndWait();
    QByteArray got;
    QObject::connect(&socket, &TcpSocket::dataArrival, [&] { got += socket.getData(); });
    QByteArray text;
    for (int line = 0; text.size() < 8 * 1024 * 1024; ++line)
        text += QByteArray::number(line).rightJustified(8, '0') + " Vorlauf 55,5 Grad\r\n";
    peer.send(text, sim::Cut::none());

    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.bytesReceived() >= TcpSocket::kReadBuffer; }, 10000));
    // A round trip to the peer lets every read the socket would still make come first.
    socket.sendData("#");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.bytes() == "#"; }, 5000));
    EXPECT_EQ(socket.bytesReceived(), TcpSocket::kReadBuffer);
    EXPECT_TRUE(got.isEmpty()) << got.size() << " bytes reported while paused";

    socket.setReadingPaused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= text.size(); }, 30000)) << got.size();
    EXPECT_TRUE(got == text);
}
