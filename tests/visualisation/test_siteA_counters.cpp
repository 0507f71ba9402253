// Site A's counters: the counter records with their modes, and the counter report byte for byte under the German
// locale.
#include "SiteAWindow.h"

#include "engine/DataBlockParser.h"

using kovartest::SiteAWindowTest;

namespace {

// Fixed clock value used for every report built here. The window test sets the platform clock to
// it, and its date and time reappear in the title line that reportWith writes out.
const QDateTime kParseTime(QDate(2024, 5, 17), QTime(14, 5, 0));

// The rows of the report: label (24 characters) and unit (4 characters), in the order the report lists them.
const std::pair<const char*, const char*> kRows[] = {
    {"Wärme BHKW:             ", " kWh"}, {"Wärme Kessel:           ", " kWh"},
    {"Wärme HK1 Turnhalle:    ", " kWh"}, {"Wärme HK2 Umkleiden:    ", " kWh"},
    {"Wärme HK3 Schule:       ", " kWh"}, {"Wärme HK4 Mensa:        ", " kWh"},
    {"Wärme WW Ladung:        ", " kWh"}, {"Wärme WW Verbrauch:     ", " kWh"},
    {"Wärme WW Zirkulation:   ", " kWh"}, {"Gaszähler gesamt:       ", " m^3"},
    {"Gaszähler BHKW:         ", " m^3"}, {"Wel Bedarf:             ", " kWh"},
    {"Wel Bezug:              ", " kWh"}, {"Wel Einspeisung:        ", " kWh"},
    {"Wel BHKW Erz. (Soft):   ", " kWh"}, {"Wel BHKW Erz. (Imp):    ", " kWh"},
    {"Wel BHKW Erz. (100%):   ", " kWh"}, {"BHKW Betrieb:           ", " Bh "},
    {"Kessel Betrieb:         ", " Bh "},
};
// This is the second line of every report, and the first test pins its length at 77 characters.
const QString kHeading = QStringLiteral("                             akt. Stand   akt. Jahressume    Vorjahressumme  ");

// The report with every counter 0, but for the columns given as (row, column) -> column text.
QString reportWith(const QMap<std::pair<int, int>, QString>& columns = {})
{
    // Lines are joined by a CRLF placed before each row rather than after it, so the report ends
    // on the last row with no trailing break. Splitting on CRLF gives the title, this heading,
    // rows 1 to 17, one empty line and rows 18 and 19, which is 22 pieces in all.
    QString r = QStringLiteral("Zähler:  Halvoria Brennig  17.05.2024 14:05:00\r\n") + kHeading;
    // Rows are counted from 1, as in the column map's keys, so kRows is read at row - 1.
    for (int row = 1; row <= 19; ++row) {
        // This extra CRLF, plus the one each row starts with, leaves the empty line that separates
        // the last two rows from the others.
        if (row == 18)
            r += QStringLiteral("\r\n");
        const auto& [label, unit] = kRows[row - 1];
        r += QStringLiteral("\r\n") + QString::fromUtf8(label);
        for (int column = 0; column < 3; ++column) {
            if (column > 0)
                r += QStringLiteral("   ");
            // A column left out of the map is 8 blanks and 0,0, which is 11 characters. With the
            // 4-character unit and the 3-blank gaps, a row is 24 + 3 × 15 + 2 × 3 = 75 characters.
            // A text given in the map goes in unchanged, so its own length sets that column's
            // width.
            r += columns.value({row, column}, QStringLiteral("        0,0")) + QLatin1String(unit);
        }
    }
    return r;
}

// The counters as the parser hands a block's counter records to site A.
vis::CounterValues countersOf(const QByteArray& block)
{
    // Every sink callback except counterRecord is ignored. Only counter records reach the returned
    // values, each through vis::storeCounter into a value-initialised, all-zero set.
    struct Sink : vis::ParserSink {
        void caption(const vis::TagSpec&, int, const QString&) override {}
        void status(const vis::TagSpec&, int, bool) override {}
        void generalFault(bool) override {}
        void faultList(const QString&) override {}
        void counterRecord(const vis::RecordFields& r) override { vis::storeCounter(values, r); }
        vis::CounterValues values{};
    } sink;
    // Built on the first call and then shared by every parameterised case.
    static const vis::SiteConfig site = vis::siteAConfig();
    // Each case passes a single record followed by a VISEND line. The sink is called while parse
    // runs, so the values are complete once it returns.
    vis::DataBlockParser(site).parse(block, sink);
    return sink.values;
}

// An all-zero CounterValues must give exactly reportWith() with no overrides. The split then
// checks the layout line by line: index 0 is the title, 1 the heading, 2 to 18 rows 1 to 17, 19
// the empty line, and 20 and 21 the last two rows.
TEST(CounterReport, BeforeAnyCounterEveryColumnIsZeroWithEightBlanks)
{
    const QString report = vis::counterReport(vis::CounterValues{}, kParseTime);
    EXPECT_EQ(kHeading.size(), 77);
    EXPECT_EQ(report, reportWith());
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], QStringLiteral("Zähler:  Halvoria Brennig  17.05.2024 14:05:00"));
    EXPECT_TRUE(lines[19].isEmpty()) << "the empty line before the operating hours";
    EXPECT_EQ(lines[2], QStringLiteral("Wärme BHKW:                     0,0 kWh           0,0 kWh           0,0 kWh"));
    // Every column ends under the last letter of its heading.
    for (int i = 2; i < 22; ++i)
        if (!lines[i].isEmpty()) {
            EXPECT_EQ(lines[i].size(), 24 + 3 * 15 + 2 * 3) << i;
        }
}

