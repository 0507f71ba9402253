#pragma once

#include "archive/OpenArchive.h"

#include "platform/Numbers.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>
#include <vector>

namespace kovar {

// The eleven tagged values of one formula's operand channels or operators (element 0 carries nothing).
using FormulaTerms = std::array<Variant, OpenArchive::kFormulaTerms>;

// Missing for the formulas: from -999.01 to -996.99, both bounds included, compared in single precision. So
// float(-996.99) and float(-999.01) are missing here, while -996.98 is not. This is the formulas' own test; the charts
// and exports compare in double precision (isMissing), the feed-in computation excludes the bounds.
inline bool isMissingForFormulas(float v)
{
    return v >= -999.01f && v <= -996.99f;
}

// Missing for feed-in and purchase: strictly between -999.01 and -996.99, compared in single precision. So
// float(-996.99) and float(-999.01) are present here, although the formulas take them as missing.
inline bool isMissingForFeedIn(float v)
{
    return v > -999.01f && v < -996.99f;
}

// A stored channel number held within lowest..highest: a value outside is replaced by the nearer bound, an Integer;
// the channel number it stands for. Throws FormulaError (TypeMismatch) for a value that is not a number.
int clampStoredChannel(Variant& track, int lowest, int highest);

// The operator a stored code stands for: 0 "+", 1 "-", 2 "*", 3 "/"; -1 (none) for any other number, a text or Null.
int formulaOperatorCode(const Variant& op);

// An evaluation that could not go on: a value that does not convert (a factor or an operand channel stored as text
// that is no number) or a result beyond the single range. Thrown to the caller of EvaluateFormulas.
class FormulaError : public std::runtime_error {
public:
    explicit FormulaError(platform::ConversionError error);
    platform::ConversionError error() const { return error_; }
    // "Überlauf" or "Typen unverträglich".
    QString errorText() const { return platform::conversionErrorText(error_); }

private:
    platform::ConversionError error_;
};

// A result beyond the single range (infinite or not a number) at one slot; every slot before it in the walk has its
// new value, it and every later one its old value.
class FormulaOverflow : public FormulaError {
public:
    FormulaOverflow(int year, int month, int day, int quarter, int derivedChannel);
    int year, month, day, quarter, derivedChannel;
};

// The derived channels of the open archive, computed from its measured values.
//
// B1 (derived channel 0) and B2 (derived channel 1) each come from a formula: operand 1 is a channel of the archive
// (0..N; channel 0 carries no measurement but is read all the same), operands 2..8 a channel 1..N or 0 for the
// constant 1, then the factor. The operators 1..8 (0 "+", 1 "-", 2 "*", 3 "/", any other code: none) stand between
// operand k and k + 1, the last one between operand 8 and the factor. Everything runs strictly from left to right in
// single precision, each step rounded; dividing by a value of magnitude 0.01 or less gives 0. A missing operand
// (isMissingForFormulas; the constant 1 and the factor are never missing) makes the slot's result -999, and no later
// operator is applied.
//
// Every slot of months 1..12, days 1..31 (impossible dates included) and quarters 1..96 of the ten years is computed,
// except one: derived channel 0 at year index 1, 31 February, quarter 1 holds the duration-curve defaults marker
// (OpenArchive::durationDefaultsMarker) and is never written here.
class DerivedChannels {
public:
    // `feedInNegative`: feed-in is stored negated (the special-functions panel's check box).
    explicit DerivedChannels(OpenArchive& archive, bool feedInNegative = false)
        : a_(archive), feedInNegative_(feedInNegative)
    {
    }

    // Clamps B2's operand channels to 0..N (a changed one is stored as an Integer) and computes B2 over every slot,
    // then the same for B1, then ComputeFeedInPurchase. Throws FormulaError: a factor or an operand channel that does
    // not convert fails before its formula's walk writes anything; a FormulaOverflow ends the walk at its slot, and
    // nothing after it runs. Nothing happens while no archive is open.
    void EvaluateFormulas();

    // Feed-in and purchase (derived channels 2 and 3), the last step of EvaluateFormulas. The demand channel
    // (formula1Tracks element 9) and the generation channel (element 10) are first held within 1..N, a changed one
    // stored as an Integer; when both are the same channel nothing else happens. Otherwise, for every slot of months
    // 1..12, days 1..31 and quarters 1..96 of the ten years, with a the demand and b the generation value: -999 in
    // both where a or b is missing (isMissingForFeedIn); else feed-in = b - a and purchase = a - b in single
    // precision, each 0 when negative (never -0), feed-in negated when feedInNegative. Throws FormulaError for a
    // channel number that is not a number (nothing written) and FormulaOverflow at a difference beyond the single
    // range (the slots before it keep their new values). Nothing happens while no archive is open.
    void ComputeFeedInPurchase();

private:
    // One formula over every slot into `derivedChannel`.
    void evaluateFormula(FormulaTerms& tracks, const FormulaTerms& operators, const Variant& factor,
                         int derivedChannel);

    OpenArchive& a_;
    bool feedInNegative_ = false;
};

// The readable form of a formula, as code-page-1252 bytes without blanks: "<S" track(1) ">", then per operand 2..8
// the operator's symbol (nothing for a code outside 0..3) and "1" for the constant or "<S" track ">", then the last
// operator's symbol and the factor as its text ("8,9"). A new archive's formula reads "<S1>-<S2>*1*1*1*1*1*1*1".
QByteArray formulaDisplayText(const FormulaTerms& tracks, const FormulaTerms& operators, const Variant& factor);

// What the channel list's derived rows show of the formulas: row 0 (txkanalb(0), txberech1) and, in the wide layout,
// row 1 (txkanalb(1), txberech2). In the narrow layout row 0 shows B1 while the list is on its first page, else B2.
struct FormulaDisplayRow {
    int row;
    QString text;
    QString description;
};
std::vector<FormulaDisplayRow> formulaDisplayRows(const OpenArchive& archive, bool wideLayout, bool listOnFirstPage);

// The tooltip of the formula texts in the channel list.
extern const QString kFormulaTooltip;

} // namespace kovar
