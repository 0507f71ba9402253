#pragma once

#include "archive/ChartDate.h"

#include <QString>

#include <optional>

namespace kovar {

// The texts of the special-functions panel's six date lists ("von Startdatum:" and "bis Stopdatum:"), as typed or
// chosen: day, month and year of the start and of the stop date.
struct DateRangeTexts {
    QString startDay;
    QString startMonth;
    QString startYear;
    QString stopDay;
    QString stopMonth;
    QString stopYear;
};

// The two dates the lists name. Each field is a whole number; the days lie in 1..31 and the months in 1..12, nothing
// more is checked (31 February passes, and the start may lie after the stop). The years are whole numbers of the
// 16-bit range; which years count is the caller's rule.
struct DateRange {
    ChartDate start;
    ChartDate stop;
};

// The range the six texts name, or nothing when a text is not a whole number (strict German rule: "5" and " 5 " pass,
// "5,5", "abc" and "" do not), a day lies outside 1..31, a month outside 1..12 or a year outside the 16-bit range.
std::optional<DateRange> readDateRange(const DateRangeTexts& texts);

// Both years lie in the archive's ten years firstYear..firstYear + 9.
bool yearsInArchive(const DateRange& range, int firstYear);

} // namespace kovar
