#pragma once

#include "archive/DateRangeFields.h"
#include "archive/OpenArchive.h"

namespace kovar {

// The two destructive maintenance functions of the special-functions panel, on the open archive in memory. Neither
// evaluates, redraws nor saves: the file changes when the window closes with saving, the derived channels when the
// formulas are evaluated next, the chart at its next drawing.
//
// Both leave the two settings that live in slots of 31 February of year index 1 (the packet option in channel 0,
// quarter 2, and the duration-curve defaults marker in derived channel 0, quarter 1) as they are.
class ArchiveMaintenance {
public:
    explicit ArchiveMaintenance(OpenArchive& archive) : a_(archive) {}

    // Marks a box of dates as not yet transferred (-997) in every channel 0..N and every derived channel 0..4, quarters
    // 1..96: every day of the range's day span, in every month of its month span, in every year of its year span
    // (calendar years, archiveStartYear being year index 0). The spans are independent: 01.03.-31.05. is March to May
    // whole, 15.03.-10.05. nothing (days 15..10 is empty). Impossible dates inside the box (30 February) are set too.
    // The spans are cut to the archive's slots; the caller checks the dates first.
    void deleteDates(const DateRange& range);

    // Moves the archive's ten-year window on by one year: archiveStartYear + 1 (of the type it had), the values of
    // months 1..12, days 1..31, quarters 1..96 in every channel 0..N and in derived channels 0..3 one year index
    // down, year index 9 -997. Month 0, day 0 and quarter 0 stay where they are, and so does derived channel 4 (the
    // analytic curve belongs to year index 1). False, and nothing changed, when archiveStartYear is no whole number.
    bool shiftFirstYear();

private:
    OpenArchive& a_;
};

} // namespace kovar
