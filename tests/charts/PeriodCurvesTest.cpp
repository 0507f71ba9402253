/*
 * Tests the period curves. walkPeriodCurve turns a channel's quarter-hour values into samples
 * placed on the x axis of a day, week, month or year and returns their statistics. The renderer
 * writes the statistics rows, the count labels and the legend from those statistics. Tests fill
 * values through the ChartArchiveTest fixture and then either walk channel 1 through the samples
 * helper or draw a view and read the recorded target, legend, texts and pixels. Further cases
 * cover values around -997 and -999, the value mapping, period lengths, pages of listed channels,
 * days past the archive's end, scales that cannot be drawn, and the average day.
 */
#include "ChartFixture.h"

#include <cmath>

namespace {

using charttest::ChartArchiveTest;
using kovar::ChartDate;
using kovar::Variant;
using kovar::CurveSample;
using kovar::SampleList;

class PeriodCurves : public ChartArchiveTest {
protected:
    // The samples of channel 1 for the view.
    SampleList samples(const kovar::ChartView& v, kovar::CurveStatistics* statistics = nullptr)
    {
        const std::vector<kovar::PeriodDay> d = days(v);
        SampleList list;
        const kovar::CurveStatistics s =
            kovar::walkPeriodCurve(values(1), kovar::PeriodSampling{v.period, v.alwaysQuarterHours, d, {}}, list);
        if (statistics)
            *statistics = s;
        return list;
    }
    static std::vector<int> xs(const std::vector<CurveSample>& points)
    {
        std::vector<int> x;
        for (const CurveSample& p : points)
            x.push_back(p.x);
        return x;
    }
};

TEST_F(PeriodCurves, ADaysStatisticsInTheListAndTheCountLabels)
{
    struct Case {
        const char* what;
        float value;
        QString unit;
        QString average;
        QString sum;
        bool sumShown;
        QString present;
    };
    // The sum is the value times 24 hours, so 10 kW gives 240,0. With °C the sum is computed but
    // not shown. The lowercase °c shows it, because the unit is compared exactly. Averages have
    // two decimals and sums one, both written with a comma.
    const Case cases[] = {
        {"nothing transferred", -997.0f, QStringLiteral("kW"), QStringLiteral("---"), QStringLiteral("---"), true,
         QStringLiteral("0")},
        {"power: value-hours", 10.0f, QStringLiteral("kW"), QStringLiteral("10,00"), QStringLiteral("240,0"), true,
         QStringLiteral("96")},
        {"temperature: no sum", 21.5f, QStringLiteral("°C"), QStringLiteral("21,50"), QStringLiteral("516,0"), false,
         QStringLiteral("96")},
        {"the unit test is exact", 21.5f, QStringLiteral("°c"), QStringLiteral("21,50"), QStringLiteral("516,0"), true,
         QStringLiteral("96")},
    };
    const ChartDate day{2, 1, 2016};
    show(1);
    for (const Case& c : cases) {
        // target is cleared before each drawing, so rows and counts come only from this case.
        target = {};
        archive.channelUnits[1] = Variant::fromText(c.unit);
        fillConstant(1, day, 1, c.value);
        draw(view(day, 1));
        const auto* row = target.row(false, 1);
        ASSERT_NE(row, nullptr) << c.what;
        EXPECT_EQ(row->average, c.average) << c.what;
        EXPECT_EQ(row->sum, c.sum) << c.what;
        EXPECT_EQ(row->sumShown, c.sumShown) << c.what;
        // One channel is shown, so there is one count entry; a day always offers 96 values.
        ASSERT_EQ(target.counts.size(), 1u);
        EXPECT_EQ(target.counts[0].present, c.present) << c.what;
        EXPECT_EQ(target.counts[0].possible, QStringLiteral("von 96"));
        EXPECT_EQ(target.counts[0].colour, colour(1));
    }
}

TEST_F(PeriodCurves, SamplesStandWhereTheirPeriodPutsThem)
{
    // Day d of 2016, counted from 0, holds d * 100 + q. A sample's value therefore shows the day
    // and quarter it came from; 2 January holds 100 + q.
    fill(1, {1, 1, 2016}, 366, [](int d, int q) { return float(d * 100 + q); });

    // Week of quarter-hours: quarter k at 80 + R(k / 672 * 504).
    std::vector<CurveSample> p = samples(view({2, 1, 2016}, 2, true)).points();
    ASSERT_EQ(p.size(), 672u);
    // Each quarter advances 0.75 units: quarter 1 lies at 80.75, quarter 2 at 81.5, quarter 3 at
    // 82.25 and quarter 6 at 84.5. Quarter 672 lands at 80 + 504.
    EXPECT_EQ(xs({p[0], p[1], p[2], p[5]}), (std::vector<int>{81, 82, 82, 84}));
    EXPECT_EQ(p.back().x, 584);

    // Week of 2-hour means, at 86, 92, ... 584: the mean of the 8 quarters before.
    p = samples(view({2, 1, 2016}, 2)).points();
    // 7 days of 12 two-hour means.
    ASSERT_EQ(p.size(), 84u);
    EXPECT_EQ(p[0].x, 86);
    // The first mean covers quarters 1 to 8 of 2 January: 100 + (1 + ... + 8) / 8 = 104.5.
    EXPECT_EQ(p[0].value, 100 + 4.5);
    EXPECT_EQ(p.back().x, 584);

    // Month: the six 4-hour means of the first day; quarter x counts on 2688/448 in every month.
    p = samples(view({1, 1, 2016}, 3)).points();
    ASSERT_EQ(p.size(), 31u * 6);
    // Each quarter advances 1/6 unit, and each mean stands at the end of its 4 hours. Quarters 16,
    // 32, 48, 64, 80 and 96 give 80 + 2.67, 5.33, 8, 10.67, 13.33 and 16.
    EXPECT_EQ(xs({p.begin(), p.begin() + 6}), (std::vector<int>{83, 85, 88, 91, 93, 96}));
    // 31 days * 96 quarters / 6 = 496 units.
    EXPECT_EQ(p.back().x, 80 + 496);

    // Year: day d's mean at 80 + d; of quarter-hours, quarter 48 of day 1 at 80 and quarter 144 at 81 (144 / 35040
    // * 365 is just below one and a half).
    p = samples(view({1, 1, 2016}, 4)).points();
    ASSERT_EQ(p.size(), 366u);
    // The year's days, numbered from 1, stand at 81 through 446 = 80 + 366.
    EXPECT_EQ(xs({p[0], p[1], p[365]}), (std::vector<int>{81, 82, 446}));
    // The mean of quarters 1 to 96 is 48.5, added to 2 January's 100.
    EXPECT_EQ(p[1].value, 100 + 48.5);
    p = samples(view({1, 1, 2016}, 4, true)).points();
    EXPECT_EQ(p[47].x, 80);
    EXPECT_EQ(p[143].x, 81);
}

TEST_F(PeriodCurves, MissingValuesAreGapsAndTheBandsEdgesArePresent)
{
    // Quarters 4 (-997) and 5 (-999) must be gaps. The neighbouring values -996.99, -999.01, -1000
    // and -996.98, and 150, are present. Every later quarter holds 5.
    const float values[] = {-996.99f, -999.01f, -1000.0f, -997.0f, -999.0f, -996.98f, 150.0f};
    fill(1, {2, 1, 2016}, 1, [&](int, int q) { return q <= 7 ? values[q - 1] : 5.0f; });
    kovar::CurveStatistics s;
    const SampleList list = samples(view({2, 1, 2016}, 1), &s);
    ASSERT_EQ(list.samples.size(), 96u);
    for (int q : {1, 2, 3, 6, 7})
        EXPECT_TRUE(list.samples[std::size_t(q - 1)].value) << q;
    EXPECT_FALSE(list.samples[3].value);
    EXPECT_FALSE(list.samples[4].value);
    // 96 quarters minus the two gaps.
    EXPECT_EQ(s.presentCountText(), QStringLiteral("94"));

    // Drawn one unit outside the plot when beyond the scale.
    const kovar::ValueMapping m = kovar::ValueMapping::of(*view({2, 1, 2016}, 1).scales);
    // -1000 and 150 land one unit beyond the plot, at 39 and 541.
    EXPECT_EQ(m.y(-1000, false), 39);
    EXPECT_EQ(m.y(150, false), 541);
    EXPECT_EQ(m.y(55, false), 335);
    // The second argument selects the right scale: 15 maps to 313, and the right scale starts at
    // -3.
    EXPECT_EQ(m.y(15, true), 313);
    EXPECT_EQ(m.rightMin, -3.0);
}

TEST_F(PeriodCurves, PeriodLengths)
{
    // A month counts its calendar month from the given day, so 15 January counts 31 days.
    EXPECT_EQ(kovar::periodDayCount(3, {1, 2, 2016}), 29);
    EXPECT_EQ(kovar::periodDayCount(3, {1, 2, 2017}), 28);
    EXPECT_EQ(kovar::periodDayCount(3, {15, 1, 2016}), 31);
    // A year counts from its start day: from 15 March 2023 it includes 29 February 2024, and from
    // 1 March 2024 it does not.
    EXPECT_EQ(kovar::periodDayCount(4, {15, 3, 2023}), 366);
    EXPECT_EQ(kovar::periodDayCount(4, {1, 1, 2024}), 366);
    EXPECT_EQ(kovar::periodDayCount(4, {1, 3, 2024}), 365);
    // The average day counts its year by the view year alone.
    EXPECT_EQ(kovar::averageDayCount(4, {1, 3, 2020}), 366);
    EXPECT_EQ(kovar::averageDayCount(4, {15, 3, 2023}), 365);

    // A month of February 2016 draws 29 day labels on 464 units and counts 29 days.
    show(1);
    fillConstant(1, {1, 2, 2016}, 29, 1.0f);
    draw(view({1, 2, 2016}, 3));
    // 29 days * 96 = 2784, and all of them are present.
    EXPECT_EQ(target.counts.back().possible, QStringLiteral("von 2784"));
    EXPECT_EQ(target.counts.back().present, QStringLiteral("2784"));
    ASSERT_NE(text(QStringLiteral(" 1 ")), nullptr);
    // 464 units are 29 days of 16 units each.
    EXPECT_EQ(text(QStringLiteral(" 1 "))->position.x(), 80 + 464 - 16);
}

TEST_F(PeriodCurves, StatisticsRowsFollowTheListsPage)
{
    build(60);
    show(1);
    show(31);
    showDerived(0);
    showDerived(1);
    for (int c : {1, 31})
        fillConstant(c, {2, 1, 2016}, 1, float(c));
    // The trailing true fills derived channels 0 and 1 with 7 and 8.
    fill(0, {2, 1, 2016}, 1, [](int, int) { return 7.0f; }, true);
    fill(1, {2, 1, 2016}, 1, [](int, int) { return 8.0f; }, true);

    // The narrow layout's first page: channel 31 is drawn and counted but has no row; B1 writes row 0.
    draw(view({2, 1, 2016}, 1));
    ASSERT_NE(target.row(false, 1), nullptr);
    EXPECT_EQ(target.row(false, 1)->average, QStringLiteral("1,00"));
    // Channel 31 has no row on this page, so only two statistics are written.
    EXPECT_EQ(target.statistics.size(), 2u) << "channel 1 and B1";
    EXPECT_EQ(target.row(true, 0)->average, QStringLiteral("7,00"));
    EXPECT_EQ(target.counts.back().present, QStringLiteral("96")) << "the last shown channel's counts";
    EXPECT_EQ(target.counts.back().colour, colour(31));
    EXPECT_EQ(picture.pixel(300, 550 - (40 + 186)), rgbOf(colour(31))) << "31 at p = R(500 * 41 / 110)";

    // The second page: channel 31 in row 1, B2 in row 0, B1 nowhere.
    target = {};
    kovar::ChartView page2 = view({2, 1, 2016}, 1);
    // The second page lists channels from 31 on.
    page2.firstListedChannel = 31;
    page2.listOnFirstPage = false;
    draw(page2);
    ASSERT_NE(target.row(false, 1), nullptr);
    EXPECT_EQ(target.row(false, 1)->average, QStringLiteral("31,00"));
    ASSERT_NE(target.row(true, 0), nullptr);
    // Row 0 on this page holds derived channel 1's value of 8.
    EXPECT_EQ(target.row(true, 0)->average, QStringLiteral("8,00"));
    EXPECT_EQ(target.statistics.size(), 2u);
}

TEST_F(PeriodCurves, DaysPastTheArchiveHaveNoDataInEveryView)
{
    // The archive ends with 2024: a month from 15 December 2024 reads 17 days and counts 31.
    show(1);
    // 17 days, 15 to 31 December, hold data. The rest of the month lies past the archive's end.
    fillConstant(1, {15, 12, 2024}, 17, 10.0f);
    struct Mode {
        const char* what;
        bool duration;
        bool averageDay;
    };
    // The period chart, the duration curves and the average day must all report the same
    // statistics for these days.
    for (const Mode& mode : {Mode{"period chart", false, false}, Mode{"duration curves", true, false},
                             Mode{"average day", false, true}}) {
        target = {};
        kovar::ChartView v = view({15, 12, 2024}, 3);
        v.durationCurveMode = mode.duration;
        v.averageDayMode = mode.averageDay;
        draw(v);
        const auto* row = target.row(false, 1);
        ASSERT_NE(row, nullptr) << mode.what;
        EXPECT_EQ(row->average, QStringLiteral("10,00")) << mode.what;
        // 10 * 24 hours * 17 days = 4080.
        EXPECT_EQ(row->sum, QStringLiteral("4080,0")) << mode.what;
        // 17 * 96 = 1632 present of 31 * 96 = 2976 possible.
        EXPECT_EQ(target.counts.back().present, QStringLiteral("1632")) << mode.what;
        EXPECT_EQ(target.counts.back().possible, QStringLiteral("von 2976")) << mode.what;
    }

    // The curve breaks after 31 December: 17 days of 4-hour means, then gaps.
    const SampleList list = samples(view({15, 12, 2024}, 3));
    // All 186 four-hour samples exist, but only the 102 of the 17 days have values. Sample 102,
    // the first of January, is a gap.
    ASSERT_EQ(list.samples.size(), 31u * 6);
    EXPECT_EQ(list.points().size(), 17u * 6);
    EXPECT_FALSE(list.samples[17 * 6].value);
}

TEST_F(PeriodCurves, TheLegendHoldsThisDrawingsNumbersOrNoData)
{
    show(1);
    show(2);
    showDerived(4);
    fillConstant(1, {2, 1, 2016}, 1, 10.0f);
    draw(view({2, 1, 2016}, 1));
    // 10 kW over a full day gives an average of 10 and a sum of 240.
    EXPECT_EQ(legend.channelAverages[1], 10.0f);
    EXPECT_EQ(legend.channelSums[1], 240.0f);
    EXPECT_EQ(legend.channelAverages[2], std::nullopt) << "shown without data";
    EXPECT_EQ(legend.channelSums[2], std::nullopt);
    EXPECT_EQ(legend.derivedAverages[4], std::nullopt) << "the period chart does not draw the analytic curve";

    // The next day has no data: nothing of the day before is left.
    draw(view({3, 1, 2016}, 1));
    EXPECT_EQ(legend.channelAverages[1], std::nullopt);
    EXPECT_EQ(legend.channelSums[1], std::nullopt);

    // The average day fills the legend with its own numbers.
    kovar::ChartView average = view({2, 1, 2016}, 1);
    average.averageDayMode = true;
    draw(average);
    EXPECT_EQ(legend.channelAverages[1], 10.0f);
    EXPECT_EQ(legend.channelSums[1], 240.0f);
}

TEST_F(PeriodCurves, ScalesThatCannotBeDrawnLeaveFrameAxisAndTitleOnly)
{
    show(1);
    fillConstant(1, {2, 1, 2016}, 1, 10.0f);
    for (bool duration : {false, true}) {
        target = {};
        kovar::ChartView v = view({2, 1, 2016}, 1);
        v.durationCurveMode = duration;
        // A step of 0 makes drawableChartScales return nothing. The drawing then writes no
        // statistics, no counts, no scale labels and no curve.
        v.scaleValues[2] = Variant::fromInteger(0); // a left step of 0
        v.scales = kovar::drawableChartScales(v.scaleValues);
        ASSERT_FALSE(v.scales);
        draw(v);
        EXPECT_TRUE(target.statistics.empty());
        EXPECT_TRUE(target.counts.empty());
        EXPECT_EQ(legend.channelAverages[1], std::nullopt);
        // The frame's left axis and the time axis's hour lines are still drawn in black.
        EXPECT_EQ(picture.pixel(80, 300), qRgb(0, 0, 0)) << "the left axis";
        EXPECT_EQ(picture.pixel(200, 300), qRgb(0, 0, 0)) << "the time axis's 6 o'clock line";
        EXPECT_NE(text(duration ? QStringLiteral("Tagesdauerlinie  Sa  02.01.2016")
                                : QStringLiteral("Tagesgang (1/4h-Werte)  Sa  02.01.2016")),
                  nullptr);
        EXPECT_EQ(text(QStringLiteral("100,00")), nullptr) << "no scale";
        EXPECT_EQ(pixelsOf(rgbOf(colour(1))), 0) << "no curve";
    }
}

TEST_F(PeriodCurves, TheAverageDayMeansEachQuarterHourOverThePeriodsDays)
{
    show(1);
    // A week from 4 January 2016: day d holds d + q / 100, Thursday has no value, and quarter 50 none on any day.
    fill(1, {4, 1, 2016}, 7, [](int d, int q) { return d == 3 || q == 50 ? -999.0f : float(d) + q / 100.0f; });
    const kovar::ChartView v = view({4, 1, 2016}, 2);
    const std::vector<kovar::PeriodDay> d = days(v);
    SampleList list;
    const kovar::CurveStatistics s = kovar::walkAverageDay(values(1), 2, d, list);
    ASSERT_EQ(list.samples.size(), 96u);
    // Quarter 1 is the mean of d + 0.01 over days 0, 1, 2, 4, 5 and 6; Thursday is left out.
    const double mean = (0 + 1 + 2 + 4 + 5 + 6) / 6.0;
    EXPECT_NEAR(*list.samples[0].value, mean + 0.01, 1e-6) << "the mean of 6 days";
    // The average day uses the day axis, from 85 to 560.
    EXPECT_EQ(list.samples[0].x, 85);
    EXPECT_EQ(list.samples[95].x, 560);
    EXPECT_FALSE(list.samples[49].value) << "quarter 50 missing on every day";
    EXPECT_EQ(s.presentCountText(), QStringLiteral("570")); // 6 days of 95 quarters
    EXPECT_EQ(kovar::CurveStatistics::possibleCountText(s.possible), QStringLiteral("von 672"));

    // A year from 1 March 2020 counts 366 days.
    SampleList year;
    const kovar::ChartView y = view({1, 3, 2020}, 4);
    const std::vector<kovar::PeriodDay> yd =
        kovar::periodDays(y.date, kovar::averageDayCount(4, y.date), kStartYear);
    EXPECT_EQ(kovar::CurveStatistics::possibleCountText(kovar::walkAverageDay(values(1), 4, yd, year).possible),
              QStringLiteral("von 35136"));

    // Through the renderer: the title counts its days, the hour numbers are bold.
    kovar::ChartView drawn = view({1, 3, 2020}, 4);
    drawn.averageDayMode = true;
    draw(drawn);
    EXPECT_NE(text(QStringLiteral("ø Tagesgang des Jahres  ab  01.03.2020  (366Tage)")), nullptr);
    ASSERT_NE(text(QStringLiteral(" 6 ")), nullptr);
    EXPECT_TRUE(text(QStringLiteral(" 6 "))->bold);
    EXPECT_EQ(target.counts.back().possible, QStringLiteral("von 35136"));
}

TEST_F(PeriodCurves, AWeekWithOneDayMissingAveragesSixDays)
{
    show(1);
    // Day 3 holds -997 throughout, and the other six days hold 10.
    fill(1, {4, 1, 2016}, 7, [](int d, int) { return d == 3 ? -997.0f : 10.0f; });
    kovar::ChartView v = view({4, 1, 2016}, 2);
    v.averageDayMode = true;
    draw(v);
    EXPECT_EQ(target.row(false, 1)->average, QStringLiteral("10,00"));
    // The sum covers the six present days: 10 * 24 hours * 6 = 1440.
    EXPECT_EQ(target.row(false, 1)->sum, QStringLiteral("1440,0"));
    // 6 * 96 = 576 present values, while the week still offers 672.
    EXPECT_EQ(target.counts.back().present, QStringLiteral("576"));
    EXPECT_EQ(target.counts.back().possible, QStringLiteral("von 672"));
}

} // namespace
