#pragma once

#include "archive/ChartLegend.h"
#include "archive/ChartScales.h"
#include "archive/ChartView.h"
#include "archive/OpenArchive.h"
#include "archive/PeriodDays.h"

#include "charts/ChartCanvas.h"
#include "charts/CurveStatistics.h"
#include "charts/CurveWalks.h"
#include "charts/DurationBuffer.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kovar {

// What a drawing writes besides its picture. The window writes it into its list's statistics labels and pauses on its
// own ticker; tests record it.
class ChartTarget {
public:
    // A curve's statistics in its list row.
    struct Statistics {
        bool derived = false;
        int row = 0; // measured 1..60, derived 0..4
        QString average;
        QString sum;
        bool sumShown = true;
    };
    // The two count labels of the measured channel drawn last: present quarter-hours in the channel's colour, and
    // "von " with the possible ones.
    struct Counts {
        QString present;
        QString possible;
        int32_t colour = 0;
    };

    virtual ~ChartTarget() = default;
    virtual void showStatistics(const Statistics& statistics) = 0;
    virtual void showCounts(const Counts& counts) = 0;
    // After each month or year duration curve: the picture shown as it is, then a pause of two ticks that processes
    // events. False when the drawing must stop (its window closed, or another archive took the open one's place).
    virtual bool pauseAfterCurve() = 0;
};

// The value mapping of all charts: a value's height on the left or the right scale, 40 + R(500 * fraction of the
// scale), one unit outside the plot (39 or 541) for a value beyond it.
struct ValueMapping {
    double leftMin = 0;
    double leftMax = 1;
    double rightMin = 0; // yRightMin, single precision
    double rightMax = 1;

    static ValueMapping of(const ChartScales& scales);
    // yRightMin: yRightMax - ((yLeftMax - yLeftMin) / yLeftStep) * yRightStep in single precision, so that the right
    // scale has as many divisions as the left one.
    static float rightAxisMinimum(const ChartScales& scales);
    int y(double value, bool rightAxis) const
    {
        const double fraction = rightAxis ? (value - rightMin) / (rightMax - rightMin)
                                          : (value - leftMin) / (leftMax - leftMin);
        const double p = 500 * fraction;
        if (!(p >= -0.5)) // also a fraction that is no number
            return 39;
        if (p > 500.5)
            return 541;
        return 40 + chartRound(p);
    }
};

// The polyline with gaps of all charts: the first point after a gap is drawn as a point, every further one as the line
// from the point before it; a gap breaks the curve. The plotter gives the lines of one curve to draw in its colour.
//
// They cover the same pixels as those single lines, with far fewer lines: of the points that follow one another on
// one pixel column only the line up and down the column (from its lowest to its highest point) is drawn, and the lines
// into and out of the column. On the screen, a line between two neighbouring columns whose rows both columns' lines
// already cover is left out too (on the printer such a line also covers the paper between the columns). A curve of a
// year's quarter-hours has 96 points on most columns.
class CurvePlotter {
public:
    // `lines` receives the lines; `screen`: for the screen picture (not the printer).
    CurvePlotter(std::vector<ChartCanvas::Line>& lines, bool screen);
    // A new curve; the lines are emptied.
    void start();
    void point(int x, int y)
    {
        if (inRun_ && x == column_.x) {
            column_.low = std::min(column_.low, y);
            column_.high = std::max(column_.high, y);
            column_.last = y;
            return;
        }
        nextColumn(x, y);
    }
    void gap();
    // The curve ends: its last lines are added.
    void finish() { gap(); }

private:
    struct Column {
        int x = 0;
        int low = 0;
        int high = 0;
        int last = 0;
    };
    void nextColumn(int x, int y);
    void closeColumn();

    std::vector<ChartCanvas::Line>& lines_;
    bool screen_;
    bool inRun_ = false;
    Column column_;
    // The column begins a curve piece (drawn as a point when nothing else covers it).
    bool startsRun_ = false;
    // The line into the column and the column it comes from.
    bool hasIncoming_ = false;
    ChartCanvas::Line incoming_;
    Column previous_;
};

// The lines of one curve and its colour.
struct CurveLines {
    int32_t colour = 0;
    std::vector<ChartCanvas::Line> lines;
};
// The curves are drawn in order, so a pixel shows the last curve that covers it. Of a curve's column lines, the rows
// that a later curve's column line covers on the same column are cut away: the screen picture stays the same, with
// far fewer pixels set when many curves lie over one another. (Not for the printer, where lines are bands that do
// not cover one another row by row.)
void cutCoveredColumnRows(std::vector<CurveLines>& curves, int columns);

