#pragma once

#include "shared/Variant.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <iterator>
#include <optional>

namespace kovar {

// The rows of the evaluation window's channel list, without the widgets. Measured rows 1..30 (1..60 in the wide
// layout's two columns) show the channels from the first listed one on; derived rows 0..4 show the derived channels:
//
//   derived row | wide layout | narrow layout
//   0           | 0 (B1)      | 0 (B1) on the list's first page, else 1 (B2)
//   1           | 1 (B2)      | hidden, not refreshed
//   2, 3, 4     | 2, 3, 4 (feed-in, purchase, analytic annual duration curve)
//
// The paging of the list is ChannelPaging.h.

// The measured channel that list row `row` shows.
int listedChannel(int firstListedChannel, int row);
// The derived channel that derived row `row` shows (and whose dialog and axis boxes the row's controls work on).
int derivedChannelOfRow(int row, bool wideLayout, bool listOnFirstPage);

// The list row in which a chart writes measured channel `channel`'s statistics (and the cursor read-out its value):
// its row on the list's page, nothing when the page does not show it (rows 1..30, 1..60 in the wide layout).
std::optional<int> measuredStatisticsRow(int channel, int firstListedChannel, bool wideLayout);
// The derived row in which derived channel `derived` (0..3) writes: its own row in the wide layout and for 2 and 3; in
// the narrow layout B1 (0) and B2 (1) share row 0, B1 on the list's first page, B2 on the others, and the other of the
// two has no row.
std::optional<int> derivedStatisticsRow(int derived, bool wideLayout, bool listOnFirstPage);

// A measured row's text: the channel number with at least two digits, ": ", the name, " (", the unit, ")".
// Channel 7 "Vorlauf" in "°C" reads "07: Vorlauf (°C)"; three-digit numbers print in full ("121: ...").
QString channelRowText(int channel, const Variant& name, const Variant& unit);

// Colours are stored as RGB longs with red in the lowest byte (a number that is not one reads as black).
QColor colourOfRgbLong(const Variant& value);
int32_t rgbLongOf(const QColor& colour);

// Element `index` of a channel metadata array (names, colours, ... of measured or derived channels); nullptr when the
// array has none (nothing is open).
template <typename Array> Variant* metadataElement(Array& array, int index)
{
    return index >= 0 && std::size_t(index) < std::size(array) ? &array[std::size_t(index)] : nullptr;
}
// Its value; Empty when there is none.
template <typename Array> Variant metadataValue(const Array& array, int index)
{
    return index >= 0 && std::size_t(index) < std::size(array) ? array[std::size_t(index)] : Variant();
}

// The colour button of a row: the channel's colour when it is drawn, white when it is hidden.
QColor channelButtonColour(const Variant& colour, const Variant& shown);

} // namespace kovar
