#include "archive/ChannelList.h"
#include "archive/PeriodDays.h"

#include <gtest/gtest.h>

#include <algorithm>

using kovar::ChartDate;

namespace {

TEST(PeriodDays, WalksTheCalendarAndMarksTheDaysPastTheArchive)
{
    struct Case {
        ChartDate first;
        int count;
        ChartDate last;
        int inArchive;
    };
    // An archive of 2015 .. 2024.
    const Case cases[] = {
        {{1, 2, 2016}, 29, {29, 2, 2016}, 29},
        {{1, 2, 2017}, 29, {1, 3, 2017}, 29},
        {{15, 3, 2023}, 366, {14, 3, 2024}, 366},
        {{28, 12, 2015}, 7, {3, 1, 2016}, 7},
        // Past 31 December of the last year the calendar goes on, without data.
        {{15, 12, 2024}, 31, {14, 1, 2025}, 17},
        {{1, 3, 2024}, 365, {28, 2, 2025}, 306},
    };
    for (const Case& c : cases) {
        const std::vector<kovar::PeriodDay> days = kovar::periodDays(c.first, c.count, 2015);
        ASSERT_EQ(int(days.size()), c.count);
        EXPECT_EQ(days.front().date, c.first);
        EXPECT_EQ(days.back().date, c.last) << c.first.day << "." << c.first.month << "." << c.first.year;
        EXPECT_EQ(int(std::count_if(days.begin(), days.end(), [](const auto& d) { return d.inArchive; })), c.inArchive);
        EXPECT_EQ(days.front().yearIndex, c.first.year - 2015);
    }
}

TEST(StatisticsRows, ChannelsOnOtherPagesAndTheSharedFormulaRowGetNoRow)
{
    // Narrow layout: rows 1..30 from the first listed channel.
    EXPECT_EQ(kovar::measuredStatisticsRow(31, 1, false), std::nullopt);
    EXPECT_EQ(kovar::measuredStatisticsRow(31, 31, false), 1);
    EXPECT_EQ(kovar::measuredStatisticsRow(60, 1, true), 60);
    EXPECT_EQ(kovar::measuredStatisticsRow(30, 31, true), std::nullopt);
    // B1 and B2 share row 0 in the narrow layout: B1 on the first page, B2 on the others.
    EXPECT_EQ(kovar::derivedStatisticsRow(0, false, true), 0);
    EXPECT_EQ(kovar::derivedStatisticsRow(1, false, true), std::nullopt);
    EXPECT_EQ(kovar::derivedStatisticsRow(0, false, false), std::nullopt);
    EXPECT_EQ(kovar::derivedStatisticsRow(1, false, false), 0);
    EXPECT_EQ(kovar::derivedStatisticsRow(1, true, false), 1);
    EXPECT_EQ(kovar::derivedStatisticsRow(3, false, false), 3);
}

} // namespace
