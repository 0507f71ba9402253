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

int periodDayCount(int period, const ChartDate& viewDate)
{
    switch (period) {
    case 1:
        return 1;
    case 2:
        return 7;
    case 3:
        return chartMonthLength(viewDate.month, viewDate.year);
    case 4:
        return (viewDate.year % 4 == 0 && viewDate.month < 3) || (viewDate.year % 4 == 3 && viewDate.month > 2) ? 366
                                                                                                                : 365;
    default:
        return 0;
    }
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
