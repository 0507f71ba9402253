#pragma once

#include "shared/Variant.h"

#include <QString>

#include <array>
#include <optional>

namespace kovar {

class OpenArchive;

// The y scales of the charts. The archive keeps them as five stored values (yLeftMax, yLeftMin, yLeftStep,
// yRightMax, yRightStep); after the scale panel they are the texts the user typed ("100,0"), from a new archive
// numbers. The order of the five is the panel's: left max, left min, left step, right max, right step.
struct ChartScales {
    double leftMax = 0;
    double leftMin = 0;
    double leftStep = 0;
    double rightMax = 0;
    double rightStep = 0;

    // The number of left grid steps from the top to the bottom, (leftMax - leftMin) / leftStep rounded halves to even.
    double leftDivisions() const;
};

// The most grid steps a scale may have: the step count is a 16-bit number.
inline constexpr int kMostScaleDivisions = 32767;

// The five values as numbers when a chart can be drawn with them: each is a number (a text in the strict German
// form, see platform::strictGermanDouble; a stored number as it is; Empty as 0), leftMax > leftMin, leftStep > 0,
// at most kMostScaleDivisions left steps, and rightStep != 0. Nothing otherwise: the renderers then draw the frame,
// the time axis and the title only, and the scale panel refuses to close (" Eingabefehler!").
std::optional<ChartScales> drawableChartScales(const std::array<Variant, 5>& values);
std::optional<ChartScales> drawableChartScales(const OpenArchive& archive);

// The archive's five scale values in the panel's order.
std::array<Variant, 5> chartScaleValues(const OpenArchive& archive);
void setChartScaleValues(OpenArchive& archive, const std::array<Variant, 5>& values);

// The right step that gives the right axis as many steps as the left one, so that both zero lines coincide when the
// left axis starts at or below zero: rightMax / (leftMax / leftStep), for the five texts of the scale panel. Nothing
// when the rule does not apply (leftMin >= 0.001, or rightMax <= 0) or cannot be worked out (a text that is no
// number, a zero left step or maximum, a result beyond a double).
std::optional<double> rightStepForCommonZero(const std::array<QString, 5>& texts);

} // namespace kovar
