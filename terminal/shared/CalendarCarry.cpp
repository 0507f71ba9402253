/*
 * Normalises a stepped day, month and year in place: a chain of month-length checks moves the day,
 * then a final check wraps the month into the adjacent year.
 */
#include "shared/CalendarCarry.h"

namespace kovar {

void carryDayIntoMonth(int& d, int& m, int& y)
{
    const bool leap = y % 4 == 0;
    // Example: 31 April 2023 (d=31, m=4) has d above 30 in a 30-day month, so it becomes 1 May. 30
    // February of a non-leap year becomes 2 March.
    if (d > 28) {
        if (m == 2 && !leap) {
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
    } else if (d < 1) {
        // Example: day 0 of March 2024 gives 29 February 2024. Day 0 of March 2023 gives 28
        // February 2023.
        if (m == 3) {
            m = 2;
            d += leap ? 29 : 28;
        } else if (m == 5 || m == 7 || m == 10 || m == 12) {
            d += 30;
            m -= 1;
        } else if (m > 1) {
            d += 31;
            m -= 1;
        } else {
            // Example: day 0 of January 2024 becomes 31 December 2023.
            d += 31;
            m = 12;
            y -= 1;
        }
    }

    // Catches a month the caller stepped out of range (m=13 or m=0). It applies only one step, so
    // m=14 still wraps only to 1.
    if (m > 12) {
        m = 1;
        y += 1;
    } else if (m < 1) {
        m = 12;
        y -= 1;
    }
}

} // namespace kovar
