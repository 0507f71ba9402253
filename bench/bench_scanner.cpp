// The keyword scanner alone on 8 MB of controller text without keywords, in 512-byte chunks: with the scan buffer at
// its cap, against the same chunks with the buffer emptied after each one (the cheapest case: nothing old to search).
// The full search of the whole buffer after every chunk is measured too, to show what searching only the new part
// saves.

#include "ControllerText.h"

#include "link/ControllerScanner.h"
#include "link/TerminalLog.h"
#include "shared/ModuleState.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>

namespace {

enum class Mode { AtCap, Emptied, FullSearchAtCap };

// The full search is so slow that it runs over the first sixteenth of the text only.
qsizetype chunkCount(Mode mode)
{
    return mode == Mode::FullSearchAtCap ? bench::chunks().size() / 16 : bench::chunks().size();
}

// Seconds per megabyte.
double scanSeconds(Mode mode)
{
    kovar::moduleState() = {};
    kovar::LinkFields fields;
    kovar::TerminalLog log(fields);
    kovar::ControllerScanner scanner(fields, log, mode != Mode::FullSearchAtCap);
    if (mode != Mode::Emptied)
        scanner.txtvergl(kovar::LinkLine::Serial).setText(QByteArray(kovar::ControllerScanner::BufferCap, 'x'));
    QElapsedTimer t;
    t.start();
    const qsizetype count = chunkCount(mode);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray chunk = bench::chunks()[i];
        scanner.ScanControllerMessages(chunk);
        if (mode == Mode::Emptied)
            scanner.txtvergl(kovar::LinkLine::Serial).clear();
    }
    return t.nsecsElapsed() / 1e9 / (count * bench::kChunk / 1e6);
}

double emptiedSeconds()
{
    // The best of three, so that the ratio does not rest on one noisy run.
    static const double best = [] {
        double b = scanSeconds(Mode::Emptied);
        for (int i = 0; i < 2; ++i)
            b = std::min(b, scanSeconds(Mode::Emptied));
        return b;
    }();
    return best;
}

void BM_Scanner(benchmark::State& state)
{
    const Mode mode = Mode(state.range(0));
    const double megabytes = chunkCount(mode) * bench::kChunk / 1e6;
    double perMegabyte = 0;
    for (auto _ : state) {
        const double s = scanSeconds(mode);
        state.SetIterationTime(s * megabytes);
        perMegabyte += s;
    }
    perMegabyte /= double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * megabytes * 1e6));
    state.counters["MB/s"] = 1 / perMegabyte;
    state.counters["ratio_to_emptied"] = perMegabyte / emptiedSeconds();
}

BENCHMARK(BM_Scanner)
    ->ArgName("mode") // 0 at the cap, 1 emptied after each chunk, 2 full search at the cap
    ->Arg(int(Mode::AtCap))
    ->Arg(int(Mode::Emptied))
    ->Arg(int(Mode::FullSearchAtCap))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace
