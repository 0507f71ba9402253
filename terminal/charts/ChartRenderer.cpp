/*
 * Draws the evaluation window's charts on a ChartCanvas in chart coordinates: the period curves of
 * a day, week, month or year, their duration curves, and the average day. DrawPeriodChart picks
 * the kind from the view and draws the frame, time axis and title. When the view has scales it
 * also draws the value grid and one curve per shown channel. Each curve is walked from the archive
 * into a MappedPlot, built on the value mapping and a CurvePlotter that collects lines. The lines
 * are drawn in the channel's colour, and the walk's statistics go to the target and into the chart
 * legend. On the screen, all period curves are computed first so that cutCoveredColumnRows can
 * drop rows that later curves paint over.
 */
#include "charts/ChartRenderer.h"

#include "archive/ChannelList.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cstdlib>

namespace kovar {

namespace {

// Indexed by month - 1 on the year axis.
const QString kMonthNames[] = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mär"),
                               QStringLiteral("Apr"), QStringLiteral("Mai"), QStringLiteral("Jun"),
                               QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                               QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Dez")};

constexpr int kBlack = 0;

QString twoDigits(int n)
{
    return platform::formatNumber(n, QStringLiteral("00"));
}

// The left scale labels stand left of the axis by the width of their text, the right ones right of the right end:
// four bands of the value.
int scaleLabelBand(double v)
{
    // Example: 250 is band 1, so its left label starts 40 units left of the axis and its right
    // label 15 units right of the end. 5 and 0 are band 3 (30 and 25), -0.5 is band 2, and -50 is
    // band 1.
    if (v > 999.999 || v < -99.999)
        return 0;
    if (v > 99.999 || v < -9.999)
        return 1;
    if (v > 9.999 || (v >= -9.999 && v <= -0.001))
        return 2;
    return 3;
}

} // namespace

// --- value mapping -----------------------------------------------------------------------------------------------------

float ValueMapping::rightAxisMinimum(const ChartScales& s)
{
    // The right axis gets as many divisions as the left. Example: left 0..100 in steps of 20 gives
    // 5 divisions, so a right axis up to 50 in steps of 5 starts at 50 - 5 × 5 = 25.
    return float(s.rightMax - ((s.leftMax - s.leftMin) / s.leftStep) * s.rightStep);
}

ValueMapping ValueMapping::of(const ChartScales& s)
{
    return {s.leftMin, s.leftMax, double(rightAxisMinimum(s)), s.rightMax};
}

// --- polyline with gaps ---------------------------------------------------------------------------------------------------

CurvePlotter::CurvePlotter(std::vector<ChartCanvas::Line>& lines, bool screen) : lines_(lines), screen_(screen) {}

// Drops the previous curve's lines and any open run; plotFor calls this before each curve.
void CurvePlotter::start()
{
    lines_.clear();
    inRun_ = false;
}

// A new column closes the previous one and keeps the line from that column's last y to the new
// point; that line is pushed when the new column closes. A run's first column has no such line.
void CurvePlotter::nextColumn(int x, int y)
{
    if (inRun_) {
        closeColumn();
        previous_ = column_;
        incoming_ = {column_.x, column_.last, x, y};
        hasIncoming_ = true;
        startsRun_ = false;
    } else {
        inRun_ = true;
        hasIncoming_ = false;
        startsRun_ = true;
    }
    // A column starts as its one point: low, high and last all equal y.
    column_ = {x, y, y, y};
}

void CurvePlotter::closeColumn()
{
    // A column spanning several rows gets its vertical line. A one-row column is already the end
    // of its incoming line, so only a run's first column, which has none, needs a one-point line.
    const bool columnLine = column_.low != column_.high;
    if (columnLine)
        lines_.push_back({column_.x, column_.low, column_.x, column_.high});
    else if (startsRun_)
        lines_.push_back({column_.x, column_.low, column_.x, column_.low});
    if (!hasIncoming_)
        return;
    // On the screen a line between neighbouring columns sets pixels of the two columns only, within the rows of its
    // ends.
    const int low = std::min(incoming_.y1, incoming_.y2);
    const int high = std::max(incoming_.y1, incoming_.y2);
    // Example: the previous column spans rows 100..130, this one 110..140, and the line between x
    // 300 and 301 runs from 120 to 125. Both spans hold rows 120..125, so the column lines already
    // set every pixel of the line and it is dropped. Off the screen it is always kept.
    const bool covered = screen_ && std::abs(incoming_.x2 - incoming_.x1) == 1 && columnLine
                         && previous_.low != previous_.high && previous_.low <= low && high <= previous_.high
                         && column_.low <= low && high <= column_.high;
    if (!covered)
        lines_.push_back(incoming_);
}

void CurvePlotter::gap()
{
    // The next column then starts a new run with no line across the gap.
    if (inRun_)
        closeColumn();
    inRun_ = false;
}

// Curves are drawn in order, each over the ones before. Walking from the last curve, covered
// holds, per column 0..columns-1, rows set by the curves already seen. Each vertical line of the
// current curve keeps only its parts outside that block; other lines, and lines outside the
// columns, stay whole. The current curve's own lines join the block at once; they share one
// colour, so trimming among them changes no pixel.
void cutCoveredColumnRows(std::vector<CurveLines>& curves, int columns)
{
    // Per column, rows that later curves' column lines cover: one block of them (all where the blocks overlap, as
    // the curves of one chart mostly do; else the larger one).
    struct Rows {
        int low = 1;
        int high = 0; // empty
    };
    std::vector<Rows> covered(std::size_t(std::max(columns, 0)));
    std::vector<ChartCanvas::Line> kept;
    for (auto curve = curves.rbegin(); curve != curves.rend(); ++curve) {
        kept.clear();
        for (const ChartCanvas::Line& l : curve->lines) {
            if (l.x1 != l.x2 || l.x1 < 0 || l.x1 >= columns) {
                kept.push_back(l);
                continue;
            }
            const int low = std::min(l.y1, l.y2);
            const int high = std::max(l.y1, l.y2);
            Rows& c = covered[std::size_t(l.x1)];
            // A line reaching past both ends of the block keeps both outer parts.
            if (c.low > c.high || high < c.low || low > c.high) {
                kept.push_back(l);
            } else {
                if (low < c.low)
                    kept.push_back({l.x1, low, l.x1, c.low - 1});
                if (high > c.high)
                    kept.push_back({l.x1, c.high + 1, l.x1, high});
            }
            if (c.low > c.high || (low <= c.high + 1 && high >= c.low - 1))
                c = {std::min(c.low > c.high ? low : c.low, low), std::max(c.low > c.high ? high : c.high, high)};
            else if (high - low > c.high - c.low)
                c = {low, high};
        }
        // The swap puts the trimmed lines in place and reuses the old storage for the next curve.
        curve->lines.swap(kept);
    }
}

// --- channels and periods ------------------------------------------------------------------------------------------------

ChannelValues ChartChannel::values(const OpenArchive& archive) const
{
    return derived ? ChannelValues{&archive.derivedChannelBuffer(), index}
                   : ChannelValues{&archive.quarterHourArchive(), index};
}

// Measured channels 1..channelCount first, then derived 0..3, each only when shown. This order is
// the drawing order, so later curves lie on top. Derived channel 4 is drawn only by analyticCurve.
std::vector<ChartChannel> shownChannels(const OpenArchive& archive)
{
    std::vector<ChartChannel> channels;
    for (int c = 1; c <= archive.channelCount(); ++c) {
        if (metadataValue(archive.channelShown, c).toBool())
            channels.push_back({false, c, metadataValue(archive.channelColours, c).toInt32().value_or(0),
                                metadataValue(archive.channelRightAxis, c).toBool(),
                                metadataValue(archive.channelUnits, c).toString()});
    }
    for (int d = 0; d <= 3; ++d) {
        if (metadataValue(archive.derivedShown, d).toBool())
            channels.push_back({true, d, metadataValue(archive.derivedColours, d).toInt32().value_or(0),
                                metadataValue(archive.derivedRightAxis, d).toBool(),
                                metadataValue(archive.derivedUnits, d).toString()});
    }
    return channels;
}

int periodDayCount(int period, const ChartDate& viewDate)
{
    switch (period) {
    case 1:
        return 1;
    case 2:
        return 7;
    case 3:
        return chartMonthLength(viewDate.month, viewDate.year);
    case 4:
        // Example: from March of a year with year % 4 == 3, the span reaches into the next year's
        // February and gets 366 days. From January or February of a year with year % 4 == 0 it
        // includes that year's February.
        return (viewDate.year % 4 == 0 && viewDate.month < 3) || (viewDate.year % 4 == 3 && viewDate.month > 2) ? 366
                                                                                                                : 365;
    // Other periods have no days, so their period and average-day curves draw nothing.
    default:
        return 0;
    }
}

int averageDayCount(int period, const ChartDate& viewDate)
{
    // The year's average counts the view year's own length rather than the span's. From March of a
    // year with year % 4 == 3 this gives 365, where periodDayCount gives 366.
    if (period == 4)
        return viewDate.year % 4 == 0 ? 366 : 365;
    return periodDayCount(period, viewDate);
}

// --- the renderer -------------------------------------------------------------------------------------------------------------

ChartRenderer::ChartRenderer(ChartCanvas& canvas, const ChartInput& input, ChartTarget& target)
    : canvas_(canvas), in_(input), target_(target), viewDate_(input.view.date), period_(input.view.period)
{
    // Without scales the mapping keeps its default; each drawing returns before its curves in that
    // case.
    if (in_.view.scales)
        mapping_ = ValueMapping::of(*in_.view.scales);
}

QString ChartRenderer::dateText() const
{
    return twoDigits(viewDate_.day) + QLatin1Char('.') + twoDigits(viewDate_.month) + QLatin1Char('.')
           + platform::formatNumber(viewDate_.year, QStringLiteral("0000"));
}

void ChartRenderer::DrawPeriodChart()
{
    if (in_.view.durationCurveMode) {
        DrawDurationCurves();
        return;
    }
    if (in_.view.averageDayMode) {
        DrawAverageDayProfile();
        return;
    }
    ChartCanvas::Session session(canvas_);
    // Cleared first, so a later print reads only this drawing's averages and sums.
    in_.legend.clear();
    chartFrame();
    periodAxis();
    periodTitle();
    // Scales that cannot be drawn: the frame, the time axis and the title only.
    if (!in_.view.scales)
        return;
    yGridAndScaleLabels();
    rightAxisMinimum();
    periodCurves();
}

void ChartRenderer::chartFrame()
{
    // The picture and the list of written texts start empty, and the left axis spans chart y
    // 40..540, the 500 units the value grid uses.
    canvas_.Clear();
    canvas_.forgetWrittenTexts();
    canvas_.DrawLine(80, 40, 80, 540, kBlack);
    // A period not handled by the axis code leaves the length at 0; DrawDurationCurves takes that
    // as nothing to draw.
    xAxisLen_ = 0;
}

void ChartRenderer::dayAxis(int hourLabelSize)
{
    canvas_.MoveTextCursor(77, 37);
    canvas_.DrawText(QStringLiteral("0"), 8);
    // 24 hours at 20 units each make 480. Every sixth hour gets a solid line and a label, the
    // others a dotted line. Two-digit labels start 9 units left of their line, the 6 only 6 units.
    xAxisLen_ = 480;
    for (int h = 1; h <= 24; ++h) {
        const int x = 80 + 20 * h;
        if (h % 6 == 0) {
            canvas_.DrawLine(x, 40, x, 540, kBlack);
            canvas_.MoveTextCursor(h == 6 ? x - 6 : x - 9, 37);
            canvas_.DrawText(double(h), hourLabelSize);
        } else {
            canvas_.DrawDottedLine(x, 40, x, 540);
        }
    }
}

void ChartRenderer::periodAxis()
{
    switch (period_) {
    case 1:
        dayAxis(8);
        break;
    case 2: {
        // 84 steps of 6 units, 12 per day: a solid line and a label close each day, and a dotted
        // line marks every third step.
        xAxisLen_ = 504;
        const std::vector<PeriodDay> days = periodDays(viewDate_, 7, in_.archive.archiveStartYear.toInt(0));
        for (int i = 1; i <= 84; ++i) {
            const int x = 80 + 6 * i;
            if (i % 12 == 0) {
                canvas_.DrawLine(x, 40, x, 540, kBlack);
                canvas_.MoveTextCursor(x - 50, 37);
                // Weekday numbers wrap after 7. Example: from weekday 6, the day ends at i = 12,
                // 24 and 36 name 6, 7 and 8 - 7 = 1.
                int w = in_.view.weekday + i / 12 - 1;
                if (w > 7)
                    w -= 7;
                canvas_.DrawText(in_.weekdayNames[std::size_t(std::clamp(w, 0, 7))] + QStringLiteral("  ")
                                     + QString::number(days[std::size_t(i / 12 - 1)].date.day) + QLatin1Char('.'),
                                 8);
            } else if (i % 3 == 0) {
                canvas_.DrawDottedLine(x, 40, x, 540);
            }
        }
        break;
    }
    case 3: {
        const int days = periodDayCount(3, viewDate_);
        // 16 units per day, so 31 days make 496.
        xAxisLen_ = days * 16;
        // The label at the end of day d is placed by day d's number and reads the number of the day after it.
        ChartDate date = viewDate_;
        for (int d = 1; d <= days; ++d) {
            const int x = 80 + 16 * d;
            // Only the last day's end is solid.
            if (d == days)
                canvas_.DrawLine(x, 40, x, 540, kBlack);
            else
                canvas_.DrawDottedLine(x, 38, x, 540);
            canvas_.MoveTextCursor(date.day < 10 ? x - 13 : date.day < 20 ? x - 17 : x - 16, 37);
            date = nextCalendarDay(date);
            canvas_.DrawText(double(date.day), 8);
        }
        break;
    }
    case 4: {
        xAxisLen_ = periodDayCount(4, viewDate_);
        ChartDate date = viewDate_;
        for (int d = 1; d <= xAxisLen_; ++d, date = nextCalendarDay(date)) {
            const int x = 80 + d;
            if (date.day == 10 || date.day == 20 || date.day == 30)
                canvas_.DrawDottedLine(x, 40, x, 540);
            if (date.day == 1) {
                // A month's solid line sits one unit left of its first day, at the end of the day
                // before.
                canvas_.DrawLine(x - 1, 40, x - 1, 540, kBlack);
                // A month starting after day 350 has its name drawn 360 units further left, near
                // the axis start.
                canvas_.MoveTextCursor(d > 350 ? x + 5 - 360 : x + 5, 37);
                canvas_.DrawText(kMonthNames[date.month - 1], 8);
            }
            if (d == xAxisLen_)
                canvas_.DrawLine(x, 40, x, 540, kBlack);
        }
        break;
    }
    default:
        break;
    }
}

void ChartRenderer::periodTitle()
{
    const QString D = dateText();
    const QString weekday = in_.weekdayNames[std::size_t(std::clamp(in_.view.weekday, 0, 7))];
    const bool quarters = in_.view.alwaysQuarterHours;
    switch (period_) {
    case 1:
        canvas_.MoveTextCursor(150, 22);
        canvas_.DrawText(QStringLiteral("Tagesgang (1/4h-Werte)  ") + weekday + QStringLiteral("  ") + D, 12);
        break;
    case 2:
        canvas_.MoveTextCursor(150, 22);
        canvas_.DrawText((quarters ? QStringLiteral("Wochengang (1/4h-Werte)  ab  ")
                                   : QStringLiteral("Wochengang (2h-Werte)  ab  "))
                             + weekday + QStringLiteral("  ") + D,
                         12);
        break;
    case 3:
        canvas_.MoveTextCursor(140, 22);
        canvas_.DrawText((quarters ? QStringLiteral("Monatsgang (1/4h-Werte)  ab  ")
                                   : QStringLiteral("Monatsgang (4h-Werte)  ab  "))
                             + D,
                         12);
        break;
    case 4:
        canvas_.MoveTextCursor(110, 22);
        canvas_.DrawText((quarters ? QStringLiteral("Jahresgang (1/4h-Werte)  ab  ")
                                   : QStringLiteral("Jahresgang (Tages-Werte)  ab  "))
                             + D,
                         12);
        break;
    default:
        break;
    }
}

void ChartRenderer::yGridAndScaleLabels()
{
    const ChartScales& s = *in_.view.scales;
    // Each k gives a left value stepping down from leftMax and the right value drawn at the same
    // height.
    const int n = chartRound(s.leftDivisions());
    const double range = s.leftMax - s.leftMin;
    static constexpr int kLeftOffset[] = {45, 40, 35, 30};
    static constexpr int kRightOffset[] = {10, 15, 20, 25};
    for (int k = 0; k <= n; ++k) {
        const double v = s.leftMax - k * s.leftStep;
        // p is the height above y 40 on 500 units; values outside leftMin..leftMax get neither
        // line nor label. Example: for -20..80, v = 60 gives p = R(500 × 80 / 100) = 400, which is
        // y 440.
        const int p = chartRound(500 * (v - s.leftMin) / range);
        if (p <= -1 || p >= 501)
            continue;
        canvas_.DrawDottedLine(80, 40 + p, 80 + xAxisLen_, 40 + p);
        // Labels start 7 units above their line, offset by scaleLabelBand by the width of the
        // number.
        canvas_.MoveTextCursor(80 - kLeftOffset[scaleLabelBand(v)], 40 + p + 7);
        canvas_.DrawText(platform::formatNumber(v, QStringLiteral("########0.00")), 8);
        const double r = s.rightMax - k * s.rightStep;
        canvas_.MoveTextCursor(80 + xAxisLen_ + kRightOffset[scaleLabelBand(r)], 40 + p + 7);
        canvas_.DrawText(platform::formatNumber(r, QStringLiteral("########0.00")), 8);
    }
    // The zero line is solid only when 0 lies within the left scale; for -20..80, p0 = 100, which
    // is y 140.
    const int p0 = chartRound(500 * (0 - s.leftMin) / range);
    if (p0 > -1 && p0 < 501)
        canvas_.DrawLine(80, 40 + p0, 80 + xAxisLen_, 40 + p0, kBlack);
}

void ChartRenderer::rightAxisMinimum()
{
    mapping_.rightMin = double(ValueMapping::rightAxisMinimum(*in_.view.scales));
}

void ChartRenderer::drawCurve(const std::vector<ChartCanvas::Line>& lines, int32_t colour)
{
    canvas_.DrawLines(lines, colour);
}

ChartRenderer::MappedPlot ChartRenderer::plotFor(const ChartChannel& channel, CurvePlotter& plotter)
{
    plotter.start();
    return MappedPlot{mapping_, channel.rightAxis, plotter};
}

void ChartRenderer::showStatistics(const ChartChannel& channel, const CurveStatistics& s)
{
    // Labels appear only when the layout has a row for the channel. The legend values are stored
    // either way, so the printed legend still lists the channel.
    const std::optional<int> row =
        channel.derived ? derivedStatisticsRow(channel.index, in_.view.wideLayout, in_.view.listOnFirstPage)
                        : measuredStatisticsRow(channel.index, in_.view.firstListedChannel, in_.view.wideLayout);
    if (row)
        target_.showStatistics({channel.derived, *row, s.averageText(), s.sumText(), !hidesSum(channel.unit)});
    if (channel.derived) {
        in_.legend.derivedAverages[std::size_t(channel.index)] = s.legendAverage();
        in_.legend.derivedSums[std::size_t(channel.index)] = s.legendSum();
    } else {
        in_.legend.channelAverages[std::size_t(channel.index)] = s.legendAverage();
        in_.legend.channelSums[std::size_t(channel.index)] = s.legendSum();
        // Each measured channel overwrites the count labels, so they end with the last shown
        // measured channel's counts.
        target_.showCounts({s.presentCountText(), CurveStatistics::possibleCountText(s.possible), channel.colour});
    }
}

// --- period curves ----------------------------------------------------------------------------------------------------------------

void ChartRenderer::periodCurves()
{
    const int count = periodDayCount(period_, viewDate_);
    if (count == 0)
        return;
    const std::vector<PeriodDay> days = periodDays(viewDate_, count, in_.archive.archiveStartYear.toInt(0));
    // The x of every quarter-hour, once for all curves.
    std::vector<int16_t> xOfQuarter;
    // Positions are precomputed for the month, and for the week and year with alwaysQuarterHours;
    // otherwise the vector stays empty.
    if (period_ > 1 && (period_ == 3 || in_.view.alwaysQuarterHours)) {
        xOfQuarter.resize(days.size() * 96);
        // k counts quarter-hours from 1, 96 per day, stored at k - 1 and narrowed to int16_t.
        for (std::size_t k = 1; k <= xOfQuarter.size(); ++k)
            xOfQuarter[k - 1] = int16_t(quarterX(period_, int(k)));
    }
    const PeriodSampling sampling{period_, in_.view.alwaysQuarterHours, days, xOfQuarter};
    const std::vector<ChartChannel> channels = shownChannels(in_.archive);
    // On the screen every curve is worked out first and then drawn, without what later curves cover.
    std::vector<CurveLines> curves(screen() ? channels.size() : 0);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChartChannel& channel = channels[i];
        // When printing, curves stays empty and each curve's lines go to lines_ and are drawn at
        // once. The cut and the final loop then do nothing.
        std::vector<ChartCanvas::Line>& lines = screen() ? curves[i].lines : lines_;
        CurvePlotter plotter(lines, screen());
        MappedPlot plot = plotFor(channel, plotter);
        const CurveStatistics s = walkPeriodCurve(channel.values(in_.archive), sampling, plot);
        plot.flush();
        plotter.finish();
        if (screen())
            curves[i].colour = channel.colour;
        else
            drawCurve(lines, channel.colour);
        showStatistics(channel, s);
    }
    // Columns 0..80 + xAxisLen_ include the axis end.
    cutCoveredColumnRows(curves, 80 + xAxisLen_ + 1);
    for (const CurveLines& curve : curves)
        drawCurve(curve.lines, curve.colour);
}

