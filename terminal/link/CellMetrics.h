#pragma once

#include <cstdint>

class QFont;

namespace kovar {

// The size of one character cell of the remote display in pixels.
struct CellSize {
    int16_t width = 0;
    int16_t height = 0;

    friend bool operator==(const CellSize&, const CellSize&) = default;
};

// Width Round(S x f) and height Round((S x f) x 1.6), multiplied in this order in double precision, halves to even;
// S is the point size the display's font reports, f the character spacing.
CellSize cellMetrics(double reportedSize, double spacing);

// The point size a font reports once it is set: the size the font got, which can differ from the one asked for.
double reportedPointSize(const QFont& font);

} // namespace kovar
