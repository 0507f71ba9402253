#pragma once

#include "engine/SiteConfig.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
class frmsceno;

namespace vis {

class PictureBox;

// The heating plant of site A ("halvoriavis").
SiteConfig siteAConfig();

// Site A's counters, counterValues(0..200): all 0 at program start, kept from block to block.
using CounterValues = std::array<double, 201>;

// A counter record "ZZ": the number of its value field scaled and rounded as its mode says, stored at its index when
// that is 0 to 200. A record whose mode or value is no number stores nothing.
void storeCounter(CounterValues& counterValues, const RecordFields& record);

// Appends to `textzaehl` the blanks in front of the report column of counter i: 8 for a value below 1, one less for
// each further integer digit, none from 99999999 on.
void PadCounterColumn(QString& textzaehl, const CounterValues& counterValues, int i);

// The counter report as the counter window shows it after a parse at `time`: the title line with the time, the
// heading, the 19 rows of current reading, current year and previous year, with an empty line before the two rows of
// operating hours.
QString counterReport(const CounterValues& counterValues, const QDateTime& time);

// Site A's own fields and controls on the window.
class SiteAForm : public SiteForm {
public:
    CounterValues counterValues{};
    // The day/night labels of the heating circuits HK1 to HK4 (index 1 to 4).
    std::array<QLabel*, 5> abstx{};
    // The plant picture and the pop-up panels: the heating-circuit window and the counter window.
    PictureBox* Picture4 = nullptr;
    PictureBox* pichk = nullptr;
    PictureBox* Piczaehl = nullptr;
    QPushButton* openhk = nullptr;
    QPushButton* closehk = nullptr;
    QPushButton* openzaehl = nullptr;
    QPushButton* closezaehl = nullptr;
    QPushButton* puttoclip = nullptr;
    // The areas of the plant picture that carry the names of the two district circuits.
    QMap<int, QLabel*> Labelhknr;
};

// The site A part of a window, or nullptr when the window was built without site A's display.
SiteAForm* siteAForm(frmsceno& form);

// Site A's display on the window: its pictures, display fields, symbols, lamps and panels.
void buildSiteADisplay(frmsceno& form);

} // namespace vis
