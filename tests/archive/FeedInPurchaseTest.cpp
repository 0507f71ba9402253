// Feed-in and purchase (derived channels 2 and 3) from a demand and a generation channel.
#include "archive/DerivedChannels.h"
#include "archive/OpenArchive.h"

#include <QDate>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

using kovar::OpenArchive;
using kovar::Variant;

constexpr int kDemand = 3;
constexpr int kGeneration = 4;

// Compares floats by bit pattern, so -0.0 and +0.0 count as different; the case table relies on
// this to require +0.0 where a zero is negated.
uint32_t bits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

// Each test gets a new 30-channel archive that begins in 2010. SetUp points formula 1's tracks 9
// and 10 at channels 3 and 4, which ComputeFeedInPurchase then reads as demand and generation.
class FeedInPurchase : public ::testing::Test {
protected:
    void SetUp() override
    {
        a.buildNew(30, 2010, QDate(2014, 3, 15));
        a.formula1Tracks[9] = Variant::fromInteger(kDemand);
        a.formula1Tracks[10] = Variant::fromInteger(kGeneration);
    }

    void set(int y, int m, int d, int q, float demand, float generation)
    {
        a.value(y, m, d, q, kDemand) = demand;
        a.value(y, m, d, q, kGeneration) = generation;
    }

    OpenArchive a;
};

TEST_F(FeedInPurchase, TableOfSlots)
{
    struct Case {
        float demand;
        float generation;
        bool negative;
        float feedIn;
        float purchase;
    };
    // Feed-in is generation minus demand and purchase is demand minus generation, and the other
    // output is 0. For example, 30 and 50 give a feed-in of 20. The negative flag negates only
    // feed-in. A value inside the missing band sets both outputs to -999. Values just outside it,
    // such as -996.99f, are computed as numbers: 30 - -996.99f.
    const Case cases[] = {
        {30, 50, false, 20, 0},
        {30, 50, true, -20, 0},
        {50, 30, false, 0, 20},
        {50, 30, true, 0, 20}, // the negated 0 is +0.0
        {-997, 30, false, -999, -999},
        {30, -997, true, -999, -999},
        {-999, 30, false, -999, -999},
        // Only values strictly inside the band are missing here.
        {-996.99f, 30, false, 30 - -996.99f, 0},
        {-999.01f, 30, false, 30 - -999.01f, 0},
        {30, -996.99f, false, 0, 30 - -996.99f},
        {float(-999.005), 30, false, -999, -999},
        {float(-996.995), 30, false, -999, -999},
        {1e-3f, 0, true, 0, 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.demand << " " << c.generation << " " << c.negative);
        // On an impossible date of the last year, which is computed like every other date.
        set(9, 2, 30, 96, c.demand, c.generation);
        // Each case builds a new DerivedChannels with its own flag. The computation runs over the
        // whole archive, including slot 30 February, quarter 96, of year index 9.
        kovar::DerivedChannels(a, c.negative).ComputeFeedInPurchase();
        EXPECT_EQ(bits(a.derivedValue(9, 2, 30, 96, 2)), bits(c.feedIn));
        EXPECT_EQ(bits(a.derivedValue(9, 2, 30, 96, 3)), bits(c.purchase));
    }
    // Every other dated slot holds two not-yet-transferred values: missing in both channels; the other derived
    // channels and the undated rows are not touched.
    EXPECT_EQ(a.derivedValue(0, 1, 1, 1, 2), -999.0f);
    // Both inputs of an untouched dated slot are -997, so derived channels 2 and 3 become -999.
    // Derived channels 0 and 4 keep -997. Rows with quarter 0 or month 0 keep 0.
    EXPECT_EQ(a.derivedValue(5, 12, 31, 50, 3), -999.0f);
    EXPECT_EQ(a.derivedValue(0, 1, 1, 1, 0), -997.0f);
    EXPECT_EQ(a.derivedValue(0, 1, 1, 1, 4), -997.0f);
    EXPECT_EQ(a.derivedValue(3, 5, 5, 0, 2), 0.0f);
    EXPECT_EQ(a.derivedValue(3, 0, 5, 5, 3), 0.0f);
}

