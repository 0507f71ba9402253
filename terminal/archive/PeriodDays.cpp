/*
 * Turns a first date and a day count into consecutive calendar days for charts and exports, with
 * each day's year index and whether it lies inside the archive's years.
 */
#include "archive/PeriodDays.h"

#include "archive/SlotArray.h"

#include "shared/CalendarCarry.h"

namespace kovar {

ChartDate nextCalendarDay(const ChartDate& date)
{
    ChartDate next = date;
    ++next.day;
    carryDayIntoMonth(next.day, next.month, next.year);
    return next;
}

std::vector<PeriodDay> periodDays(const ChartDate& first, int count, int archiveStartYear)
{
    std::vector<PeriodDay> days;
    days.reserve(count > 0 ? std::size_t(count) : 0);
    ChartDate date = first;
    for (int i = 0; i < count; ++i) {
        const int yearIndex = date.year - archiveStartYear;
        // Days before the start year get a negative index and count as outside, just as days past
        // the archive's last year do.
        days.push_back({date, yearIndex >= 0 && yearIndex < kArchiveYears, yearIndex});
        date = nextCalendarDay(date);
    }
    return days;
}

} // namespace kovar
