#pragma once

namespace kovar {

// A date given as three fields that a caller steps (a chart date, the start of a collection run), brought back into
// the calendar the way the program always did it, with every year divisible by 4 a leap year:
//  1. a day beyond its month (only when above 28) moves into the next month, or from December into January of the
//     next year;
//  2. a day below 1 moves to the end of the previous month, or from January into December of the previous year;
//  3. a month above 12 or below 1 wraps into the next or previous year.
// Each stage applies at most one rule, so one call carries a day across at most one month boundary.
void carryDayIntoMonth(int& day, int& month, int& year);

} // namespace kovar
