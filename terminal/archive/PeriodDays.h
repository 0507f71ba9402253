#pragma once

#include "archive/ChartDate.h"

#include <vector>

namespace kovar {

// One calendar day of a period that the charts or the exports walk from the view date.
struct PeriodDay {
    ChartDate date;
    // The day lies within the archive's ten years. A period that runs past 31 December of the archive's last year
    // goes on with the calendar's real days, and those have no data: the charts leave them out of curves, sums, means
    // and present counts (the possible count still counts their quarter-hours); the exports end before them.
    bool inArchive = true;
    // The year index of the day in the archive (meaningful only when inArchive).
    int yearIndex = 0;
};

// `count` consecutive calendar days from `first`, which must be a normalised date of the archive beginning in
// `archiveStartYear`. Made once per drawing or export and used for every channel.
std::vector<PeriodDay> periodDays(const ChartDate& first, int count, int archiveStartYear);

// The calendar day after `date` (leap years by year mod 4), without the archive's bounds.
ChartDate nextCalendarDay(const ChartDate& date);

} // namespace kovar
