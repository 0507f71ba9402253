/*
 * Builds and resets the in-memory archive. startFresh clears the object, allocates both slot
 * arrays and sizes the channel metadata. buildNew then fills both arrays with fillNewArchiveRows,
 * writes the metadata and header defaults and runs the formula-version steps. The packet option
 * and the duration marker live in archive slots, so a new archive reads -997 in both: packet mode
 * 1, and a marker below 1002.
 */
#include "archive/OpenArchive.h"

#include <algorithm>

namespace kovar {

namespace {

// Integer header values are stored as 16-bit Integer Variants; every value written in this file,
// up to 8760, fits.
Variant integer(int v)
{
    return Variant::fromInteger(int16_t(v));
}

// The formula defaults of one formula: operand channels 1 and 2 with operator "-", every other term channel 0 (the
// constant 1) with operator "*".
void setFormulaDefaults(std::array<Variant, OpenArchive::kFormulaTerms>& tracks,
                        std::array<Variant, OpenArchive::kFormulaTerms>& operators)
{
    // Terms 1..10 are reset first, then terms 1 and 2 and operator 1 are overwritten; element 0 is
    // left untouched.
    for (int i = 1; i < OpenArchive::kFormulaTerms; ++i) {
        tracks[i] = integer(0);
        operators[i] = integer(2);
    }
    tracks[1] = integer(1);
    tracks[2] = integer(2);
    operators[1] = integer(1);
}

} // namespace

bool OpenArchive::isChannelCount(int n)
{
    return n == 30 || n == 60 || n == 90 || n == 120 || n == 150;
}

void OpenArchive::clear()
{
    *this = OpenArchive();
}

void OpenArchive::startFresh(int channelCount)
{
    clear(); // the old arrays go before the new ones are allocated
    values_ = SlotArray::allocate(channelCount + 1);
    derived_ = SlotArray::allocate(kDerivedChannels);
    channelCount_ = channelCount;
    // The counter is shared by every object in the process, and each startFresh takes the next
    // number, so the first archive gets 1. generation() is 0 only on an object that was never
    // started.
    static uint64_t lastGeneration = 0;
    generation_ = ++lastGeneration;
    // One metadata element per channel 0..N, all Empty: 60 channels give 61 elements.
    const std::size_t n = std::size_t(channelCount) + 1;
    for (std::vector<Variant>* meta : {&channelNames, &channelUnits, &channelColours, &channelShown, &channelRightAxis})
        meta->assign(n, Variant());
}

void fillNewArchiveRows(SlotArray& array)
{
    const int64_t width = array.width();
    const int64_t dayValues = array.dayValues();
    for (int y = 0; y < kArchiveYears; ++y) {
        for (int m = 0; m < kMonthRows; ++m) {
            for (int d = 0; d < kDayRows; ++d) {
                float* day = array.day(y, m, d);
                // Every record of month 0 or day 0 is zeroed. Other days get record 0 (the first
                // `width` floats) zeroed and every later record set to -997; with width 61, day
                // (1, 1, 1) holds 61 zeros followed by -997s.
                if (m == 0 || d == 0) {
                    std::fill_n(day, dayValues, 0.0f);
                } else {
                    std::fill_n(day, width, 0.0f);
                    std::fill_n(day + width, dayValues - width, kNotTransferred);
                }
            }
        }
    }
}

void OpenArchive::buildNew(int channelCount, int startYear, const QDate& today)
{
    startFresh(channelCount);
    fillNewArchiveRows(values_);
    fillNewArchiveRows(derived_);

    const Variant dashes = Variant::fromBytes(QByteArray(16, '-'));
    std::fill(channelNames.begin(), channelNames.end(), dashes);
    std::fill(channelUnits.begin(), channelUnits.end(), Variant::fromBytes({}));
    std::fill(channelColours.begin(), channelColours.end(), Variant::fromLong(0));
    std::fill(channelShown.begin(), channelShown.end(), Variant::fromBoolean(false));
    std::fill(channelRightAxis.begin(), channelRightAxis.end(), Variant::fromBoolean(false));
    // The derived elements 0..4 get the same defaults as the channels; element 5 stays Empty from
    // startFresh.
    setDerivedMetadataDefaults();
    channelNames[0] = Variant::fromBytes("<1>-<2>");
    channelColours[2] = Variant::fromLong(255); // red; every colour is stored as a long
    channelShown[1] = Variant::fromBoolean(true);
    channelShown[2] = Variant::fromBoolean(true);

    yRightMax = integer(30);
    yLeftMax = integer(100);
    yLeftMin = integer(-10);
    yLeftStep = integer(10);
    yRightStep = integer(3);
    archiveSpareFlag = Variant::fromBoolean(false);
    viewPeriod = integer(1);
    archiveStartYear = integer(startYear);
    controllerChannelCount = integer(2);
    storedViewDay = integer(today.day());
    storedViewMonth = integer(today.month());
    storedViewYear = integer(today.year());

    // Version 1 is below 101, so the applyFormulaVersionSteps call at the end gives both formulas
    // their defaults and leaves version 105.
    formulaVersion = integer(1);
    archiveSpareInt1 = integer(2);
    archiveSpareInt2 = integer(1);
    archiveSpareInt3 = integer(2);
    formula1Factor = Variant::fromDouble(1.0);
    formula2Factor = Variant::fromDouble(1.0);
    formula1Text = Variant::fromBytes("---");
    formula2Text = Variant::fromBytes("---");

    applyFormulaVersionSteps();
}

void OpenArchive::setDerivedMetadataDefaults()
{
    for (int k = 0; k < kDerivedChannels; ++k) {
        derivedNames[k] = Variant::fromBytes(QByteArray(16, '-'));
        derivedUnits[k] = Variant::fromBytes({});
        derivedColours[k] = Variant::fromLong(0);
        derivedShown[k] = Variant::fromBoolean(false);
        derivedRightAxis[k] = Variant::fromBoolean(false);
    }
}

int OpenArchive::packetMode() const
{
    // Only an exact -999 selects mode 0. A new archive's slot holds -997 from fillNewArchiveRows,
    // so it reports mode 1.
    return packetOptionSlot() == kTransferredMissing ? 0 : 1;
}

void OpenArchive::setPacketMode(int mode)
{
    // Any mode other than 0 stores 0.
    packetOptionSlot() = mode == 0 ? kTransferredMissing : 0.0f;
}

void OpenArchive::applyFormulaVersionSteps()
{
    // The two steps chain. Version 1 becomes 102 and then, being below 104, becomes 105, so both
    // formulas are reset. A stored 102 or 103 resets only B2.
    if (formulaVersion.isBelow(101)) {
        formulaVersion = integer(102);
        setFormulaDefaults(formula1Tracks, formula1Operators);
    }
    if (formulaVersion.isBelow(104)) {
        formulaVersion = integer(105);
        setFormulaDefaults(formula2Tracks, formula2Operators);
    }
}

void OpenArchive::applyDurationDefaults()
{
    // The marker becomes 1003, so a second call leaves the parameters as they are. The derived
    // slot of a new archive holds -997, which is below 1002.
    if (durationDefaultsMarker() < 1002.0f) {
        durationDefaultsMarker() = 1003.0f;
        durationCurveHours = integer(8760);
        durationCurveSum = Variant::fromLong(100000);
        durationCurveMaxRatio = integer(5);
        durationCurveMinRatio = Variant::fromDouble(0.2);
    }
}

} // namespace kovar
