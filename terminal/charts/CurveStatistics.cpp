/*
 * Turns a curve's accumulated sum and present hours into the texts of its list row and count
 * labels and the numbers of the printed legend; the average and sum texts fall back to "---", and
 * the legend values to nothing, without data.
 */
#include "charts/CurveStatistics.h"

#include "platform/Numbers.h"

namespace kovar {

namespace {

const QString kNoData = QStringLiteral("---");

} // namespace

QString CurveStatistics::averageText() const
{
    // The mean of the present values: sum 30 over hours 12 gives "2.50".
    return hasData() ? platform::formatNumber(sum / hours, QStringLiteral("########0.00")) : kNoData;
}

QString CurveStatistics::sumText() const
{
    return hasData() ? platform::formatNumber(sum, QStringLiteral("########0.0")) : kNoData;
}

QString CurveStatistics::presentCountText() const
{
    // Each present quarter-hour added 0.25 hours, so 144 hours give "576".
    return platform::formatNumber(hours * 4, QStringLiteral("########0"));
}

QString CurveStatistics::possibleCountText(int64_t possible)
{
    return QStringLiteral("von ") + platform::formatNumber(double(possible), QStringLiteral("########0"));
}

std::optional<float> CurveStatistics::legendAverage() const
{
    if (!hasData())
        return std::nullopt;
    return float(sum / hours);
}

std::optional<float> CurveStatistics::legendSum() const
{
    if (!hasData())
        return std::nullopt;
    return float(sum);
}

bool hidesSum(const QString& unit)
{
    return unit.contains(QStringLiteral("°C"), Qt::CaseSensitive);
}

} // namespace kovar
