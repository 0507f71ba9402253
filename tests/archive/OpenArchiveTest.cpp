/*
 * Tests OpenArchive: the size and index order of the slot arrays, the fill and header defaults of
 * a new archive, the missing band, and the upgrade steps run on a built archive. Each test builds
 * its own archive with buildNew. It then calls applyFormulaVersionSteps or applyDurationDefaults
 * directly after changing the fields they read, so each step is seen on its own.
 */
#include "ArchiveTestSupport.h"

#include "archive/OpenArchive.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kovar::OpenArchive;
using kovar::Variant;
using kovar::VarType;

Variant integer(int v)
{
    // Integer variants are 16-bit, so values are cast to int16_t first.
    return Variant::fromInteger(int16_t(v));
}

std::vector<Variant> repeated(int n, const Variant& v)
{
    return std::vector<Variant>(std::size_t(n), v);
}

TEST(OpenArchive, NewArchiveFillsEverySlotAndSetsTheDefaults)
{
    OpenArchive a;
    // Values of an earlier archive must not carry over into a new one.
    a.buildNew(60, 2010, QDate(2011, 1, 2));
    a.durationCurveHours = integer(100);
    a.archiveSpareValues[0] = Variant::fromBytes("alt");
    // A second buildNew must reset everything the first archive or the edits above left behind.
    a.buildNew(30, 2024, QDate(2024, 3, 15));

    ASSERT_EQ(a.channelCount(), 30);
    const kovar::SlotArray& v = a.quarterHourArchive();
    const kovar::SlotArray& d = a.derivedChannelBuffer();
    // Width 31 is the channel count plus column 0. The array has 10 years x 13 months x 32 days x
    // 97 quarters = 403520 rows. That gives 403520 x 31 x 4 bytes = 50036480 for the values, and
    // 403520 x 5 x 4 = 8070400 for the 5 derived channels.
    ASSERT_EQ(v.width(), 31);
    EXPECT_EQ(v.byteSize(), 50036480);
    EXPECT_EQ(d.byteSize(), 8070400);

    EXPECT_EQ(a.value(0, 1, 1, 1, 0), -997.0f);
    EXPECT_EQ(a.value(9, 12, 31, 96, 30), -997.0f);
    EXPECT_EQ(a.value(0, 0, 0, 0, 0), 0.0f);
    EXPECT_EQ(a.value(1, 2, 31, 5, 7), -997.0f) << "an impossible date is an ordinary slot";
    EXPECT_EQ(a.derivedValue(9, 12, 31, 96, 4), -997.0f);
    // The last value of the last channel is the array's last element: channels vary fastest and
    // years slowest.
    EXPECT_EQ(&a.value(9, 12, 31, 96, 30), v.data() + v.size() - 1);
    // Every row of month 0, day 0 or quarter 0 holds 0, every other slot -997, in both arrays.
    EXPECT_EQ(archivetest::countOffNewFill(v.data(), v.size(), 31), 0);
    EXPECT_EQ(archivetest::countOffNewFill(d.data(), d.size(), 5), 0);

    // Channel 0 is named "<1>-<2>" and the others are dashes. Only channel 2 gets colour 255, and
    // only channels 1 and 2 are shown.
    EXPECT_EQ(a.channelNames[0], Variant::fromBytes("<1>-<2>"));
    EXPECT_EQ(std::vector<Variant>(a.channelNames.begin() + 1, a.channelNames.end()),
              repeated(30, Variant::fromBytes("----------------")));
    EXPECT_EQ(a.channelUnits, repeated(31, Variant::fromBytes("")));
    std::vector<Variant> colours = repeated(31, Variant::fromLong(0));
    colours[2] = Variant::fromLong(255);
    EXPECT_EQ(a.channelColours, colours);
    std::vector<Variant> shown = repeated(31, Variant::fromBoolean(false));
    shown[1] = shown[2] = Variant::fromBoolean(true);
    EXPECT_EQ(a.channelShown, shown);
    EXPECT_EQ(a.channelRightAxis, repeated(31, Variant::fromBoolean(false)));
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(a.derivedNames[k], Variant::fromBytes("----------------"));
        EXPECT_EQ(a.derivedUnits[k], Variant::fromBytes(""));
        EXPECT_EQ(a.derivedColours[k], Variant::fromLong(0));
        EXPECT_EQ(a.derivedShown[k], Variant::fromBoolean(false));
        EXPECT_EQ(a.derivedRightAxis[k], Variant::fromBoolean(false));
    }
    // The derived metadata has a sixth element, index 5, that stays empty.
    for (const auto* meta : {&a.derivedNames, &a.derivedUnits, &a.derivedColours, &a.derivedShown, &a.derivedRightAxis})
        EXPECT_TRUE((*meta)[5].isEmpty());

    // Pairs each header field with its expected default, including its variant type: integer,
    // long, double, bytes or boolean.
    const std::pair<const Variant&, Variant> header[] = {
        {a.yRightMax, integer(30)},          {a.yLeftMax, integer(100)},       {a.yLeftMin, integer(-10)},
        {a.yLeftStep, integer(10)},          {a.yRightStep, integer(3)},       {a.archiveSpareFlag, Variant::fromBoolean(false)},
        {a.viewPeriod, integer(1)},          {a.archiveStartYear, integer(2024)}, {a.controllerChannelCount, integer(2)},
        {a.storedViewDay, integer(15)},      {a.storedViewMonth, integer(3)},  {a.storedViewYear, integer(2024)},
        {a.formulaVersion, integer(105)},    {a.archiveSpareInt1, integer(2)}, {a.archiveSpareInt2, integer(1)},
        {a.archiveSpareInt3, integer(2)},    {a.formula1Factor, Variant::fromDouble(1.0)},
        {a.formula2Factor, Variant::fromDouble(1.0)}, {a.formula1Text, Variant::fromBytes("---")},
        {a.formula2Text, Variant::fromBytes("---")},
    };
    for (const auto& [actual, expected] : header)
        EXPECT_EQ(actual, expected) << expected.toString().toStdString();
    for (const Variant* unset : {&a.durationCurveHours, &a.durationCurveSum, &a.durationCurveMaxRatio,
                                 &a.durationCurveMinRatio})
        EXPECT_TRUE(unset->isEmpty());
    for (const Variant& spare : a.archiveSpareValues)
        EXPECT_TRUE(spare.isEmpty());

    // The formula-version steps ran: both formulas have their defaults, element 0 untouched.
    const std::array<Variant, 11> tracks = {Variant(), integer(1), integer(2), integer(0), integer(0), integer(0),
                                            integer(0), integer(0), integer(0), integer(0), integer(0)};
    // In both formulas, element 0 stays empty. Tracks 1 and 2 are 1 and 2 and the rest 0; operator
    // 1 is 1 and the rest 2.
    const std::array<Variant, 11> operators = {Variant(), integer(1), integer(2), integer(2), integer(2), integer(2),
                                               integer(2), integer(2), integer(2), integer(2), integer(2)};
    EXPECT_EQ(a.formula1Tracks, tracks);
    EXPECT_EQ(a.formula2Tracks, tracks);
    EXPECT_EQ(a.formula1Operators, operators);
    EXPECT_EQ(a.formula2Operators, operators);

    // The packet option reads as quarter-hour packets until the 4-hour option is stored.
    EXPECT_EQ(a.packetOptionSlot(), -997.0f);
    // The packet option is the value at (1, 31 February, quarter 2, channel 0). -997 and 0 read as
    // mode 1, and setPacketMode(0) writes -999.
    EXPECT_EQ(a.packetMode(), 1);
    a.setPacketMode(0);
    EXPECT_EQ(a.value(1, 2, 31, 2, 0), -999.0f);
    EXPECT_EQ(a.packetMode(), 0);
    a.setPacketMode(1);
    EXPECT_EQ(a.value(1, 2, 31, 2, 0), 0.0f);
    EXPECT_EQ(a.packetMode(), 1);
    // The duration-defaults marker is the derived slot (1, 31 February, quarter 1, channel 0).
    EXPECT_EQ(&a.durationDefaultsMarker(), &a.derivedValue(1, 2, 31, 1, 0));
    EXPECT_EQ(a.durationDefaultsMarker(), -997.0f);

    // clear frees the slot arrays and empties the per-channel lists.
    a.clear();
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(a.quarterHourArchive().isAllocated());
    EXPECT_TRUE(a.channelNames.empty());
}

