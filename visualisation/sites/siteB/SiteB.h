#pragma once

#include "engine/SiteConfig.h"

#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class frmsceno;

namespace vis {

class PictureBox;

// The heating plant of site B ("kerrowvis").
SiteConfig siteBConfig();

// One line of the engine data that "BH" records carry, shown by the member `index` of fbhkw on the engine window:
// the raw value times the scale, rounded to the decimals (halves to even), in the pattern, followed by the unit.
struct EngineDatum {
    int index;
    const char* tooltip;
    double scale;
    int decimals;
    const char* pattern;
    const char* unit;
    const char* placeholder;
    QRect place; // on the engine window
};
// Indexes 7 to 37 but 11, 12 and 26, in that order.
const std::vector<EngineDatum>& engineData();

// The caption of engine datum `index` for a raw value; nothing for an index the table does not have.
std::optional<QString> engineDataCaption(int index, double raw);
// The caption of counter `index` (1 to 10) for the number of its value field: a tenth of it to one decimal, then "Bh"
// for the operating hours (2) and "kWh" for the others; nothing for any other index.
std::optional<QString> counterCaption(int index, double value);
// The boiler's gas power: the total gas power less the engine's, in "##0.0" and "kW".
QString boilerGasPower(double total, double engine);

// Site B's own fields and controls on the window.
class SiteBForm : public SiteForm {
public:
    // The value of the latest "PDI" record of each index, as read (not rounded); 0 until one comes.
    std::array<double, 33> pdiValues{};
    // The engine window and its buttons.
    PictureBox* picbhkw = nullptr;
    QPushButton* OPENBHKW = nullptr;
    QPushButton* CLOSEBHKW = nullptr;
    // Day or night of the heating circuit.
    QLabel* abstx1 = nullptr;
};

// The site B part of a window, or nullptr when the window was built without site B's display.
SiteBForm* siteBForm(frmsceno& form);

// Site B's display on the window: its plant drawn on the form, the display fields, symbols and lamps, and the engine
// window.
void buildSiteBDisplay(frmsceno& form);

} // namespace vis
