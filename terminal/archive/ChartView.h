#pragma once

#include "archive/ChartDate.h"
#include "archive/ChartScales.h"

#include "shared/Variant.h"

#include <array>
#include <optional>

namespace kovar {

// What one drawing of the evaluation window's chart shows, taken once when the drawing starts
// (frmgrafick::currentView). A drawing may process events while it runs; a navigation click meanwhile changes the
// window's view date and asks for the next drawing, but never the drawing under way.
struct ChartView {
    ChartDate date;     // the view date, normalised
    int dayNumber = 0;  // days from 1 January 2000 to the view date
    int weekday = 1;    // 1 Monday .. 7 Sunday
    int period = 1;     // viewPeriod: 1 day, 2 week, 3 month, 4 year (a stored value outside 1..4 as it is)
    bool durationCurveMode = false;
    bool averageDayMode = false;
    bool alwaysQuarterHours = false;
    // The five stored scale values, in the scale panel's order (left max, left min, left step, right max, right
    // step), and their numbers when a chart can be drawn with them; nothing when they fail the checks of
    // drawableChartScales: the chart then shows its frame, time axis and title only.
    std::array<Variant, 5> scaleValues;
    std::optional<ChartScales> scales;
    // The channel list as it stands: which statistics labels belong to which channel.
    int firstListedChannel = 1;
    bool listOnFirstPage = true;
    bool wideLayout = false;
};

} // namespace kovar
