// The value editor's table without widgets: opening, paging, columns, entries and the duration-curve table, on a new
// 30-channel archive whose first year is 2014.
#include "archive/ValueEditorTable.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using kovar::Variant;
using Table = kovar::ValueEditorTable;
using Entry = Table::Entry;
using Step = Table::Step;

// Cell colour of an ordinary number.
const QColor kNormal(128, 0, 0);
// Cell colour of values at the -999 marker, which also covers -998.95.
const QColor kMissing(255, 128, 0);
// Cell colour of values at the -997 marker, which also covers -996.95. A new archive holds this
// marker in every slot.
const QColor kNotTransferred(128, 128, 255);

class ValueEditorTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 30 channels from 2014. Every channel then gets a name "Kanal k" and the unit °C, which
        // the header tests expect.
        archive.buildNew(30, 2014, QDate(2014, 3, 15));
        for (int k = 1; k <= 30; ++k) {
            archive.channelNames[std::size_t(k)] = Variant::fromText(QStringLiteral("Kanal %1").arg(k));
            archive.channelUnits[std::size_t(k)] = Variant::fromText(QStringLiteral("°C"));
        }
    }

    // Exactly these measured and derived channels are shown.
    void show(std::initializer_list<int> measured, std::initializer_list<int> derived = {})
    {
        // All flags are cleared first, so only the listed channels remain shown. Channel k uses
        // index k.
        for (Variant& v : archive.channelShown)
            v = Variant::fromBoolean(false);
        for (Variant& v : archive.derivedShown)
            v = Variant::fromBoolean(false);
        for (int k : measured)
            archive.channelShown[std::size_t(k)] = Variant::fromBoolean(true);
        for (int k : derived)
            archive.derivedShown[std::size_t(k)] = Variant::fromBoolean(true);
    }

    // Collects the headers of the kColumns columns, numbered from 1.
    std::vector<QString> headers() const
    {
        std::vector<QString> h;
        for (int k = 1; k <= Table::kColumns; ++k)
            h.push_back(table.header(k));
        return h;
    }

    kovar::OpenArchive archive;
    int workDay = 1;
    int workMonth = 1;
    int workYear = 2000;
    bool durationCurveMode = false;
    // The tests fill places 1 to 35040; index 0 is not used by them.
    std::vector<float> durationBuffer = std::vector<float>(37001, 0.0f);
    // Declared last so it is built after the fields it uses. The tests change durationCurveMode
    // after construction and read workDay after entries, so the table keeps using these fields.
    Table table{archive, workDay, workMonth, workYear, durationCurveMode, durationBuffer};
};

TEST_F(ValueEditorTableTest, OpeningShowsTheChartsDayFromItsFirstQuarterHour)
{
    // The position counts quarter hours from the month's start to the first row: (15 - 1) × 96 =
    // 1344. Row r shows quarter position + r, labelled at its middle: quarter 1 is 0:07 and
    // quarter 15 is 3:37.
    table.open(15, 3, 2014);

    EXPECT_EQ(table.table(), Table::Table::Time);
    EXPECT_EQ(table.srollbearbzeit.position, 1344);
    // A month's maximum is its days × 96 - 15, so the last page's 15 rows end at its last quarter:
    // 31 × 96 - 15 = 2961.
    EXPECT_EQ(table.srollbearbzeit.maximum, 2961);
    EXPECT_EQ(table.editorDay, 15);
    EXPECT_EQ(table.editorQuarter, 1);
    EXPECT_EQ(table.rowLabel(1), QStringLiteral("15.3.2014  0:07"));
    EXPECT_EQ(table.rowLabel(2), QStringLiteral("15.3.2014  0:22"));
    EXPECT_EQ(table.rowLabel(4), QStringLiteral("15.3.2014  0:52"));
    EXPECT_EQ(table.rowLabel(15), QStringLiteral("15.3.2014  3:37"));
    EXPECT_EQ(table.monthLabel(), QStringLiteral("März"));
    EXPECT_EQ(table.yearLabel(), QStringLiteral("2014"));
    EXPECT_FALSE(table.coverShown());
    // A new archive shows channels 1 and 2; every slot holds -997.
    EXPECT_EQ(headers(), (std::vector<QString>{QStringLiteral("01: Kanal 1 (°C)"), QStringLiteral("02: Kanal 2 (°C)"),
                                               "---", "---", "---", "---"}));
    // Column 1 shows channel 1, not yet filled, so it holds -997. Column 3 has no channel and
    // shows "---" in black.
    EXPECT_EQ(table.cell(1, 1).text, QStringLiteral("-997,00"));
    EXPECT_EQ(table.cell(1, 1).colour, kNotTransferred);
    EXPECT_EQ(table.cell(3, 1).text, QStringLiteral("---"));
    EXPECT_EQ(table.cell(3, 1).colour, QColor(Qt::black));

    // The last page of a month of 31 days.
    table.timePositionChanged(2961);
    // Position 2961 makes row 1 quarter 2962, which is day 31, quarter 82, labelled 20:22.
    EXPECT_EQ(table.rowLabel(1), QStringLiteral("31.3.2014  20:22"));
    EXPECT_EQ(table.rowLabel(15), QStringLiteral("31.3.2014  23:52"));
}

