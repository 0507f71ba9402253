/*
 * Tests DerivedChannels::EvaluateFormulas. It fills derived channel 0 from formula 1 and derived
 * channel 1 from formula 2 for every slot of the archive. A formula reads track 1, then combines
 * tracks 2 to 8 left to right with operators 1 to 7, and finally applies operator 8 with the
 * factor. Any missing operand makes the slot -999. Tracks are clamped to the archive's channels
 * before evaluation. The tests compare results bit for bit with naiveSlot. They also cover what an
 * overflow or a factor that is not a number leaves behind, and the texts and rows that display the
 * formulas.
 */
#include "ArchiveTestSupport.h"

#include "archive/DerivedChannels.h"

#include <QDate>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using kovar::DerivedChannels;
using kovar::FormulaTerms;
using kovar::OpenArchive;
using kovar::Variant;
using archivetest::ArchiveTest;

namespace {

uint32_t bitsOf(float f)
{
    // Compares floats by their bits, so -0.0 versus 0.0 or a single rounding difference counts as
    // a mismatch.
    return std::bit_cast<uint32_t>(f);
}

std::unique_ptr<OpenArchive> newArchive(int channels, int startYear = 2014)
{
    auto a = std::make_unique<OpenArchive>();
    a->buildNew(channels, startYear, QDate(2014, 3, 15));
    return a;
}

// A formula as the file keeps it: tracks 1..8, operators 1..8, as Integers.
void setFormula(FormulaTerms& tracks, FormulaTerms& operators, const std::array<int, 8>& t, const std::array<int, 8>& o)
{
    // Index 0 of the terms is not used. The formula's terms are stored at indices 1 to 8.
    for (int i = 0; i < 8; ++i) {
        tracks[std::size_t(i + 1)] = Variant::fromInteger(int16_t(t[std::size_t(i)]));
        operators[std::size_t(i + 1)] = Variant::fromInteger(int16_t(o[std::size_t(i)]));
    }
}

// The operator codes the evaluation knows. Any other code leaves the accumulated value unchanged.
constexpr int kPlus = 0, kMinus = 1, kTimes = 2, kDivide = 3;

// The walk of the evaluation, slot by slot: year 0..9, month 1..12, day 1..31, quarter 1..96.
int64_t walkIndex(int y, int m, int d, int q)
{
    // The walk has 96 quarters per day and 31 days per month, including dates such as 31 February.
    // For example, walkIndex(0, 1, 2, 1) = 96, and one year is 12 × 31 × 96 = 35712 slots.
    return (((int64_t(y) * 12 + (m - 1)) * 31 + (d - 1)) * 96) + (q - 1);
}

// The formula of one slot exactly as the rules read, one operand at a time, with nothing prepared in advance.
float naiveSlot(const OpenArchive& a, const FormulaTerms& tracks, const FormulaTerms& operators, const Variant& factor,
                int y, int m, int d, int q)
{
    // Values from -999.01 to -996.99 count as missing, which covers both the -999 and -997
    // markers.
    auto missing = [](float v) { return v >= -999.01f && v <= -996.99f; };
    auto apply = [](int op, float acc, float b) -> float {
        switch (op) {
        case 0: return acc + b;
        case 1: return acc - b;
        case 2: return acc * b;
        // A divisor within 0.01 of zero makes the result 0 instead of dividing.
        case 3: return (b >= -0.01f && b <= 0.01f) ? 0.0f : acc / b;
        default: return acc;
        }
    };
    float acc = a.value(y, m, d, q, int(*tracks[1].number()));
    bool valid = !missing(acc);
    for (int k = 1; k <= 7; ++k) {
        const int t = int(*tracks[std::size_t(k + 1)].number());
        // A track of 0 in operand positions 2 to 8 stands for the constant 1. In position 1 it
        // reads channel 0.
        const float opd = t == 0 ? 1.0f : a.value(y, m, d, q, t);
        // A missing operand invalidates the slot even when its operator code does nothing.
        if (t != 0 && missing(opd))
            valid = false;
        if (valid)
            acc = apply(int(*operators[std::size_t(k)].number()), acc, opd);
    }
    // The factor itself is never tested for being missing.
    if (valid)
        acc = apply(int(*operators[8].number()), acc, float(*factor.number()));
    return valid ? acc : -999.0f;
}

} // namespace

