// Controller output through the whole receive road: dispatcher, scanner stage, terminal window (model and widget,
// trimmed above 550,000 characters) and LOG file, compared with writing the same bytes straight to a file. The scan
// buffer starts empty or at its cap.

#include "ControllerText.h"

#include "link/ControllerLink.h"
#include "link/TextBoxView.h"
#include "platform/Dialogs.h"
#include "shared/ModuleState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using bench::chunks;
using bench::ensureApplication;
using bench::fileSeconds;
using bench::kTotal;

// Arguments: time stamps (0/1), the window widget shown (0/1), the scan buffer at its cap (0/1).
void BM_ReceiveRoad(benchmark::State& state)
{
    ensureApplication();
    const bool stamps = state.range(0) != 0;
    const bool widget = state.range(1) != 0;
    const bool atCap = state.range(2) != 0;
    const QList<QByteArray>& parts = chunks();
    QTemporaryDir dir;
    double seconds = 0;

    for (auto _ : state) {
        state.PauseTiming();
        kovar::moduleState() = {};
        auto link = std::make_unique<kovar::ControllerLink>();
        link->fields.timeStamps = stamps;
        if (atCap)
            link->scanner.txtvergl(kovar::LinkLine::Serial)
                .setText(QByteArray(kovar::ControllerScanner::BufferCap, 'x'));
        std::unique_ptr<kovar::TextBoxView> view;
        if (widget) {
            view = std::make_unique<kovar::TextBoxView>(link->txtterm);
            view->resize(800, 600);
            view->show();
        }
        {
            platform::ScriptedDialogs dialogs;
            dialogs.expectFile({}, dir.filePath(QStringLiteral("road.log")));
            link->log.mnuOpenLog_Click();
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        for (const QByteArray& c : parts) {
            link->dispatcher.post(c, kovar::Transport::Serial);
            link->dispatcher.drain();
        }
        // The widget's last gathered edits belong to the road too.
        if (view)
            view->flush();
        QCoreApplication::processEvents();
        seconds += t.nsecsElapsed() / 1e9;

        state.PauseTiming();
        link->log.mnuCloseLog_Click();
        view.reset();
        link.reset();
        QFile::remove(dir.filePath(QStringLiteral("road.log")));
        state.ResumeTiming();
    }

    const double perRun = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
    state.counters["MB/s"] = kTotal / 1e6 / perRun;
    state.counters["ratio_to_file"] = perRun / fileSeconds(dir.filePath(QStringLiteral("straight.bin")));
}

BENCHMARK(BM_ReceiveRoad)
    ->ArgNames({"stamps", "widget", "cap"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
