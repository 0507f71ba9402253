#include "archive/AnnualDurationCurve.h"

#include "archive/ChartDate.h"

#include "platform/Numbers.h"

#include <cmath>
#include <limits>

namespace kovar {

namespace {

// Formats for platform::formatNumber: two places for Mean, Max and Min, four for the rest.
const QString kTwoPlaces = QStringLiteral("########0.00");
const QString kFourPlaces = QStringLiteral("########0.0000");
const QString kUnknown = QStringLiteral("??");

// One common year of quarter-hours: 365 days of 96 quarters gives 35040 values, the same as 8760
// hours times 4, which is the step of the elapsed-years clock.
constexpr int kDays = 365;
constexpr int kQuarters = 96;
constexpr int kCurveYearIndex = 1;
constexpr int kCurveChannel = 4;
constexpr double kHoursPerYear = 8760;
constexpr double kQuartersPerYear = 35040;

// The error that ends a computation; IEEE arithmetic does not stop by itself, so every step checks.
struct CurveError {};

double finite(double v)
{
    if (!std::isfinite(v))
        throw CurveError{};
    return v;
}

double divide(double a, double b)
{
    if (b == 0)
        throw CurveError{};
    return finite(a / b);
}

// Refuses the two cases where pow has no real value before calling it; an overflow in any other
// case is caught by finite.
double power(double x, double c)
{
    if ((x == 0 && c < 0) || (x < 0 && c != std::trunc(c)))
        throw CurveError{};
    return finite(std::pow(x, c));
}

// A stored parameter as a number: a String by the strict German rule, any other value as its number.
std::optional<double> parameterValue(const Variant& v)
{
    if (v.isString()) {
        const platform::Conversion<double> c = platform::strictGermanDouble(v.toString());
        return c.ok() ? std::optional<double>(c.value) : std::nullopt;
    }
    return v.number();
}

double parameter(const Variant& v)
{
    const std::optional<double> value = parameterValue(v);
    if (!value)
        throw CurveError{};
    return finite(*value);
}

} // namespace

DurationCurveTexts AnnualDurationCurve::storedTexts(const OpenArchive& a)
{
    return {a.durationCurveSum.toString(), a.durationCurveHours.toString(), a.durationCurveMaxRatio.toString(),
            a.durationCurveMinRatio.toString()};
}

std::array<QString, 3> AnnualDurationCurve::openingFigures(const OpenArchive& a)
{
    // A value that cannot be read is NaN, and so is every figure computed from it.
    constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
    const double s = parameterValue(a.durationCurveSum).value_or(kNoValue);
    const double p1 = parameterValue(a.durationCurveMaxRatio).value_or(kNoValue);
    const double p2 = parameterValue(a.durationCurveMinRatio).value_or(kNoValue);
    auto shown = [](double v) { return std::isfinite(v) ? platform::formatNumber(v, kTwoPlaces) : kUnknown; };
    const double mean = s / kHoursPerYear;
    return {shown(mean), shown(mean * p1), shown(mean * p2)};
}

AnnualDurationCurve::Outcome AnnualDurationCurve::compute(const DurationCurveTexts& texts)
{
    // The texts are stored before anything is checked, so texts that fail below still stay as the
    // archive's parameters.
    a_.durationCurveSum = Variant::fromText(texts.sum);
    a_.durationCurveHours = Variant::fromText(texts.endHours);
    a_.durationCurveMaxRatio = Variant::fromText(texts.maxRatio);
    a_.durationCurveMinRatio = Variant::fromText(texts.minRatio);

    Outcome outcome;
    // Records the formatted figure and passes its value on, so a figure appears in the outcome
    // only once its step has succeeded.
    auto show = [&](Figure f, double v) {
        outcome.figures[f] = platform::formatNumber(v, f <= Min ? kTwoPlaces : kFourPlaces);
        return v;
    };
    try {
        const double s = parameter(a_.durationCurveSum);
        const double t = parameter(a_.durationCurveHours);
        const double p1 = parameter(a_.durationCurveMaxRatio);
        const double p2 = parameter(a_.durationCurveMinRatio);

        // Example: S = 8760, T = 8760, p1 = 2, p2 = 0.5 give Mean 1, Max 2, Min 0.5, m0 0.25, m
        // 0.5, c 0.5 and b 0.75.
        const double mean = show(Mean, divide(s, kHoursPerYear));
        const double pMax = show(Max, finite(mean * p1));
        const double pMin = show(Min, finite(mean * p2));
        const double m0 = show(M0, divide(pMin, pMax));
        const double m = show(M, divide(divide(s, t), pMax));
        const double c = show(C, divide(m - m0, 1 - m));
        const double b = show(B, finite(1 - m0));
        if (!a_.isOpen()) {
            outcome.ok = true;
            return outcome;
        }

        // A start year divisible by 4 moves on by two to a common year, so the 365 days never
        // reach 29 February: 2024 gives the calendar of 2026.
        const int startYear = a_.archiveStartYear.toInt(0);
        ChartDate work{1, 1, startYear % 4 == 0 ? startYear + 2 : startYear};
        double x = 0;
        float elapsed = 0;
        const double limit = t / kHoursPerYear;
        const double xStep = divide(1, 4 * t);
        SlotArray& derived = a_.derivedChannelBuffer();
        const int64_t width = derived.width();
        for (int day = 1; day <= kDays; ++day) {
            normaliseChartDate(work, startYear);
            float* out = derived.record(kCurveYearIndex, work.month, work.day, 1) + kCurveChannel;
            for (int q = 0; q < kQuarters; ++q) {
                // p is worked out, and must be finite, even for quarter-hours past the limit that
                // are written as 0.
                const double p = finite(pMax * (1 - b * power(x, c)));
                if (double(elapsed) > limit) {
                    out[q * width] = 0.0f;
                } else {
                    const float value = float(p);
                    if (!std::isfinite(value))
                        throw CurveError{};
                    out[q * width] = value;
                }
                elapsed = float(double(elapsed) + 1 / kQuartersPerYear);
                x += xStep;
            }
            ++work.day;
        }
        outcome.ok = true;
    } catch (const CurveError&) {
        outcome.ok = false;
    }
    return outcome;
}

} // namespace kovar