TEST_F(ValueEditorTableTest, MonthsHaveTheirRangesAndNames)
{
    // 30 × 96 - 15 = 2865; February gives 2673, or 2769 in the leap year 2016.
    EXPECT_EQ(Table::monthMaximum(3, 2014), 2961);
    EXPECT_EQ(Table::monthMaximum(4, 2014), 2865);
    EXPECT_EQ(Table::monthMaximum(11, 2014), 2865);
    EXPECT_EQ(Table::monthMaximum(2, 2014), 2673);
    EXPECT_EQ(Table::monthMaximum(2, 2016), 2769);
    const char* const names[] = {"Januar", "Februar", "März",    "April",    "Mai",      "Juni",
                                 "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(Table::monthName(m), QString::fromUtf8(names[m - 1]));
    EXPECT_EQ(Table::rowLabelText(5, 3, 2014, 96), QStringLiteral("5.3.2014  23:52"));
}

TEST_F(ValueEditorTableTest, StepsPageThroughTheMonthsAndStayWithinTheArchivesYears)
{
    struct Case {
        const char* label;
        int day, month, year; // the opening
        int position;         // then the bar moved here (-1: left where the opening put it)
        Step step;
        int expectedPosition;
        const char* firstRow;
        const char* monthName;
    };
    // A worked case: 1344 + 15 = 1359, so row 1 is quarter 1360, which is day 15, quarter 16,
    // labelled 3:52. Steps past a month's ends move into the neighbouring month. At the archive's
    // first January and last December the month stays the same.
    const Case cases[] = {
        {"+ 2h45 within the day", 15, 3, 2014, -1, Step::Plus15Quarters, 1359, "15.3.2014  3:52", "März"},
        {"- Tag within the month", 15, 3, 2014, -1, Step::MinusDay, 1248, "14.3.2014  0:07", "März"},
        {"+ 2h45 on the last page of March", 31, 3, 2014, 2961, Step::Plus15Quarters, 0, "1.4.2014  0:07", "April"},
        {"+ Tag at M", 31, 3, 2014, 2961, Step::PlusDay, 96, "2.4.2014  0:07", "April"},
        {"- Tag on 1 April at 0:07", 1, 4, 2014, -1, Step::MinusDay, 2769, "29.3.2014  20:22", "März"},
        {"- 2h45 on 1 April at 0:07", 1, 4, 2014, -1, Step::Minus15Quarters, 2850, "30.3.2014  16:37", "März"},
        {"- Monat from 31 March", 31, 3, 2014, 2961, Step::MinusMonth, 2673, "28.2.2014  20:22", "Februar"},
        {"- Monat from 31 March of a leap year", 31, 3, 2016, 2961, Step::MinusMonth, 2769, "29.2.2016  20:22",
         "Februar"},
        {"+ Monat keeps the first row's day and time", 15, 3, 2014, 1350, Step::PlusMonth, 1350, "15.4.2014  1:37",
         "April"},
        {"+ Monat in December of the last year", 15, 12, 2023, -1, Step::PlusMonth, 1344, "31.12.2023  0:07",
         "Dezember"},
        {"+ 2h45 on the last page of the last December", 31, 12, 2023, 2961, Step::Plus15Quarters, 0,
         "1.12.2023  0:07", "Dezember"},
        {"- 2h45 at 0 in January of the first year", 1, 1, 2014, -1, Step::Minus15Quarters, 2946, "31.1.2014  16:37",
         "Januar"},
        {"- Monat in January of the first year", 20, 1, 2014, -1, Step::MinusMonth, 1824, "1.1.2014  0:07", "Januar"},
    };
    // Each case opens anew, so no case depends on the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        table.open(c.day, c.month, c.year);
        if (c.position >= 0)
            table.timePositionChanged(c.position);
        table.step(c.step);
        EXPECT_EQ(table.srollbearbzeit.position, c.expectedPosition);
        EXPECT_EQ(table.rowLabel(1), QString::fromUtf8(c.firstRow));
        EXPECT_EQ(table.monthLabel(), QString::fromUtf8(c.monthName));
        // After every step the bar's range matches the month now shown.
        EXPECT_EQ(table.srollbearbzeit.maximum, Table::monthMaximum(table.editorMonth, table.editorYear));
    }
}

