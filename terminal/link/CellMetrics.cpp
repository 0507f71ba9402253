/*
 * Computes a remote-display cell's pixel size from a font's reported point size and spacing,
 * rounding halves to even.
 */
#include "link/CellMetrics.h"

#include "platform/Numbers.h"

#include <QFont>
#include <QFontInfo>

namespace kovar {

CellSize cellMetrics(double reportedSize, double spacing)
{
    const double width = reportedSize * spacing;
    // Height comes from the unrounded width: S=10, f=1.25 gives width 12.5, so 12, and height 20.
    const double height = width * 1.6;
    return {int16_t(platform::roundHalfEven(width)), int16_t(platform::roundHalfEven(height))};
}

double reportedPointSize(const QFont& font)
{
    return QFontInfo(font).pointSizeF();
}

} // namespace kovar
