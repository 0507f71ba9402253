#pragma once

#include "archive/OpenArchive.h"

#include <QString>

#include <array>
#include <optional>

namespace kovar {

// The four parameters of the analytic annual duration curve as the special-functions panel shows them.
struct DurationCurveTexts {
    QString sum;      // S, "Summe (Vorgabe):", durationCurveSum
    QString endHours; // T, "Ende in h:", durationCurveHours
    QString maxRatio; // p1, "Max / Schnitt:", durationCurveMaxRatio
    QString minRatio; // p2, "Min / Schnitt:", durationCurveMinRatio

    friend bool operator==(const DurationCurveTexts&, const DurationCurveTexts&) = default;
};

// An idealised annual load duration curve: the energy S of a year delivered over T hours, falling from the maximum
// power Pmax = p1 * S / 8760 to the minimum Pmin = p2 * S / 8760 along P = Pmax * (1 - b * x^c), x the elapsed share
// of T. With m0 = Pmin / Pmax, m = (S / T) / Pmax, c = (m - m0) / (1 - m) and b = 1 - m0 the curve's mean over x in
// 0..1 is S / T, so that T hours of it deliver S. The mean always divides by 8760, whatever T is.
//
// The curve goes into derived channel 4 of year index 1, one value per quarter-hour, along the 365 days of a common
// year (the calendar of archiveStartYear, or of archiveStartYear + 2 when that year is a leap year), so a 29 February
// of year index 1 keeps its value. x grows by 1 / (4 T) per quarter-hour in double precision; the elapsed time in
// years grows by 1 / 35040 in single precision, and once it exceeds T / 8760 every further quarter-hour is 0.
class AnnualDurationCurve {
public:
    // The figures in the order the panel shows them: "Schnitt:", "MAX:", "MIN:" ("########0.00"), then "m0:", "m:",
    // "c:", "b:" ("########0.0000").
    enum Figure { Mean, Max, Min, M0, M, C, B, kFigures };
    using FigureTexts = std::array<std::optional<QString>, kFigures>;

    struct Outcome {
        // The figures worked out before an error (the rest nothing: their labels keep what they show).
        FigureTexts figures;
        // False at an error: a parameter that is not a number, a division by zero, x^c that has no value (x = 0
        // with c < 0, x < 0 with c not whole), or a figure or a quarter-hour value that is not finite or beyond the
        // single range. Slots written before it keep their new values.
        bool ok = false;
    };

    explicit AnnualDurationCurve(OpenArchive& archive) : a_(archive) {}

    // "Werte übernehmen und berechnen": the four texts become the stored parameters (as Strings, whatever they hold),
    // are converted by the strict German rule, and the figures and the curve are worked out (the curve only while an
    // archive is open).
    Outcome compute(const DurationCurveTexts& texts);

    // The stored parameters as the boxes show them.
    static DurationCurveTexts storedTexts(const OpenArchive& archive);
    // What the panel shows of "Schnitt:", "MAX:" and "MIN:" when it opens: the figures of the stored parameters, "??"
    // for each whose parameters are not numbers.
    static std::array<QString, 3> openingFigures(const OpenArchive& archive);

private:
    OpenArchive& a_;
};

} // namespace kovar
