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

#include <cmath>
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
};

// R, the rounding of chart arithmetic: to the nearest whole number, halves to the even one (the default rounding
// mode of the floating-point unit, which the program never changes).
inline int chartRound(double v)
{
    return int(std::nearbyint(v));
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

// How the period chart samples a curve: the view period (1 day, 2 week, 3 month, 4 year), whether every quarter-hour
// is drawn, and the days of the period from the view date (the day view: the view date alone).
struct PeriodSampling {
    int period = 1;
    bool alwaysQuarterHours = false;
    std::span<const PeriodDay> days;
};

// One curve of the period chart. Every quarter-hour of a day within the archive is read; a present value counts into
// the statistics and into the current interval. The samples:
//   day:                           every quarter q, at 80 + 5 q
//   week, every quarter-hour:      quarter k of the week at 80 + R(k / 672 * 504)
//   week:                          the mean of each 2 hours at 80 + 6, 12, ... 504
//   month, every quarter-hour:     quarter k at 80 + R(k / 2688 * 448), whatever the month's length
//   month:                         the mean of each 4 hours at the x of its last quarter
//   year, every quarter-hour:      quarter k at 80 + R(k / 35040 * 365)
//   year:                          the mean of each day at 80 + 1, 2, ...
// A quarter without a present value, or an interval without one, is a gap. The possible count is 96 for the day, 672
// for the week, and every quarter-hour of the period for month and year (days past the archive included).
template <typename Plot>
CurveStatistics walkPeriodCurve(const ChannelValues& values, const PeriodSampling& sampling, Plot& plot)
{
    CurveStatistics s;
    const int period = sampling.period;
    const bool everyQuarter = sampling.alwaysQuarterHours;
    double intervalSum = 0;
    int intervalCount = 0;
    int j = 0;
    const std::ptrdiff_t stride = values.stride();
    for (std::size_t d = 0; d < sampling.days.size(); ++d) {
        const PeriodDay& day = sampling.days[d];
        const float* v = day.inArchive ? values.quarters(day) : nullptr;
        for (int q = 1; q <= 96; ++q, v = v ? v + stride : nullptr) {
            const int k = int(d) * 96 + q;
            const double value = v ? double(*v) : 0.0;
            const bool present = v && isPresent(value);
            if (present) {
                s.add(value);
                intervalSum += value;
                ++intervalCount;
            }
            int x = 0;
            bool sample = true;
            switch (period) {
            case 1:
                x = 80 + 5 * q;
                break;
            case 2:
                if (everyQuarter) {
                    x = 80 + chartRound(double(k) / 672 * 504);
                } else if (q % 8 == 0) {
                    j += 6;
                    x = 80 + j;
                } else {
                    sample = false;
                }
                break;
            case 3:
                if (everyQuarter || q % 16 == 0)
                    x = 80 + chartRound(double(k) / 2688 * 448);
                else
                    sample = false;
                break;
            case 4:
                if (everyQuarter) {
                    x = 80 + chartRound(double(k) / 35040 * 365);
                } else if (q == 96) {
                    j += 1;
                    x = 80 + j;
                } else {
                    sample = false;
                }
                break;
            default:
                sample = false;
            }
            if (!sample)
                continue;
            if (intervalCount > 0)
                plot.point(x, intervalSum / intervalCount);
            else
                plot.gap();
            intervalSum = 0;
            intervalCount = 0;
        }
    }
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
    const std::ptrdiff_t stride = values.stride();
    for (const PeriodDay& day : days) {
        if (period >= 3)
            s.possible += 96;
        if (!day.inArchive)
            continue;
        const float* v = values.quarters(day);
        for (int q = 1; q <= 96; ++q, v += stride) {
            if (!isPresent(*v))
                continue;
            if (period != 1)
                s.add(*v);
            buffer.Append(*v);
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
    const std::ptrdiff_t stride = values.stride();
    if (period == 1) {
        const float* v = values.quarters(days.front());
        for (int q = 1; q <= 96; ++q, v += stride) {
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
    for (int q = 1; q <= 96; ++q) {
        double quarterSum = 0;
        int quarterCount = 0;
        for (const PeriodDay& day : days) {
            if (!day.inArchive)
                continue;
            const float v = values.quarters(day)[(q - 1) * stride];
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
