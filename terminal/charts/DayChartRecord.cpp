/*
 * Turns one fixed-column day record into texts, three scale numbers and 96 quarter-hour values,
 * then derives the window's label texts and a chart drawing from them. parse reads every field
 * through field and number, so a field that is cut short or is no number keeps its cleared
 * default. labels and drawing only read the record and can be called in either order, any number
 * of times. labels averages and sums only the present values, through count and sum. drawing maps
 * the scale onto chart y and emits segments in drawing order, while also recording each value's
 * Point.
 */
#include "charts/DayChartRecord.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kovar {

namespace {

// Columns `first`..`first + width - 1` (1-based) of the text; nothing when the text ends before them.
std::optional<QByteArray> field(const QByteArray& text, int first, int width)
{
    // The last column must exist: first 30 and width 6 need at least 35 characters, since 29 + 6 >
    // size returns nothing below that.
    if (first - 1 + width > text.size())
        return std::nullopt;
    // mid counts from 0, hence first - 1.
    return text.mid(first - 1, width);
}

// The field is decoded from code page 1252 and must parse whole by the German rules, else nothing
// is returned. For example, text reading 1250 with factor 0.1 gives 125.0.
std::optional<double> number(const QByteArray& text, int first, int width, double factor)
{
    const std::optional<QByteArray> f = field(text, first, width);
    if (!f)
        return std::nullopt;
    const platform::Conversion<double> n = platform::strictGermanDouble(platform::fromCp1252(*f));
    if (!n.ok())
        return std::nullopt;
    return n.value * factor;
}

// Rounding is half to even: offset 114.5 gives y 134, and 115.5 gives y 136.
int chartY(double offset)
{
    return DayChartRecord::kBottom + int(platform::roundHalfEven(offset));
}

} // namespace

// Index 0 is filled too, though no loop reads it.
std::array<double, DayChartRecord::kValues + 1> DayChartRecord::cleared()
{
    std::array<double, kValues + 1> values;
    values.fill(kMissing);
    return values;
}

DayChartRecord DayChartRecord::parse(const QByteArray& text)
{
    DayChartRecord r;
    // Anything after column 719 is dropped, and a shorter text leaves its later fields at their
    // defaults.
    const QByteArray record = text.left(kLength);
    auto takeText = [&](QByteArray& target, int first, int width) {
        if (const std::optional<QByteArray> f = field(record, first, width))
            target = *f;
    };
    takeText(r.dayName, 1, 14);
    takeText(r.dayUnit, 15, 5);
    takeText(r.dayWeekday, 20, 2);
    takeText(r.dayDay, 22, 2);
    takeText(r.dayMonth, 24, 2);
    takeText(r.dayYear, 26, 4);
    // An absent scale reads as 0, which later leaves the chart without a range.
    r.dayScaleMin = number(record, 30, 6, 0.1).value_or(0);
    r.dayScaleMax = number(record, 36, 6, 0.1).value_or(0);
    r.dayScaleStep = number(record, 42, 6, 0.1).value_or(0);
    for (int i = 1; i <= kValues; ++i)
        r.dayValues[std::size_t(i)] = number(record, 48 + 7 * (i - 1), 7, 0.01).value_or(kMissing);
    return r;
}

int DayChartRecord::count() const
{
    int n = 0;
    for (int i = 1; i <= kValues; ++i)
        n += isMissing(dayValues[std::size_t(i)]) ? 0 : 1;
    return n;
}

double DayChartRecord::sum() const
{
    double s = 0;
    for (int i = 1; i <= kValues; ++i) {
        if (!isMissing(dayValues[std::size_t(i)]))
            s += dayValues[std::size_t(i)];
    }
    return s;
}

DayChartRecord::Labels DayChartRecord::labels() const
{
    using platform::formatNumber;
    using platform::fromCp1252;
    Labels l;
    l.labname = fromCp1252(dayName);
    l.labeinh = QStringLiteral("in ") + fromCp1252(dayUnit);
    l.labdat = QStringLiteral("am ") + fromCp1252(dayWeekday) + QLatin1Char(' ') + fromCp1252(dayDay) + QLatin1Char('.')
        + fromCp1252(dayMonth) + QLatin1Char('.') + fromCp1252(dayYear);
    l.labymin = formatNumber(dayScaleMin, QStringLiteral("###0.0"));
    l.labymax = formatNumber(dayScaleMax, QStringLiteral("###0.0"));
    l.labyachs = QStringLiteral("Y-Achse: ") + formatNumber(dayScaleStep, QStringLiteral("###0.0"));

    // Both count and sum skip missing values, so the average covers only the quarter-hours that
    // are present.
    const int n = count();
    const double s = sum();
    l.labdatanz = QStringLiteral("Anzahl 1/4h Daten: ") + formatNumber(n, QStringLiteral("##0"));
    // With no present value, dashes are shown and no division by zero happens.
    l.labschnitt = n > 0 ? QStringLiteral("Durchschnitt:  ") + formatNumber(s / n, QStringLiteral("###0.00"))
                         : QStringLiteral("Durchschnitt:  -----");
    // A quarter-hour of power or flow is worth a quarter of an hour of energy or volume.
    if (dayUnit == "kW   ") {
        l.labint = QStringLiteral("Summe:  ") + formatNumber(s * 0.25, QStringLiteral("######0.0")) + QStringLiteral("kWh");
    } else if (dayUnit == "m^3/h") {
        l.labint = QStringLiteral("Summe:  ") + formatNumber(s * 0.25, QStringLiteral("######0.0")) + QStringLiteral("m^3");
    } else if (dayUnit == "s    ") {
        // Seconds are summed as they are, and the average line is blanked.
        l.labint = QStringLiteral("Summe:  ") + formatNumber(s, QStringLiteral("######0")) + QStringLiteral("s");
        l.labschnitt = QStringLiteral("  ");
    } else {
        l.labint = QStringLiteral("  ");
    }
    return l;
}

