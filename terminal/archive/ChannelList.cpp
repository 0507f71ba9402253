/*
 * Maps the evaluation window's list rows to measured and derived channels for the current page and
 * layout, and builds row texts and colours.
 */
#include "archive/ChannelList.h"

#include "platform/Numbers.h"

namespace kovar {

int listedChannel(int firstListedChannel, int row)
{
    // Row 1 shows the first listed channel, so with first 31, row 5 shows 35.
    return firstListedChannel + row - 1;
}

int derivedChannelOfRow(int row, bool wideLayout, bool listOnFirstPage)
{
    // Narrow layout, row 0 or 1: 0 on the first page, else 1.
    if (row > 1 || wideLayout)
        return row;
    return listOnFirstPage ? 0 : 1;
}

std::optional<int> measuredStatisticsRow(int channel, int firstListedChannel, bool wideLayout)
{
    const int row = channel - firstListedChannel + 1;
    // The page holds 30 rows, or 60 in the wide layout.
    if (row < 1 || row > (wideLayout ? 60 : 30))
        return std::nullopt;
    return row;
}

std::optional<int> derivedStatisticsRow(int derived, bool wideLayout, bool listOnFirstPage)
{
    if (wideLayout || derived > 1)
        return derived;
    // Narrow layout: derived 0 takes row 0 on the first page and derived 1 on the others; the
    // other one gets no row.
    if ((derived == 0) == listOnFirstPage)
        return 0;
    return std::nullopt;
}

QString channelRowText(int channel, const Variant& name, const Variant& unit)
{
    return platform::formatNumber(channel, QStringLiteral("00")) + QStringLiteral(": ") + name.toString()
           + QStringLiteral(" (") + unit.toString() + QLatin1Char(')');
}

QColor colourOfRgbLong(const Variant& value)
{
    // A value that is not a number reads as 0, which is black. Red is the low byte, so 0x0000FF is
    // pure red; rgbLongOf builds the same layout back.
    const uint32_t rgb = uint32_t(value.toInt32().value_or(0));
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

int32_t rgbLongOf(const QColor& colour)
{
    return int32_t(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

QColor channelButtonColour(const Variant& colour, const Variant& shown)
{
    return shown.toBool() ? colourOfRgbLong(colour) : QColor(255, 255, 255);
}

} // namespace kovar
