#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QWidget;
class frmsceno;

namespace vis {

class PictureBox;
struct PlantStatus;

// Where a site puts the window's own controls: the print title and the PC time at the top, the row of buttons with the
// fault lamp, and the fault window.
struct WindowPlaces {
    QRect prjlab{8, 2, 560, 24};
    QRect labDate{560, 30, 52, 16};
    QRect txtdate{612, 30, 150, 16};
    QRect Command1;
    QRect Command2;
    QRect openstoer;
    QRect stoerges;
    QRect Picstoer{170, 150, 440, 260};
};
void placeWindowControls(frmsceno& form, const WindowPlaces& places);

// A picture on `area` in its background colour with its artwork, and a button; each named as the control it is.
PictureBox* addPicture(QWidget* area, const char* name, const QColor& background, const QRect& place,
                       std::function<void(QPainter&)> artwork = {});
QPushButton* addButton(QWidget* area, const char* name, const QString& text, const QRect& place,
                       const QString& tooltip = {});

// How a display field looks: a value on light grey, a set point on light blue in a smaller font, a limit on light red.
enum class FieldLook { Value, SetPoint, Limit };

// A site's controls are laid out in tables. `area` is the site's number of the picture a control lies on; the site
// hands the builders its pictures in that order.

// One display field: the member of a control array that shows a value.
struct DisplayField {
    const char* array;
    int index;
    const char* tooltip;
    const char* placeholder;
    FieldLook look;
    int area;
    QRect place;
    // An invisible field is written like any other and never seen.
    bool visible = true;
};

// An animated symbol of the plant.
struct SymbolPlace {
    const char* array;
    int index;
    const char* tooltip; // "" for none
    int area;
    QPoint place;
};

// A label with a fixed text, or (with an empty text) a transparent area that only carries a tooltip.
struct FixedLabel {
    const char* name;
    const char* text;
    const char* tooltip;
    int area;
    QRect place;
    double pointSize = 0; // 0: the window's font
};

// The builders: each control goes onto its area, is named "<array>_<index>" (fixed labels by their name) and, for
// fields and symbols, is registered with the window's control arrays.
void addDisplayFields(frmsceno& form, const std::vector<DisplayField>& fields, const QList<QWidget*>& areas);
void addSymbols(frmsceno& form, const std::vector<SymbolPlace>& symbols, const QList<QWidget*>& areas);
QList<QLabel*> addFixedLabels(const std::vector<FixedLabel>& labels, const QList<QWidget*>& areas);
// The lamp of a binary input ("bdi_35"), registered with the window.
void addInputLamp(frmsceno& form, int input, QWidget* area, const QRect& place);
// The label that says whether a heating circuit runs by day or by night ("abstx1"); "Nacht" until the first block.
QLabel* addDayNightLabel(QWidget* area, int circuit, const QRect& place);
// Its text for binary input `input`: "Nacht" while the input is set, else "Tag".
QString dayOrNight(const PlantStatus& status, int input);

// A caption of a control array's member; nothing when the member does not exist.
void setCaption(frmsceno& form, const QString& array, int index, const QString& text);
QString captionOf(const frmsceno& form, const QString& array, int index);

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour);
void setPointSize(QWidget* w, double size);

} // namespace vis
