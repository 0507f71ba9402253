#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>

#include <vector>

class QPainter;

namespace vis::siteA {

// Where a control of site A lies: on the window, on the plant picture or on the heating-circuit window.
enum class Area { Window, Picture4, pichk };

// How a display field looks: a value on light grey, a set point on light blue in a smaller font, a limit on light red.
enum class FieldClass { Value, SetPoint, Limit };

// One display field: the member of a control array that shows a value.
struct DisplayField {
    const char* array;
    int index;
    const char* tooltip;
    const char* placeholder;
    FieldClass look;
    Area area;
    QRect place;
};

// An animated symbol of the plant.
struct SymbolPlace {
    const char* array;
    int index;
    const char* tooltip; // "" for none
    Area area;
    QPoint place;
};

// A label with a fixed text, or (with an empty text) a transparent area that only carries a tooltip.
struct FixedLabel {
    const char* name;
    const char* text;
    const char* tooltip;
    Area area;
    QRect place;
};

const std::vector<DisplayField>& displayFields();
const std::vector<SymbolPlace>& symbolPlaces();
const std::vector<FixedLabel>& fixedLabels();

// The places of the window's own controls and of the panels.
namespace place {
inline constexpr QRect prjlab{8, 2, 560, 24};
inline constexpr QRect labDate{560, 30, 52, 16};
inline constexpr QRect txtdate{612, 30, 150, 16};
inline constexpr QRect Picture4{8, 106, 752, 446};
inline constexpr QRect Command1{8, 558, 170, 28};
inline constexpr QRect Command2{184, 558, 170, 28};
inline constexpr QRect openstoer{360, 558, 210, 28};
inline constexpr QRect stoerges{576, 564, 16, 16};
inline constexpr QRect openzaehl{600, 558, 160, 28};
inline constexpr QRect Picstoer{170, 150, 440, 260};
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
