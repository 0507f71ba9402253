// The heavy chart drawings on the largest archive (150 channels, every value of the year present, every channel
// shown), each computed and drawn onto the screen picture, against a plain baseline in the same run: one pass that
// sums the same 150 x 35,136 floats in the chart's order (channel by channel, day by day, quarter by quarter).
//   - the year period chart with day means, and with every quarter-hour (goal: under 100 ms each);
//   - the year duration curves: with the pause after each curve (two ticks at the smallest time scale, 1 ms a tick),
//     and without it; its ratios against the summing pass and against the summing pass plus std::sort of each
//     channel's values;
//   - the average day of the year;
//   - SortDurationBuffer on 35,136 random values against std::sort of the same values (goal: ratio at most 1.2).
// Medians (and best) over the runs.
#include "ControllerText.h"

#include "charts/ChartRenderer.h"

#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include "Timing.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using bench::best;
using bench::Clock;
using bench::median;
using kovar::ChartDate;
using kovar::Variant;

constexpr int kChannels = 150;
constexpr int kStartYear = 2015;
const ChartDate kYearFrom{1, 1, 2016}; // 366 days: 35,136 quarter-hours

template <typename F> double timed(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A list that nobody reads; the pause is the window's: two ticks of a 100-ms ticker, events processed.
class BenchTarget : public kovar::ChartTarget {
public:
    bool pause = false;
    void showStatistics(const Statistics&) override {}
    void showCounts(const Counts&) override {}
    bool pauseAfterCurve() override
    {
        if (pause)
            platform::waitTicks(counter_, 2, platform::WaitKind::Pause);
        return true;
    }

private:
    platform::FormTimer ticker_{100, false};
    platform::WaitCounter counter_{&ticker_};
};

struct ChartBench {
    kovar::OpenArchive archive;
    std::vector<kovar::PeriodDay> days;
    QImage picture{640, 560, QImage::Format_RGB32};
    kovar::ChartCanvas canvas{&picture};
    BenchTarget target;
    kovar::ChartLegend legend;
    std::vector<float> durationStorage = std::vector<float>(37001, -997.0f);
    int32_t durationFill = 1;
    int32_t durationCount = 0;
    kovar::DurationBuffer buffer{durationStorage, durationFill, durationCount};

    ChartBench()
    {
        archive.buildNew(kChannels, kStartYear, QDate(2016, 1, 1));
        days = kovar::periodDays(kYearFrom, 366, kStartYear);
        std::mt19937 random(28);
        std::normal_distribution<float> noise(0.0f, 4.0f);
        for (const kovar::PeriodDay& day : days)
            for (int q = 1; q <= 96; ++q) {
                float* record = archive.quarterHourArchive().record(day.yearIndex, day.date.month, day.date.day, q);
                for (int c = 1; c <= kChannels; ++c)
                    record[c] = 45.0f + 35.0f * std::sin(float(q) / 15.3f + float(c)) + noise(random);
            }
        for (int c = 1; c <= kChannels; ++c) {
            archive.channelShown[std::size_t(c)] = Variant::fromBoolean(true);
            archive.channelColours[std::size_t(c)] = Variant::fromLong(c * 104729 & 0xFFFFFF);
            archive.channelRightAxis[std::size_t(c)] = Variant::fromBoolean(c % 4 == 0);
        }
        picture.setDotsPerMeterX(3780);
        picture.setDotsPerMeterY(3780);
    }

    kovar::ChartView view(int period, bool quarters, bool duration, bool average) const
    {
        kovar::ChartView v;
        v.date = kYearFrom;
        v.dayNumber = kovar::chartDayNumber(v.date);
        v.weekday = kovar::chartWeekday(v.dayNumber);
        v.period = period;
        v.alwaysQuarterHours = quarters;
        v.durationCurveMode = duration;
        v.averageDayMode = average;
        v.scaleValues = {Variant::fromInteger(100), Variant::fromInteger(-10), Variant::fromInteger(10),
                         Variant::fromInteger(30), Variant::fromInteger(3)};
        v.scales = kovar::drawableChartScales(v.scaleValues);
        return v;
    }

    void draw(const kovar::ChartView& v)
    {
        static const std::array<QString, 8> names = {QString(), "Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
        const kovar::ChartInput input{archive, v, names, legend, buffer};
        kovar::ChartRenderer(canvas, input, target).DrawPeriodChart();
    }

    // The baseline: the same floats summed in the chart's order.
    double sumPass() const
    {
        double sum = 0;
        for (int c = 1; c <= kChannels; ++c) {
            const kovar::ChannelValues values{&archive.quarterHourArchive(), c};
            for (const kovar::PeriodDay& day : days) {
                const float* v = values.quarters(day);
                for (int q = 0; q < 96; ++q, v += values.stride())
                    sum += *v;
            }
        }
        return sum;
    }

    // The sorting a duration curve needs: the summing pass, and each channel's values sorted.
    double sumAndSortPass()
    {
        double sum = 0;
        std::vector<float> channel;
        channel.reserve(35136);
        for (int c = 1; c <= kChannels; ++c) {
            channel.clear();
            const kovar::ChannelValues values{&archive.quarterHourArchive(), c};
            for (const kovar::PeriodDay& day : days) {
                const float* v = values.quarters(day);
                for (int q = 0; q < 96; ++q, v += values.stride()) {
                    sum += *v;
                    channel.push_back(*v);
                }
            }
            std::sort(channel.begin(), channel.end(), std::greater<float>());
            sum += channel.front();
        }
        return sum;
    }
};

void BM_YearCharts150(benchmark::State& state)
{
    bench::ensureApplication();
    const double previousScale = platform::FormTimer::timeScale();
    platform::FormTimer::setTimeScale(0.01); // the smallest: every tick 1 ms
    ChartBench b;
    std::vector<double> baseline, sortBaseline, dayMeans, quarters, duration, durationPaused, averageDay;
    volatile double sink = 0;
    for (auto _ : state) {
        baseline.push_back(timed([&] { sink = sink + b.sumPass(); }));
        sortBaseline.push_back(timed([&] { sink = sink + b.sumAndSortPass(); }));
        dayMeans.push_back(timed([&] { b.draw(b.view(4, false, false, false)); }));
        quarters.push_back(timed([&] { b.draw(b.view(4, true, false, false)); }));
        b.target.pause = false;
        duration.push_back(timed([&] { b.draw(b.view(4, false, true, false)); }));
        b.target.pause = true;
        durationPaused.push_back(timed([&] { b.draw(b.view(4, false, true, false)); }));
        averageDay.push_back(timed([&] { b.draw(b.view(4, false, false, true)); }));
    }
    platform::FormTimer::setTimeScale(previousScale);

    const double base = median(baseline);
    const double sortBase = median(sortBaseline);
    bench::report("\nyear charts of 150 channels, 35,136 values each, %zu runs; median (best)\n", baseline.size());
    bench::report("  baseline: summing pass %.1f ms (%.1f); with each channel sorted %.1f ms (%.1f)\n", base * 1e3,
                  best(baseline) * 1e3, sortBase * 1e3, best(sortBaseline) * 1e3);
    const auto line = [&](const char* what, const std::vector<double>& t, const char* goal) {
        bench::report("  %-44s %7.1f ms (%7.1f)   ratio %5.2f   %s\n", what, median(t) * 1e3, best(t) * 1e3,
                      median(t) / base, goal);
    };
    line("period chart, day means", dayMeans, median(dayMeans) < 0.1 ? "goal < 100 ms: met" : "goal < 100 ms: MISSED");
    line("period chart, every quarter-hour", quarters,
         median(quarters) < 0.1 ? "goal < 100 ms: met" : "goal < 100 ms: MISSED");
    line("duration curves, no pause", duration, "");
    bench::report("  %-44s ratio to the sorting baseline %.2f\n", "", median(duration) / sortBase);
    line("duration curves, pauses of 2 ticks at 1 ms", durationPaused, "");
    line("average day of the year", averageDay, "");
    state.counters["base_ms"] = base * 1e3;
    state.counters["day_means_ms"] = median(dayMeans) * 1e3;
    state.counters["quarters_ms"] = median(quarters) * 1e3;
    state.counters["duration_ms"] = median(duration) * 1e3;
    state.counters["duration_paused_ms"] = median(durationPaused) * 1e3;
    state.counters["average_day_ms"] = median(averageDay) * 1e3;
}
BENCHMARK(BM_YearCharts150)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_SortDurationBuffer(benchmark::State& state)
{
    bench::ensureApplication();
    std::mt19937 random(28);
    std::uniform_real_distribution<float> value(-50.0f, 500.0f);
    std::vector<float> values(35136);
    std::vector<float> storage(37001, -997.0f);
    int32_t fill = 1;
    int32_t count = 0;
    kovar::DurationBuffer buffer(storage, fill, count);
    std::vector<float> plain;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (float& v : values)
            v = value(random);
        buffer.Empty();
        for (float v : values)
            buffer.Append(v);
        ours.push_back(timed([&] { buffer.SortDurationBuffer(); }));
        plain = values;
        theirs.push_back(timed([&] { std::sort(plain.begin(), plain.end(), std::greater<float>()); }));
        if (!std::equal(plain.begin(), plain.end(), storage.begin() + 1))
            state.SkipWithError("the buffer differs from std::sort");
    }
    const double ratio = median(ours) / median(theirs);
    bench::report("\nSortDurationBuffer, 35,136 random values, %zu runs: %.3f ms (%.3f), std::sort %.3f ms (%.3f), "
                  "ratio %.2f, goal <= 1.2: %s\n",
                  ours.size(), median(ours) * 1e3, best(ours) * 1e3, median(theirs) * 1e3, best(theirs) * 1e3, ratio,
                  ratio <= 1.2 ? "met" : "MISSED");
    state.counters["sort_ratio"] = ratio;
}
BENCHMARK(BM_SortDurationBuffer)->Iterations(41)->Unit(benchmark::kMillisecond);

} // namespace
