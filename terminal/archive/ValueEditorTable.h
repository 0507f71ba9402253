#pragma once

#include "archive/OpenArchive.h"

#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace kovar {

// The value editor's table, without widgets: 15 consecutive quarter-hours (rows) by up to six channels (columns) of
// the open archive, or, while the chart shows duration curves of at most one series, the duration-curve table (the
// curve's sorted values with their places). The evaluation window shows what the last fill wrote and hands the user's
// actions to it.
//
// The two scroll bars are modelled here as numbers, with a scroll bar's rules: setting a position that differs from
// the current one runs the bar's change handling at once (timePositionChanged, columnPositionChanged), which refills
// the table; so a fill can run inside a fill, and the inner one completes first. A fill whose range shrank below the
// position sets the position to the new maximum first, and only then the maximum.
//
// Rows. Row i (1..15) stands for the slot worked out from the editor's date and quarter: the window's work date :=
// the editor date, workQuarter := editorQuarter + i - 1, carried into the date (normaliseWorkQuarter), the date then
// normalised and clamped to the archive's ten years.
//
// Columns. The shown measured channels in ascending order, then the shown derived channels 0..3 (B1, B2, feed-in,
// purchase); derived channel 4 (the analytic annual duration curve) never gets a column here. Column 1 shows the entry
// after the first editorColumnOffset ones; a column without an entry shows "---". Every fill remembers which channel
// each column showed and which text each cell got: an entry goes to the channel its column showed then, and leaving a
// cell whose text is still the fill's text changes nothing (so merely passing through the table never rounds a stored
// value to two decimals).
class ValueEditorTable {
public:
    static constexpr int kRows = 15;
    static constexpr int kColumns = 6;

    // What a column showed at the last fill.
    struct ColumnSource {
        enum Kind { None, Measured, Derived };
        Kind kind = None;
        int channel = 0; // the measured channel 1..N, or the derived channel 0..3

        friend bool operator==(const ColumnSource&, const ColumnSource&) = default;
    };

    struct Cell {
        QString text = QStringLiteral("---");
        QColor colour = Qt::black;
    };

    // A scroll bar as the table sets it; the minimum is always 0.
    struct ScrollBar {
        int position = 0;
        int maximum = 0;
        bool visible = true;
    };

    enum class Table { Time, Duration };
    enum class Step { Minus15Quarters, Plus15Quarters, MinusDay, PlusDay, MinusMonth, PlusMonth };

    // What leaving a cell did.
    enum class Entry {
        Stored,     // the number is in the archive and the table refilled; the chart must be redrawn
        Unchanged,  // the cell still holds the text of the fill: nothing stored, nothing refilled
        Refused,    // no number (or nowhere to store it): nothing stored; the user is told, then the table refilled
        NotStored,  // a cell of the duration-curve table, which belongs to no slot
    };
    struct EntryOutcome {
        Entry entry = Entry::Unchanged;
        int focusRow = 0; // the row whose cell of the same column takes the focus now (Enter was pressed); 0 none
    };

    // Text colours of a cell.
    static constexpr QRgb kNormalColour = 0x800000;      // RGB(128, 0, 0)
    static constexpr QRgb kMissingColour = 0xFF8000;     // RGB(255, 128, 0): transferred, but missing (-999)
    static constexpr QRgb kNotTransferredColour = 0x8080FF; // RGB(128, 128, 255): not yet transferred (-997)

    // The table works on the window's open archive, its shared work date and its chart state.
    ValueEditorTable(OpenArchive& archive, int& workDay, int& workMonth, int& workYear, const bool& durationCurveMode,
                     const std::vector<float>& durationBuffer);

    // --- state -------------------------------------------------------------------------------------------------------
    int editorDay = 0; // the date of the first row
    int editorMonth = 0;
    int editorYear = 0;
    int editorQuarter = 0;      // the quarter-hour (1..96) of the first row
    int editorColumnOffset = 0; // entries of the column sequence skipped before column 1
    int workQuarter = 0;        // the quarter-hour paired with the work date while a row's slot is worked out
    bool enterPressed = false;  // the focused cell moves the focus one row down when it loses it