TEST_F(FeedInPurchase, ChannelsAreHeldWithinTheArchiveAndEqualChannelsChangeNothing)
{
    struct Case {
        Variant demand;
        Variant generation;
        Variant storedDemand;
        Variant storedGeneration;
    };
    // Tracks 9 and 10 are clamped into 1..30 and stored back as integers: 200 and 45 become 30,
    // and -4 becomes 1. When the clamped channels are equal, nothing is computed.
    const Case cases[] = {
        // A new archive's 0 and 0 become 1 and 1: nothing is computed.
        {Variant::fromInteger(0), Variant::fromInteger(0), Variant::fromInteger(1), Variant::fromInteger(1)},
        {Variant::fromInteger(200), Variant::fromLong(45), Variant::fromInteger(30), Variant::fromInteger(30)},
        {Variant::fromInteger(-4), Variant::fromInteger(1), Variant::fromInteger(1), Variant::fromInteger(1)},
        {Variant::fromInteger(7), Variant::fromInteger(7), Variant::fromInteger(7), Variant::fromInteger(7)},
    };
    // These sentinels show whether a computation wrote to the slot.
    a.derivedValue(2, 6, 6, 6, 2) = 123;
    a.derivedValue(2, 6, 6, 6, 3) = 456;
    set(2, 6, 6, 6, 10, 20);
    for (const Case& c : cases) {
        a.formula1Tracks[9] = c.demand;
        a.formula1Tracks[10] = c.generation;
        kovar::DerivedChannels(a).ComputeFeedInPurchase();
        EXPECT_EQ(a.formula1Tracks[9], c.storedDemand);
        EXPECT_EQ(a.formula1Tracks[10], c.storedGeneration);
        EXPECT_EQ(a.derivedValue(2, 6, 6, 6, 2), 123.0f);
        EXPECT_EQ(a.derivedValue(2, 6, 6, 6, 3), 456.0f);
        EXPECT_EQ(a.derivedValue(0, 1, 1, 1, 2), -997.0f);
    }
    // A channel within the range keeps its type.
    a.formula1Tracks[9] = Variant::fromDouble(3);
    a.formula1Tracks[10] = Variant::fromText(QStringLiteral("4"));
    kovar::DerivedChannels(a).ComputeFeedInPurchase();
    EXPECT_EQ(a.formula1Tracks[9], Variant::fromDouble(3));
    EXPECT_EQ(a.formula1Tracks[10], Variant::fromText(QStringLiteral("4")));
    EXPECT_EQ(a.derivedValue(2, 6, 6, 6, 2), 10.0f);

    // A track that is not a number throws FormulaError.
    a.formula1Tracks[10] = Variant::fromText(QStringLiteral("S4"));
    EXPECT_THROW(kovar::DerivedChannels(a).ComputeFeedInPurchase(), kovar::FormulaError);
}

TEST_F(FeedInPurchase, OverflowEndsTheComputationAtItsSlot)
{
    // At quarter 41, big - (-big) overflows. The computation stops there and throws
    // FormulaOverflow carrying that slot's date. Earlier slots, including (0,1,1,1) and quarter
    // 40, are already written. Later slots keep -997.
    const float big = std::numeric_limits<float>::max();
    set(4, 3, 2, 40, 10, 30);
    set(4, 3, 2, 41, -big, big);
    set(4, 3, 2, 42, 30, 10);
    try {
        kovar::DerivedChannels(a).ComputeFeedInPurchase();
        FAIL() << "no overflow";
    } catch (const kovar::FormulaOverflow& e) {
        EXPECT_EQ(e.year, 4);
        EXPECT_EQ(e.month, 3);
        EXPECT_EQ(e.day, 2);
        EXPECT_EQ(e.quarter, 41);
        EXPECT_EQ(e.errorText(), QStringLiteral("Überlauf"));
    }
    EXPECT_EQ(a.derivedValue(4, 3, 2, 40, 2), 20.0f) << "written before the overflow";
    EXPECT_EQ(a.derivedValue(0, 1, 1, 1, 2), -999.0f);
    EXPECT_EQ(a.derivedValue(4, 3, 2, 41, 2), -997.0f);
    EXPECT_EQ(a.derivedValue(4, 3, 2, 42, 3), -997.0f) << "not reached";
}

TEST_F(FeedInPurchase, EvaluatingTheFormulasComputesFeedInLast)
{
    set(1, 1, 1, 1, 30, 50);
    // EvaluateFormulas also fills channels 2 and 3; with the negative flag, 30 and 50 give -20 and
    // 0.
    kovar::DerivedChannels(a, true).EvaluateFormulas();
    EXPECT_EQ(a.derivedValue(1, 1, 1, 1, 2), -20.0f);
    EXPECT_EQ(a.derivedValue(1, 1, 1, 1, 3), 0.0f);
}

} // namespace
