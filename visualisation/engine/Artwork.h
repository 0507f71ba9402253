#pragma once

#include "engine/Display.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>

#include <vector>

class QPainter;

namespace vis {

// The pieces the sites draw their schematics from, each given by position data.

// A pipe: a line through its points, in the colour of what it carries.
struct Pipe {
    QColor colour;
    QList<QPoint> points;
};

// A vessel: a rounded box with its name in bold.
struct Vessel {
    QRect rect;
    QColor fill;
    const char* name; // drawn centred in `nameRect`
    QRect nameRect;
};

// A text painted onto the picture, centred in its box.
struct Caption {
    QRect rect;
    const char* text;
    double pointSize;
    bool bold;
};

// The colours of the pipes: heating flow, heating return, drinking water.
inline const QColor kFlow{200, 0, 0};
inline const QColor kReturn{0, 0, 200};
inline const QColor kDrinking{0, 150, 190};
inline const QColor kOutline{40, 40, 40};

void drawPipes(QPainter& p, const std::vector<Pipe>& pipes);
// The vessels with their names.
void drawVessels(QPainter& p, const std::vector<Vessel>& vessels);
void drawCaptions(QPainter& p, const std::vector<Caption>& captions);
// What surrounds each symbol of `area`: a pump's housing ring, the boiler's fire box, the engine's bay. The symbol
// itself covers the inside, so a stopped pump or a cold burner still shows where it is. `background` is the grey of
// the picture the symbols lie on. Symbols without a housing of this kind (the engine drive) are left alone.
void drawHousings(QPainter& p, const std::vector<SymbolPlace>& symbols, int area, const QColor& background);

} // namespace vis
