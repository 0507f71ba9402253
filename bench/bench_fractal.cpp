// The fractal engine over the start region on the whole 811 x 811 grid (657,721 points, at most 75 iterations each),
// counts into the grid and colours into an image, against a plain loop of the same iteration over the same points
// into an int array. Also one rendering of the window itself, offscreen, with its repaints.

#include "ControllerText.h"
#include "Timing.h"

#include "frame/FractalEngine.h"
#include "frame/frmfrak.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

constexpr int kGrid = FractalCountGrid::kSize;

using bench::median;

// The same points and the same iteration as the engine, nothing else.
void plainLoop(std::vector<int>& counts)
{
    const double xMin = -2.5;
    const double xSpan = 4.0;
    const double yMin = -1.25;
    const double ySpan = 2.5;
    const double w = kGrid - 1;
    const double h = kGrid - 1;
    for (int r = 0; r < kGrid; ++r) {
        const double cy = yMin + double(r) * ySpan / h;
        for (int c = 0; c < kGrid; ++c) {
            const double cx = xMin + double(c) * xSpan / w;
            double zr = 0;
            double zi = 0;
            double m = 0;
            int k = 0;
            while (m < 4.0 && k < 75) {
                const double nzr = zr * zr - zi * zi + cx;
                zi = 2 * zr * zi + cy;
                zr = nzr;
                m = zr * zr + zi * zi;
                ++k;
            }
            counts[std::size_t(r) * kGrid + std::size_t(c)] = k;
        }
    }
}

void BM_Fractal(benchmark::State& state)
{
    bench::ensureApplication();
    FractalCountGrid grid;
    FractalEngine engine(grid);
    engine.pictureWidth = kGrid - 1;
    engine.pictureHeight = kGrid - 1;
    QImage picture(kGrid, kGrid, QImage::Format_RGB32);
    std::vector<int> counts(std::size_t(kGrid) * kGrid);
    std::vector<double> engineTimes;
    std::vector<double> plainTimes;
    std::vector<double> windowTimes;

    frmfrak window;
    window.Form_Load();
    window.Timer1.setEnabled(false);
    window.show();
    const QDeadlineTimer exposed(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        engine.render(picture);
        engineTimes.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        plainLoop(counts);
        plainTimes.push_back(t.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(counts.data());
        t.restart();
        window.Timer1_Timer();
        windowTimes.push_back(t.nsecsElapsed() / 1e9);
    }
    // Both computed the same counts.
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
            if (grid.at(c, r) != counts[std::size_t(r) * kGrid + std::size_t(c)]) {
                state.SkipWithError("engine and plain loop differ");
                return;
            }

    const double e = median(engineTimes);
    const double p = median(plainTimes);
    const double win = median(windowTimes);
    state.counters["engine_s"] = e;
    state.counters["plain_s"] = p;
    state.counters["ratio"] = e / p;
    state.counters["window_s"] = win;
    bench::report("\nfractal, start region, 811 x 811 points, limit 75:\n");
    bench::report("  engine (counts + image) %7.4f s   plain loop %7.4f s   ratio %.2f (goal < 0.5 s, within 1.5x)\n",
                  e, p, e / p);
    bench::report("  window rendering 708 x 554 with its repaints %7.4f s\n\n", win);
}

BENCHMARK(BM_Fractal)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
