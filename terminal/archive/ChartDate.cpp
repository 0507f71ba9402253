/*
 * Calendar arithmetic for the chart's dates: stepped fields are normalised and clamped to the
 * archive's ten years, then counted as days from 1 January 2000, and the weekday comes from that
 * count, so the day count needs a normalised date.
 */
#include "archive/ChartDate.h"

#include "shared/CalendarCarry.h"

namespace kovar {

bool isChartLeapYear(int year)
{
    return year % 4 == 0;
}

int chartMonthLength(int month, int year)
{
    switch (month) {
    case 2:
        return isChartLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

void normaliseChartDate(ChartDate& date, int archiveStartYear)
{
    int& d = date.day;
    int& m = date.month;
    int& y = date.year;

    // The shared carry runs first, so the range clamps below compare a year already corrected for
    // month wraps.
    carryDayIntoMonth(d, m, y);

    if (y < archiveStartYear)
        date = {1, 1, archiveStartYear};
    if (y > archiveStartYear + 9)
        date = {31, 12, archiveStartYear + 9};
}

int chartDayNumber(const ChartDate& date)
{
    int n = 0;
    if (date.year >= 2000) {
        for (int year = 2000; year < date.year; ++year)
            n += isChartLeapYear(year) ? 366 : 365;
    } else {
        for (int year = date.year; year < 2000; ++year)
            n -= isChartLeapYear(year) ? 366 : 365;
    }
    for (int month = 1; month < date.month; ++month)
        n += chartMonthLength(month, date.year);
    return n + date.day - 1;
}

int chartWeekday(int dayNumber)
{
    // Adding 7 before the second modulo keeps negative day numbers (dates before 2000) in 0..6:
    // day 0 gives ((-2) % 7 + 7) % 7 = 5, so weekday 6.
    const int r = ((dayNumber - 2) % 7 + 7) % 7;
    return r + 1;
}

} // namespace kovar
