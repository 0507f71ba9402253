/*
 * Tests the chart's axis scales. drawableChartScales takes five values in order: left maximum,
 * left minimum, left step, right maximum and right step. It yields scales only when every value is
 * a number (texts must use the German decimal comma), the maximum exceeds the minimum, the left
 * step is positive, the left grid has at most 32767 steps, and the right step is not zero.
 * rightStepForCommonZero computes the right step that puts the zero of both axes on the same grid
 * line.
 */
#include "archive/ChartScales.h"

#include <gtest/gtest.h>

#include <cmath>

using kovar::Variant;

namespace {

Variant text(const char* t)
{
    return Variant::fromText(QString::fromUtf8(t));
}

Variant integer(int v)
{
    // The value is narrowed to int16_t, so larger numbers in the cases use fromLong.
    return Variant::fromInteger(int16_t(v));
}

TEST(ChartScales, OnlyNumbersThatGiveAGridOfAtMost32767StepsCanDrawAChart)
{
    struct Case {
        const char* label;
        std::array<Variant, 5> values;
        bool drawable;
    };
    // Cases 32767 and 32768 bound the grid: (max - min) / step must not exceed 32767. With a step
    // of "0,001", 110 / 0.001 = 110000 steps is too many.
    const Case cases[] = {
        {"a new archive's numbers", {integer(100), integer(-10), integer(10), integer(30), integer(3)}, true},
        {"typed texts", {text("100,0"), text("-10,0"), text("10,0"), text("30"), text("3")}, true},
        {"doubles and a negative right step",
         {Variant::fromDouble(2.5), Variant::fromDouble(-2.5), Variant::fromDouble(0.5), integer(1), integer(-1)}, true},
        {"a text that is no German number", {text("abc"), integer(-10), integer(10), integer(30), integer(3)}, false},
        {"a full stop is no decimal separator", {text("1.5"), integer(-10), integer(10), integer(30), integer(3)}, false},
        {"Null", {Variant::null(), integer(-10), integer(10), integer(30), integer(3)}, false},
        {"maximum equal to minimum", {integer(100), integer(100), integer(10), integer(30), integer(3)}, false},
        {"maximum below minimum", {integer(-20), integer(-10), integer(10), integer(30), integer(3)}, false},
        {"step 0", {integer(100), integer(-10), integer(0), integer(30), integer(3)}, false},
        {"an empty step counts as 0", {integer(100), integer(-10), Variant(), integer(30), integer(3)}, false},
        {"negative step", {integer(100), integer(-10), integer(-1), integer(30), integer(3)}, false},
        {"32767 steps", {integer(32767), integer(0), integer(1), integer(30), integer(3)}, true},
        {"32768 steps", {Variant::fromLong(32768), integer(0), integer(1), integer(30), integer(3)}, false},
        {"110000 steps", {integer(100), integer(-10), text("0,001"), integer(30), integer(3)}, false},
        {"right step 0", {integer(100), integer(-10), integer(10), integer(30), text("0")}, false},
    };
    for (const Case& c : cases) {
        const std::optional<kovar::ChartScales> s = kovar::drawableChartScales(c.values);
        EXPECT_EQ(s.has_value(), c.drawable) << c.label;
    }
    const std::optional<kovar::ChartScales> typed = kovar::drawableChartScales(cases[1].values);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->leftMax, 100);
    EXPECT_EQ(typed->leftMin, -10);
    // leftDivisions is (100 - (-10)) / 10 = 11.
    EXPECT_EQ(typed->leftDivisions(), 11);
}

TEST(ChartScales, TheRightStepMakesBothZeroLinesMeetWhenTheLeftAxisStartsAtOrBelowZero)
{
    struct Case {
        std::array<QString, 5> texts; // left max, left min, left step, right max, right step
        std::optional<double> step;
    };
    // The step is the right maximum divided by the number of left steps above zero. 100 / 10 = 10
    // steps, so 30 / 10 = 3, and in the third case 90 / 10 = 9 steps gives 10 / 9. The right step
    // typed in does not change the result.
    const Case cases[] = {
        {{"100", "-10", "10", "30", "10,0"}, 3.0},
        {{"100,0", "0", "10,0", "50", "1"}, 5.0},
        {{"90", "-10", "10", "10", "1"}, 10.0 / 9.0},
        {{"100", "0,0009", "10", "30", "1"}, 3.0},
        {{"100", "0,001", "10", "30", "1"}, std::nullopt}, // the left axis starts above zero
        {{"100", "5", "10", "30", "1"}, std::nullopt},
        {{"100", "-10", "10", "0", "1"}, std::nullopt},
        {{"100", "-10", "10", "", "1"}, std::nullopt},
        {{"100", "-10", "0", "30", "1"}, std::nullopt}, // a zero left step
        {{"0", "-10", "10", "30", "1"}, std::nullopt},  // a zero left maximum
        {{"abc", "-10", "10", "30", "1"}, std::nullopt},
        {{"100", "-10", "10", "3e400", "1"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> step = kovar::rightStepForCommonZero(c.texts);
        EXPECT_EQ(step.has_value(), c.step.has_value()) << c.texts[0].toStdString() << " " << c.texts[1].toStdString()
                                                        << " " << c.texts[3].toStdString();
        if (step && c.step) {
            EXPECT_DOUBLE_EQ(*step, *c.step);
        }
    }
}

} // namespace
