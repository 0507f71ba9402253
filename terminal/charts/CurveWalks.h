#pragma once

// What each curve of the three chart views plots, without drawing: for one channel and the period's day list, the
// samples in plotting order (an x with a value, or a gap that breaks the curve) and the curve's statistics. The
// renderer maps the samples onto the scales and draws them; tests read them as a list (SampleList).
//
// A plot is any object with point(int x, double value) and gap().

#include "archive/PeriodDays.h"
#include "archive/SlotArray.h"

#include "charts/CurveStatistics.h"
#include "charts/DurationBuffer.h"

#include <array>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>
#include <span>
#include <vector>

namespace kovar {

// The values of one channel: a column of one of the archive's two arrays (measured channel c of the quarter-hour
// archive, or derived channel k of the derived-channel buffer).
struct ChannelValues {
    const SlotArray* array = nullptr;
    int column = 0;

    // Quarter 1 of the day's 96 values; the next quarter is stride() values further.
    const float* quarters(const PeriodDay& day) const
    {
        return array->record(day.yearIndex, day.date.month, day.date.day, 1) + column;
    }
    std::ptrdiff_t stride() const { return array->width(); }
    // The day's 96 values, quarter 1 first. One quarter-hour of a channel lies a whole record from the next, so they
    // are fetched together before they are worked on.
    void readDay(const PeriodDay& day, std::array<float, 96>& out) const
    {
        const float* v = quarters(day);
        const std::ptrdiff_t step = stride();
        for (int q = 0; q < 96; ++q)
            out[std::size_t(q)] = v[q * step];
    }
    // Asks for the day's values ahead of their use, so that they arrive while the day before is worked on.
    void prefetchDay(const PeriodDay& day) const
    {
        if (!day.inArchive)
            return;
        const float* v = quarters(day);
        const std::ptrdiff_t step = stride();
        for (int q = 0; q < 96; ++q)
            __builtin_prefetch(v + q * step);
    }
};

// R, the rounding of chart arithmetic: to the nearest whole number, halves to the even one (the rounding of the
// processor's conversion in its default mode, which the program never changes). `v` lies well within an int.
inline int chartRound(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return int(std::nearbyint(v));
#endif
}

// --- the samples, for tests ------------------------------------------------------------------------------------------

struct CurveSample {
    int x = 0;
    std::optional<double> value; // nothing: a gap
};

struct SampleList {
    std::vector<CurveSample> samples;
    void point(int x, double value) { samples.push_back({x, value}); }
    void gap() { samples.push_back({0, std::nullopt}); }
    // The points alone, in order.
    std::vector<CurveSample> points() const
    {
        std::vector<CurveSample> p;
        for (const CurveSample& s : samples)
            if (s.value)
                p.push_back(s);
        return p;
    }
};

// --- the period curves -------------------------------------------------------------------------------------------------

// The x of quarter-hour k (1, 2, ...) of a period when every quarter-hour is drawn: week 80 + R(k / 672 * 504),
// month and year 80 + R(k / 2688 * 448) and 80 + R(k / 35040 * 365), in double precision in this order (so quarter
// 144 of a year, 144 / 35040 * 365 just below one and a half, stands at 81), the month's whatever its length; the day
// 80 + 5 k.
inline int quarterX(int period, int k)
{
    switch (period) {
    case 2:
        return 80 + chartRound(double(k) / 672 * 504);
    case 3:
        return 80 + chartRound(double(k) / 2688 * 448);
    case 4:
        return 80 + chartRound(double(k) / 35040 * 365);
    default:
        return 80 + 5 * k;
    }
}

// How the period chart samples a curve: the view period (1 day, 2 week, 3 month, 4 year), whether every quarter-hour
// is drawn, and the days of the period from the view date (the day view: the view date alone). `xOfQuarter` may hold
// quarterX(period, k) at k - 1 for every quarter-hour of the days, worked out once for all curves of a drawing.
struct PeriodSampling {
    int period = 1;
    bool alwaysQuarterHours = false;
    std::span<const PeriodDay> days;
    std::span<const int16_t> xOfQuarter;
};

// One curve of the period chart. Every quarter-hour of a day within the archive is read; a present value counts into
// the statistics and into the current interval. The samples:
//   day:                           every quarter q, at 80 + 5 q
//   week, every quarter-hour:      quarter k of the week at quarterX
//   week:                          the mean of each 2 hours at 80 + 6, 12, ... 504
//   month, every quarter-hour:     quarter k at quarterX
//   month:                         the mean of each 4 hours at the quarterX of its last quarter
//   year, every quarter-hour:      quarter k at quarterX
//   year:                          the mean of each day at 80 + 1, 2, ...
// A quarter without a present value, or an interval without one, is a gap. The possible count is 96 for the day, 672
// for the week, and every quarter-hour of the period for month and year (days past the archive included). The sum
// adds 0.25 v of each present value in the order the values are read.
template <typename Plot>
CurveStatistics walkPeriodCurve(const ChannelValues& values, const PeriodSampling& sampling, Plot& plot)
{
    CurveStatistics s;
    const int period = sampling.period;
    if (period < 1 || period > 4)
        return s;
    const bool everyQuarter = period == 1 || sampling.alwaysQuarterHours;
    // The quarter-hours of one mean: 2 hours, 4 hours, a day.
    const int interval = period == 2 ? 8 : period == 3 ? 16 : 96;
    const bool table = sampling.xOfQuarter.size() >= sampling.days.size() * 96;
    double sum = 0;
    int64_t present = 0;
    int j = 0;
    std::array<float, 96> dayValues;
    dayValues.fill(kNotTransferred);
    for (std::size_t d = 0; d < sampling.days.size(); ++d) {
        const bool inArchive = sampling.days[d].inArchive;
        if (inArchive)
            values.readDay(sampling.days[d], dayValues);
        if (d + 1 < sampling.days.size())
            values.prefetchDay(sampling.days[d + 1]);
        const int k0 = int(d) * 96;
        if (everyQuarter) {
            for (int q = 1; q <= 96; ++q) {
                const int k = k0 + q;
                const int x = period == 1 ? 80 + 5 * q
                              : table     ? sampling.xOfQuarter[std::size_t(k - 1)]
                                          : quarterX(period, k);
                const double v = dayValues[std::size_t(q - 1)];
                if (inArchive && isPresent(v)) {
                    sum += 0.25 * v;
                    ++present;
                    plot.point(x, v);
                } else {
                    plot.gap();
                }
            }
            continue;
        }
        for (int first = 1; first <= 96; first += interval) {
            double intervalSum = 0;
            int intervalCount = 0;
            if (inArchive) {
                for (int q = first; q < first + interval; ++q) {
                    const double v = dayValues[std::size_t(q - 1)];
                    if (isPresent(v)) {
                        sum += 0.25 * v;
                        intervalSum += v;
                        ++intervalCount;
                    }
                }
            }
            present += intervalCount;
            int x;
            if (period == 3) {
                const int k = k0 + first + interval - 1;
                x = table ? sampling.xOfQuarter[std::size_t(k - 1)] : quarterX(3, k);
            } else {
                j += period == 2 ? 6 : 1;
                x = 80 + j;
            }
            if (intervalCount > 0)
                plot.point(x, intervalSum / intervalCount);
            else
                plot.gap();
        }
    }
    s.sum = sum;
    s.hours = 0.25 * double(present);
    s.possible = period == 1 ? 96 : period == 2 ? 672 : int64_t(sampling.days.size()) * 96;
    return s;
}

// --- the duration curves -----------------------------------------------------------------------------------------------

// One duration curve: the present values of the period go into the buffer in the order they are read, are sorted
// from the largest to the smallest, and the sorted value i is drawn:
//   day:    every value, at 80 + 5 i
//   week:   two of every three (positions 3, 6, ... are left out), at 80 + 1, 2, ...
//   month:  positions 1, 7, 13, ... and the last one, at 80 + 1, 2, ...
//   year:   positions 1, 81, 161, ... and the last one, at 80 + 1, 2, ...
// The sum of the day is made over the sorted values, that of the other periods while they are read. The possible
// count is 96 for the day, 672 for the week, every quarter-hour of the period for month and year.
template <typename Plot>
CurveStatistics walkDurationCurve(const ChannelValues& values, int period, std::span<const PeriodDay> days,
                                  DurationBuffer& buffer, Plot& plot)
{
    CurveStatistics s;
    buffer.Empty();
    std::array<float, 96> dayValues;
    for (const PeriodDay& day : days) {
        if (period >= 3)
            s.possible += 96;
        if (!day.inArchive)
            continue;
        values.readDay(day, dayValues);
        for (float v : dayValues) {
            if (!isPresent(v))
                continue;
            if (period != 1)
                s.add(v);
            buffer.Append(v);
        }
    }
    buffer.SortDurationBuffer();

    const int32_t count = buffer.durationCount();
    double skipCounter = period == 3 ? 6 : period == 4 ? 81 : 0;
    int plotPos = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const float v = buffer.at(i);
        int x = 0;
        if (period == 1) {
            x = 80 + 5 * i;
            if (isPresent(v))
                s.add(v);
        } else if (period == 2) {
            skipCounter += 1;
            if (skipCounter >= 2.5) {
                skipCounter = 0;
                continue;
            }
            x = 80 + ++plotPos;
        } else {
            skipCounter += 1;
            if (!(skipCounter > (period == 3 ? 5.9 : 79.9) || i == count))
                continue;
            skipCounter = 0;
            x = 80 + ++plotPos;
        }
        if (isPresent(v))
            plot.point(x, v);
        else
            plot.gap();
    }
    if (period == 1)
        s.possible = 96;
    else if (period == 2)
        s.possible = 672;
    return s;
}

