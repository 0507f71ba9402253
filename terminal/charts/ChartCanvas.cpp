#include "charts/ChartCanvas.h"

#include "platform/Numbers.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cstdlib>

namespace kovar {

namespace {

constexpr int kMinInt16 = -32768;
constexpr int kMaxInt16 = 32767;
// The printed line's thickness below the line, in twips.
constexpr int kPrintedLineBand = 5;

bool fitsInt16(double v)
{
    return v >= kMinInt16 && v <= kMaxInt16;
}

QColor colourOf(int32_t rgb)
{
    const auto v = uint32_t(rgb);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

ChartCoordinateError::ChartCoordinateError()
    : std::runtime_error(platform::conversionErrorText(platform::ConversionError::Overflow).toStdString())
{
}

ChartCanvas::ChartCanvas(QImage* screen, int baseline) : screen_(screen), baseline_(baseline)
{
    font_ = QFont(QStringLiteral("Arial"));
    font_.setPointSizeF(8.25);
}

ChartCanvas::~ChartCanvas() = default;

void ChartCanvas::beginPrint(QPainter* printer, double resolution)
{
    printer_ = printer;
    printerResolution_ = resolution > 0 ? resolution : 1440;
}

void ChartCanvas::endPrint()
{
    printer_ = nullptr;
}

int ChartCanvas::printerX(int x)
{
    const double X = platform::roundHalfEven(double(x) * 16.75 + 400);
    if (!fitsInt16(x) || !fitsInt16(X))
        throw ChartCoordinateError();
    return int(X);
}

int ChartCanvas::printerY(int y)
{
    // 550 - y is a 16-bit difference.
    const int fromTop = kChartBaseline - y;
    if (!fitsInt16(y) || !fitsInt16(fromTop))
        throw ChartCoordinateError();
    const double Y = platform::roundHalfEven(double(fromTop) * 11.765 + 1500);
    if (!fitsInt16(Y))
        throw ChartCoordinateError();
    return int(Y);
}

// --- painting on the screen ------------------------------------------------------------------------------------------

QPainter& ChartCanvas::screenPainter()
{
    if (!openScreenPainter_) {
        openScreenPainter_ = std::make_unique<QPainter>(screen_);
        openScreenPainter_->setRenderHint(QPainter::Antialiasing, false);
    }
    return *openScreenPainter_;
}

void ChartCanvas::releaseScreenPainter()
{
    if (sessions_ == 0)
        openScreenPainter_.reset();
}

ChartCanvas::Session::Session(ChartCanvas& canvas) : canvas_(canvas)
{
    ++canvas_.sessions_;
}

ChartCanvas::Session::~Session()
{
    --canvas_.sessions_;
    canvas_.releaseScreenPainter();
}

// --- the primitives --------------------------------------------------------------------------------------------------

void ChartCanvas::Clear()
{
    cursor_ = {};
    if (!screen_)
        return;
    if (openScreenPainter_)
        openScreenPainter_->fillRect(screen_->rect(), Qt::white);
    else
        screen_->fill(Qt::white);
}

void ChartCanvas::DrawLine(int x1, int y1, int x2, int y2, const Variant& colour)
{
    DrawLine(x1, y1, x2, y2, colour.toInt32().value_or(0));
}

void ChartCanvas::DrawLine(int x1, int y1, int x2, int y2, int32_t colour)
{
    const Line line{x1, y1, x2, y2};
    DrawLines({&line, 1}, colour);
}

namespace {

// floor(a / b) for b > 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The pixels of the line from (x1, y1) to (x2, y2), in picture pixels: one on every row of a steep line (every
// column of a flat one), the other coordinate that of the exact line there, rounded with halves upward. Both ends
// belong to the line, and the line is the same whichever end it is drawn from.
template <typename SetPixel> void rasterLine(int x1, int y1, int x2, int y2, SetPixel&& set)
{
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const bool steep = std::abs(dy) >= std::abs(dx);
    const int n = steep ? std::abs(dy) : std::abs(dx);
    if (n == 0) {
        set(x1, y1);
        return;
    }
    const int along = steep ? (dy > 0 ? 1 : -1) : (dx > 0 ? 1 : -1);
    const int across = steep ? dx : dy;
    // Step i of n: the other coordinate is start + floor((2 i across + n) / 2n), kept as quotient and remainder.
    const int64_t twoN = 2 * int64_t(n);
    int64_t q = floorDiv(n, twoN);
    int64_t r = n - q * twoN;
    const int64_t step = 2 * int64_t(across);
    for (int i = 0; i <= n; ++i) {
        if (steep)
            set(x1 + int(q), y1 + along * i);
        else
            set(x1 + along * i, y1 + int(q));
        r += step;
        while (r >= twoN) {
            r -= twoN;
            ++q;
        }
        while (r < 0) {
            r += twoN;
            --q;
        }
    }
}

} // namespace

void ChartCanvas::DrawLines(std::span<const Line> lines, int32_t colour)
{
    if (lines.empty())
        return;
    const QColor c = colourOf(colour);
    if (printer_) {
        for (const Line& l : lines)
            drawPrinterLine(l.x1, l.y1, l.x2, l.y2, c);
        return;
    }
    if (!screen_)
        return;
    const QImage::Format format = screen_->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied) {
        // Another kind of picture: through the painter.
        QPainter& p = screenPainter();
        p.setPen(QPen(c, 0));
        for (const Line& l : lines) {
            const QPoint from(l.x1, baseline_ - l.y1);
            const QPoint to(l.x2, baseline_ - l.y2);
            if (from == to)
                p.drawPoint(from);
            else
                p.drawLine(from, to);
        }
        releaseScreenPainter();
        return;
    }
    // Lines are set pixel by pixel into the picture (many short lines cost far less than through a painter; the
    // painter that may be open on the picture for texts paints into the same pixels).
    const int width = screen_->width();
    const int height = screen_->height();
    const qsizetype stride = screen_->bytesPerLine() / qsizetype(sizeof(QRgb));
    QRgb* const pixels = reinterpret_cast<QRgb*>(screen_->bits());
    const QRgb pixel = c.rgba();
    const auto set = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            pixels[y * stride + x] = pixel;
    };
    for (const Line& l : lines) {
        const int y1 = baseline_ - l.y1;
        const int y2 = baseline_ - l.y2;
        if (l.x1 == l.x2) {
            // A column (or a point): straight down the column.
            if (l.x1 < 0 || l.x1 >= width)
                continue;
            const int top = std::max(0, std::min(y1, y2));
            const int bottom = std::min(height - 1, std::max(y1, y2));
            QRgb* at = pixels + top * stride + l.x1;
            for (int y = top; y <= bottom; ++y, at += stride)
                *at = pixel;
            continue;
        }
        rasterLine(l.x1, y1, l.x2, y2, set);
    }
}

void ChartCanvas::drawPrinterLine(int x1, int y1, int x2, int y2, const QColor& colour)
{
    const int X1 = printerX(x1);
    const int Y1 = printerY(y1);
    const int X2 = printerX(x2);
    const int Y2 = printerY(y2);
    if (!fitsInt16(double(Y1) + kPrintedLineBand) || !fitsInt16(double(Y2) + kPrintedLineBand))
        throw ChartCoordinateError();

    QPainter& p = *printer_;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(colour, 0));
    p.setBrush(colour);
    if (X1 == X2) {
        const int top = std::min(Y1, Y2);
        const int bottom = std::max(Y1, Y2) + kPrintedLineBand;
        p.drawLine(QPointF(dots(X1), dots(top)), QPointF(dots(X1), dots(bottom)));
    } else {
        // The six lines Y .. Y + 5 below the line as the one area they cover.
        const QPolygonF band{{dots(X1), dots(Y1)},
                             {dots(X2), dots(Y2)},
                             {dots(X2), dots(Y2 + kPrintedLineBand)},
                             {dots(X1), dots(Y1 + kPrintedLineBand)}};
        p.drawPolygon(band);
    }
    p.restore();
}

