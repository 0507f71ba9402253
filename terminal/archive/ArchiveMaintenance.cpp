/*
 * Carries out two destructive operations on the open archive's in-memory arrays: deleteDates
 * blanks a box of dates with kNotTransferred, and shiftFirstYear moves the ten-year window one
 * year on. Both hold a KeptSettings object while their loops run, so the packet option and the
 * duration-defaults marker are written back when the function returns. Records are reached through
 * SlotArray::record(year, month, day, 1), and a day's quarters 1..96 are written as one run of 96
 * times the array width, starting at quarter 1.
 */
#include "archive/ArchiveMaintenance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kovar {

namespace {

// The length of a day's run in quarters, counted from quarter 1, so quarter 0 is never touched.
constexpr int kQuarters = 96;
constexpr int kMovedDerived = 4; // derived channels 0..3 move with the data

// The two settings slots, kept over an operation that may overwrite them.
class KeptSettings {
public:
    // Both slot values are read here, before the caller's loops can overwrite them.
    explicit KeptSettings(OpenArchive& a)
        : a_(a), packetOption_(a.packetOptionSlot()), marker_(a.durationDefaultsMarker())
    {
    }
    // Writing back in the destructor restores the slots on every way out of the function,
    // including an exception.
    ~KeptSettings()
    {
        a_.packetOptionSlot() = packetOption_;
        a_.durationDefaultsMarker() = marker_;
    }
    // Copying is deleted so that only one object writes the kept values back.
    KeptSettings(const KeptSettings&) = delete;
    KeptSettings& operator=(const KeptSettings&) = delete;

private:
    OpenArchive& a_;
    float packetOption_;
    float marker_;
};

// archiveStartYear + 1 in the type it has.
std::optional<Variant> nextYear(const Variant& year)
{
    // A missing, fractional or too large year gives nothing. The 32000 bound keeps next within
    // int16_t for the Integer case.
    const std::optional<double> v = year.number();
    if (!v || *v != std::trunc(*v) || std::fabs(*v) > 32000)
        return std::nullopt;
    const double next = *v + 1;
    // The result keeps the year's type: Integer 2014 gives Integer 2015, and a String year gives
    // the text of the next number. Other types fall back to Integer.
    switch (year.type()) {
    case VarType::Integer:
        return Variant::fromInteger(int16_t(next));
    case VarType::Long:
        return Variant::fromLong(int32_t(next));
    case VarType::Single:
        return Variant::fromSingle(float(next));
    case VarType::Double:
        return Variant::fromDouble(next);
    case VarType::String:
        return Variant::fromText(QString::number(int(next)));
    default:
        return Variant::fromInteger(int16_t(next));
    }
}

} // namespace

void ArchiveMaintenance::deleteDates(const DateRange& range)
{
    if (!a_.isOpen())
        return;
    // Year index 0 is archiveStartYear. With a start of 2014 and a range from 2015 to 2016, y1 is
    // 1 and y2 is 2. Each span is cut to the array, and a span whose start exceeds its stop runs
    // no loop.
    const int first = a_.archiveStartYear.toInt(0);
    const int y1 = std::max(range.start.year - first, 0);
    const int y2 = std::min(range.stop.year - first, kArchiveYears - 1);
    const int m1 = std::max(range.start.month, 1);
    const int m2 = std::min(range.stop.month, kMonthRows - 1);
    const int d1 = std::max(range.start.day, 1);
    const int d2 = std::min(range.stop.day, kDayRows - 1);

    const KeptSettings kept(a_);
    SlotArray& values = a_.quarterHourArchive();
    SlotArray& derived = a_.derivedChannelBuffer();
    const int64_t valueRun = kQuarters * int64_t(values.width());
    const int64_t derivedRun = kQuarters * int64_t(derived.width());
    for (int y = y1; y <= y2; ++y) {
        for (int m = m1; m <= m2; ++m) {
            for (int d = d1; d <= d2; ++d) {
                float* v = values.record(y, m, d, 1);
                std::fill(v, v + valueRun, kNotTransferred);
                // Every derived column is blanked here, unlike shiftFirstYear, which moves only
                // the first four.
                float* k = derived.record(y, m, d, 1);
                std::fill(k, k + derivedRun, kNotTransferred);
            }
        }
    }
}

bool ArchiveMaintenance::shiftFirstYear()
{
    if (!a_.isOpen())
        return false;
    // The year is checked before anything else changes, so a false return leaves the archive
    // untouched.
    const std::optional<Variant> next = nextYear(a_.archiveStartYear);
    if (!next)
        return false;
    a_.archiveStartYear = *next;

    const KeptSettings kept(a_);
    SlotArray& values = a_.quarterHourArchive();
    SlotArray& derived = a_.derivedChannelBuffer();
    const int64_t valueRun = kQuarters * int64_t(values.width());
    const int derivedWidth = derived.width();
    const int last = kArchiveYears - 1;
    // Years ascend so that year y+1 is copied down into y before y+1 itself is overwritten from
    // y+2.
    for (int y = 0; y <= last; ++y) {
        for (int m = 1; m < kMonthRows; ++m) {
            for (int d = 1; d < kDayRows; ++d) {
                float* v = values.record(y, m, d, 1);
                float* k = derived.record(y, m, d, 1);
                // The last year index receives no data: all its measured quarters and derived
                // columns 0..3 are blanked, and column 4 keeps its values.
                if (y == last) {
                    std::fill(v, v + valueRun, kNotTransferred);
                    for (int q = 0; q < kQuarters; ++q)
                        std::fill_n(k + q * derivedWidth, kMovedDerived, kNotTransferred);
                    continue;
                }
                std::memmove(v, values.record(y + 1, m, d, 1), std::size_t(valueRun) * sizeof(float));
                const float* from = derived.record(y + 1, m, d, 1);
                // Derived values are copied quarter by quarter, and only the first kMovedDerived
                // columns of each quarter row, so derived channel 4 stays in place in every year.
                for (int q = 0; q < kQuarters; ++q)
                    std::copy_n(from + q * derivedWidth, kMovedDerived, k + q * derivedWidth);
            }
        }
    }
    return true;
}

} // namespace kovar
