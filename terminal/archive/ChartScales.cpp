/*
 * Turns the archive's five stored y-scale values into numbers a chart can be drawn with, reading
 * and writing them in the panel's order, and works out a right step that aligns both zero lines
 * from the panel's typed texts. The archive overload of drawableChartScales is chartScaleValues
 * followed by the array check.
 */
#include "archive/ChartScales.h"

#include "archive/OpenArchive.h"

#include "platform/Numbers.h"

#include <cmath>

namespace kovar {

namespace {

std::optional<double> scaleNumber(const Variant& value)
{
    // Stored texts go through the strict German parse; any other kind takes the Variant's own
    // number, which may be nothing.
    if (value.isString()) {
        const platform::Conversion<double> c = platform::strictGermanDouble(value.toString());
        return c.ok() ? std::optional<double>(c.value) : std::nullopt;
    }
    return value.number();
}

std::optional<double> typedNumber(const QString& text)
{
    const platform::Conversion<double> c = platform::strictGermanDouble(text);
    return c.ok() ? std::optional<double>(c.value) : std::nullopt;
}

} // namespace

double ChartScales::leftDivisions() const
{
    return platform::roundHalfEven((leftMax - leftMin) / leftStep);
}

std::optional<ChartScales> drawableChartScales(const std::array<Variant, 5>& values)
{
    std::array<double, 5> n{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::optional<double> v = scaleNumber(values[i]);
        // One value that is no number or infinite rejects all five.
        if (!v || !std::isfinite(*v))
            return std::nullopt;
        n[i] = *v;
    }
    const ChartScales s{n[0], n[1], n[2], n[3], n[4]};
    // An equal maximum and minimum or a non-positive step is refused here, which also keeps
    // leftDivisions from dividing by zero.
    if (!(s.leftMax > s.leftMin) || !(s.leftStep > 0) || s.rightStep == 0)
        return std::nullopt;
    const double divisions = s.leftDivisions();
    // The division can still overflow, e.g. a range of 1e308 over a step of 1e-10, hence the
    // finite test before the cap.
    if (!std::isfinite(divisions) || divisions > kMostScaleDivisions)
        return std::nullopt;
    return s;
}

std::optional<ChartScales> drawableChartScales(const OpenArchive& archive)
{
    return drawableChartScales(chartScaleValues(archive));
}

std::array<Variant, 5> chartScaleValues(const OpenArchive& archive)
{
    return {archive.yLeftMax, archive.yLeftMin, archive.yLeftStep, archive.yRightMax, archive.yRightStep};
}

void setChartScaleValues(OpenArchive& archive, const std::array<Variant, 5>& values)
{
    archive.yLeftMax = values[0];
    archive.yLeftMin = values[1];
    archive.yLeftStep = values[2];
    archive.yRightMax = values[3];
    archive.yRightStep = values[4];
}

std::optional<double> rightStepForCommonZero(const std::array<QString, 5>& texts)
{
    const std::optional<double> leftMin = typedNumber(texts[1]);
    const std::optional<double> rightMax = typedNumber(texts[3]);
    // The checks that decide whether the rule applies come first. Texts "100", "-20", "10", "50"
    // give 50 / (100 / 10) = 5.
    if (!leftMin || !rightMax || !(*leftMin < 0.001) || !(*rightMax > 0))
        return std::nullopt;
    const std::optional<double> leftMax = typedNumber(texts[0]);
    const std::optional<double> leftStep = typedNumber(texts[2]);
    if (!leftMax || !leftStep || *leftStep == 0)
        return std::nullopt;
    const double steps = *leftMax / *leftStep;
    if (steps == 0 || !std::isfinite(steps))
        return std::nullopt;
    const double step = *rightMax / steps;
    return std::isfinite(step) ? std::optional<double>(step) : std::nullopt;
}

} // namespace kovar
