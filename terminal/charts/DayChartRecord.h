#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace kovar {

// One channel's day as a controller sends it for the one-day chart: a fixed-column text of 719 characters
// (columns counted from 1; what follows column 719, such as the record's closing escape sequence, is ignored).
//
//   1-14 name, 15-19 unit, 20-21 weekday, 22-23 day, 24-25 month, 26-29 year (texts, kept as received, code page
//   1252); 30-35 y minimum, 36-41 y maximum, 42-47 y grid step (x 10); then 96 values of 7 columns each from column
//   48 (x 100), value i drawn i quarter-hours after midnight.
//
// Numbers are signed whole numbers with blanks in front, read by the German number rules. Every record starts from
// cleared fields (texts empty, scales 0, every value missing); a field that is cut short or is no number stays so.
// A value strictly between -1000 and -998 (-999,00) marks a missing quarter-hour.
class DayChartRecord {
public:
    static constexpr int kLength = 719;
    static constexpr int kValues = 96;
    static constexpr double kMissing = -999.0;

    static DayChartRecord parse(const QByteArray& text);
    static bool isMissing(double value) { return value > -1000.0 && value < -998.0; }

    QByteArray dayName;
    QByteArray dayUnit;
    QByteArray dayWeekday;
    QByteArray dayDay;
    QByteArray dayMonth;
    QByteArray dayYear;
    double dayScaleMin = 0;
    double dayScaleMax = 0;
    double dayScaleStep = 0;
    // 1..96 used.
    std::array<double, kValues + 1> dayValues = cleared();

    // The present values and their sum.
    int count() const;
    double sum() const;

    // The window's label texts.
    struct Labels {
        QString labname;
        QString labeinh;
        QString labdat;
        QString labymin;
        QString labymax;
        QString labyachs;
        QString labdatanz;
        QString labschnitt;
        QString labint;
    };
    Labels labels() const;

    // --- the chart as data ----------------------------------------------------------------------------------------
    // Chart units: x to the right, y upward; the window draws (x, y) at picture row 270 - y. The day runs from x 50
    // to 338 (a quarter-hour is 3 units), the plot from y 20 to 250.
    static constexpr int kLeft = 50;
    static constexpr int kRight = 338;
    static constexpr int kBottom = 20;
    static constexpr int kTop = 250;
    static constexpr int kHeight = 230;
    // More grid lines than this are not drawn.
    static constexpr double kMaxGridLines = 1000;

    // Colour codes of the chart's lines.
    enum Colour { Red = 0, Black = 1, Blue = 2 };

    struct Segment {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        int colour = Black;
        // A dotted line: black dots 4 units apart along the longer axis, each one unit high.
        bool dotted = false;
        bool operator==(const Segment&) const = default;
    };
    // Where a value stands: its line's height (or its bar's end) and colour. Inside the plot: its height, black;
    // missing: 2 above the zero line, red; present but outside: 17 below the plot or 252 above it, blue.
    struct Point {
        int height = 0;
        int colour = Black;
        bool operator==(const Point&) const = default;
    };
    struct Drawing {
        // In drawing order: the axes, the horizontal grid, the zero line, then the values (lines or bars).
        std::vector<Segment> segments;
        // Chart y of the value 0 (at least 20).
        int dayZeroY = kBottom;
        bool zeroLine = false;
        bool grid = false;
        // 1..96 used.
        std::array<Point, kValues + 1> points{};
    };
    Drawing drawing(bool asLines) const;

private:
    static std::array<double, kValues + 1> cleared();
};

} // namespace kovar
