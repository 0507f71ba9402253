#pragma once

#include "archive/ChartDate.h"
#include "archive/PeriodDays.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace kovar {

class ExportWriter;
class OpenArchive;

// The fixed-width project file, read by position: a project number, the channel count, units and names, then every
// quarter-hour value of channels 1..k (k = controllerChannelCount, held to 0..N) for a range of days.
//
// Bytes (code page 1252, no separators):
//   - line 1: project field (5), count field (3) twice, for c = 1..k the unit field (5) twice, for c = 1..k the name
//     field (14) twice, CR LF; then two empty lines (CR LF CR LF);
//   - the project field again, then one record per day and quarter 1..96 without any line end: day, month, year - 2000
//     and quarter (2 each), then a value field (8) per channel. The file ends after the last value.
// Units and names stand left in their fields, filled with blanks and cut to the width. A value is formatted with two
// decimals and a comma and filled with blanks on the left to 8; the stored markers -999 and -997 (exactly) read
// " -999,00" and " -997,00". A value whose text needs more than 8 characters (from 100000, to -10000) keeps its text.
//
// Days: the calendar days from the start date to the stop date that the archive holds. A range that starts before the
// archive starts with its first day; days after the archive's last one have no data and are left out.
class ProjectExport {
public:
    static constexpr int kLowestProject = 500;
    static constexpr int kHighestProject = 9999;
    // A project number the file can carry (500..9999).
    static bool isProjectNumber(int project);
    // `project` must be a project number; both dates have a day 1..31 and a month 1..12 (as readDateRange gives them).
    ProjectExport(const OpenArchive& archive, int project, const ChartDate& start, const ChartDate& stop);

    static QByteArray projectField(int project);
    static QByteArray countField(int count);
    // A stored text in a field of `width` bytes: left-aligned, blanks after, cut to the width.
    static QByteArray textField(const QByteArray& stored, int width);
    // A day, month, year or quarter field: a blank and the digit below 10, else the digits.
    static std::size_t twoCharField(int value, char* out);
    // A value field, written to `out` (kValueTextRoom bytes); returns its length (8 for every value that fits).
    static std::size_t valueField(float value, char* out);

    int channelCount() const { return channels_; }
    // Line 1, the two empty lines and the project field that starts the records.
    QByteArray head() const;
    // The days whose records are written.
    const std::vector<PeriodDay>& days() const { return days_; }
    // Writes the whole file; stops early when the writer fails.
    void write(ExportWriter& out) const;
    // The work date the walk leaves behind: the last day written (the start date's day when none was).
    ChartDate workDateAfter() const;

private:
    const OpenArchive& archive_;
    int project_;
    int channels_;
    ChartDate start_;
    std::vector<PeriodDay> days_;
};

} // namespace kovar