    // The vertical bar: the first row within the editor's month (duration-curve table: the first place / 2). The
    // horizontal bar: the column offset; hidden while at most six measured channels are shown.
    ScrollBar srollbearbzeit;
    ScrollBar srollbearbdat;

    // --- what the last fill wrote ---------------------------------------------------------------------------------
    Table table() const { return table_; }
    bool coverShown() const { return coverShown_; } // picabdeck over the step buttons and the month labels
    const QString& monthLabel() const { return monthLabel_; }
    const QString& yearLabel() const { return yearLabel_; }
    const QString& header(int column) const { return headers_[column]; } // 1..6
    const QString& rowLabel(int row) const { return rowLabels_[row]; }  // 1..15
    const Cell& cell(int column, int row) const { return cells_[column][row]; }
    ColumnSource column(int column) const { return columns_[column]; }
    // A cell the user may type into: in the time table, under a measured channel.
    bool cellEditable(int column) const;
    // Fills since construction (nested ones included).
    int fills() const { return fills_; }

    // "Januar" .. "Dezember"; empty for any other month.
    static QString monthName(int month);
    // Row label of a slot: "5.3.2014  0:07" (day, month, year and hour without leading zeros; the minutes are the
    // middle of the quarter-hour).
    static QString rowLabelText(int day, int month, int year, int quarter);
    // The last position of the time table in a month: days × 96 − 15, so that the last page starts on the last day
    // at 20:22.
    static int monthMaximum(int month, int year);

    // --- actions ------------------------------------------------------------------------------------------------------
    // Opening at the chart's date: the first row at 0:07 of that day (in the duration-curve table, the position limited
    // to that table's range), column offset 0.
    void open(int viewDay, int viewMonth, int viewYear);
    // FillEditorTable.
    void fill();
    // The change handling of the two bars (the user moved one): the new position, then a fill.
    void timePositionChanged(int position);
    void columnPositionChanged(int position);
    // The six step buttons.
    void step(Step step);
    // ClampEditorMonth: month 13 and 0 wrap into the next and previous year, then the date is held within the
    // archive's ten years (1 January of the first, 31 December of the last).
    void clampEditorMonth();
    // NormaliseWorkQuarter: a workQuarter above 96 or below 1 carries a day into the work date, which is then
    // normalised.
    void normaliseWorkQuarter();
    // Leaving the cell of `column` (1..6) and `row` (1..15) that holds `text`.
    EntryOutcome writeBack(int column, int row, const QString& text);

private:
    struct Slot {
        int yearIndex = 0;
        int month = 0;
        int day = 0;
        int quarter = 0;
        bool valid = false;
    };

    int archiveStartYear() const { return archive_.archiveStartYear.toInt(0); }
    void normaliseWorkDate();
    // Works out the slot of row i (leaves it in the work date and workQuarter).
    Slot rowSlot(int row);
    std::vector<ColumnSource> columnSequence() const;
    int shownMeasuredChannels() const;
    int shownSeries() const;
    bool showsDurationTable() const;
    int durationMaximum() const;
    QString headerText(const ColumnSource& source) const;
    Cell valueCell(const ColumnSource& source, const Slot& slot) const;
    void clearTable();
    void fillDurationTable();
    // Sets a bar's position as code does: a position that differs runs the bar's change handling (and its fill).
    // False when the position stayed.
    bool setTimePosition(int position);
    bool setColumnPosition(int position);
    int nextFocusRow(int row);

    OpenArchive& archive_;
    int& workDay_;
    int& workMonth_;
    int& workYear_;
    const bool& durationCurveMode_;
    const std::vector<float>& durationBuffer_;

    Table table_ = Table::Time;
    bool coverShown_ = false;
    QString monthLabel_;
    QString yearLabel_;
    std::array<QString, kColumns + 1> headers_;
    std::array<QString, kRows + 1> rowLabels_;
    std::array<std::array<Cell, kRows + 1>, kColumns + 1> cells_;
    std::array<ColumnSource, kColumns + 1> columns_{};
    int fills_ = 0;
};

} // namespace kovar