// --- duration curves ------------------------------------------------------------------------------------------------------------

void ChartRenderer::DrawDurationCurves()
{
    // Optional, so the session can close while the window pauses after a curve and open again for
    // the next one.
    std::optional<ChartCanvas::Session> session(std::in_place, canvas_);
    in_.legend.clear();
    chartFrame();
    durationAxisAndTitle();
    if (!in_.view.scales || xAxisLen_ == 0) {
        // The duration buffer is emptied even when nothing is drawn.
        in_.durationBuffer.Empty();
        return;
    }
    yGridAndScaleLabels();
    rightAxisMinimum();
    canvas_.DrawLine(80 + xAxisLen_, 40, 80 + xAxisLen_, 540, kBlack);
    in_.durationBuffer.Empty();

    const int count = periodDayCount(period_, viewDate_);
    const std::vector<PeriodDay> days = periodDays(viewDate_, count, in_.archive.archiveStartYear.toInt(0));
    CurvePlotter plotter(lines_, screen());
    for (const ChartChannel& channel : shownChannels(in_.archive)) {
        MappedPlot plot = plotFor(channel, plotter);
        const CurveStatistics s =
            walkDurationCurve(channel.values(in_.archive), period_, days, in_.durationBuffer, plot);
        plot.flush();
        plotter.finish();
        drawCurve(lines_, channel.colour);
        showStatistics(channel, s);
        // Only month and year curves pause. A false from the target ends the drawing there, and
        // the analytic curve is skipped. In the window that means the wait failed or the archive
        // changed.
        if (period_ >= 3) {
            // The finished curve shows while the next one is computed.
            session.reset();
            if (!target_.pauseAfterCurve())
                return;
            session.emplace(canvas_);
        }
    }
    // The analytic curve comes last, only for the year view and only when derived channel 4 is
    // shown.
    if (period_ == 4 && metadataValue(in_.archive.derivedShown, 4).toBool())
        analyticCurve();
}

