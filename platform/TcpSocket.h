#pragma once

#include "platform/ControlError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;

namespace platform {

// The TCP socket control the programs expect, over QTcpSocket. Its events are posted from the event loop, never sent
// from inside QTcpSocket's own signals, so that a handler that waits with events running still gets the next
// DataArrival; close() drops every event of the connection it ends.
class TcpSocket : public QObject {
    Q_OBJECT
public:
    enum State {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        Closing = 8, // the peer closed the connection; stays until close()
        Error = 9,
    };
    enum ErrorNumber {
        ConnectionRefused = 10061,
        TimedOut = 10060,
        HostNotFound = 11001,
        WrongState = 40006,   // sending while not connected
        NetworkFailure = 10050,
    };

    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    int state() const { return state_; }

    QString remoteHost() const { return remoteHost_; }
    void setRemoteHost(const QString& host) { remoteHost_ = host; }
    int remotePort() const { return remotePort_; }
    void setRemotePort(int port) { remotePort_ = port; }
    // LocalPort: the port this end binds before connecting (0 = any free one); while connected, the port in use.
    int localPort() const;
    void setLocalPort(int port) { localPort_ = port; }

    // Connect: to the given endpoint, or without arguments to RemoteHost/RemotePort (the last endpoint). A remote port
    // outside 1..65535 throws 380.
    void connectTo(const QString& host, int port);
    void connectTo();
    // Close: back to state 0 from any state; received data not yet taken is dropped, and no event of the connection
    // it ends comes afterwards. While connected, what was sent before the close still goes out first (a graceful
    // disconnect, waited for with events running for at most a second). A connect from another state than 0 closes
    // first.
    void close();

    // SendData; throws 40006 unless connected.
    void sendData(const QByteArray& bytes);
    // Takes everything received so far (while reading is paused, only what was taken before). The socket reads from
    // the system only as its reader takes: it holds at most kReadBuffer bytes taken and not yet reported and
    // kReadBuffer more in its own buffer; the rest waits with the system and, once its buffers are full, with the
    // peer. So one DataArrival never carries more than twice kReadBuffer.
    QByteArray getData();
    // While reading is paused, what arrives waits with the system and the peer: the socket takes at most its own
    // buffer's kReadBuffer bytes more and reports no DataArrival. Resuming reports what waits. A peer that closes
    // meanwhile is noticed when reading resumes. The switch outlasts a close and a new connect.
    void setReadingPaused(bool paused);
    bool readingPaused() const { return readingPaused_; }
    // Reading is paused and takes nothing more: everything taken was reported, and the socket's own buffer is full,
    // so what the peer sends now waits with the system and the peer.
    bool holdsBack() const;
    static constexpr int kReadBuffer = 64 * 1024;
    int bytesReceived() const;
    // Bytes handed to SendData that the socket has not yet passed to the system (what the kernel has taken but the
    // peer not yet acknowledged does not count).
    int bytesToWrite() const;

    // The control's error number for a QAbstractSocket::SocketError.
    static int errorNumberOf(int qtError);
    // The port a connect to remote port p really goes to: the one KOVAR_TCP<p> names (a simulated pool or plant on
    // this machine), else p itself. RemotePort keeps reporting p.
    static int portOnThisMachine(int remotePort);

Q_SIGNALS:
    void connected();
    // DataArrival, with the number of bytes waiting.
    void dataArrival(int bytesTotal);
    // Error, with the control's number and a description; a peer closing the connection is no error. The state is 9
    // when it comes and stays so until close().
    void error(int number, const QString& description);
    // The peer closed the connection (state 8).
    void closed();
    // The bytes a sendData() has just handed over, at the moment it did: when they were sent, as the program sees it.
    void sent(const QByteArray& bytes);

private:
    void onStateChanged(int qtState);
    void onError(int qtError);
    // Moves what the socket holds into the inbox and reports it; while reading is paused only when `evenPaused`.
    void takeIncoming(bool evenPaused = false);
    // Runs `event` from the event loop unless the socket was closed or reconnected meanwhile.
    void post(std::function<void()> event);
    void dropSocket();

    std::unique_ptr<QTcpSocket> socket_;
    QString remoteHost_;
    int remotePort_ = 0;
    int localPort_ = 0;
    int state_ = Closed;
    QByteArray inbox_;
    bool arrivalPending_ = false;
    bool readingPaused_ = false;
    quint64 generation_ = 0;
    static constexpr int kFlushLimitMs = 1000;
};

} // namespace platform