TEST(OpenArchive, MissingBandTakesBothMarkersAndNothingElse)
{
    const struct {
        double value;
        bool missing;
    } cases[] = {
        {-997.0, true}, {-999.0, true}, {-999.005, true}, {-996.995, true}, {-999.01, true}, {-996.99, true},
        {-996.9, false}, {-999.1, false}, {0.0, false}, {-998.0, true}, {double(-999.005f), true},
    };
    // The band covers -999.01 to -996.99, with the markers and -998 between them, while -996.9 and
    // -999.1 lie outside.
    for (const auto& c : cases)
        EXPECT_EQ(kovar::isMissing(c.value), c.missing) << c.value;
}

TEST(OpenArchive, FormulaVersionStepsAndDurationDefaults)
{
    OpenArchive a;
    a.buildNew(30, 2024, QDate(2024, 3, 15));

    const Variant b1Default = integer(1);     // formula1Tracks(1) after the steps
    const Variant userValue = integer(17);
    const struct {
        Variant version;
        bool b1Defaults;
        bool b2Defaults;
        Variant after;
    } cases[] = {
        {integer(1), true, true, integer(105)},
        {integer(103), false, true, integer(105)},
        {integer(105), false, false, integer(105)},
        {Variant(), true, true, integer(105)},
        {Variant::fromBytes("103"), false, true, integer(105)},
        {Variant::fromLong(200), false, false, Variant::fromLong(200)},
    };
    for (const auto& c : cases) {
        a.formulaVersion = c.version;
        a.formula1Tracks[1] = userValue;
        a.formula2Tracks[1] = userValue;
        a.formula1Operators[5] = userValue;
        a.formula2Operators[5] = userValue;
        a.applyFormulaVersionSteps();
        const std::string label = c.version.toBytes().toStdString();
        EXPECT_EQ(a.formulaVersion, c.after) << label;
        EXPECT_EQ(a.formula1Tracks[1], c.b1Defaults ? b1Default : userValue) << label;
        EXPECT_EQ(a.formula1Operators[5], c.b1Defaults ? integer(2) : userValue) << label;
        EXPECT_EQ(a.formula2Tracks[1], c.b2Defaults ? b1Default : userValue) << label;
        EXPECT_EQ(a.formula2Operators[5], c.b2Defaults ? integer(2) : userValue) << label;
    }

    // The duration-curve defaults with their types, once; a marker of 1002 or more keeps what the user set.
    ASSERT_EQ(a.durationDefaultsMarker(), -997.0f);
    // A marker below 1002 applies the defaults and sets the marker to 1003. Later calls then keep
    // user values of any type, until the marker is set back below 1002, as 1001.5 shows.
    a.applyDurationDefaults();
    EXPECT_EQ(a.durationDefaultsMarker(), 1003.0f);
    EXPECT_EQ(a.durationCurveHours, integer(8760));
    EXPECT_EQ(a.durationCurveSum, Variant::fromLong(100000));
    EXPECT_EQ(a.durationCurveMaxRatio, integer(5));
    EXPECT_EQ(a.durationCurveMinRatio, Variant::fromDouble(0.2));

    a.durationCurveHours = Variant::fromBytes("4000");
    a.durationCurveSum = Variant::fromDouble(123.5);
    a.applyDurationDefaults();
    EXPECT_EQ(a.durationCurveHours, Variant::fromBytes("4000"));
    EXPECT_EQ(a.durationCurveSum, Variant::fromDouble(123.5));

    a.durationDefaultsMarker() = 1001.5f;
    a.applyDurationDefaults();
    EXPECT_EQ(a.durationCurveHours, integer(8760));
}

TEST(OpenArchive, AccessorsFollowTheFileOrder)
{
    // Element (y, m, d, q, c) is c + (N + 1)(q + 97(d + 32(m + 13y))); records, day rows and year blocks are runs.
    const kovar::SlotArray v = kovar::SlotArray::allocate(31);
    EXPECT_EQ(v.size(), 403520LL * 31);
    EXPECT_EQ(v.index(9, 12, 31, 96, 30), 403520LL * 31 - 1);
    EXPECT_EQ(v.index(1, 2, 31, 2, 0), 31LL * 49569);
    EXPECT_EQ(v.record(3, 4, 5, 6) + 7, v.data() + v.index(3, 4, 5, 6, 7));
    // Consecutive days, and years, follow each other directly: one day row is 97 records of 31
    // values.
    EXPECT_EQ(v.day(3, 4, 5) + v.dayValues(), v.day(3, 4, 6));
    EXPECT_EQ(v.dayValues(), 97 * 31);
    EXPECT_EQ(v.year(4) + v.yearValues(), v.year(5));
    EXPECT_EQ(kovar::SlotArray::allocate(5).index(1, 2, 31, 1, 0), 247840);
}

} // namespace
