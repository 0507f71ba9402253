/*
 * Paints a site's fixed schematic with one QPainter: pipes as thick polylines, vessels as rounded
 * boxes followed by their bold names, free captions, and the outlines around one area's symbols.
 * Each function sets the pen, brush or font it draws with, so they can be called in any order on
 * the same painter.
 */
#include "engine/Artwork.h"

#include <QPainter>
#include <QPolygon>

namespace vis {

void drawPipes(QPainter& p, const std::vector<Pipe>& pipes)
{
    for (const Pipe& pipe : pipes) {
        p.setPen(QPen(pipe.colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPolyline(QPolygon(pipe.points));
    }
}

void drawVessels(QPainter& p, const std::vector<Vessel>& vessels)
{
    std::vector<Caption> names;
    for (const Vessel& v : vessels) {
        p.setPen(QPen(kOutline, 2));
        p.setBrush(v.fill);
        p.drawRoundedRect(v.rect, 6, 6);
        // Names are gathered and drawn only after every box, so no later vessel's box can paint
        // over an earlier vessel's name.
        names.push_back({v.nameRect, v.name, 7, true});
    }
    drawCaptions(p, names);
}

void drawCaptions(QPainter& p, const std::vector<Caption>& captions)
{
    p.setPen(Qt::black);
    for (const Caption& c : captions) {
        QFont f = p.font();
        f.setPointSizeF(c.pointSize);
        f.setBold(c.bold);
        p.setFont(f);
        p.drawText(c.rect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(c.text));
    }
}

void drawHousings(QPainter& p, const std::vector<SymbolPlace>& symbols, int area, const QColor& background)
{
    p.setPen(QPen(kOutline, 1.5));
    for (const SymbolPlace& s : symbols) {
        if (s.area != area)
            continue;
        const QByteArray array(s.array);
        // Only the arrays "feukes" and "bhkwbl", and arrays whose name starts with 'p', get an
        // outline filled in the background colour; every other symbol of the area is skipped.
        if (array == "feukes") {
            p.setBrush(background);
            p.drawRect(QRect(s.place - QPoint(3, 3), QSize(20, 24)));
        } else if (array == "bhkwbl") {
            p.setBrush(background);
            p.drawRect(QRect(s.place - QPoint(2, 2), QSize(32, 32)));
        } else if (array.startsWith('p')) {
            p.setBrush(background);
            // The circle has radius 9 and is centred 6 pixels right of and below the symbol's
            // top-left place.
            p.drawEllipse(QPointF(s.place) + QPointF(6, 6), 9, 9);
        }
    }
}

} // namespace vis
