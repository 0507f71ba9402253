#pragma once

#include "link/CellMetrics.h"
#include "link/ReceiveDispatcher.h"
#include "link/RemoteDisplay.h"
#include "link/RemoteScreen.h"

#include <QFont>
#include <QImage>
#include <QLine>
#include <QRawFont>
#include <QRgb>

#include <array>

namespace kovar {

// Draws the remote display into the image that `Picture1` shows: the two drawing passes and the line code. Cell
// (column, row) has its top-left pixel at (column x W, row x H). Boxes and lines include both end points; pixels
// outside the image are left out. Characters are printed with a transparent background; the inverse box of a cell
// complements every pixel in it, shifted right and down by the inverse correction. The current text colour is kept
// from one call to the next.
class RemoteDisplayPainter {
public:
    RemoteDisplayPainter();

    const QImage& image() const { return image_; }
    // A new image of this size, cleared.
    void resize(const QSize& size);
    // Filled with the background colour.
    void clear();

    // The background (also the fill colour of the erase boxes) and the normal text colour.
    void setColours(QRgb background, QRgb normalText);
    QRgb background() const { return background_; }
    QRgb normalText() const { return normalText_; }
    QRgb textColour() const { return textColour_; }
    void setFont(const QFont& font);

    // Attribute "r": 255, 0, 0 on the serial line, 225, 0, 0 over TCP/IP.
    static QRgb redText(Transport transport);

    // The drawing pass: a full pass clears the image and prints every cell; a partial pass erases and prints the
    // marked cells only (their marks are the screen's to clear).
    void RedrawRemoteDisplay(const RemoteScreen& screen, bool full, Transport transport, CellSize cell,
                             int inverseCorrection);

    // The line code's end points in pixels: x = Round(X / 1000 x W x 40 + W x 1.2), y = Round(Y / 1000 x H x 16 +
    // H x 1.1); equal points become a vertical line of three pixels.
    static QLine linePoints(const LineCode& line, CellSize cell);
    // Mode 1 in the current text colour; any other mode in the background colour, after which the text colour is the
    // normal one.
    void drawLine(const LineCode& line, CellSize cell);

    // Pixel operations on the image, end points included.
    void fillBox(int x1, int y1, int x2, int y2, QRgb colour);
    void invertBox(int x1, int y1, int x2, int y2);
    void plotLine(QLine line, QRgb colour);

private:
    QImage image_;
    QFont font_;
    QRawFont rawFont_;
    std::array<quint32, 256> glyphIndex_{};
    int ascent_ = 0;
    QRgb background_;
    QRgb normalText_;
    QRgb textColour_;
};

} // namespace kovar