// The analytic annual duration curve, derived channel 4: stored in year index 1 in the order of its places through a
// year of 365 days (the calendar of archiveStartYear, or of archiveStartYear + 2 when that year is a leap year), it is
// drawn as stored, without a sort: the values at places 1, 81, 161, ... at x 81, 82, ... 518. A missing value (the
// curve was never computed) is a gap and counts into no statistic.
template <typename Plot>
CurveStatistics walkAnalyticCurve(const SlotArray& derived, int archiveStartYear, Plot& plot)
{
    CurveStatistics s;
    const ChartDate first{1, 1, archiveStartYear + (archiveStartYear % 4 == 0 ? 2 : 0)};
    const ChannelValues values{&derived, 4};
    double skipCounter = 81;
    int plotPos = 1;
    for (PeriodDay day : periodDays(first, 365, archiveStartYear)) {
        day.yearIndex = 1;
        const float* v = values.quarters(day);
        for (int q = 1; q <= 96; ++q, v += values.stride()) {
            const bool present = isPresent(*v);
            if (present)
                s.add(*v);
            if (skipCounter > 79.9) {
                skipCounter = 0;
                if (present)
                    plot.point(80 + plotPos, *v);
                else
                    plot.gap();
                ++plotPos;
            }
            skipCounter += 1;
        }
    }
    s.possible = 365 * 96;
    return s;
}