DayChartRecord::Drawing DayChartRecord::drawing(bool asLines) const
{
    Drawing d;
    auto line = [&](int x1, int y1, int x2, int y2, int colour) { d.segments.push_back({x1, y1, x2, y2, colour, false}); };
    auto dotted = [&](int x1, int y1, int x2, int y2) { d.segments.push_back({x1, y1, x2, y2, Black, true}); };

    // Axes.
    line(kLeft, kBottom, kLeft, kTop, Black);
    // There are 25 hour ticks, 12 units apart (four quarter-hours), running from 2 units below the
    // axis up to it. Every sixth hour, from hour 0 on, also gets a dotted vertical line up to the
    // top.
    for (int h = 0; h <= 24; ++h) {
        const int x = kLeft + 12 * h;
        line(x, 18, x, kBottom, Black);
        if (h % 6 == 0)
            dotted(x, 19, x, kTop);
    }

    // A scale that cannot be drawn (no range, no step, or more grid lines than a chart can show) draws no grid, and
    // without a range no zero line: every present value then stands out of range below the plot.
    const double range = dayScaleMax - dayScaleMin;
    const bool hasRange = range > 0;
    // For example, min 0, max 100 and step 10 give 10 steps (at most 1000), so the grid is drawn
    // with lines at 0, 10, …, 100.
    d.grid = hasRange && dayScaleStep > 0 && range / dayScaleStep <= kMaxGridLines;
    if (d.grid) {
        for (double v = dayScaleMin; v <= dayScaleMax; v += dayScaleStep) {
            // For example, v 50 over range 100 gives offset 115, which is y 135.
            const int y = chartY((v - dayScaleMin) / range * kHeight);
            // A short tick sits left of the axis, and a dotted line runs from 51 to the right
            // edge.
            line(49, y, 50, y, Black);
            dotted(51, y, kRight, y);
        }
    }

    if (hasRange) {
        // For example, min -50 and max 50 give offset 115, so the zero line is at y 135.
        const double offset = (0 - dayScaleMin) / range * kHeight;
        // Far beyond the plot the zero line is not drawn; dayZeroY then stays at the bottom.
        const int y0 = std::abs(offset) < 30000 ? chartY(offset) : (offset < 0 ? kBottom - 1 : kTop + 1);
        d.zeroLine = y0 >= kBottom && y0 <= kTop;
        if (d.zeroLine)
            line(kLeft, y0, kRight, y0, Black);
        // When 0 lies below the plot, bars start at the bottom edge. When it lies above, dayZeroY
        // stays above the top.
        d.dayZeroY = std::max(y0, int(kBottom));
    }

    for (int i = 1; i <= kValues; ++i) {
        const double value = dayValues[std::size_t(i)];
        Point& p = d.points[std::size_t(i)];
        if (isMissing(value)) {
            // A missing value sits 2 units above the zero line, in red.
            p = {d.dayZeroY + 2, Red};
            continue;
        }
        // Without a range, y stays at 19, so every present value counts as below the plot.
        int y = kBottom - 1;
        if (hasRange) {
            const double offset = (value - dayScaleMin) / range * kHeight;
            // An offset too large to round stands for a value far outside the scale: below or above it.
            y = offset <= -30000 ? kBottom - 1 : offset >= 30000 ? kTop + 1 : chartY(offset);
        }
        // Row 250 itself counts as outside: with min 0 and max 100, the value 100 gives y 250 and
        // is drawn blue at 252.
        if (y >= kBottom && y <= kTop - 1)
            p = {y, Black};
        else
            p = {y < kBottom ? kBottom - 3 : kTop + 2, Blue};
    }

    for (int i = 1; i <= kValues; ++i) {
        // Value i is drawn at x 50 + 3i, so value 1 is at 53 and value 96 at 338, the right edge.
        const int x = kLeft + 3 * i;
        const Point& p = d.points[std::size_t(i)];
        if (asLines) {
            // In lines mode, each segment runs from the previous point and takes the current
            // point's colour. Value 1 draws nothing.
            if (i > 1)
                line(x - 3, d.points[std::size_t(i - 1)].height, x, p.height, p.colour);
        } else if (p.colour == Red) {
            // A missing value becomes a 2-unit red bar on the zero line, and any other value a bar
            // from the zero line to its height.
            line(x, d.dayZeroY, x, d.dayZeroY + 2, Red);
        } else {
            line(x, d.dayZeroY, x, p.height, p.colour);
        }
    }
    return d;
}

} // namespace kovar
