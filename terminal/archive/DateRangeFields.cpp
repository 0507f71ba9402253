/*
 * Parses the special-functions panel's six date texts into a start and a stop date and checks both
 * years against the archive's ten-year span. Each field must pass the strict German number parse
 * and a whole-number range test, and one failing field rejects the whole range.
 */
#include "archive/DateRangeFields.h"

#include "platform/Numbers.h"

#include <cmath>

namespace kovar {

namespace {

// A whole number within lowest..highest typed by the strict rule; nothing otherwise.
std::optional<int> wholeNumber(const QString& text, int lowest, int highest)
{
    const platform::Conversion<double> v = platform::strictGermanDouble(text);
    // A value with a fraction, e.g. "5,5", fails the truncation test; the range is tested on the
    // double before the int cast, so an out-of-range value is never cast.
    if (!v.ok() || v.value != std::trunc(v.value) || v.value < lowest || v.value > highest)
        return std::nullopt;
    return int(v.value);
}

std::optional<ChartDate> readDate(const QString& day, const QString& month, const QString& year)
{
    const std::optional<int> d = wholeNumber(day, 1, 31);
    const std::optional<int> m = wholeNumber(month, 1, 12);
    const std::optional<int> y = wholeNumber(year, -32768, 32767);
    if (!d || !m || !y)
        return std::nullopt;
    return ChartDate{*d, *m, *y};
}

} // namespace

std::optional<DateRange> readDateRange(const DateRangeTexts& t)
{
    const std::optional<ChartDate> start = readDate(t.startDay, t.startMonth, t.startYear);
    const std::optional<ChartDate> stop = readDate(t.stopDay, t.stopMonth, t.stopYear);
    if (!start || !stop)
        return std::nullopt;
    return DateRange{*start, *stop};
}

bool yearsInArchive(const DateRange& range, int firstYear)
{
    auto inside = [&](int year) { return year >= firstYear && year <= firstYear + 9; };
    return inside(range.start.year) && inside(range.stop.year);
}

} // namespace kovar