void ChartRenderer::durationAxisAndTitle()
{
    const QString D = dateText();
    const QString weekday = in_.weekdayNames[std::size_t(std::clamp(in_.view.weekday, 0, 7))];
    switch (period_) {
    case 1:
        dayAxis(8);
        canvas_.MoveTextCursor(150, 22);
        canvas_.DrawText(QStringLiteral("Tagesdauerlinie  ") + weekday + QStringLiteral("  ") + D, 12);
        break;
    case 2:
        // 448 units with a tick every 32, labelled R(i / 2.6666666): 32 reads 12 and 448 reads
        // 168.
        xAxisLen_ = 448;
        for (int i = 32; i <= 448; i += 32) {
            canvas_.DrawDottedLine(80 + i, 40, 80 + i, 540);
            canvas_.MoveTextCursor(80 + i - 7, 37);
            canvas_.DrawText(double(chartRound(i / 2.6666666)), 8);
        }
        canvas_.MoveTextCursor(150, 22);
        canvas_.DrawText(QStringLiteral("Wochendauerlinie ab  ") + weekday + QStringLiteral("  ") + D, 12);
        break;
    case 3:
        xAxisLen_ = 500;
        for (int i = 50; i <= 750; i += 50) {
            // Labels 50..750 are placed at 80 + R(i / 1.5), so 750 lands at 580, the axis end.
            const int x = 80 + chartRound(i / 1.5);
            canvas_.DrawDottedLine(x, 38, x, 540);
            canvas_.MoveTextCursor(x - 11, 37);
            canvas_.DrawText(double(i), 8);
        }
        canvas_.MoveTextCursor(140, 22);
        canvas_.DrawText(QStringLiteral("Monatsdauerlinie  ab  ") + D + QStringLiteral("  (")
                             + twoDigits(periodDayCount(3, viewDate_)) + QStringLiteral("Tage)"),
                         12);
        break;
    case 4:
        xAxisLen_ = 450;
        for (int i = 50; i <= 450; i += 50) {
            canvas_.DrawDottedLine(80 + i, 38, 80 + i, 540);
            canvas_.MoveTextCursor(80 + i - 13, 37);
            // Each tick reads 20 times its offset, 1000 up to 9000.
            canvas_.DrawText(double(20 * i), 8);
        }
        canvas_.MoveTextCursor(140, 22);
        canvas_.DrawText(QStringLiteral("Jahresdauerlinie  ab  ") + D, 12);
        break;
    default:
        break;
    }
}

