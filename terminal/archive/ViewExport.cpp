/*
 * Turns the chart's period into tab-separated export text. The constructor fixes the shown
 * measured and derived columns and the period's days, stopping at the first day outside the
 * archive. write() then streams the header and, for each kept day, 96 / block rows. Each cell is
 * the single-precision mean of the present values in its block of quarter-hours.
 * exportQuarterTimes builds both stamp tables once, on first call, and returns the one asked for.
 */
#include "archive/ViewExport.h"

#include "archive/ExportFormat.h"
#include "archive/ExportWriter.h"
#include "archive/OpenArchive.h"

#include <array>
#include <string_view>

namespace kovar {

namespace {

// The time of mean block b of `block` quarter-hours: the middle of the block, two-digit hours.
QByteArray blockTime(int block, int b)
{
    // The hour is the middle quarter of the block divided by four: block 8, b 0 gives (0 + 4) / 4
    // = 1, so "01:00:00"; block 16, b 1 gives (16 + 8) / 4 = 6; block 96 gives 12.
    const int hour = (block * b + block / 2) / 4;
    return QByteArray::number(hour).rightJustified(2, '0') + ":00:00";
}

} // namespace

const std::array<QByteArray, 97>& exportQuarterTimes(QuarterStamp stamp)
{
    static const auto table = [](const char* const (&minutes)[4]) {
        std::array<QByteArray, 97> t;
        // Index 0 stays empty so quarter q maps straight to entry q: q 1 gives "0:07:30" (middle)
        // and q 96 gives 95 / 4 = 23 with minutes[3], "23:52:30".
        for (int q = 1; q <= 96; ++q)
            t[std::size_t(q)] = QByteArray::number((q - 1) / 4) + minutes[(q - 1) % 4];
        return t;
    };
    static const char* const middles[] = {":07:30", ":22:30", ":37:30", ":52:30"};
    static const char* const starts[] = {":00:00", ":15:00", ":30:00", ":45:00"};
    static const std::array<QByteArray, 97> middle = table(middles);
    static const std::array<QByteArray, 97> start = table(starts);
    return stamp == QuarterStamp::Middle ? middle : start;
}

QByteArray exportDateText(const ChartDate& date)
{
    return QByteArray::number(date.day) + '.' + QByteArray::number(date.month) + '.' + QByteArray::number(date.year)
           + "  ";
}

int ViewExport::blockLength(int viewPeriod, bool alwaysQuarterHours)
{
    if (alwaysQuarterHours)
        return 1;
    // A day view and any unknown period fall to 1, so each of the 96 quarters is a row of its own.
    switch (viewPeriod) {
    case 2:
        return 8;
    case 3:
        return 16;
    case 4:
        return 96;
    default:
        return 1;
    }
}

ViewExport::ViewExport(const OpenArchive& archive, const ChartDate& viewDate, int viewPeriod, bool alwaysQuarterHours)
    : archive_(archive), viewDate_(viewDate), viewPeriod_(viewPeriod),
      block_(blockLength(viewPeriod, alwaysQuarterHours))
{
    const int n = archive.channelCount();
    // Channel 0 never gets a column, and the loop also stops before running past channelShown.
    for (int c = 1; c <= n && c < int(archive.channelShown.size()); ++c)
        if (archive.channelShown[std::size_t(c)].toBool())
            columns_.push_back({false, c});
    for (int d = 0; d <= 3; ++d)
        if (archive.derivedShown[std::size_t(d)].toBool())
            columns_.push_back({true, d});

    const int startYear = archive.archiveStartYear.toInt(0);
    for (const PeriodDay& day : periodDays(viewDate, periodDayCount(viewPeriod, viewDate), startYear)) {
        // Break, not continue: every day after the first one outside the archive is dropped as
        // well.
        if (!day.inArchive)
            break;
        days_.push_back(day);
    }
}

QByteArray ViewExport::headerLine() const
{
    QByteArray line = "Datum Uhrzeit\t";
    for (const Column& c : columns_) {
        if (!c.derived) {
            const std::size_t k = std::size_t(c.index);
            line += archive_.channelNames[k].toBytes() + " (" + archive_.channelUnits[k].toBytes() + ")";
        } else if (c.index == 0) {
            line += archive_.formula1Text.toBytes();
        } else if (c.index == 1) {
            line += archive_.formula2Text.toBytes();
        } else {
            line += c.index == 2 ? "Pel Einspeisung" : "Pel Bezug";
        }
        line += '\t';
    }
    return line + "\r\n";
}

void ViewExport::write(ExportWriter& out) const
{
    out.put(headerLine());
    const SlotArray& values = archive_.quarterHourArchive();
    const SlotArray& derived = archive_.derivedChannelBuffer();
    for (const PeriodDay& day : days_) {
        if (out.failed())
            return;
        const QByteArray dateText = exportDateText(day.date);
        const float* valueDay = values.day(day.yearIndex, day.date.month, day.date.day);
        const float* derivedDay = derived.day(day.yearIndex, day.date.month, day.date.day);
        // A quarter-hour row is a block of one: its mean is its value.
        for (int b = 0; b < 96 / block_; ++b) {
            out.put(dateText);
            out.put(block_ == 1 ? exportQuarterTimes(QuarterStamp::Middle)[std::size_t(b + 1)] : blockTime(block_, b));
            out.put('\t');
            const int first = b * block_ + 1;
            for (const Column& c : columns_) {
                // The day pointer is offset by the column's index, then stepped by the buffer's
                // row width per quarter, so base[q * stride] reads quarter q of this column.
                const float* base = c.derived ? derivedDay + c.index : valueDay + c.index;
                const int stride = c.derived ? derived.width() : values.width();
                // Sums and counts in single precision, as the chart's statistics keep them.
                float sum = 0.0f;
                float count = 0.0f;
                for (int q = first; q < first + block_; ++q) {
                    const float v = base[q * stride];
                    if (!isMissing(v)) {
                        sum += v;
                        count += 1.0f;
                    }
                }
                // Room for the longest value text plus its tab; with no present value n stays 0
                // and the cell is the tab alone.
                char* p = out.room(kValueTextRoom + 1);
                std::size_t n = 0;
                if (count > 0.0f)
                    n = formatTwoDecimals(double(sum / count), p);
                p[n] = '\t';
                out.advance(n + 1);
            }
            out.put(std::string_view("\r\n"));
        }
    }
}

ChartDate ViewExport::workDateAfter() const
{
    // After a week or longer the day is simply incremented, so 31 March yields day 32 and the
    // caller must normalise it.
    if (viewPeriod_ == 1 || days_.empty())
        return viewDate_;
    ChartDate after = days_.back().date;
    ++after.day;
    return after;
}

} // namespace kovar