// One slot of a 30-channel archive per row: the values of channels 0..4 there, a formula, and the exact result. Both
// formulas get the row's formula; every other slot keeps the new archive's -997.
TEST(DerivedChannelsTest, OneSlotPerRule)
{
    struct Row {
        const char* what;
        std::array<float, 5> values; // channels 0..4 of the slot
        std::array<int, 8> tracks;
        std::array<int, 8> operators;
        float factor;
        float expected;
    };
    const std::array<int, 8> timesOne = {2, 2, 2, 2, 2, 2, 2, 2};
    // Every row writes one slot, (year 2, July, 14, quarter 33), so earlier rows' values in
    // channels 0 to 4 are overwritten by the next row.
    const Row rows[] = {
        {"left to right: (2 + 3) * 4", {0, 2, 3, 4, 0}, {1, 2, 3, 0, 0, 0, 0, 0}, {kPlus, kTimes, 2, 2, 2, 2, 2, 2}, 1, 20},
        {"an operand of -997", {0, 5, -997, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {kMinus, 2, 2, 2, 2, 2, 2, 2}, 1, -999},
        {"-996.99f is missing", {0, 5, -996.99f, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {kMinus, 2, 2, 2, 2, 2, 2, 2}, 1, -999},
        {"-999.01f is missing", {0, -999.01f, 5, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {kMinus, 2, 2, 2, 2, 2, 2, 2}, 1, -999},
        {"-996.98 is a value", {0, 5, -996.98f, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {kMinus, 2, 2, 2, 2, 2, 2, 2}, 1,
         5.0f - (-996.98f)},
        {"a missing operand after the last operator still counts",
         {0, 5, 1, -999, 0}, {1, 2, 3, 0, 0, 0, 0, 0}, {kPlus, 9, 2, 2, 2, 2, 2, 2}, 1, -999},
        {"dividing by 0.005 gives 0, then + 5", {0, 7, 0.005f, 5, 0}, {1, 2, 3, 0, 0, 0, 0, 0},
         {kDivide, kPlus, 2, 2, 2, 2, 2, 2}, 1, 5},
        {"dividing by -0.01f gives 0", {0, 7, -0.01f, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {kDivide, 2, 2, 2, 2, 2, 2, 2}, 1, 0},
        {"dividing by 0.0101 divides", {0, 7, 0.0101f, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {kDivide, 2, 2, 2, 2, 2, 2, 2},
         1, 7.0f / 0.0101f},
        {"a track 1 of 0 reads channel 0", {6, 1, 2, 0, 0}, {0, 2, 0, 0, 0, 0, 0, 0}, {kPlus, 2, 2, 2, 2, 2, 2, 2}, 1, 8},
        {"channel 0 missing", {-997, 1, 2, 0, 0}, {0, 2, 0, 0, 0, 0, 0, 0}, {kPlus, 2, 2, 2, 2, 2, 2, 2}, 1, -999},
        {"operator code 7 leaves the value", {0, 3, 100, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {7, 2, 2, 2, 2, 2, 2, 2}, 1, 3},
        {"the factor, last", {0, 3, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, timesOne, 8.9f, 3 * 8.9f},
        {"the factor is never missing", {0, 3, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2, 2, kPlus}, -997,
         3.0f + -997.0f},
        {"rounded to single after every step", {0, 16777216, 1, 1, 0}, {1, 2, 3, 0, 0, 0, 0, 0},
         {kPlus, kPlus, 2, 2, 2, 2, 2, 2}, 1, 16777216},
    };
    const std::unique_ptr<OpenArchive> a = newArchive(30);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (int c = 0; c < 5; ++c)
            a->value(2, 7, 14, 33, c) = row.values[std::size_t(c)];
        setFormula(a->formula1Tracks, a->formula1Operators, row.tracks, row.operators);
        setFormula(a->formula2Tracks, a->formula2Operators, row.tracks, row.operators);
        // Formula 1 gets a Single factor and formula 2 a Double factor. Since both must give the
        // same bits, the factor is rounded to single.
        a->formula1Factor = Variant::fromSingle(row.factor);
        a->formula2Factor = Variant::fromDouble(row.factor);
        DerivedChannels(*a).EvaluateFormulas();
        const kovar::SlotArray& derived = a->derivedChannelBuffer();
        EXPECT_EQ(bitsOf(derived.at(2, 7, 14, 33, 0)), bitsOf(row.expected)) << derived.at(2, 7, 14, 33, 0);
        EXPECT_EQ(bitsOf(derived.at(2, 7, 14, 33, 1)), bitsOf(row.expected)) << derived.at(2, 7, 14, 33, 1);
        // Its neighbours hold -997 in channel 1: missing unless channel 1 is not read.
        if (row.tracks[0] == 1) {
            // Quarter 34 still holds the new archive's -997 in channel 1, so reading channel 1
            // there gives -999.
            EXPECT_EQ(derived.at(2, 7, 14, 34, 1), -999.0f);
        }
    }
}

TEST(DerivedChannelsTest, TracksAreClampedAndTheChangedOnesStoredAsIntegers)
{
    const std::unique_ptr<OpenArchive> a = newArchive(60);
    a->value(0, 1, 1, 1, 60) = 4;
    a->value(0, 1, 1, 1, 5) = 1;
    a->value(0, 1, 1, 1, 1) = 3;
    // The archive has 60 channels. 200 and 61 are clamped to 60 and -4 to 0, and each changed
    // track is stored back as an Integer. The in-range Double 5 keeps its type.
    setFormula(a->formula2Tracks, a->formula2Operators, {200, 1, 0, 0, 0, 0, 0, 0}, {kMinus, 2, 2, 2, 2, 2, 2, 2});
    a->formula2Tracks[3] = Variant::fromDouble(-4);
    a->formula2Tracks[4] = Variant::fromDouble(5); // in range: kept as it is
    a->formula1Tracks[2] = Variant::fromLong(61);
    DerivedChannels(*a).EvaluateFormulas();

    EXPECT_EQ(a->formula2Tracks[1], Variant::fromInteger(60));
    EXPECT_EQ(a->formula2Tracks[3], Variant::fromInteger(0));
    EXPECT_EQ(a->formula2Tracks[4], Variant::fromDouble(5));
    EXPECT_EQ(a->formula1Tracks[2], Variant::fromInteger(60));
    // S60 - S1 = 4 - 3 = 1. It is then multiplied by 1 for track 0, by S5 = 1, and by the factor
    // 1.
    EXPECT_EQ(a->derivedChannelBuffer().at(0, 1, 1, 1, 1), 1.0f) << "S60 - S1";
    // A track of 0 is shown as "1", and the factor appears last.
    EXPECT_EQ(kovar::formulaDisplayText(a->formula2Tracks, a->formula2Operators, a->formula2Factor),
              QByteArray("<S60>-<S1>*1*<S5>*1*1*1*1*1"));
}

// A random archive and random formulas (codes outside 0..3, tracks 0, negative and beyond N), bit for bit against the
// slot-by-slot version above.
TEST(DerivedChannelsTest, AgreesWithTheSlotBySlotRules)
{
    constexpr int n = 30;
    const std::unique_ptr<OpenArchive> a = newArchive(n);
    // A fixed seed keeps the random archive and formulas the same on every run.
    std::mt19937 rng(20240315);
    // About a fifth of the values lie on or just beside the edges of the missing band and the
    // divisor threshold.
    const float special[] = {-997, -999, -996.99f, -999.01f, -996.98f, -999.02f, 0.01f, -0.01f, 0.005f, 0.0100001f, 0};
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> pickSpecial(0, int(std::size(special)) - 1);
    std::uniform_real_distribution<float> value(-1000, 1000);
    for (float& v : a->quarterHourArchive().all())
        v = pick(rng) < 2 ? special[pickSpecial(rng)] : value(rng);

    std::uniform_int_distribution<int> track(-3, n + 5);
    std::uniform_int_distribution<int> code(-1, 5);
    std::uniform_real_distribution<float> factor(-10, 10);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        for (FormulaTerms* terms : {&a->formula1Tracks, &a->formula2Tracks})
            for (int i = 1; i <= 8; ++i)
                (*terms)[std::size_t(i)] = Variant::fromInteger(int16_t(track(rng)));
        for (FormulaTerms* terms : {&a->formula1Operators, &a->formula2Operators})
            for (int i = 1; i <= 8; ++i)
                (*terms)[std::size_t(i)] = Variant::fromInteger(int16_t(code(rng)));
        a->formula1Factor = Variant::fromSingle(factor(rng));
        a->formula2Factor = Variant::fromDouble(factor(rng));
        // The marker is read before evaluation, because its slot in derived channel 0 (year 1, 31
        // February, quarter 1) must come out unchanged.
        const float marker = a->durationDefaultsMarker();
        DerivedChannels(*a).EvaluateFormulas();

        for (FormulaTerms* terms : {&a->formula1Tracks, &a->formula2Tracks})
            for (int i = 1; i <= 8; ++i)
                ASSERT_TRUE(*(*terms)[std::size_t(i)].number() >= 0 && *(*terms)[std::size_t(i)].number() <= n);
        int64_t differing = 0;
        for (int y = 0; y < kovar::kArchiveYears; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= 31; ++d)
                    for (int q = 1; q <= 96; ++q) {
                        // Every slot of both formulas is compared: 10 × 12 × 31 × 96 = 357120
                        // slots per round.
                        const kovar::SlotArray& derived = a->derivedChannelBuffer();
                        const float b2 = naiveSlot(*a, a->formula2Tracks, a->formula2Operators, a->formula2Factor, y, m,
                                                   d, q);
                        differing += bitsOf(derived.at(y, m, d, q, 1)) != bitsOf(b2);
                        const bool isMarker = y == 1 && m == 2 && d == 31 && q == 1;
                        const float b1 = isMarker ? marker
                                                  : naiveSlot(*a, a->formula1Tracks, a->formula1Operators,
                                                              a->formula1Factor, y, m, d, q);
                        differing += bitsOf(derived.at(y, m, d, q, 0)) != bitsOf(b1);
                    }
        EXPECT_EQ(differing, 0);
    }
}

// 1e9 times a factor of 1e30 is beyond the single range: the evaluation stops at that slot.
TEST(DerivedChannelsTest, AnOverflowStopsAtItsSlotAndSkipsFeedIn)
{
    const std::unique_ptr<OpenArchive> a = newArchive(30);
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d)
                for (int q = 1; q <= 96; ++q)
                    a->value(y, m, d, q, 1) = 1;
    // 1e9 × 1e30 = 1e39 exceeds the largest single (about 3.4e38), while 1 × 1e30 elsewhere does
    // not.
    a->value(4, 6, 20, 50, 1) = 1e9f;
    setFormula(a->formula1Tracks, a->formula1Operators, {1, 0, 0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2, 2, 2});
    a->formula1Factor = Variant::fromSingle(1e30f);
    kovar::SlotArray& derived = a->derivedChannelBuffer();
    // 42 marks every derived value that the evaluation does not write.
    for (float& v : derived.all())
        v = 42;

    try {
        DerivedChannels(*a).EvaluateFormulas();
        FAIL() << "no overflow";
    } catch (const kovar::FormulaOverflow& e) {
        // The exception carries the slot and derived channel where the overflow happened.
        EXPECT_EQ(std::tie(e.year, e.month, e.day, e.quarter, e.derivedChannel), std::make_tuple(4, 6, 20, 50, 0));
        EXPECT_EQ(e.errorText(), QStringLiteral("Überlauf"));
    }
    // B2 (the default S1 - S2, channel 2 missing) ran whole before B1; B1 is new before the slot in the walk and old
    // from it on; feed-in and purchase did not run.
    const int64_t failing = walkIndex(4, 6, 20, 50);
    int64_t wrong = 0;
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d)
                for (int q = 1; q <= 96; ++q) {
                    const bool isMarker = y == 1 && m == 2 && d == 31 && q == 1;
                    // Slots before the failing one in walk order hold the new B1 value 1e30. The
                    // failing slot and all later ones keep 42, as does the marker slot.
                    const float b1 = walkIndex(y, m, d, q) < failing && !isMarker ? 1e30f : 42.0f;
                    wrong += derived.at(y, m, d, q, 0) != b1;
                    wrong += derived.at(y, m, d, q, 1) != -999.0f;
                    // Derived channels 2 and 3 keep 42 throughout, so the overflow ends the
                    // evaluation before they are written.
                    wrong += derived.at(y, m, d, q, 2) != 42.0f || derived.at(y, m, d, q, 3) != 42.0f;
                }
    EXPECT_EQ(wrong, 0);
}

TEST(DerivedChannelsTest, AFactorThatIsNoNumberLeavesItsFormulaUntouched)
{
    const std::unique_ptr<OpenArchive> a = newArchive(30);
    a->value(0, 1, 1, 1, 1) = 5;
    a->value(0, 1, 1, 1, 2) = 2;
    a->formula1Factor = Variant::fromText(QStringLiteral("abc"));
    a->formula1Tracks[1] = Variant::fromInteger(99); // not clamped either: B1's preparation failed before
    kovar::SlotArray& derived = a->derivedChannelBuffer();
    for (float& v : derived.all())
        v = 42;

    try {
        // A factor that is not a number throws FormulaError, and the catch order checks that it is
        // not the FormulaOverflow subtype.
        DerivedChannels(*a).EvaluateFormulas();
        FAIL() << "no error";
    } catch (const kovar::FormulaOverflow&) {
        FAIL() << "not an overflow";
    } catch (const kovar::FormulaError& e) {
        EXPECT_EQ(e.errorText(), QStringLiteral("Typen unverträglich"));
    }
    // Formula 2 still ran over the whole archive: S1 - S2 = 5 - 2 = 3 at the first slot, and -999
    // at the last slot, where channels are missing.
    EXPECT_EQ(derived.at(0, 1, 1, 1, 1), 3.0f);
    EXPECT_EQ(derived.at(9, 12, 31, 96, 1), -999.0f) << "B2 complete";
    int64_t b1Old = 0;
    // Stepping by width() visits derived channel 0 of every slot. Each of kSlots slots must still
    // hold 42.
    for (const float* v = derived.data(); v < derived.data() + derived.size(); v += derived.width())
        b1Old += v[0] == 42.0f;
    EXPECT_EQ(b1Old, kovar::kSlots);
}

// The duration-curve parameters survive save, evaluation, save and load: the evaluation leaves the marker alone.
TEST_F(ArchiveTest, TheEvaluationKeepsTheDurationCurveParameters)
{
    const std::unique_ptr<OpenArchive> a = newArchive(30);
    // applyDurationDefaults sets the marker to 1003 and stores the duration-curve parameters.
    a->applyDurationDefaults();
    ASSERT_EQ(a->durationDefaultsMarker(), 1003.0f);
    a->durationCurveHours = Variant::fromInteger(4380);
    a->durationCurveSum = Variant::fromLong(55555);
    a->durationCurveMaxRatio = Variant::fromSingle(3.5f);
    a->durationCurveMinRatio = Variant::fromDouble(0.3);
    const kovar::ArchiveWindowState window{path(QStringLiteral("anlage.dat")), true, 15, 3, 2014};
    ASSERT_EQ(kovar::SaveArchive(*a, window), kovar::ArchiveSaveOutcome::Saved);
    DerivedChannels(*a).EvaluateFormulas();
    ASSERT_EQ(kovar::SaveArchive(*a, window), kovar::ArchiveSaveOutcome::Saved);

    OpenArchive b;
    kovar::ArchiveWindowState opened{window.archivePath, false, 0, 0, 0};
    ASSERT_TRUE(kovar::ReadArchive(b, opened).ok());
    // The marker and the four parameters must survive a save, an evaluation, a second save and a
    // load, each keeping its Variant type.
    b.applyDurationDefaults();
    EXPECT_EQ(b.durationDefaultsMarker(), 1003.0f);
    EXPECT_EQ(b.durationCurveHours, Variant::fromInteger(4380));
    EXPECT_EQ(b.durationCurveSum, Variant::fromLong(55555));
    EXPECT_EQ(b.durationCurveMaxRatio, Variant::fromSingle(3.5f));
    EXPECT_EQ(b.durationCurveMinRatio, Variant::fromDouble(0.3));
    // The rest of 31 February was computed: -999, as the new archive's channels are missing.
    const kovar::SlotArray& derived = b.derivedChannelBuffer();
    // Apart from the marker's own slot, 31 February is evaluated like any other slot.
    EXPECT_EQ(derived.at(1, 2, 31, 2, 0), -999.0f);
    EXPECT_EQ(derived.at(1, 2, 31, 1, 1), -999.0f);
    EXPECT_EQ(derived.at(0, 2, 31, 1, 0), -999.0f);
}

TEST(FormulaDisplayTest, TextsOfFormulas)
{
    const std::unique_ptr<OpenArchive> a = newArchive(30);
    // The default formula is S1 - S2, with six tracks of 0 shown as "1" and a factor of 1.
    EXPECT_EQ(kovar::formulaDisplayText(a->formula1Tracks, a->formula1Operators, a->formula1Factor),
              QByteArray("<S1>-<S2>*1*1*1*1*1*1*1"));

    a->formula2Factor = Variant::fromSingle(8.9f);
    // Operator code 5 is shown as no sign at all, which joins two operands into "11". The factor
    // 8.9 is shown with a decimal comma after "+".
    a->formula2Operators[3] = Variant::fromInteger(5);
    a->formula2Operators[4] = Variant::fromInteger(3);
    a->formula2Tracks[5] = Variant::fromInteger(17);
    a->formula2Operators[8] = Variant::fromInteger(kPlus);
    EXPECT_EQ(kovar::formulaDisplayText(a->formula2Tracks, a->formula2Operators, a->formula2Factor),
              QByteArray("<S1>-<S2>*11/<S17>*1*1*1+8,9"));
}

TEST(FormulaDisplayTest, WhichRowsShowWhichFormula)
{
    const std::unique_ptr<OpenArchive> a = newArchive(30);
    a->formula1Text = Variant::fromText(QStringLiteral("Wärme"));
    a->formula2Text = Variant::fromText(QStringLiteral("Strom"));
    a->formula2Tracks[1] = Variant::fromInteger(7);
    const QString b1 = QStringLiteral("<S1>-<S2>*1*1*1*1*1*1*1");
    const QString b2 = QStringLiteral("<S7>-<S2>*1*1*1*1*1*1*1");
    struct Row {
        bool wide;
        bool firstPage;
        std::vector<std::tuple<int, QString, QString>> rows;
    };
    // The wide layout lists both formulas in rows 0 and 1. The narrow layout uses row 0 only,
    // showing formula 1 on the first page and formula 2 on every other page.
    const Row table[] = {
        {true, true, {{0, b1, "Wärme"}, {1, b2, "Strom"}}},
        {true, false, {{0, b1, "Wärme"}, {1, b2, "Strom"}}},
        {false, true, {{0, b1, "Wärme"}}},
        {false, false, {{0, b2, "Strom"}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << "wide " << r.wide << ", first page " << r.firstPage);
        std::vector<std::tuple<int, QString, QString>> got;
        for (const kovar::FormulaDisplayRow& row : kovar::formulaDisplayRows(*a, r.wide, r.firstPage))
            got.emplace_back(row.row, row.text, row.description);
        EXPECT_EQ(got, r.rows);
    }
}