void ChartRenderer::analyticCurve()
{
    // The channel gets no unit here; its statistics row and sum are fixed below.
    const ChartChannel channel{true, 4, metadataValue(in_.archive.derivedColours, 4).toInt32().value_or(0),
                               metadataValue(in_.archive.derivedRightAxis, 4).toBool(), {}};
    CurvePlotter plotter(lines_, screen());
    MappedPlot plot = plotFor(channel, plotter);
    const CurveStatistics s =
        walkAnalyticCurve(in_.archive.derivedChannelBuffer(), in_.archive.archiveStartYear.toInt(0), plot);
    plot.flush();
    plotter.finish();
    drawCurve(lines_, channel.colour);
    // Always in row 4, with its sum, whatever the layout and the unit.
    target_.showStatistics({true, 4, s.averageText(), s.sumText(), true});
    in_.legend.derivedAverages[4] = s.legendAverage();
    in_.legend.derivedSums[4] = s.legendSum();
}

// --- average day -------------------------------------------------------------------------------------------------------------------

void ChartRenderer::DrawAverageDayProfile()
{
    ChartCanvas::Session session(canvas_);
    in_.legend.clear();
    chartFrame();
    // Hour labels are 12 points, so the canvas writes them bold.
    dayAxis(12);
    averageDayTitle();
    if (!in_.view.scales)
        return;
    yGridAndScaleLabels();
    rightAxisMinimum();
    averageDayCurves();
}