// A channel as one drawing shows it, taken when the drawing starts.
struct ChartChannel {
    bool derived = false;
    int index = 0; // measured 1..N, derived 0..4
    int32_t colour = 0;
    bool rightAxis = false;
    QString unit;

    ChannelValues values(const OpenArchive& archive) const;
};
// The shown measured channels in channel order, then the shown derived channels 0 to 3.
std::vector<ChartChannel> shownChannels(const OpenArchive& archive);

// The number of days each view walks from the view date. The period chart and the duration curves: 1, 7, the length
// of the view month, and for the year 366 when the year from the view date holds a 29 February (the view year is a
// leap year and the view month before March, or the next year is one and the view month after February), else 365.
// The average day counts its year by the view year alone: 366 when it is a leap year.
int periodDayCount(int period, const ChartDate& viewDate);
int averageDayCount(int period, const ChartDate& viewDate);

// What one drawing reads and writes apart from the canvas.
struct ChartInput {
    const OpenArchive& archive;
    const ChartView& view;
    const std::array<QString, 8>& weekdayNames; // 1..7 "Mo" .. "So"
    ChartLegend& legend;
    DurationBuffer& durationBuffer;
};

// The three chart views of the evaluation window, drawn through the canvas: the period curves, the duration curves
// and the average daily profile, with their frames, time axes, titles, scales and statistics. One object draws once.
class ChartRenderer {
public:
    ChartRenderer(ChartCanvas& canvas, const ChartInput& input, ChartTarget& target);

    // The one drawing entry: the duration curves in the duration mode, else the average day in its mode, else the
    // period chart. Each view starts the legend from "no data" and fills in the channels it draws.
    void DrawPeriodChart();
    void DrawDurationCurves();
    void DrawAverageDayProfile();

private:
    // --- the steps the three views share ---
    // Clears the picture (and the list of written texts), draws the left axis.
    void chartFrame();
    // The time axis of the view period (xAxisLen, grid and labels); the day axis with its hour numbers in
    // `hourLabelSize`.
    void periodAxis();
    void dayAxis(int hourLabelSize);
    void periodTitle();
    // The horizontal grid with both scales' labels and the zero line; then yRightMin.
    void yGridAndScaleLabels();
    void rightAxisMinimum();

    void periodCurves();
    void durationAxisAndTitle();
    void durationCurves();
    void analyticCurve();
    void averageDayTitle();
    void averageDayCurves();

    // Draws a curve's lines in its colour.
    void drawCurve(const std::vector<ChartCanvas::Line>& lines, int32_t colour);
    // The points of a walk onto the scale, into the plotter. The mapping keeps the order of the values, so of the
    // points on one column only the first, the lowest, the highest and the last are mapped and plotted: the plotter
    // draws the same pixels for them as for all.
    struct MappedPlot {
        const ValueMapping& mapping;
        bool rightAxis;
        CurvePlotter& plotter;
        bool open = false;
        int x = 0;
        double first = 0;
        double low = 0;
        double high = 0;
        double last = 0;

        void point(int px, double value)
        {
            if (open && px == x) {
                low = std::min(low, value);
                high = std::max(high, value);
                last = value;
                return;
            }
            flush();
            open = true;
            x = px;
            first = low = high = last = value;
        }
        void gap()
        {
            flush();
            plotter.gap();
        }
        void flush()
        {
            if (!open)
                return;
            open = false;
            plotter.point(x, mapping.y(first, rightAxis));
            if (low != high) {
                plotter.point(x, mapping.y(low, rightAxis));
                plotter.point(x, mapping.y(high, rightAxis));
            }
            if (last != first || low != high)
                plotter.point(x, mapping.y(last, rightAxis));
        }
    };
    MappedPlot plotFor(const ChartChannel& channel, CurvePlotter& plotter);
    bool screen() const { return !canvas_.printMode(); }
    // The statistics of a drawn channel into its list row, the count labels (measured channels) and the legend.
    void showStatistics(const ChartChannel& channel, const CurveStatistics& statistics);
    QString dateText() const; // D: dd.mm.yyyy of the view date

    ChartCanvas& canvas_;
    ChartInput in_;
    ChartTarget& target_;
    ChartDate viewDate_;
    int period_ = 1;
    int xAxisLen_ = 0;
    ValueMapping mapping_;
    std::vector<ChartCanvas::Line> lines_;
};

} // namespace kovar
