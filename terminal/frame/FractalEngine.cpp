/*
 * Computes Mandelbrot iteration counts for the fractal window. render walks the pixel grid row by
 * row and writes each pixel's count into the shared FractalCountGrid. When the picture is large
 * enough and 32-bit, it also writes the pixel's colour from a table built once per call. zoom only
 * narrows the region from a dragged pixel rectangle, so a render must follow it before countAt,
 * which reads back the last rendered count under the mouse, matches the new region.
 */
#include "frame/FractalEngine.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <vector>

FractalCountGrid& FractalCountGrid::shared()
{
    // A function-local static, built on the first call with all counts zero and kept until the
    // program ends.
    static FractalCountGrid grid;
    return grid;
}

void FractalEngine::reset()
{
    regionXMin = -2.5;
    regionXMax = 1.5;
    regionYMin = -1.25;
    regionYMax = 1.25;
    escapeLimit = 4.0;
    iterationLimit = 75;
}

QRgb FractalEngine::colour(int k, int iterationLimit)
{
    if (k >= iterationLimit)
        return qRgb(255, 255, 255);
    // Spreads counts 0..limit-1 over 0..1. E.g. limit 75 and k 37 give f = 0.5, so red and green
    // are 127.5, rounded half-even to 128, and blue is 227.5, rounded to 228.
    const double f = double(k) / double(iterationLimit - 1);
    auto channel = [](double v) { return int(std::min(platform::roundHalfEven(v), 255.0)); };
    // Blue rises 455/255 times as fast as red and green and is capped at 255, so it saturates from
    // f of about 0.56 on while the other two keep rising toward white.
    return qRgb(channel(f * 255), channel(f * 255), channel(f * 455));
}

void FractalEngine::render(QImage& picture, const std::function<void(int row)>& rowDone)
{
    // The loops run to width and height inclusive, so clamping to kSize-1 keeps every index inside
    // a grid row of 811 cells.
    const int width = std::clamp<int>(pictureWidth, 0, FractalCountGrid::kSize - 1);
    const int height = std::clamp<int>(pictureHeight, 0, FractalCountGrid::kSize - 1);
    const int limit = iterationLimit;
    const double g = escapeLimit;
    const double xMin = regionXMin;
    const double xSpan = regionXMax - regionXMin;
    const double yMin = regionYMin;
    const double ySpan = regionYMax - regionYMin;
    const double w = pictureWidth;
    const double h = pictureHeight;

    // One colour per count 0..limit, looked up per pixel instead of recomputed; max keeps at least
    // one entry when the limit is negative.
    std::vector<QRgb> colours(std::size_t(std::max(limit, 0) + 1));
    for (int k = 0; k < int(colours.size()); ++k)
        colours[std::size_t(k)] = colour(k, limit);
    // Pixels are written only when the picture has a column at index width, a row at index height
    // and 32-bit scan lines, matching the QRgb stores below; otherwise only the counts are filled.
    const bool painting = picture.width() > width && picture.height() > height && picture.depth() == 32;

    for (int r = 0; r <= height; ++r) {
        const double cy = yMin + double(r) * ySpan / h;
        int16_t* counts = grid_.row(r);
        QRgb* pixels = painting ? reinterpret_cast<QRgb*>(picture.scanLine(r)) : nullptr;
        for (int c = 0; c <= width; ++c) {
            const double cx = xMin + double(c) * xSpan / w;
            double zr = 0;
            double zi = 0;
            double m = 0;
            int k = 0;
            // Stops once the squared modulus reaches escapeLimit or after limit steps; a count
            // equal to limit means the point did not escape.
            while (m < g && k < limit) {
                // The new real part is held aside because the imaginary update still needs the old
                // zr.
                const double nzr = zr * zr - zi * zi + cx;
                zi = 2 * zr * zi + cy;
                zr = nzr;
                m = zr * zr + zi * zi;
                ++k;
            }
            counts[c] = int16_t(k);
            if (pixels)
                pixels[c] = colours[std::size_t(std::min(k, limit))];
        }
        // Reports each finished row, so the caller can repaint or show progress while rendering
        // goes on.
        if (rowDone)
            rowDone(r);
    }
}

void FractalEngine::zoom(int startX, int startY, int endX, int endY)
{
    // Pixel size in region units, taken before any bound is overwritten; e.g. a span of 4.0 over
    // width 707 gives about 0.00566 per pixel.
    const double dx = (regionXMax - regionXMin) / pictureWidth;
    const double dy = (regionYMax - regionYMin) / pictureHeight;
    const double xMin = regionXMin;
    const double yMin = regionYMin;
    regionXMin = xMin + std::min(startX, endX) * dx;
    regionXMax = xMin + std::max(startX, endX) * dx;
    regionYMin = yMin + std::min(startY, endY) * dy;
    regionYMax = yMin + std::max(startY, endY) * dy;
}

std::optional<int16_t> FractalEngine::countAt(double x, double y) const
{
    // Rounds half to even, so x = 2.5 reads column 2 and 3.5 reads column 4.
    const double c = platform::roundHalfEven(x);
    const double r = platform::roundHalfEven(y);
    if (!(c >= 0 && c < FractalCountGrid::kSize && r >= 0 && r < FractalCountGrid::kSize))
        return std::nullopt;
    return grid_.at(int(c), int(r));
}
