#include "archive/DerivedChannels.h"

#include "platform/Text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace kovar {

const QString kFormulaTooltip = QStringLiteral(
    "hier können Berechnungen gemacht werden (z.B.: \"<1>-<2>\": Werte Spur1 - Werte Spur2 oder \"<3>*8,6\": Werte "
    "Spur3 * 8,6) unterstützt: + - * /");

int formulaOperatorCode(const Variant& op)
{
    const std::optional<double> v = op.number();
    if (v && (*v == 0 || *v == 1 || *v == 2 || *v == 3))
        return int(*v);
    return -1;
}

FormulaError::FormulaError(platform::ConversionError error)
    : std::runtime_error(platform::conversionErrorText(error).toStdString()), error_(error)
{
}

FormulaOverflow::FormulaOverflow(int year, int month, int day, int quarter, int derivedChannel)
    : FormulaError(platform::ConversionError::Overflow), year(year), month(month), day(day), quarter(quarter),
      derivedChannel(derivedChannel)
{
}

namespace {

constexpr int kOperands = 8;
constexpr int kQuarters = 96;
constexpr int kNoOperator = -1;
constexpr int kConstantOne = -1;

// Operand channel i clamped to 0..n; a value outside is replaced in the formula by an Integer.
int clampTrack(Variant& track, int n)
{
    return clampStoredChannel(track, 0, n);
}

float factorValue(const Variant& factor)
{
    const std::optional<double> v = factor.number();
    if (!v || std::isnan(*v))
        throw FormulaError(platform::ConversionError::TypeMismatch);
    if (std::fabs(*v) > double(FLT_MAX))
        throw FormulaError(platform::ConversionError::Overflow);
    return float(*v);
}

// A formula made ready for the walk: everything a slot needs, as plain numbers.
struct Plan {
    std::array<int, kOperands + 1> column{}; // operands 1..8: the archive column, or kConstantOne
    std::array<int, kOperands + 1> op{};     // operators 1..8: 0..3 or kNoOperator
    float factor = 1.0f;
    // The distinct archive columns the formula reads.
    std::array<int, kOperands> reads{};
    int readCount = 0;
};

// How many quarters ahead the walk fetches the operands: far enough to hide the memory's latency behind the
// arithmetic of the slots in between.
constexpr int kPrefetchDistance = 8;

// Operator `op` on the accumulator `a` with the operand `b`, in single precision; any code outside 0..3 leaves `a`.
inline float apply(int op, float a, float b)
{
    switch (op) {
    case 0:
        return a + b;
    case 1:
        return a - b;
    case 2:
        return a * b;
    case 3:
        return (b >= -0.01f && b <= 0.01f) ? 0.0f : a / b;
    default:
        return a;
    }
}

// The formula for one slot, whose record (channels 0..N) is `record`. False when a step's result is beyond the single
// range; `result` is then undefined.
//
// The branches depend on the formula only, never on the values: whether a slot is valid is carried as a flag and
// applied by selection, so that the reads of consecutive slots overlap.
inline bool evaluateSlot(const Plan& plan, const float* record, float& result)
{
    float a = record[plan.column[1]];
    bool valid = !isMissingForFormulas(a);
    bool finite = true;
    for (int k = 1; k < kOperands; ++k) {
        const int column = plan.column[k + 1];
        float b = 1.0f;
        if (column != kConstantOne) {
            // Read also after a missing operand: every operand counts.
            b = record[column];
            valid = valid & !isMissingForFormulas(b);
        }
        if (plan.op[k] != kNoOperator) {
            const float r = apply(plan.op[k], a, b);
            finite = finite & (!valid | std::isfinite(r));
            a = valid ? r : a;
        }
    }
    if (plan.op[kOperands] != kNoOperator) {
        const float r = apply(plan.op[kOperands], a, plan.factor);
        finite = finite & (!valid | std::isfinite(r));
        a = valid ? r : a;
    }
    result = valid ? a : kTransferredMissing;
    return finite;
}

} // namespace

void DerivedChannels::EvaluateFormulas()
{
    if (!a_.isOpen())
        return;
    evaluateFormula(a_.formula2Tracks, a_.formula2Operators, a_.formula2Factor, 1);
    evaluateFormula(a_.formula1Tracks, a_.formula1Operators, a_.formula1Factor, 0);
    ComputeFeedInPurchase();
}

int clampStoredChannel(Variant& track, int lowest, int highest)
{
    const std::optional<double> v = track.number();
    if (!v || std::isnan(*v))
        throw FormulaError(platform::ConversionError::TypeMismatch);
    if (*v > highest) {
        track = Variant::fromInteger(int16_t(highest));
        return highest;
    }
    if (*v < lowest) {
        track = Variant::fromInteger(int16_t(lowest));
        return lowest;
    }
    return int(platform::roundHalfEven(*v));
}

