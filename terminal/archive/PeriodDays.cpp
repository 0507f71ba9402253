#include "archive/PeriodDays.h"

#include "archive/SlotArray.h"

namespace kovar {

ChartDate nextCalendarDay(const ChartDate& date)
{
    ChartDate next = date;
    if (++next.day > chartMonthLength(next.month, next.year)) {
        next.day = 1;
        if (++next.month > 12) {
            next.month = 1;
            ++next.year;
        }
    }
    return next;
}

std::vector<PeriodDay> periodDays(const ChartDate& first, int count, int archiveStartYear)
{
    std::vector<PeriodDay> days;
    days.reserve(count > 0 ? std::size_t(count) : 0);
    ChartDate date = first;
    for (int i = 0; i < count; ++i) {
        const int yearIndex = date.year - archiveStartYear;
        days.push_back({date, yearIndex >= 0 && yearIndex < kArchiveYears, yearIndex});
        date = nextCalendarDay(date);
    }
    return days;
}

} // namespace kovar
