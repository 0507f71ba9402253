/*
 * Prints the evaluation window's chart. printChart runs the print dialog, then, under the window's
 * redraw guard, switches the window's canvas to print mode and has the window draw its current
 * view once onto the printer. It then adds a title and a legend below the chart with printLegend.
 * The legend rows come from legendRows, which pairs each shown channel's archive metadata with the
 * average and sum that drawing just left in the window's chart legend, so the rows are built only
 * after drawOnceForPrint. Page breaks are decided from the printer positions of the rows' chart y.
 */
#include "charts/ChartPrint.h"

#include "charts/ChartCanvas.h"
#include "charts/ChartLayer.h"
#include "charts/CurveStatistics.h"

#include "archive/ChannelList.h"
#include "archive/OpenArchive.h"
#include "archive/frmgrafick.h"

#include "shared/ModuleState.h"

#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "platform/System.h"

#include <QPainter>
#include <QPointer>
#include <QPrinter>

#include <algorithm>
#include <limits>
#include <memory>

namespace kovar {

namespace {

// Chart y grows upward, so legend rows further down get smaller y (-80, -100, ...), which printerY
// turns into larger twip positions.
constexpr int kTitleY = 590;
constexpr int kHeaderY = -50;
constexpr int kFirstRowY = -80;
constexpr int kNextPageFirstRowY = 560;
constexpr int kRowStep = 20;
// A row of 8-point text takes the printer's line spacing, 20 chart units.
const int kRowHeightTwips = 235;

void writeAt(ChartCanvas& canvas, int x, int y, const QString& text, int size = 8)
{
    canvas.MoveTextCursor(x, y);
    canvas.DrawText(text, size);
}

// Called with kHeaderY on the first page and with kTitleY at the top of each following page.
void printHeader(ChartCanvas& canvas, int y)
{
    writeAt(canvas, 45, y, QStringLiteral("Farbe    Wert"));
    writeAt(canvas, 189, y, QStringLiteral("y-Skala: li  re"));
    writeAt(canvas, 284, y, QStringLiteral("ø                Summe"));
}

void printRow(ChartCanvas& canvas, const LegendRow& row, int y)
{
    // Two one-unit lines on neighbouring rows make a colour swatch two units tall, 8 units below
    // the row's text top.
    canvas.DrawLine(50, y - 8, 70, y - 8, row.colour);
    canvas.DrawLine(50, y - 7, 70, y - 7, row.colour);
    writeAt(canvas, 82, y, row.name);
    if (row.unit)
        writeAt(canvas, 165, y, QStringLiteral("(") + *row.unit + QStringLiteral(")"));
    // The x marks the scale the curve uses: column 226 for the left axis, 240 for the right.
    writeAt(canvas, row.rightAxis ? 240 : 226, y, QStringLiteral("x"));
    const QString noData = QStringLiteral("---");
    // legendAverageX and legendSumX place a missing value like one below 10, since value_or(0)
    // turns nothing into 0.
    writeAt(canvas, legendAverageX(row.average), y,
            row.average ? platform::formatNumber(*row.average, QStringLiteral("########0.00")) : noData);
    if (row.sumShown) {
        writeAt(canvas, legendSumX(row.sum), y,
                row.sum ? platform::formatNumber(*row.sum, QStringLiteral("########0.0")) : noData);
    }
}

} // namespace

// c also stays below ChartLegend::kChannels, because it indexes the legend's arrays. Every
// measured row carries its unit, even an empty one, so printRow writes brackets; derived rows have
// none.
std::vector<LegendRow> legendRows(const OpenArchive& archive, const ChartLegend& legend)
{
    std::vector<LegendRow> rows;
    for (int c = 1; c <= archive.channelCount() && c < ChartLegend::kChannels; ++c) {
        if (!metadataValue(archive.channelShown, c).toBool())
            continue;
        LegendRow row;
        row.colour = metadataValue(archive.channelColours, c).toInt32().value_or(0);
        row.name = metadataValue(archive.channelNames, c).toString();
        row.unit = metadataValue(archive.channelUnits, c).toString();
        row.rightAxis = metadataValue(archive.channelRightAxis, c).toBool();
        row.average = legend.channelAverages[std::size_t(c)];
        row.sum = legend.channelSums[std::size_t(c)];
        row.sumShown = !hidesSum(*row.unit);
        rows.push_back(row);
    }
    // By derived index: the two formula texts, then three fixed names. Index 4 is the analytic
    // duration curve, whose sum is always shown.
    const QString derivedNames[ChartLegend::kDerived] = {
        archive.formula1Text.toString(), archive.formula2Text.toString(), QStringLiteral("Pel Einspeisung"),
        QStringLiteral("Pel Bezug"), QStringLiteral("analyt. Jahresdauerl.")};
    for (int d = 0; d < ChartLegend::kDerived; ++d) {
        if (!metadataValue(archive.derivedShown, d).toBool())
            continue;
        LegendRow row;
        row.colour = metadataValue(archive.derivedColours, d).toInt32().value_or(0);
        row.name = derivedNames[d];
        row.rightAxis = metadataValue(archive.derivedRightAxis, d).toBool();
        row.average = legend.derivedAverages[std::size_t(d)];
        row.sum = legend.derivedSums[std::size_t(d)];
        row.sumShown = d == 4 || !hidesSum(metadataValue(archive.derivedUnits, d).toString());
        rows.push_back(row);
    }
    return rows;
}

// Example: 7.5 starts at 276, 42 at 270, 123.4 at 264 and 5000 at 258. Each further digit before
// the point moves the start 6 units left.
int legendAverageX(std::optional<float> average)
{
    const double v = average.value_or(0);
    return v < 10 ? 276 : v < 100 ? 270 : v < 1000 ? 264 : 258;
}

// Example: 12345.6 starts at 332; 0 or no sum starts at 356.
int legendSumX(std::optional<float> sum)
{
    const double v = sum.value_or(0);
    return v < 10 ? 356 : v < 100 ? 350 : v < 1000 ? 344 : v < 10000 ? 338 : v < 100000 ? 332 : v < 1000000 ? 326 : 320;
}

void printLegend(ChartCanvas& canvas, const QString& projectName, const std::vector<LegendRow>& rows,
                 int pageHeightTwips, const std::function<void()>& newPage)
{
    // At 11 points the title is written bold.
    writeAt(canvas, 80, kTitleY, QStringLiteral("1/4h-Daten-Auswertung:   ") + projectName, 11);
    printHeader(canvas, kHeaderY);
    // A page taller than the printer positions reach is used only as far as they reach.
    const int usableHeightTwips = std::min(pageHeightTwips, int(std::numeric_limits<int16_t>::max()));
    // Only the very first row needs this flag, because a row placed right after a page break is
    // printed without a further check.
    int y = kFirstRowY;
    bool firstOnPage = true;
    for (const LegendRow& row : rows) {
        // A row that would reach below the page goes onto the next one (never the first row of a page: a page too
        // small for one row takes it all the same).
        if (!firstOnPage && ChartCanvas::printerY(y) + kRowHeightTwips > usableHeightTwips) {
            // Example with a page of 15000 twips: the row at y -80 ends at printerY(-80) = R(630 ×
            // 11.765 + 1500) = 8912, plus 235 = 9147. Each row adds about 235 twips, so 25 rows (y
            // -80 to -560) fit and the 26th opens the next page.
            newPage();
            printHeader(canvas, kTitleY);
            // Later pages carry no chart, so their rows start just below the repeated header.
            y = kNextPageFirstRowY;
        }
        printRow(canvas, row, y);
        firstOnPage = false;
        y -= kRowStep;
    }
}

void printChart(frmgrafick& window)
{
    // The deferred job holds a copy of this pointer, which keeps the printer alive until the job
    // has run.
    const std::shared_ptr<QPrinter> printer(platform::newPrintJob(QStringLiteral("1/4h-Daten Auswertung")));
    printer->setPrintRange(QPrinter::AllPages);
    // The window may close (and go) while the dialog is open.
    QPointer<frmgrafick> alive(&window);
    // Cancel, or a window closed or destroyed meanwhile, ends here with nothing printed.
    if (!platform::Dialogs::instance().printerDialog(*printer) || !alive || alive->closed())
        return;

    // Under the redraw guard: now, or as soon as the running drawing has ended.
    alive->printChart([alive, printer] {
        // The job may run later, after the running drawing, so the window is checked again.
        if (!alive || alive->closed())
            return;
        frmgrafick& w = *alive;
        ChartCanvas& canvas = chartCanvas(w);
        std::optional<QString> failure;
        QPainter painter;
        if (!painter.begin(printer.get())) {
            failure = platform::printFailureReason(*printer);
        } else {
            // Height in twips from the viewport in device dots. Example: 6600 dots at 600 dpi give
            // 6600 × 1440 / 600 = 15840 twips.
            const int pageHeightTwips = int(painter.viewport().height() * 1440.0 / printer->resolution());
            canvas.beginPrint(&painter, printer->resolution());
            try {
                // The drawing fills the chart legend that legendRows reads next. It may process
                // events, hence the check that the window is still open.
                w.drawOnceForPrint();
                if (alive && !alive->closed()) {
                    printLegend(canvas, moduleState().archiveProjectName, legendRows(w.archive, w.chartLegend),
                                pageHeightTwips, [&] { printer->newPage(); });
                }
            } catch (const std::exception& e) {
                // A ChartCoordinateError or any other standard exception ends the drawing, and its
                // text becomes the reason shown.
                failure = QString::fromUtf8(e.what());
            }
            // Print mode ends on success and after a throw alike, so later drawings paint the
            // screen again.
            canvas.endPrint();
            const bool ended = painter.end();
            // A failure from the drawing is kept; otherwise a painter that could not end, or a
            // printer in its error state, gives the printer's reason.
            if (!failure && (!ended || printer->printerState() == QPrinter::Error))
                failure = platform::printFailureReason(*printer);
        }
        // The chart back on the screen, once this job has ended.
        if (alive && !alive->closed())
            alive->RefreshChannelsAndRedraw();
        if (failure) {
            platform::msgBox(QStringLiteral("Diagramm kann nicht gedruckt werden (") + *failure + QLatin1Char(')'),
                             platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        }
    });
}

} // namespace kovar