// Report columns map to counter indices 30 apart. Row 1 reads index 1, its yearly sum is 31 and
// its previous year 61; row 10 uses 11, 41 and 71. A row's reading index need not equal its row
// number: row 10 reads 11 and row 18 reads 16.
TEST(CounterReport, ColumnsAreReadingYearAndPreviousYearWithTheirPadding)
{
    vis::CounterValues values{};
    values[1] = 12.5;         // row 1, reading: 2 integer digits, 7 blanks
    values[31] = 12345.6;     // row 1, this year: 4 blanks
    values[61] = 99999999;    // row 1, previous year: no blank
    values[11] = 123456789;   // row 10 (gas total), reading
    values[41] = -3.5;        // row 10, this year: below 1, 8 blanks
    values[71] = 0.5;         // row 10, previous year
    values[16] = 1;           // row 18 (engine hours), reading: 8 blanks
    values[25] = 77;          // stored, but in no row
    const QString report = vis::counterReport(values, kParseTime);
    EXPECT_EQ(report, reportWith({
                          {{1, 0}, QStringLiteral("       12,5")},
                          {{1, 1}, QStringLiteral("    12345,6")},
                          {{1, 2}, QStringLiteral("99999999,0")},
                          {{10, 0}, QStringLiteral("123456789,0")},
                          {{10, 1}, QStringLiteral("        -3,5")},
                          {{10, 2}, QStringLiteral("        0,5")},
                          {{18, 0}, QStringLiteral("        1,0")},
                      }));
}

// One parameterised case: a single counter record line, the index it names, and the value expected
// there afterwards.
struct CounterCase {
    const char* name;
    QByteArray record;
    int index;
    std::optional<double> stored; // nothing: nothing stored anywhere
};

class CounterRecord : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterRecord, IsScaledAsItsModeSaysAndStoredAtItsIndex)
{
    const CounterCase& c = GetParam();
    const vis::CounterValues values = countersOf(c.record + "\r\nVISEND");
    // All 201 slots from 0 to 200 are checked, so a case also fails if its record writes anywhere
    // other than its own index. For the indices 201 and -1 the loop never meets c.index, so every
    // slot must stay 0.
    for (int i = 0; i <= 200; ++i) {
        // A case with no stored value expects 0 even at its own index.
        const double expected = i == c.index && c.stored ? *c.stored : 0;
        EXPECT_DOUBLE_EQ(values[size_t(i)], expected) << "counter " << i;
    }
}

