#pragma once

#include <QString>

namespace kovar {

// The read-out of the day chart under the mouse: the chart draws quarter-hour q of the day at x = 80 + 5 q, so the
// mouse at X (80 < X < 560, single precision) stands on quarter-hour R((X - 80) / 5), at least 1, R rounding halves
// to even: 82.5 gives 1, 87.5 and 92.5 give 2, 559 gives 96.
bool readoutCovers(float X);
int readoutQuarter(float X);
// The middle minute of the quarter-hour, rounded down: two blanks, the hour without a leading zero and ":07", ":22",
// ":37" or ":52" ("  0:07" for quarter-hour 1, "  23:52" for 96).
QString readoutTimeText(int quarter);
// A stored value as the read-out shows it, markers included: "-997,00".
QString readoutValueText(float value);

} // namespace kovar
