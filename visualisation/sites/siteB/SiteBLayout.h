#pragma once

#include "engine/Display.h"

#include <QRect>

#include <vector>

class QPainter;

namespace vis::siteB {

// Where a control of site B lies: on the plant picture, which is drawn on the window itself, or on the engine window,
// in the order the builders get the areas.
enum Area : int { Main, picbhkw };

// The display fields but the engine data (whose places stand in the engine-data table), the symbols and the fixed
// labels.
const std::vector<DisplayField>& displayFields();
const std::vector<SymbolPlace>& symbolPlaces();
const std::vector<FixedLabel>& fixedLabels();

// The places of the window's own controls and of the engine window.
namespace place {
inline constexpr WindowPlaces window{
    .Command1 = {8, 562, 170, 28},
    .Command2 = {184, 562, 170, 28},
    .openstoer = {360, 562, 210, 28},
    .stoerges = {576, 568, 16, 16},
};
inline constexpr QRect OPENBHKW{40, 374, 70, 22}; // at the engine
inline constexpr QRect picbhkw{100, 110, 560, 356};
inline constexpr QRect CLOSEBHKW{394, 4, 160, 24}; // on the engine window
inline constexpr QRect bdi35{46, 128, 10, 10};    // at the boiler
inline constexpr QRect bdi66{46, 268, 10, 10};    // at the engine
inline constexpr QRect abstx1{426, 380, 48, 14};  // under the heating-circuit frame
} // namespace place

// The artwork of the plant picture and of the engine window, in their own coordinates.
void drawPlantPicture(QPainter& painter);
void drawEnginePicture(QPainter& painter);

} // namespace vis::siteB