// A shorter month's fill first moves the position to its last page (a fill inside the fill), then sets the range.
TEST_F(ValueEditorTableTest, AShorterMonthMovesThePositionToItsLastPageBeforeItsRange)
{
    table.open(31, 3, 2014);
    table.timePositionChanged(2961);
    const int fillsBefore = table.fills();
    // 2961 is beyond February's 2673. The position is dropped to 2673 first, a fill of its own,
    // and quarter 2674 is day 28, quarter 82.
    table.step(Step::MinusMonth);
    EXPECT_EQ(table.fills() - fillsBefore, 2) << "the step's fill and the fill of the position's change";
    EXPECT_EQ(table.srollbearbzeit.position, 2673);
    EXPECT_EQ(table.srollbearbzeit.maximum, 2673);
    EXPECT_EQ(table.editorDay, 28);
    EXPECT_EQ(table.editorQuarter, 82);
}

TEST_F(ValueEditorTableTest, TypedNumbersAreStoredAndMarkersShowInTheirColours)
{
    // Position 1344 makes row r quarter r of 15 March. Column 2 is channel 2, since a new archive
    // shows channels 1 and 2.
    table.open(15, 3, 2014);
    struct Case {
        const char* typed;
        float stored;
        const char* shown;
        QColor colour;
    };
    // Commas mark decimals, surrounding spaces are trimmed and an exponent is accepted. The stored
    // value is a float, so 123456789.125 becomes 123456792.
    const Case cases[] = {
        {"12,5", 12.5f, "12,50", kNormal},
        {" -3,25 ", -3.25f, "-3,25", kNormal},
        {"-999", -999.0f, "-999,00", kMissing},
        {"-997", -997.0f, "-997,00", kNotTransferred},
        {"-998,95", -998.95f, "-998,95", kMissing},
        {"-999,1", -999.1f, "-999,10", kNormal},
        {"-999,2", -999.2f, "-999,20", kNormal},
        {"-996,95", -996.95f, "-996,95", kNotTransferred},
        {"1,5e3", 1500.0f, "1500,00", kNormal},
        {"123456789,125", 123456789.125f, "123456792,00", kNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Table::EntryOutcome out = table.writeBack(2, 3, QString::fromUtf8(c.typed));
        EXPECT_EQ(out.entry, Entry::Stored);
        EXPECT_EQ(archive.value(0, 3, 15, 3, 2), c.stored);
        EXPECT_EQ(table.cell(2, 3).text, QString::fromUtf8(c.shown));
        EXPECT_EQ(table.cell(2, 3).colour, c.colour);
    }
    // Values stored before the fill show the same way.
    archive.value(0, 3, 15, 9, 1) = -999.2f;
    archive.value(0, 3, 15, 10, 1) = -999.0f;
    table.fill();
    EXPECT_EQ(table.cell(1, 9).text, QStringLiteral("-999,20"));
    EXPECT_EQ(table.cell(1, 9).colour, kNormal);
    EXPECT_EQ(table.cell(1, 10).colour, kMissing);
    // Nothing else changed: the neighbours and the other channels of the slot.
    EXPECT_EQ(archive.value(0, 3, 15, 2, 2), -997.0f);
    EXPECT_EQ(archive.value(0, 3, 15, 4, 2), -997.0f);
    EXPECT_EQ(archive.value(0, 3, 15, 3, 1), -997.0f);
    EXPECT_EQ(archive.value(0, 3, 15, 3, 0), -997.0f);
    // The work date is left at the editor's date.
    EXPECT_EQ(workDay, 15);
    EXPECT_EQ(workMonth, 3);
}

TEST_F(ValueEditorTableTest, WhatIsNoNumberIsRefusedAndStoresNothing)
{
    table.open(15, 3, 2014);
    // The fill makes 4 the cell's text, so every refused entry below must leave 4 in place.
    archive.value(0, 3, 15, 3, 1) = 4.0f;
    table.fill();
    table.enterPressed = true;
    // Refused texts: dots as decimal marks, thousands separators, blanks, non-finite values,
    // values beyond float range, trailing units, "---" and hex.
    const char* const refused[] = {"abc", "12.5", "1.000,5", "1.000", "", " ", "nan", "inf", "-inf", "1e39",
                                   "-3,5e38", "12,5 kW", "---", "0x10"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        const int fills = table.fills();
        const Table::EntryOutcome out = table.writeBack(1, 3, QString::fromUtf8(text));
        EXPECT_EQ(out.entry, Entry::Refused);
        EXPECT_EQ(out.focusRow, 0);
        EXPECT_EQ(archive.value(0, 3, 15, 3, 1), 4.0f);
        EXPECT_EQ(table.fills(), fills) << "the window refills after its box";
        EXPECT_TRUE(table.enterPressed) << "kept for the next entry";
    }
    // A cell showing "---" that is left as it is stays quiet; a typed text there is refused like any other.
    EXPECT_EQ(table.writeBack(4, 3, QStringLiteral("---")).entry, Entry::Unchanged);
    EXPECT_EQ(table.writeBack(4, 3, QStringLiteral("abc")).entry, Entry::Refused);
}

TEST_F(ValueEditorTableTest, LeavingACellWithTheTextOfTheFillStoresNothing)
{
    archive.value(0, 3, 15, 1, 1) = 21.347f;
    table.open(15, 3, 2014);
    ASSERT_EQ(table.cell(1, 1).text, QStringLiteral("21,35"));
    const int fills = table.fills();

    // Only an exact match with the fill's text counts as unchanged. The unrounded 21.347 stays in
    // the archive.
    EXPECT_EQ(table.writeBack(1, 1, QStringLiteral("21,35")).entry, Entry::Unchanged);
    EXPECT_EQ(archive.value(0, 3, 15, 1, 1), 21.347f);
    EXPECT_EQ(table.fills(), fills);

    // Typing the shown value in another notation is a change.
    EXPECT_EQ(table.writeBack(1, 1, QStringLiteral("21,350")).entry, Entry::Stored);
    EXPECT_EQ(archive.value(0, 3, 15, 1, 1), 21.35f);
}

TEST_F(ValueEditorTableTest, EnterMovesTheFocusOneRowDownWhenTheCellIsLeft)
{
    table.open(15, 3, 2014);
    struct Case {
        int row;
        const char* text;
        int focusRow;
    };
    // Row 15 wraps to row 1. Entries that store nothing, such as "-997,00" matching the fill, also
    // move the focus.
    const Case cases[] = {{15, "-997,00", 1}, {3, "-997,00", 4}, {15, "7", 1}, {14, "8", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        table.enterPressed = true;
        // Enter is used up by the entry, so the next left cell gets no move unless Enter is
        // pressed again.
        EXPECT_EQ(table.writeBack(2, c.row, QString::fromUtf8(c.text)).focusRow, c.focusRow);
        EXPECT_FALSE(table.enterPressed);
    }
    // Without Enter the focus goes where the user sent it.
    EXPECT_EQ(table.writeBack(2, 5, QStringLiteral("9")).focusRow, 0);
}

TEST_F(ValueEditorTableTest, ColumnsShowMeasuredChannelsThenTheDerivedOnes)
{
    // Channel names are bytes. 0xDF shows as ß in the header.
    archive.formula1Text = Variant::fromText(QStringLiteral("Wärme gesamt"));
    archive.channelNames[3] = Variant::fromBytes("Au\xdf" "en");
    // Measured channels come first in channel order, then the derived ones. Derived 4 is shown in
    // the chart but gets no column.
    show({1, 3, 7, 30}, {0, 1, 4});
    table.open(15, 3, 2014);
    EXPECT_EQ(headers(), (std::vector<QString>{QStringLiteral("01: Kanal 1 (°C)"), QStringLiteral("03: Außen (°C)"),
                                               QStringLiteral("07: Kanal 7 (°C)"), QStringLiteral("30: Kanal 30 (°C)"),
                                               QStringLiteral("B1: Wärme gesamt"), QStringLiteral("B2: ---")}));
    // Six or fewer columns need no column scroll bar.
    EXPECT_FALSE(table.srollbearbdat.visible);
    // Column 5 is the first derived channel, B1, and it cannot be edited; column 4, a measured
    // channel, can.
    EXPECT_EQ(table.column(5), (Table::ColumnSource{Table::ColumnSource::Derived, 0}));
    EXPECT_TRUE(table.cellEditable(4));
    EXPECT_FALSE(table.cellEditable(5));

    // Feed-in and purchase have no description; the analytic curve never gets a column here.
    show({2}, {0, 1, 2, 3, 4});
    table.fill();
    EXPECT_EQ(headers(), (std::vector<QString>{QStringLiteral("02: Kanal 2 (°C)"), QStringLiteral("B1: Wärme gesamt"),
                                               QStringLiteral("B2: ---"), "???", "???", "---"}));
    // Derived channel 3 is in column 5 here, after channel 2, B1 and B2. Its -999 gets the colour
    // of missing values.
    archive.derivedValue(0, 3, 15, 2, 3) = -999.0f;
    table.fill();
    EXPECT_EQ(table.cell(5, 2).text, QStringLiteral("-999,00"));
    EXPECT_EQ(table.cell(5, 2).colour, kMissing);
}

TEST_F(ValueEditorTableTest, MoreThanSixMeasuredChannelsScrollAndLeaveNoColumnForTheDerivedOnes)
{
    // Eight measured channels need 8 - 6 = 2 offsets, and all six columns go to them, so B1 has
    // none.
    show({1, 2, 3, 4, 5, 6, 7, 8}, {0});
    table.open(15, 3, 2014);
    EXPECT_TRUE(table.srollbearbdat.visible);
    EXPECT_EQ(table.srollbearbdat.maximum, 2);
    for (int offset = 0; offset <= 2; ++offset) {
        SCOPED_TRACE(offset);
        table.columnPositionChanged(offset);
        EXPECT_EQ(table.editorColumnOffset, offset);
        EXPECT_EQ(table.header(1).left(2), QStringLiteral("0%1").arg(offset + 1));
        EXPECT_EQ(table.header(6).left(2), QStringLiteral("0%1").arg(offset + 6));
    }

    // Fewer channels shrink the range: the position drops to the new maximum first (its change refills), and with six
    // or fewer the bar goes and the offset is 0.
    show({1, 2, 3, 4, 5, 6, 7}, {0});
    // The offset of 2 is beyond the new maximum of 1. The position drops to 1 and the first column
    // shows channel 2.
    table.fill();
    EXPECT_EQ(table.srollbearbdat.position, 1);
    EXPECT_EQ(table.srollbearbdat.maximum, 1);
    EXPECT_EQ(table.editorColumnOffset, 1);
    EXPECT_EQ(table.header(1).left(2), QStringLiteral("02"));
    show({1, 2, 3, 4, 5, 6}, {0});
    table.fill();
    EXPECT_FALSE(table.srollbearbdat.visible);
    EXPECT_EQ(table.editorColumnOffset, 0);
    EXPECT_EQ(table.header(1).left(2), QStringLiteral("01"));
    // With seven again, the bar starts at the offset the table shows.
    show({1, 2, 3, 4, 5, 6, 7}, {0});
    table.fill();
    // The bar starts again at 0 because six channels reset the offset.
    EXPECT_EQ(table.srollbearbdat.position, 0);
    EXPECT_EQ(table.header(1).left(2), QStringLiteral("01"));
}

TEST_F(ValueEditorTableTest, AnEntryInADerivedOrEmptyColumnGoesToChannelZero)
{
    show({1, 2, 3, 4}, {0});
    table.open(15, 3, 2014);
    archive.derivedValue(0, 3, 15, 2, 0) = 55.5f;
    table.fill();
    // Column 5 shows B1. Column 6 has no channel at all.
    ASSERT_EQ(table.header(5), QStringLiteral("B1: ---"));

    // The entry lands in measured channel 0 of the slot. The refill shows the unchanged B1 value
    // again.
    EXPECT_EQ(table.writeBack(5, 2, QStringLiteral("7,25")).entry, Entry::Stored);
    EXPECT_EQ(archive.value(0, 3, 15, 2, 0), 7.25f);
    EXPECT_EQ(archive.derivedValue(0, 3, 15, 2, 0), 55.5f) << "derived channels are not recomputed";
    EXPECT_EQ(table.cell(5, 2).text, QStringLiteral("55,50")) << "the cell shows the B1 value again";

    EXPECT_EQ(table.writeBack(6, 4, QStringLiteral("8")).entry, Entry::Stored);
    EXPECT_EQ(archive.value(0, 3, 15, 4, 0), 8.0f);
    EXPECT_EQ(table.cell(6, 4).text, QStringLiteral("---"));
}

TEST_F(ValueEditorTableTest, AnEntryGoesToTheChannelItsColumnShowedAtTheLastFill)
{
    show({1, 2});
    table.open(15, 3, 2014);
    // The chart's channel selection changes while the table stays as it is.
    show({1, 3});

    // Column 2 showed channel 2 at the fill, so the 42 goes there and channel 3 stays at -997. The
    // stored entry refills, so the header now shows channel 3.
    EXPECT_EQ(table.writeBack(2, 6, QStringLiteral("42")).entry, Entry::Stored);
    EXPECT_EQ(archive.value(0, 3, 15, 6, 2), 42.0f);
    EXPECT_EQ(archive.value(0, 3, 15, 6, 3), -997.0f);
    // The refill shows the selection of now.
    EXPECT_EQ(table.header(2), QStringLiteral("03: Kanal 3 (°C)"));
}

TEST_F(ValueEditorTableTest, TheDurationCurveTableListsTheSortedValuesWithTheirPlaces)
{
    for (int r = 1; r <= 35040; ++r)
        durationBuffer[std::size_t(r)] = float(40000 - r) / 4;
    durationCurveMode = true;
    archive.viewPeriod = Variant::fromInteger(1);
    show({5});
    table.open(15, 3, 2014);

    EXPECT_EQ(table.table(), Table::Table::Duration);
    EXPECT_TRUE(table.coverShown());
    // Period 1 has 96 places. Position 41 shows places 82 to 96, the last page.
    EXPECT_EQ(table.srollbearbzeit.maximum, 41);
    EXPECT_EQ(table.srollbearbzeit.position, 41) << "the chart's day is limited to the table's range";
    EXPECT_EQ(headers(), (std::vector<QString>{QStringLiteral("05: Kanal 5 (°C)"), "---", "---", "---", "---", "---"}));
    EXPECT_EQ(table.monthLabel(), QStringLiteral("")) << "the month labels are left as they are";

    table.timePositionChanged(0);
    // A place k is labelled with its hours k / 4, written with a comma: 5 gives 1,25h.
    EXPECT_EQ(table.rowLabel(1), QStringLiteral("1 (0,25h)"));
    EXPECT_EQ(table.rowLabel(5), QStringLiteral("5 (1,25h)"));
    EXPECT_EQ(table.rowLabel(15), QStringLiteral("15 (3,75h)"));
    // The duration table shows its values in black, without the marker colours. Column 2 has no
    // series and shows "---".
    EXPECT_EQ(table.cell(1, 1).text, QStringLiteral("9999,75"));
    EXPECT_EQ(table.cell(1, 1).colour, QColor(Qt::black));
    EXPECT_EQ(table.cell(2, 1).text, QStringLiteral("---"));
    table.timePositionChanged(41);
    EXPECT_EQ(table.rowLabel(1), QStringLiteral("82 (20,50h)"));
    EXPECT_EQ(table.rowLabel(15), QStringLiteral("96 (24,00h)"));
    // Place 96 holds (40000 - 96) / 4 = 9976.
    EXPECT_EQ(table.cell(1, 15).text, QStringLiteral("9976,00"));

    // Its values belong to no slot: leaving a cell stores nothing, whatever it holds.
    for (int c = 1; c <= 2; ++c) {
        EXPECT_EQ(table.writeBack(c, 1, QStringLiteral("5")).entry, Entry::NotStored);
        EXPECT_FALSE(table.cellEditable(c));
    }
    // The checks look at several slots a stored entry could have reached, and each still holds
    // -997.
    EXPECT_EQ(archive.value(1, 1, 1, 1, 5), -997.0f);
    EXPECT_EQ(archive.value(0, 1, 1, 42, 5), -997.0f);
    EXPECT_EQ(archive.value(0, 3, 15, 1, 0), -997.0f);

    // The range follows the chart's period.
    const std::pair<int, int> periods[] = {{2, 329}, {3, 1481}, {4, 17513}, {1, 41}};
    for (const auto& [period, maximum] : periods) {
        archive.viewPeriod = Variant::fromInteger(int16_t(period));
        table.fill();
        EXPECT_EQ(table.srollbearbzeit.maximum, maximum) << period;
    }

    // With two series shown, the time table again.
    show({5}, {1});
    table.fill();
    EXPECT_EQ(table.table(), Table::Table::Time);
    EXPECT_FALSE(table.coverShown());
    // Position 41 is kept and read as quarters of March again: quarter 42 is day 1, labelled
    // 10:22.
    EXPECT_EQ(table.rowLabel(1), QStringLiteral("1.3.2014  10:22"));
}

TEST_F(ValueEditorTableTest, TheYearsDurationTableShowsTheAnalyticCurveBesideIt)
{
    durationCurveMode = true;
    archive.viewPeriod = Variant::fromInteger(4);
    show({}, {2, 4});
    // Place k of the analytic curve is quarter (k - 1) mod 96 + 1 of day (k - 1) div 96 + 1 of a year of 365 days.
    archive.derivedValue(1, 1, 1, 96, 4) = 96.0f;
    // Place 97 is day 2, quarter 1. Place 5665 is day 60, which is 1 March when February has 28
    // days.
    archive.derivedValue(1, 1, 2, 1, 4) = 97.0f;
    archive.derivedValue(1, 3, 1, 1, 4) = 5665.0f;
    archive.derivedValue(1, 12, 31, 96, 4) = 35040.0f;
    // Year index 1 of the values written above is 2015, the year opened here.
    table.open(1, 1, 2015);

    EXPECT_EQ(table.header(1), QStringLiteral("???"));
    EXPECT_EQ(table.header(2), QStringLiteral("analy. Jahresd."));
    // Each pair is a page position and the place shown in its first row. The last, 17513, shows
    // places 35026 to 35040.
    const std::pair<int, int> pages[] = {{48, 96}, {2832, 5664}, {17513, 35026}};
    for (const auto& [position, firstPlace] : pages) {
        table.timePositionChanged(position);
        ASSERT_EQ(table.rowLabel(1), QStringLiteral("%1 (").arg(firstPlace)
                                         + QString::number(firstPlace / 4.0, 'f', 2).replace('.', ',') + "h)");
    }
    EXPECT_EQ(table.cell(2, 15).text, QStringLiteral("35040,00"));
    table.timePositionChanged(48);
    EXPECT_EQ(table.cell(2, 1).text, QStringLiteral("96,00"));
    EXPECT_EQ(table.cell(2, 2).text, QStringLiteral("97,00"));
    // Place 98 was never written and shows -997, in black like every duration cell.
    EXPECT_EQ(table.cell(2, 3).text, QStringLiteral("-997,00"));
    EXPECT_EQ(table.cell(2, 3).colour, QColor(Qt::black));
    table.timePositionChanged(2832);
    EXPECT_EQ(table.cell(2, 2).text, QStringLiteral("5665,00")) << "February has 28 days in this count";

    // Another period, or the analytic curve not shown: no second column.
    archive.viewPeriod = Variant::fromInteger(3);
    table.fill();
    EXPECT_EQ(table.header(2), QStringLiteral("---"));
    EXPECT_EQ(table.cell(2, 1).text, QStringLiteral("---"));
}

} // namespace
