// The one-day chart record: its columns, numbers, missing values, labels, and the chart as data for scales that
// cannot be drawn.
#include "charts/DayChartRecord.h"

#include "controller-sim/DayRecord.h"

#include <gtest/gtest.h>

#include <functional>

using kovar::DayChartRecord;

namespace {

QByteArray recordBytes(const sim::DayRecord& r)
{
    const std::optional<QByteArray> bytes = r.bytes();
    EXPECT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes.value_or(QByteArray()).size(), DayChartRecord::kLength);
    // As the terminal hands it over: the closing sequence behind it.
    return bytes.value_or(QByteArray()) + "\x1b\x1bG0";
}

struct LabelCase {
    const char* name;
    std::function<void(sim::DayRecord&)> change;
    const char* count;
    const char* average;
    const char* sum;
};

// A unit decides the sum by all five columns, case included.
TEST(DayChartRecord, LabelsFollowTheUnitAndThePresentValues)
{
    const LabelCase cases[] = {
        {"kW", [](sim::DayRecord&) {}, "Anzahl 1/4h Daten: 96", "Durchschnitt:  10,00", "Summe:  240,0kWh"},
        {"flow", [](sim::DayRecord& r) { r.unit = "m^3/h"; }, "Anzahl 1/4h Daten: 96", "Durchschnitt:  10,00",
         "Summe:  240,0m^3"},
        {"seconds", [](sim::DayRecord& r) { r.unit = "s"; }, "Anzahl 1/4h Daten: 96", "  ", "Summe:  960s"},
        {"degrees", [](sim::DayRecord& r) { r.unit = "\xb0" "C"; }, "Anzahl 1/4h Daten: 96", "Durchschnitt:  10,00",
         "  "},
        {"lower case kw", [](sim::DayRecord& r) { r.unit = "kw"; }, "Anzahl 1/4h Daten: 96", "Durchschnitt:  10,00",
         "  "},
        {"all missing", [](sim::DayRecord& r) { r.values = sim::DayRecord::filled(-999); }, "Anzahl 1/4h Daten: 0",
         "Durchschnitt:  -----", "Summe:  0,0kWh"},
        {"the missing band's edges are present",
         [](sim::DayRecord& r) {
             r.values = sim::DayRecord::filled(-999);
             r.values[0] = -998;
             r.values[95] = -1000;
             r.values[40] = -998.99;
         },
         "Anzahl 1/4h Daten: 2", "Durchschnitt:  -999,00", "Summe:  -499,5kWh"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DayRecord r;
        r.values = sim::DayRecord::filled(10);
        c.change(r);
        const DayChartRecord::Labels l = DayChartRecord::parse(recordBytes(r)).labels();
        EXPECT_EQ(l.labdatanz, QString::fromUtf8(c.count));
        EXPECT_EQ(l.labschnitt, QString::fromUtf8(c.average));
        EXPECT_EQ(l.labint, QString::fromUtf8(c.sum));
    }
}

TEST(DayChartRecord, TextsAndScalesByColumns)
{
    sim::DayRecord r;
    r.name = "Kessel 1 VL  x"; // 14 columns, blanks kept
    r.unit = "kW";
    const DayChartRecord record = DayChartRecord::parse(recordBytes(r));
    EXPECT_EQ(record.dayName, QByteArray("Kessel 1 VL  x"));
    EXPECT_EQ(record.dayUnit, QByteArray("kW   "));
    EXPECT_DOUBLE_EQ(record.dayScaleMin, -10.0);
    EXPECT_DOUBLE_EQ(record.dayScaleMax, 100.0);
    EXPECT_DOUBLE_EQ(record.dayScaleStep, 10.0);
    const DayChartRecord::Labels l = record.labels();
    EXPECT_EQ(l.labname, QStringLiteral("Kessel 1 VL  x"));
    EXPECT_EQ(l.labeinh, QStringLiteral("in kW   "));
    EXPECT_EQ(l.labdat, QStringLiteral("am Fr 15.03.2024"));
    EXPECT_EQ(l.labymin, QStringLiteral("-10,0"));
    EXPECT_EQ(l.labymax, QStringLiteral("100,0"));
    EXPECT_EQ(l.labyachs, QStringLiteral("Y-Achse: 10,0"));

    // Code page 1252 texts are shown as such.
    r.name = "K\xfchlung";
    EXPECT_EQ(DayChartRecord::parse(recordBytes(r)).labels().labname, QStringLiteral("Kühlung").leftJustified(14));
}

// Each record starts from cleared fields: what a short or damaged record does not fill is empty, 0 or missing, never
// the previous record's.
TEST(DayChartRecord, ADamagedRecordKeepsNothingOfAnEarlierOne)
{
    sim::DayRecord r;
    r.values = sim::DayRecord::filled(55);
    const QByteArray full = recordBytes(r);
    ASSERT_EQ(DayChartRecord::parse(full).count(), 96);

    const DayChartRecord cut = DayChartRecord::parse(full.left(400) + "\x1b\x1bG0");
    EXPECT_EQ(cut.count(), 50);
    EXPECT_DOUBLE_EQ(cut.dayValues[50], 55.0);
    EXPECT_TRUE(DayChartRecord::isMissing(cut.dayValues[51])) << "a field cut by the closing sequence";
    EXPECT_TRUE(DayChartRecord::isMissing(cut.dayValues[96]));

    QByteArray damaged = full;
    damaged.replace(29, 6, "  1.00"); // grouping is no number
    damaged.replace(47, 7, "  12a00");
    damaged.replace(54, 7, "       ");
    const DayChartRecord d = DayChartRecord::parse(damaged);
    EXPECT_DOUBLE_EQ(d.dayScaleMin, 0.0);
    EXPECT_TRUE(DayChartRecord::isMissing(d.dayValues[1]));
    EXPECT_TRUE(DayChartRecord::isMissing(d.dayValues[2]));
    EXPECT_EQ(d.count(), 94);

    const DayChartRecord empty = DayChartRecord::parse("\x1b\x1bG0");
    EXPECT_TRUE(empty.dayName.isEmpty());
    EXPECT_TRUE(empty.dayUnit.isEmpty());
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.labels().labdat, QStringLiteral("am  .."));
}