void ChartRenderer::averageDayTitle()
{
    const QString D = dateText();
    const QString weekday = in_.weekdayNames[std::size_t(std::clamp(in_.view.weekday, 0, 7))];
    QString title;
    switch (period_) {
    case 1:
        title = QStringLiteral("ø Tagesgang  ") + weekday + QStringLiteral("  ") + D;
        break;
    case 2:
        title = QStringLiteral("ø Tagesgang der Woche ab ") + weekday + QStringLiteral("  ") + D;
        break;
    case 3:
        title = QStringLiteral("ø Tagesgang des Monats  ab  ") + D + QStringLiteral("  (")
                + twoDigits(averageDayCount(3, viewDate_)) + QStringLiteral("Tage)");
        break;
    case 4:
        title = QStringLiteral("ø Tagesgang des Jahres  ab  ") + D + QStringLiteral("  (")
                + twoDigits(averageDayCount(4, viewDate_)) + QStringLiteral("Tage)");
        break;
    default:
        break;
    }
    // Day and week titles start at x 150, month and year titles at x 140.
    canvas_.MoveTextCursor(period_ <= 2 ? 150 : 140, 22);
    canvas_.DrawText(title, 12);
}

void ChartRenderer::averageDayCurves()
{
    const int count = averageDayCount(period_, viewDate_);
    if (count == 0)
        return;
    // Each curve is drawn as soon as it is walked, without the cut used for the period curves.
    const std::vector<PeriodDay> days = periodDays(viewDate_, count, in_.archive.archiveStartYear.toInt(0));
    CurvePlotter plotter(lines_, screen());
    for (const ChartChannel& channel : shownChannels(in_.archive)) {
        MappedPlot plot = plotFor(channel, plotter);
        const CurveStatistics s = walkAverageDay(channel.values(in_.archive), period_, days, plot);
        plot.flush();
        plotter.finish();
        drawCurve(lines_, channel.colour);
        showStatistics(channel, s);
    }
}

} // namespace kovar
