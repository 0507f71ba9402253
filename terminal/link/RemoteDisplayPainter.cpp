/*
 * Renders a RemoteScreen into an RGB32 image, using a per-byte glyph table built from the current
 * font. RedrawRemoteDisplay walks every cell in a full pass, or only the screen's marked cells in
 * a partial one, batching visible characters into glyph runs and drawing inverse cells with XOR
 * boxes. drawLine turns a line code's thousandths into pixels through linePoints and plots them
 * with plotLine. fillBox, invertBox and plotLine clip to the image. textColour_ carries over
 * between calls: it is chosen per cell while red has been shown, and an erasing line code resets
 * it.
 */
#include "link/RemoteDisplayPainter.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kovar {

namespace {

// Every byte as the one-character text that is printed for it.
const std::array<QString, 256>& cellTexts()
{
    // Built once on first use and shared, so setFont only has to look up glyphs.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int b = 0; b < 256; ++b)
            t[b] = QString(platform::fromCp1252(char(b)));
        return t;
    }();
    return texts;
}

} // namespace

RemoteDisplayPainter::RemoteDisplayPainter()
    : background_(qRgb(192, 192, 255)), normalText_(qRgb(0, 0, 0)), textColour_(qRgb(0, 0, 0))
{
    // Runs setFont on the default font, so the glyph table and ascent are valid from the start.
    setFont(font_);
}

void RemoteDisplayPainter::resize(const QSize& size)
{
    // A zero or negative size is raised to 1x1, so the clamps in the box functions always have a
    // pixel to clamp to.
    image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    clear();
}

void RemoteDisplayPainter::clear()
{
    image_.fill(background_);
}

void RemoteDisplayPainter::setColours(QRgb background, QRgb normalText)
{
    background_ = background;
    normalText_ = normalText;
    // Also resets the current colour, ending any red or line-code colour.
    textColour_ = normalText;
}

void RemoteDisplayPainter::setFont(const QFont& font)
{
    font_ = font;
    ascent_ = QFontMetrics(font_).ascent();
    // The glyph of every byte, looked up once per font.
    rawFont_ = QRawFont::fromFont(font_);
    const auto& texts = cellTexts();
    for (int b = 0; b < 256; ++b) {
        const QList<quint32> indexes = rawFont_.glyphIndexesForString(texts[b]);
        // A byte the font has no glyph for gets glyph index 0.
        glyphIndex_[b] = indexes.isEmpty() ? 0 : indexes.first();
    }
}

QRgb RemoteDisplayPainter::redText(Transport transport)
{
    return transport == Transport::Tcp ? qRgb(225, 0, 0) : qRgb(255, 0, 0);
}

void RemoteDisplayPainter::fillBox(int x1, int y1, int x2, int y2, QRgb colour)
{
    // Both ends are clamped to the picture; a box wholly outside it draws nothing.
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), image_.width() - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), image_.height() - 1);
    // Only the horizontal range is checked; an empty vertical range simply skips the loop.
    if (left > right)
        return;
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(line + left, line + right + 1, colour);
    }
}

void RemoteDisplayPainter::invertBox(int x1, int y1, int x2, int y2)
{
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), image_.width() - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), image_.height() - 1);
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = left; x <= right; ++x)
            line[x] ^= 0x00ffffffu;
    }
}