// With the value digits 125, modes 1, 2 and 3 give 12.5, 1.25 and 0.125, one more decimal place
// per step. Mode 0 rounds to a whole number: 12.5 becomes 12 and 13.5 becomes 14. The last four
// cases break the index, the mode or the value (a letter O among the digits) and expect nothing
// stored. The lambda turns each name into the test's suffix, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Modes, CounterRecord,
    ::testing::Values(CounterCase{"Mode1", "ZZ001 1 080000000125", 1, 12.5},
                      // Halfway goes to the even neighbour.
                      CounterCase{"Mode0Halfway", "ZZ001 0 080000000125", 1, 12},
                      CounterCase{"Mode0HalfwayUp", "ZZ001 0 080000000135", 1, 14},
                      CounterCase{"Mode2", "ZZ001 2 080000000125", 1, 1.25},
                      CounterCase{"Mode3", "ZZ001 3 080000000125", 1, 0.125},
                      CounterCase{"Mode7Unrounded", "ZZ001 7 080000000125", 1, 12.5},
                      CounterCase{"Mode9Unrounded", "ZZ002 9 080000000003", 2, 0.30000000000000004},
                      CounterCase{"Negative", "ZZ003 1 08-000000125", 3, -12.5},
                      CounterCase{"Index0", "ZZ000 1 080000000010", 0, 1},
                      CounterCase{"Index200", "ZZ200 1 080000000010", 200, 1},
                      CounterCase{"Index201StoresNothing", "ZZ201 1 080000000010", 201, std::nullopt},
                      CounterCase{"NegativeIndexStoresNothing", "ZZ-01 1 080000000010", -1, std::nullopt},
                      CounterCase{"ModeNoNumberStoresNothing", "ZZ001 x 080000000010", 1, std::nullopt},
                      CounterCase{"ValueNoNumberStoresNothing", "ZZ001 1 08000000O010", 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class CounterWindowTest : public SiteAWindowTest {};

TEST_F(CounterWindowTest, ReportIsRebuiltAfterEveryBlockWithTheTimeOfItsParse)
{
    // The report's time comes from the platform clock when a block is parsed, so the clock is set
    // before each parse whose time is checked.
    platform::Clock::set(kParseTime);
    frmsceno& w = open();
    // Opening the window alone writes just the title and one CRLF.
    EXPECT_EQ(w.textzaehl->text(), QStringLiteral("Zähler:\r\n")) << "before the first block";

    parse("ZZ001 1 080000000125\r\nZZ025 1 080000000777\r\n");
    const QString first = w.textzaehl->text();
    // The prefix stops before the last digit of the seconds, leaving that digit unchecked.
    EXPECT_TRUE(first.startsWith(QStringLiteral("Zähler:  Halvoria Brennig  17.05.2024 14:05:0")));
    // Everything after the first line is compared, with row 1's reading at 12,5 from the ZZ001
    // record. The first line of reportWith() has the same length whatever the overrides, so
    // cutting both at their first newline lines them up.
    EXPECT_EQ(first.mid(first.indexOf(u'\n') + 1),
              reportWith({{{1, 0}, QStringLiteral("       12,5")}}).mid(reportWith().indexOf(u'\n') + 1));
    // The ZZ025 record's digits 777 in mode 1 give 77.7. This value is kept in site A's counter
    // values even though the report has no row for index 25.
    EXPECT_DOUBLE_EQ(siteA().counterValues[25], 77.7) << "index 25 is stored though no row shows it";

    // A block without counters: the same values under a new time.
    platform::Clock::set(QDateTime(QDate(2024, 5, 18), QTime(9, 30, 0)));
    parse("AI001 1 010002150\r\n");
    const QString second = w.textzaehl->text();
    EXPECT_TRUE(second.startsWith(QStringLiteral("Zähler:  Halvoria Brennig  18.05.2024 09:30:0")));
    // Both cuts start at the first newline, so only the title line may differ between the two
    // reports.
    EXPECT_EQ(second.mid(second.indexOf(u'\n')), first.mid(first.indexOf(u'\n')));
}

} // namespace
