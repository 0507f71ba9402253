// A controller's remote-display stream through the emulator's parser and screen (no painting), in 512-byte and in
// 1-byte chunks, against copying the same bytes with memcpy in the same run; and one full drawing pass of a written
// screen (2430 cells, 14 pt). Times are the thread's processor time, so that a machine busy with other work does not
// count against the figures (real time is printed beside them).

#include "link/CellMetrics.h"
#include "link/RemoteDisplay.h"
#include "link/RemoteDisplayPainter.h"

#include "ControllerText.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kTotal = 8 * 1024 * 1024;

using bench::ensureApplication;

QByteArray at(int row, int col)
{
    return QByteArray("\x1b=") + char(row + 31) + char(col + 31);
}

// What a controller sends while the user works it: whole screens, field updates, inverse fields moving with the
// cursor keys, red fault texts, editor-style marks, and lists that scroll.
QByteArray controllerStream()
{
    QByteArray s;
    s.reserve(kTotal + 4096);
    int n = 0;
    while (s.size() < kTotal) {
        const int k = n++;
        // A whole screen.
        s += "\x1a" + at(1, 1) + " Ende: <E>      Invers: <I>             Heizzentrale Nord                       ";
        for (int row = 3; row <= 22; ++row)
            s += at(row, 2) + "Kreis " + QByteArray::number(row) + " Vorlauf " + QByteArray::number(40 + (k + row) % 30)
                + ",5 Grad  Soll " + QByteArray::number(55 + row % 5) + ",0 Pumpe EIN";
        // Field updates and an inverse field moving down the list.
        for (int step = 0; step < 20; ++step) {
            const int row = 3 + step % 20;
            s += at(row, 30) + QByteArray::number(40 + (k + step) % 30) + ",5";
            s += at(row, 60) + "\x1bG0" + at(row, 40) + "\x1bG4";
            s += "\x1bI" + at(row + 1, 40) + "%%%%%%     \x1bx";
        }
        // A fault in red, inverse text, a row blanked, BS blank BS.
        s += at(23, 2) + "\x1b\x1fmSTOERUNG Brenner 1\x1b\x1em" + at(24, 2) + "\x1bG4 AUTO \x1bG0\x1e";
        s += at(2, 10) + "\x1bT" + "abc\b \b\b \b";
        s += "\x1bI\x1b@\x1bx";
        // A list that scrolls: 30 lines from row 24 down.
        s += at(24, 1);
        for (int line = 0; line < 30; ++line)
            s += "Meldung " + QByteArray::number(k * 30 + line) + " Kessel 1 Temperatur zu hoch\r";
    }
    s.truncate(kTotal);
    return s;
}

// Seconds of processor time this thread has used.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

const QByteArray& stream()
{
    static const QByteArray s = controllerStream();
    return s;
}

std::vector<QByteArray> chunks(int size)
{
    std::vector<QByteArray> out;
    out.reserve(kTotal / size + 1);
    for (int i = 0; i < kTotal; i += size)
        out.push_back(stream().mid(i, size));
    return out;
}

// Argument: chunk size.
void BM_RemoteDisplayStream(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<QByteArray> parts = chunks(size);
    std::vector<char> target(static_cast<size_t>(kTotal));
    double emulatorSeconds = 0;
    double copySeconds = 0;

    for (auto _ : state) {
        kovar::LinkFields fields;
        kovar::RemoteDisplay display(fields);
        double start = threadSeconds();
        for (const QByteArray& c : parts)
            display.EmulateRemoteDisplay(c, kovar::Transport::Tcp);
        emulatorSeconds += threadSeconds() - start;
        benchmark::DoNotOptimize(display.screen.cells);

        start = threadSeconds();
        size_t at = 0;
        for (const QByteArray& c : parts) {
            std::memcpy(target.data() + at, c.constData(), size_t(c.size()));
            at += size_t(c.size());
            benchmark::ClobberMemory();
        }
        copySeconds += threadSeconds() - start;
        benchmark::DoNotOptimize(target.data());
    }

    const double perRun = emulatorSeconds / double(state.iterations());
    const double copyPerRun = copySeconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
    state.counters["MB/s"] = kTotal / 1e6 / perRun;
    state.counters["memcpy_MB/s"] = kTotal / 1e6 / copyPerRun;
    state.counters["ratio_to_memcpy"] = perRun / copyPerRun;
}

BENCHMARK(BM_RemoteDisplayStream)
    ->ArgName("chunk")
    ->Arg(512)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// One full pass over a screen written in every cell: text in two colours, inverse cells, at 14 pt.
void BM_RemoteDisplayFullPass(benchmark::State& state)
{
    ensureApplication();
    kovar::LinkFields fields;
    kovar::RemoteDisplay display(fields);
    QByteArray screen;
    for (int row = 1; row <= 24; ++row) {
        screen += at(row, 1);
        if (row % 6 == 0)
            screen += "\x1b\x1fm";
        if (row % 4 == 0)
            screen += "\x1bG4";
        for (int col = 1; col <= 80; ++col)
            screen += char('!' + (row * 7 + col) % 90);
        screen += "\x1bG0\x1e\x1b\x1em";
    }
    display.EmulateRemoteDisplay(screen, kovar::Transport::Tcp);
    // Rows 0 and 25 to 29 and column 0 too.
    for (int col = 0; col < kovar::kScreenColumns; ++col)
        for (int row = 0; row < kovar::kScreenRows; ++row)
            if (display.screen.cells[col][row].ch == ' ')
                display.screen.cells[col][row].ch = char('A' + (col + row) % 26);

    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(14);
    kovar::RemoteDisplayPainter painter;
    painter.setFont(font);
    const kovar::CellSize cell = kovar::cellMetrics(kovar::reportedPointSize(font), 0.87);
    painter.resize(QSize(kovar::kScreenColumns * cell.width + 20, kovar::kScreenRows * cell.height + 20));
    display.screen.redTextShown = true;

    double seconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        painter.RedrawRemoteDisplay(display.screen, true, kovar::Transport::Serial, cell, 0);
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize(painter.image().constBits());
    }
    state.counters["cells"] = kovar::kScreenColumns * kovar::kScreenRows;
    state.counters["pass_ms"] = seconds * 1000 / double(state.iterations());
}

BENCHMARK(BM_RemoteDisplayFullPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
