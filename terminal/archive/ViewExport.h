#pragma once

#include "archive/ChartDate.h"
#include "archive/PeriodDays.h"

#include <QByteArray>

#include <array>
#include <vector>

namespace kovar {

class ExportWriter;
class OpenArchive;

// The period the chart shows, as a tab-separated text file for a spreadsheet: one line per quarter-hour, or per mean
// of a block of quarter-hours, with a column for every shown measured channel and every shown derived channel 0..3.
//
// Bytes (code page 1252; every field ends with TAB, every line with CR LF, the last one too):
//   - header: "Datum Uhrzeit", then "name (unit)" of every shown measured channel 1..N, then the names of the shown
//     derived columns (the formula texts of B1 and B2, "Pel Einspeisung", "Pel Bezug"). Channel 0 has no column and
//     so no title.
//   - rows: "d.m.yyyy  " and the row's time, then a cell per column: the value with two decimals and a decimal comma,
//     or nothing when it is missing (or no value of its block is present).
//
// Quarter-hour rows are stamped with the middle of their quarter ("0:07:30"); mean rows with the middle of their block
// ("01:00:00" for the first two hours of a week row). Means are taken in single precision over the present values.
// Days after 31 December of the archive's last year have no data: the rows end with that day.
class ViewExport {
public:
    // `viewDate` must be normalised (the month period's caller normalises the view date first). `viewPeriod` 1 day,
    // 2 week, 3 month, 4 year; any other value gives the header alone.
    ViewExport(const OpenArchive& archive, const ChartDate& viewDate, int viewPeriod, bool alwaysQuarterHours);

    // Quarter-hours per row: 1, or the block of a mean (8 week, 16 month, 96 year).
    static int blockLength(int viewPeriod, bool alwaysQuarterHours);

    QByteArray headerLine() const;
    // The days whose rows are written: the period's days up to the archive's last one.
    const std::vector<PeriodDay>& days() const { return days_; }
    // Writes the whole file; stops early when the writer fails.
    void write(ExportWriter& out) const;
    // The work date the walk leaves behind: the view date for a day, else the day after the last one written (not
    // normalised).
    ChartDate workDateAfter() const;

private:
    struct Column {
        bool derived;
        int index; // measured channel 1..N or derived channel 0..3
    };

    const OpenArchive& archive_;
    ChartDate viewDate_;
    int viewPeriod_;
    int block_;
    std::vector<Column> columns_;
    std::vector<PeriodDay> days_;
};

// "d.m.yyyy" followed by two blanks, the date part of every row of the exports.
QByteArray exportDateText(const ChartDate& date);
// The time of quarter-hour q (1..96) as the exports stamp it, the hour without a leading zero: the middle of the
// quarter ("0:07:30", the view export) or its start ("0:00:00", the day files).
enum class QuarterStamp { Middle, Start };
const std::array<QByteArray, 97>& exportQuarterTimes(QuarterStamp stamp);

} // namespace kovar