// --- the average day -----------------------------------------------------------------------------------------------------

// One curve of the average day: for each quarter-hour q (outer loop) the mean of its present values over the days of
// the period (inner loop), at 80 + 5 q; the day view plots the view date's own values. A quarter-hour without a present
// value on any day is a gap. The possible count is 96 for the day, 672 for the week, every quarter-hour of the period
// for month and year.
template <typename Plot>
CurveStatistics walkAverageDay(const ChannelValues& values, int period, std::span<const PeriodDay> days, Plot& plot)
{
    CurveStatistics s;
    if (period < 1 || period > 4 || days.empty())
        return s;
    if (period == 1) {
        const float* v = values.quarters(days.front());
        for (int q = 1; q <= 96; ++q, v += values.stride()) {
            if (isPresent(*v)) {
                s.add(*v);
                plot.point(80 + 5 * q, *v);
            } else {
                plot.gap();
            }
        }
        s.possible = 96;
        return s;
    }
    // The days' values side by side (missing for a day past the archive), then each quarter-hour over the days.
    std::vector<std::array<float, 96>> dayRows(days.size());
    for (std::size_t d = 0; d < days.size(); ++d) {
        if (days[d].inArchive)
            values.readDay(days[d], dayRows[d]);
        else
            dayRows[d].fill(-997.0f);
    }
    for (int q = 1; q <= 96; ++q) {
        double quarterSum = 0;
        int quarterCount = 0;
        for (const std::array<float, 96>& day : dayRows) {
            const float v = day[std::size_t(q - 1)];
            if (isPresent(v)) {
                s.add(v);
                quarterSum += v;
                ++quarterCount;
            }
        }
        if (quarterCount > 0)
            plot.point(80 + 5 * q, quarterSum / quarterCount);
        else
            plot.gap();
    }
    s.possible = period == 2 ? 672 : int64_t(days.size()) * 96;
    return s;
}

} // namespace kovar