void ChartCanvas::DrawDottedLine(int x1, int y1, int x2, int y2)
{
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    dots_.clear();
    if (std::abs(dx) <= std::abs(dy)) {
        const int n = std::max(1, std::abs(dy / 4));
        for (int i = 0; i <= n; ++i) {
            const int y = dy >= 0 ? y1 + 4 * i : y1 - 4 * i;
            const int x = x1 + int(platform::roundHalfEven(double(dx) / n * i));
            dots_.push_back({x, y, x, y + 1});
        }
    } else {
        const int n = std::max(1, std::abs(dx / 4));
        for (int i = 0; i <= n; ++i) {
            const int x = dx >= 0 ? x1 + 4 * i : x1 - 4 * i;
            const int y = y1 + int(platform::roundHalfEven(double(dy) / n * i));
            dots_.push_back({x, y, x, y + 1});
        }
    }
    // Each dot is a DrawLine of its own; drawn together. On the printer a dot beyond 16 bits ends the call there, as
    // the single lines would.
    DrawLines(dots_, 0);
}

void ChartCanvas::MoveTextCursor(int x, int y)
{
    if (printer_)
        cursor_ = {dots(printerX(x)), dots(printerY(y))};
    else
        cursor_ = {double(x), double(baseline_ - y)};
}

void ChartCanvas::DrawText(double number, int size)
{
    DrawText(platform::printForm(number), size);
}

void ChartCanvas::DrawText(const QString& text, int size)
{
    font_.setBold(size > 10);
    font_.setPointSizeF(size);
    if (printer_ || screen_) {
        QPainter& p = printer_ ? *printer_ : screenPainter();
        p.save();
        p.setFont(font_);
        p.setPen(Qt::black);
        const QFontMetricsF metrics(font_, p.device());
        p.drawText(QPointF(cursor_.x(), cursor_.y() + metrics.ascent()), text);
        p.restore();
        written_.push_back({text, cursor_, size, font_.bold(), printer_ != nullptr});
        cursor_.rx() += metrics.horizontalAdvance(text);
        if (!printer_)
            releaseScreenPainter();
    }
    font_.setPointSizeF(8);
    font_.setBold(false);
}

} // namespace kovar
