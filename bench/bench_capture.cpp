// Text without a marker in the middle of a quarter-hour download, through the whole receive road while it captures:
// dispatcher, the evaluation window's receive box (shown) and the download session. After ESC ESC "D6" come 1 MB or
// 4 MB of digits in 4000-byte chunks, then a good record block, which with the digits in front of it is one block of
// the wrong length ("ER"), then the same block again, answered "OK" and stored. The same chunks of digits through the
// ordinary road (scanner and terminal window) are the baseline. A linear capture costs about four times as much for
// 4 MB as for 1 MB; with the block's answers the ratio is lower, by the same pause before the "ER" in both runs.

#include "ControllerText.h"

#include "archive/frmgrafick.h"
#include "link/ControllerLink.h"
#include "link/TextBoxView.h"
#include "shared/ModuleState.h"

#include "controller-sim/DownloadPlayer.h"

#include "platform/FormTimer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdlib>
#include <memory>

namespace {

constexpr qsizetype kChunk = 4000;
constexpr int kChannels = 2;

QByteArray digitChunk()
{
    QByteArray digits(kChunk, '0');
    for (qsizetype i = 0; i < digits.size(); ++i)
        digits[i] = char('0' + i % 10);
    return digits;
}

const sim::DownloadPlant& plant()
{
    static const sim::DownloadPlant p = [] {
        sim::DownloadPlant d;
        d.channels = kChannels;
        return d;
    }();
    return p;
}

const QDate kDay(2014, 3, 5);

// The main window's link and a loaded evaluation window with an archive of 30 channels, kept for the benchmark's run.
// It goes before the program ends: its widgets must not outlive what the application tears down at exit.
struct Road {
    Road()
    {
        bench::ensureApplication();
        // The tenth of a second before the "ER" is no part of what is measured.
        platform::FormTimer::setTimeScale(0.01);
        kovar::moduleState() = {};
        window = &frmgrafick::load();
        // No opening: the window only captures.
        window->Timer3.setEnabled(false);
        window->archive.buildNew(30, 2014, kDay);
        window->archive.controllerChannelCount = kovar::Variant::fromInteger(int16_t(kChannels));
        window->show();
        window->txtempf->show();
        view = std::make_unique<kovar::TextBoxView>(link.txtterm);
        view->resize(800, 600);
        view->show();
        QCoreApplication::processEvents();
        // The first pass lays out the box and warms what the later ones find ready.
        capture(1);
    }

    struct Seconds {
        double markerless = 0; // ESC ESC "D6" and the digits
        double whole = 0;      // and the block twice
    };

    // D6, `megabytes` of digits and the block twice through the capture.
    Seconds capture(int megabytes)
    {
        kovar::ModuleState& ms = kovar::moduleState();
        window->archive.quarterHourArchive().record(0, kDay.month(), kDay.day(), 1)[1] = kovar::kNotTransferred;
        window->downloadPhase = 1;
        window->packetMode = 1;
        ms.captureMode = true;
        ms.captureClearPending = true;
        const QByteArray block = plant().record(kDay, 1) + sim::DownloadPlant::marker('5');
        const QByteArray digits = digitChunk();
        const qsizetype chunks = qsizetype(megabytes) * 1000 * 1000 / kChunk;

        QElapsedTimer t;
        t.start();
        post(sim::DownloadPlant::marker('6'));
        for (qsizetype i = 0; i < chunks; ++i)
            post(digits);
        QCoreApplication::processEvents();
        Seconds seconds;
        seconds.markerless = t.nsecsElapsed() / 1e9;
        post(block);
        post(block);
        QCoreApplication::processEvents();
        seconds.whole = t.nsecsElapsed() / 1e9;

        const float stored = window->archive.quarterHourArchive().record(0, kDay.month(), kDay.day(), 1)[1];
        if (!ms.captureMode || window->newRecordCount < 1 || stored != float(sim::DownloadPlant::value(kDay, 1, 1)))
            std::abort();
        ms.captureMode = false;
        window->newRecordCount = 0;
        return seconds;
    }

    // Seconds for the same digits on the ordinary road.
    double ordinary(int megabytes)
    {
        kovar::moduleState().captureMode = false;
        const QByteArray digits = digitChunk();
        const qsizetype chunks = qsizetype(megabytes) * 1000 * 1000 / kChunk;
        QElapsedTimer t;
        t.start();
        for (qsizetype i = 0; i < chunks; ++i)
            post(digits);
        view->flush();
        QCoreApplication::processEvents();
        return t.nsecsElapsed() / 1e9;
    }

    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    void post(const QByteArray& chunk)
    {
        link.dispatcher.post(chunk, kovar::Transport::Tcp);
        link.dispatcher.drain();
    }

    kovar::ControllerLink link;
    frmgrafick* window = nullptr;
    std::unique_ptr<kovar::TextBoxView> view;
};

void BM_CaptureWithoutMarker(benchmark::State& state)
{
    Road r;
    Road::Seconds one;
    Road::Seconds four;
    double ordinaryFour = 0;
    for (auto _ : state) {
        // The ordinary road first: what its terminal window leaves to the event loop is done before the captures.
        ordinaryFour += r.ordinary(4);
        r.settle();
        const Road::Seconds a = r.capture(1);
        const Road::Seconds b = r.capture(4);
        one.markerless += a.markerless;
        one.whole += a.whole;
        four.markerless += b.markerless;
        four.whole += b.whole;
        state.SetIterationTime(b.whole);
    }
    const double n = double(state.iterations());
    state.counters["seconds_1MB"] = one.whole / n;
    state.counters["seconds_4MB"] = four.whole / n;
    // With the block's answers, whose pause before the "ER" is the same for both sizes.
    state.counters["ratio_4MB_to_1MB"] = four.whole / one.whole;
    state.counters["ratio_4MB_to_1MB_markerless"] = four.markerless / one.markerless;
    state.counters["ratio_to_ordinary_road"] = four.markerless / ordinaryFour;
}

BENCHMARK(BM_CaptureWithoutMarker)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

} // namespace