void RemoteDisplayPainter::plotLine(QLine l, QRgb colour)
{
    // Every pixel from the first end point to the second, both included.
    int x = l.x1();
    int y = l.y1();
    // Integer error-term walk; e.g. from (0,0) to (3,1): dx 3, dy -1, err starts at 2, giving
    // pixels (0,0), (1,0), (2,1), (3,1).
    const int dx = std::abs(l.x2() - x);
    const int dy = -std::abs(l.y2() - y);
    const int sx = x < l.x2() ? 1 : -1;
    const int sy = y < l.y2() ? 1 : -1;
    int err = dx + dy;
    const QRect bounds = image_.rect();
    for (;;) {
        // Pixels off the image are skipped but the walk goes on, so the visible part of a line is
        // still drawn.
        if (bounds.contains(x, y))
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = colour;
        if (x == l.x2() && y == l.y2())
            return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void RemoteDisplayPainter::RedrawRemoteDisplay(const RemoteScreen& screen, bool full, Transport transport,
                                               CellSize cell, int inverseCorrection)
{
    const int W = cell.width;
    const int H = cell.height;
    const int k = inverseCorrection;
    const QRgb red = redText(transport);
    // Without red shown, the whole pass uses the normal colour.
    if (!screen.redTextShown)
        textColour_ = normalText_;

    // Characters are gathered into one glyph run while nothing else is drawn in between and the colour stays; the
    // run is drawn before any box, so that everything lands in the cell order. The painter starts with the first
    // character that shows: blank cells print nothing.
    std::optional<QPainter> painter;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QRgb runColour = textColour_;
    // Glyph positions are absolute, so the run is drawn at the origin.
    auto flush = [&] {
        if (glyphs.isEmpty())
            return;
        if (!painter)
            painter.emplace(&image_);
        painter->setPen(QColor::fromRgb(runColour));
        QGlyphRun run;
        run.setRawFont(rawFont_);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter->drawGlyphRun(QPointF(0, 0), run);
        glyphs.clear();
        positions.clear();
    };
    auto drawCell = [&](int col, int row) {
        const ScreenCell& c = screen.cell(col, row);
        if (screen.redTextShown)
            textColour_ = c.attr == 'r' ? red : normalText_;
        if (c.ch != ' ') {
            if (textColour_ != runColour) {
                flush();
                runColour = textColour_;
            }
            glyphs.append(glyphIndex_[uint8_t(c.ch)]);
            // The baseline is the cell top plus the font ascent.
            positions.append(QPointF(col * W, row * H + ascent_));
        }
        if (c.attr == 'I' || c.attr == 'i') {
            flush();
            // The box is W+1 by H+1 pixels, starting one row down and shifted by the correction k.
            invertBox(col * W + k, row * H + 1 + k, (col + 1) * W + k, (row + 1) * H + 1 + k);
        }
    };

    if (full) {
        // A full pass starts from a cleared image, so blank cells need no erasing.
        clear();
        for (int row = 0; row < kScreenRows; ++row)
            for (int col = 0; col < kScreenColumns; ++col)
                drawCell(col, row);
    } else {
        screen.forEachMarked([&](int col, int row) {
            flush();
            // The erase box reaches one pixel left of the cell and one below it; pending glyphs
            // are flushed first so they are not painted over.
            fillBox(col * W - 1, row * H, (col + 1) * W, (row + 1) * H + 1, background_);
            drawCell(col, row);
        });
    }
    flush();
}

QLine RemoteDisplayPainter::linePoints(const LineCode& line, CellSize cell)
{
    const double W = cell.width;
    const double H = cell.height;
    // e.g. W = 8 and X = 500: 0.5 x 8 x 40 + 9.6 = 169.6, rounded to 170.
    auto x = [W](int16_t X) { return int(platform::roundHalfEven(X / 1000.0 * W * 40 + W * 1.2)); };
    auto y = [H](int16_t Y) { return int(platform::roundHalfEven(Y / 1000.0 * H * 16 + H * 1.1)); };
    int x1 = x(line.X1);
    int y1 = y(line.Y1);
    const int x2 = x(line.X2);
    int y2 = y(line.Y2);
    if (x1 == x2 && y1 == y2) {
        --y1;
        ++y2;
    }
    return QLine(x1, y1, x2, y2);
}

void RemoteDisplayPainter::drawLine(const LineCode& line, CellSize cell)
{
    const QLine points = linePoints(line, cell);
    if (line.mode == 1) {
        plotLine(points, textColour_);
        return;
    }
    plotLine(points, background_);
    // An erasing line also ends any red text colour.
    textColour_ = normalText_;
}

} // namespace kovar
