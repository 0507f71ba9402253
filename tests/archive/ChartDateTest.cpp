/*
 * Tests the date rules of the chart view. normaliseChartDate repairs an out-of-range day or month
 * by carrying at most one month. It then clamps the date to the ten archive years from startYear,
 * so for a start of 2010 the range is 1.1.2010 to 31.12.2019. chartDayNumber counts days with 1
 * January 2000 as 0. chartWeekday maps a day number to 1 for Monday through 7 for Sunday.
 */
#include "archive/ChartDate.h"

#include <gtest/gtest.h>

using kovar::ChartDate;

namespace {

struct NormaliseCase {
    const char* label;
    ChartDate in;
    int startYear;
    ChartDate out;
};

TEST(ChartDate, OnePassRepairsADayByAtMostOneMonthAndClampsToTheArchivesYears)
{
    // The surplus days move into the next month and are reduced by the month's length once: 31
    // February 2014 is 31 - 28 = 3 March, and 65 January becomes 34 February. Day 0 or less counts
    // back from the end of the previous month, so -6 March 2016 is 29 - 6 = 23 February.
    const NormaliseCase cases[] = {
        {"31 April", {31, 4, 2014}, 2010, {1, 5, 2014}},
        {"31 February", {31, 2, 2014}, 2010, {3, 3, 2014}},
        {"31 February, leap year", {31, 2, 2016}, 2010, {2, 3, 2016}},
        {"29 February stays in a leap year", {29, 2, 2016}, 2010, {29, 2, 2016}},
        {"29 February of another year", {29, 2, 2015}, 2010, {1, 3, 2015}},
        {"32 January", {32, 1, 2014}, 2010, {1, 2, 2014}},
        {"32 December", {32, 12, 2014}, 2010, {1, 1, 2015}},
        {"31 December stays", {31, 12, 2014}, 2010, {31, 12, 2014}},
        {"0 March, leap year", {0, 3, 2016}, 2010, {29, 2, 2016}},
        {"0 March", {0, 3, 2015}, 2010, {28, 2, 2015}},
        {"-6 March, leap year", {-6, 3, 2016}, 2010, {23, 2, 2016}},
        {"-6 March", {-6, 3, 2015}, 2010, {22, 2, 2015}},
        {"0 May", {0, 5, 2014}, 2010, {30, 4, 2014}},
        {"0 August", {0, 8, 2014}, 2010, {31, 7, 2014}},
        {"0 January", {0, 1, 2014}, 2010, {31, 12, 2013}},
        {"0 January before the archive", {0, 1, 2010}, 2010, {1, 1, 2010}},
        {"32 December of the last year", {32, 12, 2019}, 2010, {31, 12, 2019}},
        {"month 13", {5, 13, 2014}, 2010, {5, 1, 2015}},
        {"month 0", {5, 0, 2014}, 2010, {5, 12, 2013}},
        {"65 January is only partly repaired", {65, 1, 2014}, 2010, {34, 2, 2014}},
        {"a year after the archive", {15, 6, 2025}, 2010, {31, 12, 2019}},
        {"a year before the archive", {15, 6, 2005}, 2010, {1, 1, 2010}},
    };
    for (const NormaliseCase& c : cases) {
        // normaliseChartDate changes its argument in place, so a copy is repaired and compared.
        ChartDate d = c.in;
        kovar::normaliseChartDate(d, c.startYear);
        EXPECT_EQ(d, c.out) << c.label << ": " << d.day << "." << d.month << "." << d.year;
    }
}

TEST(ChartDate, DayNumberAndWeekdayCountFromTheFirstOfJanuary2000)
{
    struct Case {
        ChartDate date;
        int dayNumber;
        int weekday;
    };
    const Case cases[] = {
        {{1, 1, 2000}, 0, 6},   // Saturday
        {{2, 1, 2000}, 1, 7},   // Sunday
        {{3, 1, 2000}, 2, 1},   // Monday
        {{1, 1, 2004}, 1461, 4}, // Thursday
        {{1, 3, 2016}, 5904, 2}, // Tuesday
        {{15, 3, 2014}, 5187, 6}, // Saturday
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kovar::chartDayNumber(c.date), c.dayNumber) << c.date.day << "." << c.date.month << "." << c.date.year;
        EXPECT_EQ(kovar::chartWeekday(c.dayNumber), c.weekday) << c.dayNumber;
    }
}

} // namespace
