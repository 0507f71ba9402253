#pragma once

#include "archive/ChartLegend.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class frmgrafick;

namespace kovar {

class ChartCanvas;
class OpenArchive;

// One row of the printed legend: a shown channel with the average and the sum its last drawing left (nothing: that
// drawing had no data for it, printed "---").
struct LegendRow {
    int32_t colour = 0; // RGB long, red in the lowest byte
    QString name;
    std::optional<QString> unit; // measured channels only
    bool rightAxis = false;
    std::optional<float> average;
    std::optional<float> sum;
    // Not for a unit holding "°C" (a sum of temperatures means nothing); always for the analytic duration curve.
    bool sumShown = true;
};

// The rows in their order: the shown measured channels 1..N, the shown derived channels 0..3, then derived channel
// 4 when it is shown.
std::vector<LegendRow> legendRows(const OpenArchive& archive, const ChartLegend& legend);

// Where a number starts so that the numbers of a column end flush (6 units per digit); negative values and "---"
// stand in the first band.
int legendAverageX(std::optional<float> average);
int legendSumX(std::optional<float> sum);

// The page of a printed chart below the drawing, through the canvas in print mode: the title at (80, 590), the
// legend's header at y -50 and its rows from y -80 down, 20 apart. Rows that would reach below the page
// (`pageHeightTwips`, from the printable area's top) go on following pages (`newPage`), under the header repeated at
// y 590, from y 560 down.
void printLegend(ChartCanvas& canvas, const QString& projectName, const std::vector<LegendRow>& rows,
                 int pageHeightTwips, const std::function<void()>& newPage);

// The evaluation window's print command (its button "Drucken"): the print dialog (Cancel: nothing happens), then, as
// soon as no drawing runs, the current view drawn onto the printer with the title and the legend, the job ended, and
// the chart drawn on the screen again. A print that fails says why: "Diagramm kann nicht gedruckt werden (<reason>)".
void printChart(frmgrafick& window);

} // namespace kovar
