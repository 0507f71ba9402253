#pragma once

// kovar-sim as a child process with one plant port, for the whole benchmark run, and a plain blocking client on a
// socket of its own: the baseline of the transfer benchmarks.

#include "link/ControllerLink.h"
#include "shared/ModuleState.h"

#include "platform/TcpSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <functional>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

inline bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// kovar-sim with one plant port, for the whole run.
class Simulator {
public:
    Simulator()
    {
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/kovar-sim"));
        process_.setArguments({QStringLiteral("--plant"), QStringLiteral("0")});
        process_.start();
        if (!process_.waitForStarted(10000))
            throw std::runtime_error("kovar-sim does not start");
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000))
            out += process_.readAllStandardOutput();
        const qsizetype colon = out.indexOf("127.0.0.1:");
        if (colon < 0)
            throw std::runtime_error("kovar-sim names no plant port");
        port_ = out.mid(colon + 10).trimmed().split(' ').first().toInt();
    }
    ~Simulator()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }

    // Waits until the simulator has reported `text` on its standard output since the last report taken; false when it
    // did not come within `ms`.
    bool awaitReport(const QByteArray& text, int ms = 120000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            out_ += process_.readAllStandardOutput();
            const qsizetype at = out_.indexOf(text);
            if (at >= 0) {
                out_.remove(0, at + text.size());
                return true;
            }
            if (deadline.hasExpired() || !process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
        }
    }

private:
    QProcess process_;
    int port_ = 0;
    QByteArray out_;
};

inline Simulator& simulator()
{
    static Simulator sim;
    return sim;
}

// The plain client: blocking writes with the engine's write boundaries, each answer read before the next frame.
class PlainClient {
public:
    explicit PlainClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("plain client cannot connect");
    }
    ~PlainClient() { ::close(fd_); }

    void write(QByteArrayView b)
    {
        qsizetype done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(fd_, b.constData() + done, static_cast<size_t>(b.size() - done));
            if (n <= 0)
                throw std::runtime_error("plain client write failed");
            done += n;
        }
    }
    // Reads until `word` has come; what came is dropped.
    void awaitWord(const QByteArray& word)
    {
        for (;;) {
            const qsizetype at = got_.indexOf(word);
            if (at >= 0) {
                got_.remove(0, at + word.size());
                return;
            }
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                throw std::runtime_error("plain client read failed");
            got_.append(buf, n);
        }
    }

private:
    int fd_ = -1;
    QByteArray got_;
};

// `n` bytes from a fixed seed, written as the file `path` (a byte `avoid` becomes the next one up).
inline QByteArray writeRandomFile(const QString& path, int n, int avoid = -1)
{
    QByteArray bytes(n, '\0');
    QRandomGenerator gen(42);
    for (char& ch : bytes) {
        ch = static_cast<char>(gen.bounded(256));
        if (static_cast<unsigned char>(ch) == avoid)
            ch = static_cast<char>(avoid + 1);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the benchmark's file");
    return bytes;
}

// The terminal's link on a socket connected to the simulator, in the TCP/IP mode (the module state starts afresh).
struct LinkToSimulator {
    LinkToSimulator()
    {
        kovar::moduleState() = {};
        QObject::connect(&socket, &platform::TcpSocket::dataArrival, [this](int n) { link.Winsock1_DataArrival(n); });
        link.setTransports({nullptr, &socket});
        socket.connectTo(QStringLiteral("127.0.0.1"), simulator().port());
        if (!waitFor([this] { return socket.state() == platform::TcpSocket::Connected; }))
            throw std::runtime_error("no connection to kovar-sim");
        kovar::moduleState().tcpMode = true;
    }
    ~LinkToSimulator() { socket.close(); }

    kovar::ControllerLink link;
    platform::TcpSocket socket;
};

} // namespace bench
