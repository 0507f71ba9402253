#pragma once

#include "shared/Variant.h"

#include <QFont>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

class QImage;
class QPainter;

namespace kovar {

// A coordinate that the printer cannot take: a printer position beyond the 16-bit range. The print command gets it
// and ends the print (what() is the classic overflow text, "Überlauf").
class ChartCoordinateError : public std::runtime_error {
public:
    ChartCoordinateError();
};

// The one drawing layer of the charts. Every chart is drawn through its four primitives (DrawLine, DrawDottedLine,
// MoveTextCursor, DrawText) in chart coordinates: whole units, x to the right, y upward. The same calls paint the
// screen or, in print mode, the printer, so that a printout shows what the screen shows.
//
// Screen: an image (white, painted without antialiasing), one pixel per unit; chart point (x, y) is the pixel
// (x, baseline - y). The evaluation window's chart uses the baseline 550 and shows its image unscaled, so mouse
// positions are pixels; the one-day chart uses 270. Texts start in "Arial" 8.25 pt (or the system's substitute).
// Lines are set pixel by pixel: one pixel on every row of a line at least as tall as wide (on every column of a wider
// one), in the column (row) of the exact line there rounded with halves upward; both ends included, and the same
// pixels whichever end the line is drawn from. A curve of a year's quarter-hours draws many thousand of them.
//
// Printer (printMode): any QPainter device, its origin at the printable area's corner. Chart point (x, y) is the
// printer position in twips (1/1440 inch) X = R(x * 16.75 + 400), Y = R((550 - y) * 11.765 + 1500), R rounding
// halves to even, scaled by the device's resolution / 1440. X and Y are 16-bit numbers: a position outside
// -32768..32767 throws ChartCoordinateError before anything of that call is drawn. A line is six twips thick and
// grows downward: the band from Y to Y + 5 twips below the line, drawn as one filled stroke (a parallelogram with a
// one-pixel outline) rather than six single lines, so a printout stays small.
//
// Painting: each primitive paints at once. Around a drawing of many primitives, open a Session: the screen painter
// then stays open for the whole drawing instead of being opened per call. No primitive waits or processes events.
class ChartCanvas {
public:
    static constexpr int kChartBaseline = 550;
    static constexpr int kDayChartBaseline = 270;

    // `screen` is the picture the screen shows; it must outlive the canvas.
    explicit ChartCanvas(QImage* screen, int baseline = kChartBaseline);
    ~ChartCanvas();
    ChartCanvas(const ChartCanvas&) = delete;
    ChartCanvas& operator=(const ChartCanvas&) = delete;

    // --- the print mode ------------------------------------------------------------------------------------------
    // From now on every primitive goes to `printer`, whose device has `resolution` dots per inch, until endPrint().
    void beginPrint(QPainter* printer, double resolution);
    void endPrint();
    bool printMode() const { return printer_ != nullptr; }

    // The printer positions in twips of chart x and y; ChartCoordinateError beyond 16 bits.
    static int printerX(int x);
    static int printerY(int y);

    // --- the primitives ---------------------------------------------------------------------------------------------
    // The screen picture all white (the printer's page is not touched).
    void Clear();
    // The straight line from (x1, y1) to (x2, y2), both ends included; equal ends draw one point. `colour` is an RGB
    // long, red in the lowest byte (0 black); a stored colour that is not a number draws black.
    void DrawLine(int x1, int y1, int x2, int y2, int32_t colour);
    void DrawLine(int x1, int y1, int x2, int y2, const Variant& colour);
    // Many lines of one colour at once, each exactly as DrawLine draws it (the curves of a chart).
    struct Line {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
    };
    void DrawLines(std::span<const Line> lines, int32_t colour);
    // A row of black dots 4 units apart along the longer axis from (x1, y1) towards (x2, y2) (along y when both are
    // equally long): n = |d \ 4| steps (at least 1), n + 1 dots; dot i lies 4 i along that axis and R(other / n * i)
    // along the other; each dot is the one-unit upward line from its point. The last dot lies on the end point when
    // the length is a multiple of 4; a line shorter than 4 still gets two dots.
    void DrawDottedLine(int x1, int y1, int x2, int y2);
    // The top-left corner of the next text.
    void MoveTextCursor(int x, int y);
    // Writes `text` at the text cursor without a line break (the cursor moves to the text's end) in `size` points,
    // bold when size is above 10; afterwards the font is 8 points regular.
    void DrawText(const QString& text, int size);
    // A number, in its print form (" 6 ", "-5 "; see platform::printForm).
    void DrawText(double number, int size);

    // --- what was written, for tests ------------------------------------------------------------------------------
    struct WrittenText {
        QString text;
        QPointF position; // top-left corner in the target's units: screen pixels, or printer dots
        int size = 8;
        bool bold = false;
        bool printed = false;
    };
    const std::vector<WrittenText>& writtenTexts() const { return written_; }
    void forgetWrittenTexts() { written_.clear(); }
    // The font the next text starts from.
    const QFont& font() const { return font_; }

    // Keeps the screen painter open while it lives (one drawing of many primitives).
    class Session {
    public:
        explicit Session(ChartCanvas& canvas);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

    private:
        ChartCanvas& canvas_;
    };

private:
    QPainter& screenPainter();
    void releaseScreenPainter();
    void drawPrinterLine(int x1, int y1, int x2, int y2, const QColor& colour);
    double dots(int twips) const { return twips * printerResolution_ / 1440.0; }

    QImage* screen_;
    int baseline_;
    // Reused by DrawLines and DrawDottedLine.
    std::vector<Line> dots_;
    QPainter* printer_ = nullptr;
    double printerResolution_ = 1440;
    std::unique_ptr<QPainter> openScreenPainter_;
    int sessions_ = 0;
    QFont font_;
    QPointF cursor_; // in the target's units
    std::vector<WrittenText> written_;
};

} // namespace kovar
