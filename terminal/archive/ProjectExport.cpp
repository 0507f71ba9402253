#include "archive/ProjectExport.h"

#include "archive/ExportFormat.h"
#include "archive/ExportWriter.h"
#include "archive/OpenArchive.h"

#include "shared/CalendarCarry.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>

namespace kovar {

namespace {

constexpr std::size_t kValueWidth = 8;

// Compares by year, then month, then day.
bool before(const ChartDate& a, const ChartDate& b)
{
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// A date whose day lies beyond its month (31 February) as the calendar day it stands for (3 March).
ChartDate calendarDay(ChartDate d)
{
    carryDayIntoMonth(d.day, d.month, d.year);
    return d;
}

// Pads with zeros on the left and never cuts: digits(7, 3) gives "007", and a value wider than
// `width` keeps all its digits.
QByteArray digits(int value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

bool ProjectExport::isProjectNumber(int project)
{
    return project >= kLowestProject && project <= kHighestProject;
}

ProjectExport::ProjectExport(const OpenArchive& archive, int project, const ChartDate& start, const ChartDate& stop)
    : archive_(archive), project_(project),
      channels_(std::clamp(archive.controllerChannelCount.toInt(0), 0, archive.channelCount())), start_(start)
{
    const int startYear = archive.archiveStartYear.toInt(0);
    const ChartDate first{1, 1, startYear};
    const ChartDate last{31, 12, startYear + 9};
    // Both ends are normalised before clamping. A stop date of 31 April becomes 1 May, so that day
    // is exported.
    ChartDate from = calendarDay(start);
    ChartDate to = calendarDay(stop);
    if (before(from, first))
        from = first;
    if (before(last, to))
        to = last;
    // When nothing is open, or the range lies wholly outside the archive, days_ stays empty and
    // write() puts only the head.
    if (!archive.isOpen() || before(to, from))
        return;
    // The count includes both ends: a range from a day to the same day gives one day.
    days_ = periodDays(from, chartDayNumber(to) - chartDayNumber(from) + 1, startYear);
}

QByteArray ProjectExport::projectField(int project)
{
    // Both forms are 5 bytes: 500 gives "P 500", 1234 gives "P1234".
    return project < 1000 ? "P " + digits(project, 3) : "P" + digits(project, 4);
}

QByteArray ProjectExport::countField(int count)
{
    // Always 3 bytes: 5 gives "  5", 60 gives " 60", 150 gives "150".
    if (count < 10)
        return "  " + QByteArray::number(count);
    if (count < 100)
        return " " + digits(count, 2);
    return digits(count, 3);
}

QByteArray ProjectExport::textField(const QByteArray& stored, int width)
{
    return stored.left(width).leftJustified(width, ' ');
}

std::size_t ProjectExport::twoCharField(int value, char* out)
{
    std::size_t n = 0;
    // 7 gives " 7" and 12 gives "12"; for 2009, the year field (year - 2000) gives " 9".
    if (value < 10)
        out[n++] = ' ';
    return n + formatWhole(value, out + n);
}

std::size_t ProjectExport::valueField(float value, char* out)
{
    // The markers are matched exactly before any formatting, so they always get their fixed text.
    if (value == kTransferredMissing) {
        std::memcpy(out, " -999,00", kValueWidth);
        return kValueWidth;
    }
    if (value == kNotTransferred) {
        std::memcpy(out, " -997,00", kValueWidth);
        return kValueWidth;
    }
    char text[kValueTextRoom];
    const std::size_t n = formatTwoDecimals(value, text);
    // "12,50" has 5 characters and gets 3 leading blanks; a text longer than 8 gets no padding and
    // widens its field.
    const std::size_t pad = n < kValueWidth ? kValueWidth - n : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text, n);
    return pad + n;
}

QByteArray ProjectExport::head() const
{
    QByteArray line = projectField(project_);
    const QByteArray count = countField(channels_);
    line += count + count;
    for (int c = 1; c <= channels_; ++c) {
        const QByteArray unit = textField(archive_.channelUnits[std::size_t(c)].toBytes(), 5);
        line += unit + unit;
    }
    for (int c = 1; c <= channels_; ++c) {
        const QByteArray name = textField(archive_.channelNames[std::size_t(c)].toBytes(), 14);
        line += name + name;
    }
    // The head ends with the project field that opens the record section, with no line end after
    // it.
    return line + "\r\n\r\n\r\n" + projectField(project_);
}

void ProjectExport::write(ExportWriter& out) const
{
    out.put(head());
    const SlotArray& values = archive_.quarterHourArchive();
    const int width = values.width();
    for (const PeriodDay& day : days_) {
        // The writer is checked once per day, so a failure inside a day is noticed at the next
        // day.
        if (out.failed())
            return;
        char dateFields[24];
        std::size_t dateSize = twoCharField(day.date.day, dateFields);
        dateSize += twoCharField(day.date.month, dateFields + dateSize);
        dateSize += twoCharField(day.date.year - 2000, dateFields + dateSize);
        // Every day in days_ lies between the archive's first and last day, so its year index
        // addresses the array.
        const float* dayValues = values.day(day.yearIndex, day.date.month, day.date.day);
        for (int q = 1; q <= 96; ++q) {
            // The copied date fields and the quarter field are written in one reservation, and the
            // writer advances only by their real length.
            char* p = out.room(dateSize + 12);
            std::memcpy(p, dateFields, dateSize);
            out.advance(dateSize + twoCharField(q, p + dateSize));
            // The record for quarter q starts q * width floats into the day; channel 0 is skipped.
            const float* record = dayValues + q * width;
            for (int c = 1; c <= channels_; ++c)
                out.advance(valueField(record[c], out.room(kValueTextRoom)));
        }
    }
}

ChartDate ProjectExport::workDateAfter() const
{
    // With nothing written, the result is the start date with its day one lower and no carry into
    // the previous month: 1 March gives day 0 of March.
    if (days_.empty())
        return {start_.day - 1, start_.month, start_.year};
    return days_.back().date;
}

} // namespace kovar