struct ScaleCase {
    const char* name;
    double min;
    double max;
    double step;
    bool grid;
    bool zeroLine;
    int dayZeroY;
};

// Scales that cannot be drawn end at once: no grid without a range, a positive step or with more than 1000 lines;
// without a range no zero line either, and every present value stands below the plot.
TEST(DayChartRecord, ScalesThatCannotBeDrawnDrawWhatTheyCan)
{
    const ScaleCase cases[] = {
        {"usual", -10, 100, 10, true, true, 41},
        {"step 0", -10, 100, 0, false, true, 41},
        {"negative step", -10, 100, -5, false, true, 41},
        {"10000 lines", -100, 900, 0.1, false, true, 43},
        {"exactly 1000 lines", 0, 500, 0.5, true, true, 20},
        {"min = max", 50, 50, 10, false, false, 20},
        {"max below min", 50, -50, 10, false, false, 20},
        {"zero far above", 1000, 1000.5, 0.5, true, false, 20},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DayRecord r;
        r.scaleMin = c.min;
        r.scaleMax = c.max;
        r.scaleStep = c.step;
        r.values = sim::DayRecord::filled(30);
        r.values[9] = -999;
        const DayChartRecord record = DayChartRecord::parse(recordBytes(r));
        for (const bool lines : {true, false}) {
            const DayChartRecord::Drawing d = record.drawing(lines);
            EXPECT_EQ(d.grid, c.grid);
            EXPECT_EQ(d.zeroLine, c.zeroLine);
            EXPECT_EQ(d.dayZeroY, c.dayZeroY);
            EXPECT_EQ(d.points[10], (DayChartRecord::Point{c.dayZeroY + 2, DayChartRecord::Red}));
            if (c.max <= c.min) {
                EXPECT_EQ(d.points[1], (DayChartRecord::Point{17, DayChartRecord::Blue}));
            }
            // Axes (1 + 25 ticks + 5 dotted), grid (2 per line), zero line, values.
            const std::size_t gridLines = c.grid ? std::size_t((c.max - c.min) / c.step + 1.5) : 0;
            EXPECT_EQ(d.segments.size(), 31 + 2 * gridLines + (c.zeroLine ? 1 : 0) + (lines ? 95 : 96));
        }
    }
}

// Where the values stand (chart y, drawn at picture row 270 - y) on the scale -10 .. 100.
TEST(DayChartRecord, PointsInsideMissingAndOutside)
{
    sim::DayRecord r;
    r.values = sim::DayRecord::filled(55);
    r.values[1] = 100;     // the maximum counts as outside: above
    r.values[2] = -20;     // below
    r.values[3] = -999;    // missing
    r.values[4] = 99.9;    // inside, at the top row
    r.values[5] = -10;     // the minimum: the bottom row
    r.values[6] = 99999;   // beyond the offset limit: above
    r.values[7] = -998;    // present, below
    const DayChartRecord::Drawing d = DayChartRecord::parse(recordBytes(r)).drawing(true);
    using P = DayChartRecord::Point;
    EXPECT_EQ(d.points[1], (P{156, DayChartRecord::Black}));
    EXPECT_EQ(d.points[2], (P{252, DayChartRecord::Blue}));
    EXPECT_EQ(d.points[3], (P{17, DayChartRecord::Blue}));
    EXPECT_EQ(d.points[4], (P{43, DayChartRecord::Red}));
    EXPECT_EQ(d.points[5], (P{252, DayChartRecord::Blue})) << "R(99.9 ...) = 250 is outside";
    EXPECT_EQ(d.points[6], (P{20, DayChartRecord::Black}));
    EXPECT_EQ(d.points[7], (P{252, DayChartRecord::Blue}));
    EXPECT_EQ(d.points[8], (P{17, DayChartRecord::Blue}));
    // The line to value 2 in its colour, from value 1's height.
    const DayChartRecord::Segment toSecond{53, 156, 56, 252, DayChartRecord::Blue, false};
    EXPECT_NE(std::find(d.segments.begin(), d.segments.end(), toSecond), d.segments.end());
}

} // namespace
