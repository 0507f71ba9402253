/*
 * Builds the value editor's texts and colours from the open archive and the editor's position, and
 * writes typed numbers back into the archive. fill() is the hub. It picks the time table or the
 * duration-curve table and sets the bars' ranges. It also works out each row's slot through the
 * window's shared work date, and copies headers, row labels and cells into arrays counted from 1.
 * Bar moves, step buttons, open() and a stored entry all end in fill(), often nested through
 * setTimePosition, so any of them may overwrite the shared work date.
 */
#include "archive/ValueEditorTable.h"

#include "archive/ChartDate.h"

#include "platform/Numbers.h"

#include <algorithm>

namespace kovar {

namespace {

// Text of a header or cell that has no entry; it matches Cell's default text.
const QString kNoEntry = QStringLiteral("---");
const QString kValuePattern = QStringLiteral("########0.00");

// The analytic annual duration curve is stored place by place through a year of 365 days.
constexpr int kAnalyticMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

ValueEditorTable::ValueEditorTable(OpenArchive& archive, int& workDay, int& workMonth, int& workYear,
                                   const bool& durationCurveMode, const std::vector<float>& durationBuffer)
    : archive_(archive),
      workDay_(workDay),
      workMonth_(workMonth),
      workYear_(workYear),
      durationCurveMode_(durationCurveMode),
      durationBuffer_(durationBuffer)
{
}

// --- texts --------------------------------------------------------------------------------------------------------------

QString ValueEditorTable::monthName(int month)
{
    // Index 0 is empty so that month numbers index the array directly.
    static const QString names[13] = {
        {},
        QStringLiteral("Januar"),
        QStringLiteral("Februar"),
        QStringLiteral("März"),
        QStringLiteral("April"),
        QStringLiteral("Mai"),
        QStringLiteral("Juni"),
        QStringLiteral("Juli"),
        QStringLiteral("August"),
        QStringLiteral("September"),
        QStringLiteral("Oktober"),
        QStringLiteral("November"),
        QStringLiteral("Dezember"),
    };
    return month >= 1 && month <= 12 ? names[month] : QString();
}

QString ValueEditorTable::rowLabelText(int day, int month, int year, int quarter)
{
    // Expects quarter 1..96. The hour is (quarter - 1) / 4 and the minutes come from (quarter - 1)
    // % 4, so quarter 1 gives "0:07" and quarter 96 gives "23:52".
    static const char* const minutes[4] = {":07", ":22", ":37", ":52"};
    return QStringLiteral("%1.%2.%3  %4").arg(day).arg(month).arg(year).arg((quarter - 1) / 4)
           + QLatin1StringView(minutes[(quarter - 1) % 4]);
}

int ValueEditorTable::monthMaximum(int month, int year)
{
    // For example, March has 31 days: 31 * 96 - 15 = 2961. Position 2961 is day 31, quarter 82, so
    // the 15 rows run from quarter 82 to 96.
    return chartMonthLength(month, year) * 96 - 15;
}

QString ValueEditorTable::headerText(const ColumnSource& source) const
{
    switch (source.kind) {
    case ColumnSource::Measured: {
        const std::size_t k = std::size_t(source.channel);
        // Measured channels number from 1; the number is shown with two digits, and the channel's
        // name and unit come from the archive's arrays at that index.
        return platform::formatNumber(source.channel, QStringLiteral("00")) + QStringLiteral(": ")
               + archive_.channelNames[k].toString() + QStringLiteral(" (") + archive_.channelUnits[k].toString()
               + QLatin1Char(')');
    }
    case ColumnSource::Derived:
        if (source.channel == 0)
            return QStringLiteral("B1: ") + archive_.formula1Text.toString();
        if (source.channel == 1)
            return QStringLiteral("B2: ") + archive_.formula2Text.toString();
        // Derived channels 2 and 3 (feed-in and purchase) have no formula text here.
        return QStringLiteral("???");
    case ColumnSource::None:
        break;
    }
    return kNoEntry;
}

ValueEditorTable::Cell ValueEditorTable::valueCell(const ColumnSource& source, const Slot& slot) const
{
    // An invalid slot (no archive, or a date outside the archive's years) and an empty column both
    // keep the default "---" in black.
    if (!slot.valid || source.kind == ColumnSource::None)
        return {};
    // A measured column reads the measured array at its channel; a derived column reads the
    // derived array at channel 0..3.
    const float v = source.kind == ColumnSource::Measured
                        ? archive_.value(slot.yearIndex, slot.month, slot.day, slot.quarter, source.channel)
                        : archive_.derivedValue(slot.yearIndex, slot.month, slot.day, slot.quarter, source.channel);
    QRgb colour = kNormalColour;
    // Compared in single precision, bounds exclusive: -999 and -997 and values very near them, not -999.1.
    if (v > -999.1f && v < -998.9f)
        colour = kMissingColour;
    else if (v > -997.1f && v < -996.9f)
        colour = kNotTransferredColour;
    return {platform::formatNumber(double(v), kValuePattern), QColor(colour)};
}

// --- columns ------------------------------------------------------------------------------------------------------------

std::vector<ValueEditorTable::ColumnSource> ValueEditorTable::columnSequence() const
{
    std::vector<ColumnSource> sequence;
    // With no archive open the sequence is empty, so every column shows "---".
    if (!archive_.isOpen())
        return sequence;
    for (int k = 1; k <= archive_.channelCount(); ++k)
        if (archive_.channelShown[std::size_t(k)].toBool())
            sequence.push_back({ColumnSource::Measured, k});
    for (int k = 0; k <= 3; ++k)
        if (archive_.derivedShown[std::size_t(k)].toBool())
            sequence.push_back({ColumnSource::Derived, k});
    return sequence;
}

int ValueEditorTable::shownMeasuredChannels() const
{
    const std::vector<ColumnSource> sequence = columnSequence();
    // Counts only the measured entries, because only they decide whether the horizontal bar is
    // needed.
    return int(std::count_if(sequence.begin(), sequence.end(),
                             [](const ColumnSource& c) { return c.kind == ColumnSource::Measured; }));
}

int ValueEditorTable::shownSeries() const
{
    return int(columnSequence().size());
}

bool ValueEditorTable::cellEditable(int column) const
{
    // Column is expected in 1..kColumns. Element 0 of columns_ is never filled, so it stays None.
    return table_ == Table::Time && columns_[column].kind == ColumnSource::Measured;
}

// --- rows ---------------------------------------------------------------------------------------------------------------

void ValueEditorTable::normaliseWorkDate()
{
    ChartDate work{workDay_, workMonth_, workYear_};
    normaliseChartDate(work, archiveStartYear());
    workDay_ = work.day;
    workMonth_ = work.month;
    workYear_ = work.year;
}

void ValueEditorTable::normaliseWorkQuarter()
{
    // Carries at most one day. From rowSlot, workQuarter is editorQuarter + row - 1, which lies in
    // 1..110 (96 + 14), so one step is enough.
    if (workQuarter > 96) {
        workDay_ += 1;
        workQuarter -= 96;
    } else if (workQuarter < 1) {
        workDay_ -= 1;
        workQuarter += 96;
    }
    normaliseWorkDate();
}

ValueEditorTable::Slot ValueEditorTable::rowSlot(int row)
{
    // The shared work date is overwritten here. After the call it holds this row's normalised
    // date, which fill() uses for the row label.
    workDay_ = editorDay;
    workMonth_ = editorMonth;
    workYear_ = editorYear;
    workQuarter = editorQuarter + row - 1;
    normaliseWorkQuarter();
    // The year index counts from the archive start year. For example, start 2014 and work year
    // 2016 give index 2.
    Slot slot{workYear_ - archiveStartYear(), workMonth_, workDay_, workQuarter, false};
    // Also requires an open archive, so with none every row is invalid.
    slot.valid = archive_.isOpen() && slot.yearIndex >= 0 && slot.yearIndex < kArchiveYears && slot.month >= 1
                 && slot.month <= 12 && slot.day >= 1 && slot.day <= 31 && slot.quarter >= 1 && slot.quarter <= 96;
    return slot;
}

// --- scroll bars --------------------------------------------------------------------------------------------------------

bool ValueEditorTable::setTimePosition(int position)
{
    // Clamped to 0..maximum, where a negative maximum counts as 0. An unchanged position returns
    // false and runs no fill, which is why open() falls back to calling fill() itself.
    position = std::clamp(position, 0, std::max(srollbearbzeit.maximum, 0));
    if (position == srollbearbzeit.position)
        return false;
    // The change handling refills the table, so when a fill calls this, the fill here is nested
    // and finishes first.
    timePositionChanged(position);
    return true;
}

bool ValueEditorTable::setColumnPosition(int position)
{
    position = std::clamp(position, 0, std::max(srollbearbdat.maximum, 0));
    if (position == srollbearbdat.position)
        return false;
    columnPositionChanged(position);
    return true;
}

void ValueEditorTable::timePositionChanged(int position)
{
    srollbearbzeit.position = position;
    // Position p becomes day p / 96 + 1 and quarter p % 96 + 1. For example, position 100 gives
    // day 2, quarter 5.
    editorDay = position / 96 + 1;
    editorQuarter = position % 96 + 1;
    fill();
}

void ValueEditorTable::columnPositionChanged(int position)
{
    srollbearbdat.position = position;
    editorColumnOffset = position;
    fill();
}

// --- the fill -----------------------------------------------------------------------------------------------------------

void ValueEditorTable::clearTable()
{
    // Index 0 of each array is never written, because columns and rows count from 1.
    for (int k = 1; k <= kColumns; ++k) {
        headers_[k] = kNoEntry;
        columns_[k] = {};
        for (int i = 1; i <= kRows; ++i)
            cells_[k][i] = {};
    }
}

bool ValueEditorTable::showsDurationTable() const
{
    // The duration table appears only with zero or one series. Two or more series show the time
    // table even in duration-curve mode.
    return durationCurveMode_ && shownSeries() < 2;
}

int ValueEditorTable::durationMaximum() const
{
    // Half the quarter-hours of a day, a week, a month of 31 days and a year of 365 days, less 7.
    switch (archive_.viewPeriod.toInt(0)) {
    case 1:
        // For example, a week has 7 * 96 = 672 places: 672 / 2 - 7 = 329. Position 329 starts at
        // place 658, so its 15 rows end at 672. The other cases follow the same rule.
        return 41;
    case 2:
        return 329;
    case 3:
        return 1481;
    case 4:
        return 17513;
    default:
        // Any other view period keeps the current range.
        return srollbearbzeit.maximum;
    }
}

void ValueEditorTable::fill()
{
    // Counted before either branch, so duration fills and nested fills are counted too.
    ++fills_;
    coverShown_ = false;
    if (showsDurationTable()) {
        fillDurationTable();
        return;
    }
    table_ = Table::Time;

    // The position first (its change handling moves the first row to the month's last page and refills), then the
    // range.
    const int maximum = monthMaximum(editorMonth, editorYear);
    // For example, going from March (maximum 2961) to February of a non-leap year at position 2961
    // runs a nested fill at 28 * 96 - 15 = 2673 before this outer fill sets the new range.
    if (srollbearbzeit.position > maximum)
        setTimePosition(maximum);
    srollbearbzeit.maximum = maximum;

    monthLabel_ = monthName(editorMonth);
    yearLabel_ = QString::number(editorYear);
    clearTable();

    // Derived channels are not counted: they get only the columns the measured channels leave free.
    const int measured = shownMeasuredChannels();
    // With at most six measured channels the offset is reset to 0, so derived columns take the
    // columns left free.
    if (measured <= kColumns) {
        editorColumnOffset = 0;
        srollbearbdat.position = 0;
        srollbearbdat.visible = false;
    } else {
        srollbearbdat.visible = true;
        if (srollbearbdat.position > measured - kColumns)
            setColumnPosition(measured - kColumns);
        // For example, 8 measured channels give maximum 2, and offset 2 shows channels 3..8.
        srollbearbdat.maximum = measured - kColumns;
    }

    // The rows stand for the same slots in every column.
    std::array<Slot, kRows + 1> slots{};
    for (int i = 1; i <= kRows; ++i) {
        // rowSlot leaves the row's normalised date in the work date and workQuarter, which the
        // label then reads.
        slots[i] = rowSlot(i);
        rowLabels_[i] = rowLabelText(workDay_, workMonth_, workYear_, workQuarter);
    }

    const std::vector<ColumnSource> sequence = columnSequence();
    int k = 1;
    // A negative offset is treated as 0. Columns past the end of the sequence stay cleared.
    for (std::size_t e = std::size_t(std::max(editorColumnOffset, 0)); e < sequence.size() && k <= kColumns; ++e, ++k) {
        columns_[k] = sequence[e];
        headers_[k] = headerText(sequence[e]);
        for (int i = 1; i <= kRows; ++i)
            cells_[k][i] = valueCell(sequence[e], slots[i]);
    }
}

void ValueEditorTable::fillDurationTable()
{
    table_ = Table::Duration;
    coverShown_ = true;
    clearTable();

    const int maximum = durationMaximum();
    if (srollbearbzeit.position > maximum)
        setTimePosition(maximum);
    srollbearbzeit.maximum = maximum;

    // Column 1 is the one series shown (none: "---"); the month labels, the horizontal bar and the column offset stay.
    const std::vector<ColumnSource> sequence = columnSequence();
    if (!sequence.empty())
        headers_[1] = headerText(sequence.front());
    // The analytic column needs the year view (period 4) and derived channel 4 shown.
    // columnSequence never reads derivedShown index 4, but this line does.
    const bool analytic = archive_.isOpen() && archive_.viewPeriod.toInt(0) == 4 && archive_.derivedShown[4].toBool();
    if (analytic)
        headers_[2] = QStringLiteral("analy. Jahresd.");

    // Position p shows places 2p .. 2p + 14; for example, position 10 shows places 20..34.
    // Position 0 starts at place 1, not 0.
    const int first = std::max(1, 2 * srollbearbzeit.position);
    for (int i = 1; i <= kRows; ++i) {
        const int place = first + i - 1;
        // The place is counted in quarter-hours and divided by 4 for hours; for example, place 20
        // is labelled as 5 hours.
        rowLabels_[i] = QString::number(place) + QStringLiteral(" (")
                        + platform::formatNumber(place / 4.0, QStringLiteral("###0.00")) + QStringLiteral("h)");
        // Places beyond the buffer keep "---". Buffer index 0 is never shown.
        if (std::size_t(place) < durationBuffer_.size())
            cells_[1][i] = {platform::formatNumber(double(durationBuffer_[std::size_t(place)]), kValuePattern),
                            Qt::black};
        if (analytic) {
            // Place r of the analytic curve: day (r - 1) div 96 + 1 of a year of 365 days, quarter (r - 1) mod 96 + 1.
            int day = (place - 1) / 96 + 1;
            int month = 1;
            // For example, place 3000 gives day 2999 / 96 + 1 = 32. Subtracting January's 31 days
            // leaves 1 February, and the quarter is 2999 % 96 + 1 = 24.
            while (month < 12 && day > kAnalyticMonthDays[month])
                day -= kAnalyticMonthDays[month++];
            // False only for a place after day 365, which then keeps "---".
            if (day <= kAnalyticMonthDays[month])
                cells_[2][i] = {platform::formatNumber(double(archive_.derivedValue(1, month, day, (place - 1) % 96 + 1, 4)),
                                                       kValuePattern),
                                Qt::black};
        }
    }
}

// --- actions ------------------------------------------------------------------------------------------------------------

void ValueEditorTable::open(int viewDay, int viewMonth, int viewYear)
{
    editorQuarter = 1;
    editorColumnOffset = 0;
    srollbearbdat.position = 0;
    editorDay = viewDay;
    editorMonth = viewMonth;
    editorYear = viewYear;
    // The first row goes to the chart's day, placed within the range of the table about to be shown: in the time table
    // that day always lies within its month, the duration-curve table limits it to its own range.
    srollbearbzeit.maximum = showsDurationTable() ? durationMaximum() : monthMaximum(editorMonth, editorYear);
    // (viewDay - 1) * 96 is the first quarter of viewDay; for example, day 5 gives 384. When that
    // equals the current position, no change handling runs, so the fill is called directly.
    if (!setTimePosition((viewDay - 1) * 96))
        fill();
}

void ValueEditorTable::clampEditorMonth()
{
    // Wraps a single month, which is enough for the one-month steps.
    if (editorMonth > 12) {
        editorMonth = 1;
        editorYear += 1;
    } else if (editorMonth < 1) {
        editorMonth = 12;
        editorYear -= 1;
    }
    const int first = archiveStartYear();
    if (editorYear < first) {
        // Only at these year bounds is the day reset; otherwise the editor day is kept.
        editorDay = 1;
        editorMonth = 1;
        editorYear = first;
    } else if (editorYear > first + 9) {
        editorDay = 31;
        editorMonth = 12;
        editorYear = first + 9;
    }
}

void ValueEditorTable::step(Step step)
{
    const int p = srollbearbzeit.position;
    const int m = srollbearbzeit.maximum; // of the month shown, also when the step leaves it
    int n = p;
    switch (step) {
    case Step::Minus15Quarters:
        n = p - 15;
        if (n < 0) {
            editorMonth -= 1;
            clampEditorMonth();
            // The distance before the month start is kept, measured from the old month's range.
            // For example, p = 5 and m = 2961 give n = 2961 - 10 = 2951.
            n = m - (15 - p);
        }
        break;
    case Step::Plus15Quarters:
        n = p + 15;
        if (n > m) {
            editorMonth += 1;
            clampEditorMonth();
            // Stepping forward past the month's end starts at the first row of the next month.
            n = 0;
        }
        break;
    case Step::MinusDay:
        n = p - 96;
        if (n < 0) {
            editorMonth -= 1;
            clampEditorMonth();
            n = m - (96 - p);
        }
        break;
    case Step::PlusDay:
        n = p + 96;
        if (n > m) {
            editorMonth += 1;
            clampEditorMonth();
            // The overshoot is kept. For example, p = 2900 and m = 2961 give n = 2900 + 96 - 2961
            // = 35.
            n = p + 96 - m;
        }
        break;
    case Step::MinusMonth:
    case Step::PlusMonth:
        editorMonth += step == Step::PlusMonth ? 1 : -1;
        clampEditorMonth();
        // Month steps keep the position; fill() pulls it down to the new month's maximum if it is
        // too large.
        fill();
        return;
    }
    // The new month's fill (run by the position's change) limits n to that month's range.
    setTimePosition(n);
}

int ValueEditorTable::nextFocusRow(int row)
{
    // Moves the focus only once per Enter, because the flag is cleared here. From row 15 it wraps
    // to row 1.
    if (!enterPressed)
        return 0;
    enterPressed = false;
    return row >= kRows ? 1 : row + 1;
}

ValueEditorTable::EntryOutcome ValueEditorTable::writeBack(int column, int row, const QString& text)
{
    // Cells outside 1..6 by 1..15 are answered NotStored with no focus move.
    if (column < 1 || column > kColumns || row < 1 || row > kRows)
        return {Entry::NotStored, 0};
    // The duration-curve table's values belong to no slot.
    if (table_ == Table::Duration)
        return {Entry::NotStored, nextFocusRow(row)};
    // Only what the user changed is stored.
    if (text == cells_[column][row].text)
        return {Entry::Unchanged, nextFocusRow(row)};

    const platform::Conversion<float> number = platform::strictGermanSingle(text);
    // A column of a derived channel, or one without an entry, writes channel 0, which no view shows.
    const ColumnSource source = columns_[column];
    const int channel = source.kind == ColumnSource::Measured ? source.channel : 0;
    if (!number.ok() || !archive_.isOpen() || channel > archive_.channelCount())
        return {Entry::Refused, 0};
    // The slot is worked out again from the current editor position, the same way the fill that
    // wrote the cell did.
    const Slot slot = rowSlot(row);
    if (!slot.valid)
        return {Entry::Refused, 0};

    // The parsed float is stored as it is; only the refilled text is shown rounded to two
    // decimals.
    archive_.value(slot.yearIndex, slot.month, slot.day, slot.quarter, channel) = number.value;
    workDay_ = editorDay;
    workMonth_ = editorMonth;
    workYear_ = editorYear;
    // The refill writes the formatted value back into the cell, so leaving the cell again answers
    // Unchanged.
    fill();
    return {Entry::Stored, nextFocusRow(row)};
}

} // namespace kovar