void DerivedChannels::ComputeFeedInPurchase()
{
    if (!a_.isOpen())
        return;
    const int n = a_.channelCount();
    const int demand = clampStoredChannel(a_.formula1Tracks[9], 1, n);
    const int generation = clampStoredChannel(a_.formula1Tracks[10], 1, n);
    if (demand == generation)
        return;

    constexpr int kFeedIn = 2;
    constexpr int kPurchase = 3;
    const SlotArray& values = a_.quarterHourArchive();
    SlotArray& derived = a_.derivedChannelBuffer();
    const int64_t width = values.width();
    const int64_t derivedWidth = derived.width();
    const bool negative = feedInNegative_;
    for (int y = 0; y < kArchiveYears; ++y) {
        for (int m = 1; m < kMonthRows; ++m) {
            for (int d = 1; d < kDayRows; ++d) {
                const float* in = values.record(y, m, d, 1);
                float* out = derived.record(y, m, d, 1);
                for (int q = 0; q < kQuarters; ++q) {
                    const float a = in[q * width + demand];
                    const float b = in[q * width + generation];
                    float* slot = out + q * derivedWidth;
                    if (isMissingForFeedIn(a) || isMissingForFeedIn(b)) {
                        slot[kFeedIn] = kTransferredMissing;
                        slot[kPurchase] = kTransferredMissing;
                        continue;
                    }
                    const float feedIn = b - a;
                    const float purchase = a - b;
                    if (!std::isfinite(feedIn) || !std::isfinite(purchase))
                        throw FormulaOverflow(y, m, d, q + 1, kFeedIn);
                    slot[kFeedIn] = feedIn > 0 ? (negative ? -feedIn : feedIn) : 0.0f;
                    slot[kPurchase] = purchase > 0 ? purchase : 0.0f;
                }
            }
        }
    }
}

void DerivedChannels::evaluateFormula(FormulaTerms& tracks, const FormulaTerms& operators, const Variant& factor,
                                      int derivedChannel)
{
    const int n = a_.channelCount();
    Plan plan;
    for (int i = 1; i <= kOperands; ++i) {
        const int track = clampTrack(tracks[i], n);
        plan.column[i] = (i > 1 && track == 0) ? kConstantOne : track;
    }
    for (int k = 1; k <= kOperands; ++k)
        plan.op[k] = formulaOperatorCode(operators[k]);
    plan.factor = factorValue(factor);
    for (int i = 1; i <= kOperands; ++i) {
        const int column = plan.column[std::size_t(i)];
        if (column != kConstantOne
            && std::find(plan.reads.begin(), plan.reads.begin() + plan.readCount, column)
                   == plan.reads.begin() + plan.readCount)
            plan.reads[std::size_t(plan.readCount++)] = column;
    }

    const SlotArray& values = a_.quarterHourArchive();
    SlotArray& derived = a_.derivedChannelBuffer();
    const int64_t width = values.width();
    const int64_t derivedWidth = derived.width();
    const float* const marker = &a_.durationDefaultsMarker();
    const float* const first = values.data();
    const int64_t end = values.size() - width;
    for (int y = 0; y < kArchiveYears; ++y) {
        for (int m = 1; m < kMonthRows; ++m) {
            for (int d = 1; d < kDayRows; ++d) {
                const float* in = values.record(y, m, d, 1);
                float* out = derived.record(y, m, d, 1) + derivedChannel;
                // The marker slot is neither computed nor written.
                const int from = out == marker ? 1 : 0;
                for (int q = from; q < kQuarters; ++q) {
                    // The operands of a slot a few quarters on (into the next day's run) are fetched while this
                    // one is computed.
                    const int64_t ahead = (in - first) + (q + kPrefetchDistance) * width;
                    if (ahead <= end)
                        for (int i = 0; i < plan.readCount; ++i)
                            __builtin_prefetch(first + ahead + plan.reads[std::size_t(i)]);
                    float result;
                    if (!evaluateSlot(plan, in + q * width, result))
                        throw FormulaOverflow(y, m, d, q + 1, derivedChannel);
                    out[q * derivedWidth] = result;
                }
            }
        }
    }
}

QByteArray formulaDisplayText(const FormulaTerms& tracks, const FormulaTerms& operators, const Variant& factor)
{
    static const char* const kSymbols[] = {"+", "-", "*", "/"};
    auto symbol = [&](int k) {
        const int code = formulaOperatorCode(operators[std::size_t(k)]);
        return code == kNoOperator ? QByteArray() : QByteArray(kSymbols[code]);
    };
    QByteArray text = "<S" + tracks[1].toBytes() + '>';
    for (int k = 1; k < kOperands; ++k) {
        const Variant& track = tracks[std::size_t(k + 1)];
        text += symbol(k);
        text += track.number() == 0.0 ? QByteArray("1") : "<S" + track.toBytes() + '>';
    }
    text += symbol(kOperands);
    text += factor.toBytes();
    return text;
}

std::vector<FormulaDisplayRow> formulaDisplayRows(const OpenArchive& a, bool wideLayout, bool listOnFirstPage)
{
    auto b1 = [&](int row) {
        return FormulaDisplayRow{row, platform::fromCp1252(formulaDisplayText(a.formula1Tracks, a.formula1Operators,
                                                                             a.formula1Factor)),
                                 a.formula1Text.toString()};
    };
    auto b2 = [&](int row) {
        return FormulaDisplayRow{row, platform::fromCp1252(formulaDisplayText(a.formula2Tracks, a.formula2Operators,
                                                                             a.formula2Factor)),
                                 a.formula2Text.toString()};
    };
    if (wideLayout)
        return {b1(0), b2(1)};
    return {listOnFirstPage ? b1(0) : b2(0)};
}

} // namespace kovar
