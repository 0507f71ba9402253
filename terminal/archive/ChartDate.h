#pragma once

namespace kovar {

// A date of the evaluation window as its three fields hold it (the view date, the work date). The fields may lie
// outside the calendar while a caller steps them; normaliseChartDate brings them back.
struct ChartDate {
    int day = 1;
    int month = 1;
    int year = 2000;

    friend bool operator==(const ChartDate&, const ChartDate&) = default;
};

// Leap years are those divisible by 4 (the archive's years lie within 2000..2059).
bool isChartLeapYear(int year);
int chartMonthLength(int month, int year);

// One pass in four stages, each applying at most the first of its rules that matches:
//  1. a day beyond its month (only when above 28) moves into the next month, or from December into January of the
//     next year;
//  2. a day below 1 moves to the end of the previous month, or from January into December of the previous year;
//  3. a month above 12 or below 1 wraps into the next or previous year;
//  4. a date before 1 January of `archiveStartYear` becomes that day; then a date after 31 December of
//     `archiveStartYear` + 9 becomes that day.
// So one call carries a day across at most one month boundary: day 65 of January becomes day 34 of February.
void normaliseChartDate(ChartDate& date, int archiveStartYear);

// Days from 1 January 2000 (day 0) to the date, which must be normalised.
int chartDayNumber(const ChartDate& date);
// The weekday of a day number: 1 Monday .. 7 Sunday (1 January 2000 is a Saturday, 6).
int chartWeekday(int dayNumber);

} // namespace kovar
