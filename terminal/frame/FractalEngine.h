#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The iteration counts of the fractal window's last renderings: 811 x 811 cells, [column, row] from 0 to 810. The
// window's grid lives for the whole run, so a new opening shows the old counts until its rendering replaces them.
class FractalCountGrid {
public:
    static constexpr int kSize = 811;

    FractalCountGrid() : counts_(std::size_t(kSize) * kSize, 0) {}

    static bool contains(int column, int row) { return column >= 0 && column < kSize && row >= 0 && row < kSize; }
    int16_t at(int column, int row) const { return counts_[index(column, row)]; }
    int16_t* row(int r) { return counts_.data() + std::size_t(r) * kSize; }
    void clear() { std::fill(counts_.begin(), counts_.end(), int16_t(0)); }

    // The grid of the fractal window.
    static FractalCountGrid& shared();

private:
    static std::size_t index(int column, int row) { return std::size_t(row) * kSize + std::size_t(column); }

    std::vector<int16_t> counts_; // row by row
};

// The Mandelbrot set over a region of the complex plane, column c and row r of the picture standing for the point
// regionXMin + c * (regionXMax - regionXMin) / pictureWidth + i * (regionYMin + r * (...) / pictureHeight). Every
// step is computed in that order in double precision (this file is built without fused multiply-add), so that the
// counts near the set's edge come out exactly the same on every machine.
class FractalEngine {
public:
    explicit FractalEngine(FractalCountGrid& grid) : grid_(grid) {}

    double regionXMin = -2.5;
    double regionXMax = 1.5;
    double regionYMin = -1.25; // the top row
    double regionYMax = 1.25;
    double escapeLimit = 4.0;  // bound on the squared modulus
    int16_t iterationLimit = 75;
    int16_t pictureWidth = 707;
    int16_t pictureHeight = 553;

    // The start region.
    void reset();

    // Rows 0 to pictureHeight, in each columns 0 to pictureWidth (both included): the count into the grid and the
    // colour into `picture`, which must hold (pictureWidth + 1) x (pictureHeight + 1) pixels of 32 bits. After each
    // row, `rowDone` is told its number.
    void render(QImage& picture, const std::function<void(int row)>& rowDone = {});

    // The colour of count k: nearly black for 1 through blue to white, white for the limit itself.
    static QRgb colour(int k, int iterationLimit);

    // The region of the rectangle from the press point to the release point (in either order), in pixels.
    void zoom(int startX, int startY, int endX, int endY);

    // The count of the pixel at (x, y), rounded to whole pixels; nothing outside the grid.
    std::optional<int16_t> countAt(double x, double y) const;

private:
    FractalCountGrid& grid_;
};
