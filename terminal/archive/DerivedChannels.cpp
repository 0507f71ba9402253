#include "archive/DerivedChannels.h"

#include "platform/Text.h"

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
};

// The run of one day: quarters 1..96 at indexes 0..95.
struct Run {
    float acc[kQuarters];
    uint8_t valid[kQuarters];
    uint8_t overflow[kQuarters];
};

template <int Op>
inline float apply(float a, float b)
{
    if constexpr (Op == 0)
        return a + b;
    else if constexpr (Op == 1)
        return a - b;
    else if constexpr (Op == 2)
        return a * b;
    else
        return (b >= -0.01f && b <= 0.01f) ? 0.0f : a / b;
}

// One operator with its operand for every quarter of the run: an operand read from the archive (`Read`: column
// `column` of each quarter's record) may be missing; the constant 1 and the factor (`constant`) never are.
template <int Op, bool Read>
inline void step(Run& run, const float* records, int64_t width, int column, float constant)
{
    for (int q = 0; q < kQuarters; ++q) {
        float b = constant;
        uint8_t valid = run.valid[q];
        if constexpr (Read) {
            b = records[q * width + column];
            valid &= uint8_t(!isMissingForFormulas(b));
            run.valid[q] = valid;
        }
        if constexpr (Op != kNoOperator) {
            const float r = apply<Op>(run.acc[q], b);
            run.acc[q] = valid ? r : run.acc[q];
            run.overflow[q] |= uint8_t(valid & uint8_t(!std::isfinite(r)));
        }
    }
}

template <bool Read>
void stepWith(int op, Run& run, const float* records, int64_t width, int column, float constant)
{
    switch (op) {
    case 0:
        step<0, Read>(run, records, width, column, constant);
        return;
    case 1:
        step<1, Read>(run, records, width, column, constant);
        return;
    case 2:
        step<2, Read>(run, records, width, column, constant);
        return;
    case 3:
        step<3, Read>(run, records, width, column, constant);
        return;
    default:
        // No operator: only a missing operand still counts.
        if constexpr (Read)
            step<kNoOperator, true>(run, records, width, column, constant);
        return;
    }
}

// The formula for quarters 1..96 of one day; `records` is the day's quarter 1.
void evaluateRun(const Plan& plan, const float* records, int64_t width, Run& run)
{
    const int first = plan.column[1];
    for (int q = 0; q < kQuarters; ++q) {
        const float v = records[q * width + first];
        run.acc[q] = v;
        run.valid[q] = uint8_t(!isMissingForFormulas(v));
        run.overflow[q] = 0;
    }
    for (int k = 1; k < kOperands; ++k) {
        const int column = plan.column[k + 1];
        if (column == kConstantOne)
            stepWith<false>(plan.op[k], run, records, width, 0, 1.0f);
        else
            stepWith<true>(plan.op[k], run, records, width, column, 0.0f);
    }
    stepWith<false>(plan.op[kOperands], run, records, width, 0, plan.factor);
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

    const SlotArray& values = a_.quarterHourArchive();
    SlotArray& derived = a_.derivedChannelBuffer();
    const int64_t width = values.width();
    const int64_t derivedWidth = derived.width();
    const float* const marker = &a_.durationDefaultsMarker();
    Run run;
    for (int y = 0; y < kArchiveYears; ++y) {
        for (int m = 1; m < kMonthRows; ++m) {
            for (int d = 1; d < kDayRows; ++d) {
                evaluateRun(plan, values.record(y, m, d, 1), width, run);
                float* out = derived.record(y, m, d, 1) + derivedChannel;
                // The marker slot is neither computed nor written.
                const int from = out == marker ? 1 : 0;
                for (int q = from; q < kQuarters; ++q) {
                    if (run.overflow[q])
                        throw FormulaOverflow(y, m, d, q + 1, derivedChannel);
                    out[q * derivedWidth] = run.valid[q] ? run.acc[q] : kTransferredMissing;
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
