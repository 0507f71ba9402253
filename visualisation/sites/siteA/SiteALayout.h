#pragma once

#include "engine/Display.h"

#include <QRect>

#include <vector>

class QPainter;

namespace vis::siteA {

// Where a control of site A lies: on the window, on the plant picture or on the heating-circuit window, in the order
// the builders get the areas.
enum Area : int { Window, Picture4, pichk };

const std::vector<DisplayField>& displayFields();
const std::vector<SymbolPlace>& symbolPlaces();
const std::vector<FixedLabel>& fixedLabels();

// The places of the window's own controls and of the panels.
namespace place {
inline constexpr WindowPlaces window{
    .Command1 = {8, 558, 170, 28},
    .Command2 = {184, 558, 170, 28},
    .openstoer = {360, 558, 210, 28},
    .stoerges = {576, 564, 16, 16},
};
inline constexpr QRect Picture4{8, 106, 752, 446};
inline constexpr QRect openzaehl{600, 558, 160, 28};
inline constexpr QRect Piczaehl{4, 112, 760, 440};
inline constexpr QRect textzaehl{8, 8, 744, 386};
inline constexpr QRect puttoclip{8, 402, 300, 28};
inline constexpr QRect closezaehl{660, 402, 92, 28};
inline constexpr QRect pichk{84, 150, 600, 340};
inline constexpr QRect closehk{230, 4, 140, 24};
inline constexpr QRect openhk{590, 246, 44, 32}; // on the plant picture
inline constexpr QRect bdi35{96, 44, 10, 10};    // on the plant picture, at the boiler
inline constexpr QRect bdi66{96, 224, 10, 10};   // on the plant picture, at the engine
// The left edge of heating circuit k (0 to 3) on the heating-circuit window, and its day/night label abstx(k + 1).
constexpr int circuit(int k) { return 6 + 148 * k; }
constexpr QRect abstx(int k) { return QRect(circuit(k) + 4, 52, 48, 14); }
} // namespace place

// The artwork of the plant picture and of the heating-circuit window, in their own coordinates.
void drawPlantPicture(QPainter& painter);
void drawCircuitsPicture(QPainter& painter);

} // namespace vis::siteA
