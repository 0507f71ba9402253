// Files into the controller in acknowledged frames, over loopback TCP to kovar-sim running as a child process and
// answering at once: the transfer engine on the terminal's link (events processed before every character, pacing on
// the socket's pending output) against a plain blocking client that writes the same frames with the same write
// boundaries to the same simulator, reads each answer before the next and pauses only the fixed pauses (TY: 6 ticks).
// Only the frame loop is timed: from the first data byte handed to the link to the last byte of the last frame.
// The time scale is the run's (KOVAR_TIME_SCALE, default 1); the child gets the same.

#include "ControllerText.h"
#include "SimChild.h"

#include "transfer/AckTransfer.h"
#include "transfer/TransferFrames.h"
#include "transfer/TransferHost.h"

#include "platform/Dialogs.h"
#include "platform/FormTimer.h"
#include "platform/Wait.h"
#include "shared/ModuleState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>


using namespace kovar::transfer;

namespace {

using bench::PlainClient;
using bench::simulator;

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
    bench::LinkToSimulator line;
    platform::FormTimer ticker(100, false);
    platform::WaitCounter counter(&ticker);
    TimedHost host(line.link, counter);
    platform::ScriptedDialogs dialogs;
    dialogs.expectFile(member(id).dialogTitle, path);
    AckTransfer transfer(member(id), host);
    if (transfer.run(1) != AckTransfer::Outcome::Completed)
        throw std::runtime_error("the transfer did not complete");
    return host.lastNs / 1e9;
}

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
        // The engine's frames, handed over in the engine's turns.
        const int size = m.kind == FrameKind::Ty ? m.tyFrameSize : m.kind == FrameKind::Binary ? BinaryFrameBytes : 985;
        const QByteArray data = file.mid(offset, size);
        const std::uint64_t before = static_cast<std::uint64_t>(offset);
        offset += data.size();
        const auto through = static_cast<std::uint64_t>(offset);
        const TransferFrame frame = m.kind == FrameKind::Ty ? TransferFrame::ty(data, size, before, sum)
                                    : m.kind == FrameKind::Binary
                                        ? TransferFrame::binary(data, through, m.extraPadding)
                                        : TransferFrame::text(TextLayout::New, data, through, m.extraPadding);
        sum = frame.trailerSum();
        frame.handOver([&c](const FrameTurn& turn) {
            if (!turn.bytes.isEmpty())
                c.write(turn.bytes);
            return true;
        });
        done = frame.last();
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
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelle.bin"));
    const QByteArray file = bench::writeRandomFile(path, size);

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
