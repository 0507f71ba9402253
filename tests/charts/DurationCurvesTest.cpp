/*
 * Tests the duration curves. walkDurationCurve sorts a channel's values through a DurationBuffer
 * and thins them onto the x axis of the period, walkAnalyticCurve draws the stored derived curve,
 * and the renderer pauses between the curves of a month or a year and writes the statistics rows.
 * Each test fills values through the ChartArchiveTest fixture, then either walks a curve directly
 * or draws a view, and compares points, counts, texts and pixels. The case loop resets channel 1
 * to -997 after each case so that the next case starts from an empty channel.
 */
#include "ChartFixture.h"

#include <functional>

namespace {

using charttest::ChartArchiveTest;
using kovar::ChartDate;
using kovar::Variant;
using kovar::CurveSample;
using kovar::SampleList;

class DurationCurves : public ChartArchiveTest {
protected:
    // The buffer is built on the fixture's duration storage, fill and count, so buffer.at reads
    // the same positions that the walk wrote.
    kovar::DurationBuffer buffer{durationStorage, durationFill, durationCount};
};

TEST_F(DurationCurves, SortedValuesAreThinnedOntoTheHourAxis)
{
    struct Case {
        const char* what;
        int period;
        ChartDate from;
        int presentPerDay; // quarters 1..n of each day hold a value
        std::size_t points;
        int lastX;
        QString present;
        QString possible;
    };
    // Every case satisfies points = lastX - 80. The week draws 448 of its 672 values.
    const Case cases[] = {
        {"day", 1, {2, 1, 2016}, 96, 96, 560, QStringLiteral("96"), QStringLiteral("von 96")},
        {"day of 40 values", 1, {2, 1, 2016}, 40, 40, 280, QStringLiteral("40"), QStringLiteral("von 96")},
        {"week", 2, {2, 1, 2016}, 96, 448, 528, QStringLiteral("672"), QStringLiteral("von 672")},
        {"month of 31 days", 3, {15, 1, 2016}, 96, 497, 577, QStringLiteral("2976"), QStringLiteral("von 2976")},
        {"month of 28 days", 3, {1, 2, 2017}, 96, 449, 529, QStringLiteral("2688"), QStringLiteral("von 2688")},
        {"year of 365 days", 4, {1, 1, 2017}, 96, 439, 519, QStringLiteral("35040"), QStringLiteral("von 35040")},
        {"year of 366 days", 4, {1, 1, 2016}, 96, 441, 521, QStringLiteral("35136"), QStringLiteral("von 35136")},
    };
    for (const Case& c : cases) {
        const kovar::ChartView v = view(c.from, c.period);
        const std::vector<kovar::PeriodDay> d = days(v);
        // Quarter q of day d holds d * 96 + q, so every value is distinct and the values rise
        // across the period. Quarters after presentPerDay hold -997 and stay out of the curve.
        fill(1, c.from, int(d.size()), [&](int day, int q) { return q <= c.presentPerDay ? float(day * 96 + q) : -997.0f; });
        SampleList list;
        const kovar::CurveStatistics s = kovar::walkDurationCurve(values(1), c.period, d, buffer, list);
        const std::vector<CurveSample> p = list.points();
        ASSERT_EQ(p.size(), c.points) << c.what;
        // A day starts at x 85 and steps by 5, for example 85 + 95 * 5 = 560 for 96 values. Every
        // other period starts at 81 and steps by 1.
        EXPECT_EQ(p.front().x, c.period == 1 ? 85 : 81) << c.what;
        EXPECT_EQ(p.back().x, c.lastX) << c.what;
        for (std::size_t i = 1; i < p.size(); ++i) {
            ASSERT_EQ(p[i].x, p[i - 1].x + (c.period == 1 ? 5 : 1)) << c.what;
            // The values are distinct, so the thinned curve must fall strictly and not merely stay
            // level.
            ASSERT_LT(*p[i].value, *p[i - 1].value) << c.what << ": falling";
        }
        EXPECT_EQ(*p.front().value, buffer.at(1)) << c.what << ": the largest first";
        // The smallest is drawn last, except in the week, whose position 672 is a third one.
        EXPECT_EQ(*p.back().value, buffer.at(buffer.durationCount() - (c.period == 2 ? 1 : 0))) << c.what;
        // The present count covers every sorted value, not only the drawn points: 672 for the
        // week, although only 448 points are drawn.
        EXPECT_EQ(s.presentCountText(), c.present) << c.what;
        EXPECT_EQ(kovar::CurveStatistics::possibleCountText(s.possible), c.possible) << c.what;
        // Resets channel 1 so that the next case's buffer sees only its own values.
        fillConstant(1, c.from, int(d.size()), -997.0f);
    }
}

TEST_F(DurationCurves, TheWeekLeavesOutEveryThirdValue)
{
    // All 672 quarters of the week from 2 January 2016 hold distinct rising values.
    fill(1, {2, 1, 2016}, 7, [](int day, int q) { return float(day * 96 + q); });
    const kovar::ChartView v = view({2, 1, 2016}, 2);
    SampleList list;
    kovar::walkDurationCurve(values(1), 2, days(v), buffer, list);
    const std::vector<CurveSample> p = list.points();
    // The sorted values are 672, 671, ...: positions 3, 6, ... (values 670, 667, ...) and 672's smallest are out.
    EXPECT_EQ(*p[0].value, 672);
    EXPECT_EQ(*p[1].value, 671);
    EXPECT_EQ(*p[2].value, 669);
    // The last point is 2, so the value 1 is not drawn.
    EXPECT_EQ(*p.back().value, 2);
}

TEST_F(DurationCurves, MonthAndYearPauseAfterEachCurve)
{
    // Three channels are shown, so each drawing walks three curves.
    show(1);
    show(2);
    show(3);
    for (int period : {1, 2, 3, 4}) {
        target = {};
        kovar::ChartView v = view({1, 1, 2016}, period);
        v.durationCurveMode = true;
        draw(v);
        // Only month (3) and year (4) pause, once after each of the three curves. Day and week
        // never pause.
        EXPECT_EQ(target.pauses, period >= 3 ? 3 : 0) << period;
        EXPECT_EQ(target.counts.size(), 3u) << "each curve writes the counts";
    }
    // The year's title is checked after the loop, whose last drawing is period 4.
    EXPECT_NE(text(QStringLiteral("Jahresdauerlinie  ab  01.01.2016")), nullptr);
}

TEST_F(DurationCurves, TheAnalyticCurveIsDrawnAsStoredFromYearIndexOne)
{
    // Each place of the curve holds month * 100 + day of the calendar the curve is stored on.
    const auto storeCurve = [&](int calendarYear) {
        // Day by day, fills quarters 1 to 96 of derived channel 4 with a value that encodes month
        // and day.
        for (const kovar::PeriodDay& day : kovar::periodDays({1, 1, calendarYear}, 365, kStartYear))
            for (int q = 1; q <= 96; ++q)
                archive.derivedValue(1, day.date.month, day.date.day, q, 4) = float(day.date.month * 100 + day.date.day);
    };
    // An archive beginning in 2024 keeps it on the calendar of 2026 (28 days in February), as stored in index 1.
    storeCurve(2026);
    SampleList list;
    // Walks the derived buffer for an archive beginning in 2024.
    const kovar::CurveStatistics s = kovar::walkAnalyticCurve(archive.derivedChannelBuffer(), 2024, list);
    const std::vector<CurveSample> p = list.points();
    // 365 days of the analytic curve give 438 points, from x 81 to x 518.
    ASSERT_EQ(p.size(), 438u);
    EXPECT_EQ(p.front().x, 81);
    EXPECT_EQ(p.back().x, 518);
    const std::vector<kovar::PeriodDay> calendar = kovar::periodDays({1, 1, 2026}, 365, 2024);
    for (std::size_t n = 0; n < p.size(); ++n) {
        // Point n reads value 80 * n + 1 of the 35040, which lies on day (80 * n) / 96. Point 1
        // reads the 81st value and is still on 1 January.
        const ChartDate date = calendar[(80 * n) / 96].date; // the 1st, 81st, 161st, ... value of the walk
        ASSERT_EQ(*p[n].value, date.month * 100 + date.day) << n;
    }
    EXPECT_EQ(s.presentCountText(), QStringLiteral("35040"));

    // Through the renderer (an archive beginning in 2015 walks its own calendar): row 4 with its sum, whatever the
    // unit and the layout.
    storeCurve(2015);
    // The second part draws through the renderer, with derived row 4 shown and a temperature unit
    // set.
    showDerived(4);
    archive.derivedUnits[4] = Variant::fromText(QStringLiteral("°C"));
    kovar::ChartView v = view({1, 1, 2016}, 4);
    v.durationCurveMode = true;
    draw(v);
    const auto* row = target.row(true, 4);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->sumShown);
    // The expected sum text is built from the walk's own sum and hours, so the renderer must use
    // the same numbers.
    EXPECT_EQ(row->sum, (kovar::CurveStatistics{s.sum, s.hours, 0}.sumText()));
    // The legend's average is the walk's sum divided by its hours.
    EXPECT_EQ(legend.derivedAverages[4], float(s.sum / s.hours));
    EXPECT_EQ(picture.pixel(81, 550 - 541), rgbOf(0x00C004)) << "the first value (101) above the scale";
}

TEST_F(DurationCurves, AnAnalyticCurveNeverComputedHasNoStatistics)
{
    // Nothing was stored for the analytic curve. The row shows --- for both average and sum, the
    // legend holds no average, and no pixel has the curve's colour.
    showDerived(4);
    kovar::ChartView v = view({1, 1, 2016}, 4);
    v.durationCurveMode = true;
    draw(v);
    const auto* row = target.row(true, 4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->average, QStringLiteral("---"));
    EXPECT_EQ(row->sum, QStringLiteral("---"));
    EXPECT_EQ(legend.derivedAverages[4], std::nullopt);
    EXPECT_EQ(pixelsOf(rgbOf(0x00C004)), 0);
}

} // namespace
