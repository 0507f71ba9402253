// Files into the controller in acknowledged frames, over loopback TCP to kovar-sim running as a child process and
// answering at once: the transfer engine on the terminal's link (events processed before every character, pacing on
// the socket's pending output) against a plain blocking client that writes the same frames with the same write
// boundaries to the same simulator, reads each answer before the next and pauses only the fixed pauses (TY: 6 ticks).
// Only the frame loop is timed: from the first data byte handed to the link to the last byte of the last frame.
// The time scale is the run's (KOVAR_TIME_SCALE, default 1); the child gets the same.

#include "ControllerText.h"

#include "transfer/AckTransfer.h"
#include "transfer/TransferFrames.h"
#include "transfer/TransferHost.h"

#include "link/ControllerLink.h"
#include "platform/Dialogs.h"
#include "platform/FormTimer.h"
#include "platform/TcpSocket.h"
#include "platform/Wait.h"
#include "shared/ModuleState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kovar::transfer;

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 10000)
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

private:
    QProcess process_;
    int port_ = 0;
};

Simulator& simulator()
{
    static Simulator sim;
    return sim;
}

// The engine's side: the link on a socket, a panel's counter, the progress dialog; the first and the last byte of the
// frames are timed.
class TimedHost : public LinkTransferHost {
public:
    using LinkTransferHost::LinkTransferHost;
    QString send(const QByteArray& bytes) override
    {
        if (inFrames) {
            if (!first.isValid())
                first.start();
            lastNs = first.nsecsElapsed();
        }
        if (bytes.endsWith('\r') && bytes.startsWith("EMPF"))
            inFrames = true;
        return LinkTransferHost::send(bytes);
    }
    bool inFrames = false;
    QElapsedTimer first;
    qint64 lastNs = 0;
};

double engineSeconds(MemberId id, const QString& path)
{
    kovar::moduleState() = {};
    kovar::ControllerLink link;
    platform::TcpSocket socket;
    QObject::connect(&socket, &platform::TcpSocket::dataArrival, [&](int n) { link.Winsock1_DataArrival(n); });
    link.setTransports({nullptr, &socket});
    socket.connectTo(QStringLiteral("127.0.0.1"), simulator().port());
    if (!waitFor([&] { return socket.state() == platform::TcpSocket::Connected; }))
        throw std::runtime_error("no connection to kovar-sim");
    kovar::moduleState().tcpMode = true;

    platform::FormTimer ticker(100, false);
    platform::WaitCounter counter(&ticker);
    TimedHost host(link, counter);
    platform::ScriptedDialogs dialogs;
    dialogs.expectFile(member(id).dialogTitle, path);
    AckTransfer transfer(member(id), host);
    if (transfer.run(1) != AckTransfer::Outcome::Completed)
        throw std::runtime_error("the transfer did not complete");
    socket.close();
    return host.lastNs / 1e9;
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

    void write(const QByteArray& b)
    {
        qsizetype done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(fd_, b.constData() + done, static_cast<size_t>(b.size() - done));
            if (n <= 0)
                throw std::runtime_error("plain client write failed");
            done += n;
        }
    }
    void writeEach(const QByteArray& b, int unit)
    {
        for (qsizetype i = 0; i < b.size(); i += unit)
            write(b.mid(i, unit));
    }
    void writeGroups(const QByteArray& b, int tail)
    {
        qsizetype at = 0;
        for (int size : tyHandOverSizes(static_cast<int>(b.size()), tail)) {
            write(b.mid(at, size));
            at += size;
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

double plainSeconds(MemberId id, const QByteArray& file)
{
    const TransferMember& m = member(id);
    PlainClient c(simulator().port());
    c.write(QByteArray("\x01") + m.command(1) + '\r');
    c.awaitWord("NEUV2.0");
    QElapsedTimer t;
    t.start();
    const std::chrono::duration<double, std::milli> tyPause(6 * 100 * platform::FormTimer::timeScale());
    qint64 offset = 0;
    std::uint64_t sum = 0;
    for (bool done = false; !done;) {
        switch (m.kind) {
        case FrameKind::Text: {
            const QByteArray data = file.mid(offset, 985);
            offset += data.size();
            const bool last = data.size() < 985;
            c.writeEach(data, 1);
            c.write(textTrailer(TextLayout::New, last, offset, byteSum(data)));
            if (last)
                c.writeEach(QByteArray(textPaddingZeros(TextLayout::New, int(data.size()), m.extraPadding), '0'), 1);
            done = last;
            break;
        }
        case FrameKind::Binary: {
            const QByteArray data = file.mid(offset, BinaryFrameBytes);
            offset += data.size();
            const bool last = data.size() < BinaryFrameBytes;
            const QByteArray pairs = encodePairs(data);
            c.writeEach(pairs, 2);
            c.write(binaryTrailer(last, offset, byteSum(pairs)));
            if (last)
                c.writeEach(QByteArray(2 * binaryPaddingPairs(int(data.size()), m.extraPadding), '0'), 1);
            done = last;
            break;
        }
        case FrameKind::Ty: {
            const int n = m.tyFrameSize;
            const QByteArray data = file.mid(offset, n);
            const bool last = data.size() < n;
            const TyFrame f = tyFrame(data, n, offset, sum);
            sum = f.sumAfter;
            offset += data.size();
            c.writeGroups(data, TyHandOver::Group);
            if (last) {
                c.write(QByteArray(1, Esc));
                c.writeGroups(QByteArray(n - int(data.size()), 'F'), tyPaddingTail(n));
            }
            c.write(tyTrailer(offset - data.size() + n, sum, last));
            done = last;
            break;
        }
        }
        c.awaitWord("OKK");
        if (m.kind == FrameKind::Ty && !done)
            std::this_thread::sleep_for(tyPause);
    }
    return t.nsecsElapsed() / 1e9;
}

// Arguments: the member (text new layout, binary, TY, TY slow).
void BM_AcknowledgedTransfer(benchmark::State& state)
{
    bench::ensureApplication();
    const MemberId ids[] = {MemberId::DelsaText, MemberId::DelsaBinary, MemberId::DelsaTy, MemberId::IepcoreTySlow};
    const MemberId id = ids[state.range(0)];
    const int size = id == MemberId::IepcoreTySlow ? 256 * 1024 : 1024 * 1024;
    QByteArray file(size, '\0');
    QRandomGenerator gen(42);
    for (char& ch : file)
        ch = static_cast<char>(gen.bounded(256));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelle.bin"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(file);
    }

    double engine = 0;
    double plain = 0;
    for (auto _ : state) {
        engine += engineSeconds(id, path);
        plain += plainSeconds(id, file);
    }
    const double runs = double(state.iterations());
    state.SetLabel(member(id).name.toStdString());
    state.counters["engine_KB/s"] = size / 1024.0 / (engine / runs);
    state.counters["plain_KB/s"] = size / 1024.0 / (plain / runs);
    state.counters["ratio"] = plain / engine;
    state.counters["scale"] = platform::FormTimer::timeScale();
}

BENCHMARK(BM_AcknowledgedTransfer)
    ->ArgNames({"member"})
    ->DenseRange(0, 3)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
