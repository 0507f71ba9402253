#pragma once

#include "charts/ChartCanvas.h"

class frmgrafick;

namespace kovar {

// The chart layer's side of the evaluation window. The window calls the layer through what installCharts registers
// (frmgrafick::registerCharts); the layer reaches the window through its public fields and handlers.
//
// How a chart is drawn, for the renderers built on this layer:
// - Only RefreshChannelsAndRedraw (or a print job run by frmgrafick::printChart) starts a drawing, so drawings never
//   nest; the registered drawPeriodChart gets the view taken at the drawing's start and must draw that view, not the
//   window's fields, which a click may change while the drawing processes events.
// - It draws through chartCanvas(window): Clear() first, then the four primitives. On the screen they paint the
//   window's picture1Image; in print mode (ChartCanvas::beginPrint, set by the print job) the printer. At its end a
//   drawing calls showChart(window) so that Picture1 shows the new picture.
// - It fills and shows the statistics labels of the list (the redraw has hidden them all before).

// Registers the layer's drawing with the evaluation window (the period curves, the duration curves and the average
// day of ChartRenderer, with the list's statistics and count labels); the program calls it once at its start. Hooks
// that others registered before (the formulas) stay.
void installCharts();

// The canvas of the window, painting its picture1Image with the chart baseline (550); made at its first use, it lives
// as long as the window.
ChartCanvas& chartCanvas(frmgrafick& window);

// Picture1 shows the picture as it now is.
void showChart(frmgrafick& window);

} // namespace kovar
