// Controller output through the whole receive road: dispatcher, scanner stage, terminal window (model and widget,
// trimmed above 550,000 characters) and LOG file, compared with writing the same bytes straight to a file.

#include "link/ControllerLink.h"
#include "link/TextBoxView.h"
#include "platform/Dialogs.h"
#include "shared/ModuleState.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kTotal = 8 * 1024 * 1024;
constexpr int kChunk = 512;

using kovarbench::ensureApplication;

// Lines as a controller prints them: values, umlauts in its own code page, now and then a backspace.
QByteArray controllerText()
{
    QByteArray text;
    text.reserve(kTotal + 128);
    int n = 0;
    while (text.size() < kTotal) {
        text += "K1 Vorlauf  " + QByteArray::number(40 + n % 30) + ",5 \xf8" "C  R\x81" "cklauf "
            + QByteArray::number(30 + n % 20) + ",0  Pumpe EIN  St\x94rung 0 \b0\r\n";
        ++n;
    }
    text.truncate(kTotal);
    return text;
}

const QByteArray& text()
{
    static const QByteArray t = controllerText();
    return t;
}

QList<QByteArray> chunks()
{
    QList<QByteArray> out;
    for (int i = 0; i < kTotal; i += kChunk)
        out.append(text().mid(i, kChunk));
    return out;
}

// Seconds for the same chunks written straight to a file.
double fileSeconds(const QString& path)
{
    static double seconds = 0;
    if (seconds > 0)
        return seconds;
    const QList<QByteArray> parts = chunks();
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    QElapsedTimer t;
    t.start();
    for (const QByteArray& c : parts)
        f.write(c);
    f.close();
    seconds = t.nsecsElapsed() / 1e9;
    return seconds;
}

// Arguments: time stamps (0/1), the window widget shown (0/1).
void BM_ReceiveRoad(benchmark::State& state)
{
    ensureApplication();
    const bool stamps = state.range(0) != 0;
    const bool widget = state.range(1) != 0;
    const QList<QByteArray> parts = chunks();
    QTemporaryDir dir;
    double seconds = 0;

    for (auto _ : state) {
        state.PauseTiming();
        kovar::moduleState() = {};
        auto link = std::make_unique<kovar::ControllerLink>();
        link->fields.timeStamps = stamps;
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
    ->ArgNames({"stamps", "widget"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
