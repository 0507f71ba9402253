// An 8 MB image copied into the controller's /ed/test as a raw stream (the main window's copy: chunks of 102 bytes,
// the next one when fewer than 357 characters wait), over loopback TCP to kovar-sim running as a child process that
// takes the bytes at once: the stream engine on the terminal's link (events processed before every chunk, pacing on
// the socket's pending output) against a plain blocking client that writes the same chunks, one write each, to the
// same simulator. Only the data is timed: from the first chunk handed to the link to the last. The time scale is the
// run's (KOVAR_TIME_SCALE, default 1).

#include "ControllerText.h"
#include "SimChild.h"

#include "transfer/RawStream.h"
#include "transfer/TransferHost.h"

#include "platform/Dialogs.h"
#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace kovar::transfer;

namespace {

constexpr int kImageSize = 8 * 1024 * 1024;
const QByteArray kCopyCommand = "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test";

// Times the chunks: from the first one after the command line to the last before Ctrl-D.
class TimedHost : public LinkTransferHost {
public:
    using LinkTransferHost::LinkTransferHost;
    QString send(const QByteArray& bytes) override
    {
        if (bytes == "\x04")
            inData = false;
        if (inData) {
            if (!first.isValid())
                first.start();
            lastNs = first.nsecsElapsed();
            chunkSizes.append(static_cast<int>(bytes.size()));
        }
        if (bytes == kCopyCommand + '\r')
            inData = true;
        return LinkTransferHost::send(bytes);
    }
    bool inData = false;
    QElapsedTimer first;
    qint64 lastNs = 0;
    QList<int> chunkSizes;
};

double engineSeconds(const QString& path, QList<int>& chunkSizes)
{
    bench::LinkToSimulator line;
    platform::FormTimer ticker(100, false);
    platform::WaitCounter counter(&ticker);
    TimedHost host(line.link, counter);
    platform::ScriptedDialogs dialogs;
    const RawMember& copy = rawMember(RawMemberId::MainCopyEd);
    dialogs.expectFile(copy.dialogTitle, path);
    RawStream stream(copy, host);
    if (stream.run() != RawStream::Outcome::Completed)
        throw std::runtime_error("the stream did not complete");
    // The link hands the bytes to the system; the simulator is done once it reports the stream's end.
    if (!bench::simulator().awaitReport("stream into /ed/test: " + QByteArray::number(kImageSize) + " bytes"))
        throw std::runtime_error("the simulator did not take the whole stream");
    chunkSizes = host.chunkSizes;
    return host.lastNs / 1e9;
}

// The plain client: the command line, then the same chunks, each one write.
double plainSeconds(const QByteArray& image, const QList<int>& chunkSizes)
{
    bench::PlainClient c(bench::simulator().port());
    c.write("\x01" + kCopyCommand + '\r');
    c.awaitWord("\n");
    QElapsedTimer t;
    t.start();
    qsizetype at = 0;
    for (int size : chunkSizes) {
        c.write(image.mid(at, size));
        at += size;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    c.write("\x04");
    if (!bench::simulator().awaitReport("stream into /ed/test: " + QByteArray::number(kImageSize) + " bytes"))
        throw std::runtime_error("the simulator did not take the whole stream");
    return seconds;
}

void BM_RawStreamCopy(benchmark::State& state)
{
    bench::ensureApplication();
    // Any byte but Ctrl-D, which would end the controller's input.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abbild.bin"));
    const QByteArray image = bench::writeRandomFile(path, kImageSize, 4);

    double engine = 0;
    double plain = 0;
    for (auto _ : state) {
        QList<int> chunkSizes;
        engine += engineSeconds(path, chunkSizes);
        plain += plainSeconds(image, chunkSizes);
    }
    const double runs = double(state.iterations());
    const double mb = kImageSize / (1024.0 * 1024.0);
    state.counters["engine_MB/s"] = mb / (engine / runs);
    state.counters["plain_MB/s"] = mb / (plain / runs);
    state.counters["time_ratio"] = engine / plain;
    state.counters["scale"] = platform::FormTimer::timeScale();
}

BENCHMARK(BM_RawStreamCopy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
