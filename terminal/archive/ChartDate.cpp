#include "archive/ChartDate.h"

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

    if (d > 28) {
        if (m == 2 && !isChartLeapYear(y)) {
            m = 3;
            d -= 28;
        } else if (m == 2 && d > 29) {
            m = 3;
            d -= 29;
        } else if (d > 30 && (m == 4 || m == 6 || m == 9 || m == 11)) {
            m += 1;
            d -= 30;
        } else if (d > 31 && (m == 1 || m == 3 || m == 5 || m == 7 || m == 8 || m == 10 || m == 12)) {
            d -= 31;
            if (m == 12) {
                m = 1;
                y += 1;
            } else {
                m += 1;
            }
        }
    }

    if (d < 1) {
        if (m == 3) {
            m = 2;
            d += isChartLeapYear(y) ? 29 : 28;
        } else if (m == 5 || m == 7 || m == 10 || m == 12) {
            d += 30;
            m -= 1;
        } else if (m > 1) {
            d += 31;
            m -= 1;
        } else {
            d += 31;
            m = 12;
            y -= 1;
        }
    }

    if (m > 12) {
        m = 1;
        y += 1;
    } else if (m < 1) {
        m = 12;
        y -= 1;
    }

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
    const int r = ((dayNumber - 2) % 7 + 7) % 7;
    return r + 1;
}

} // namespace kovar
