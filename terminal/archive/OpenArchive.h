#pragma once

#include "archive/SlotArray.h"
#include "shared/Variant.h"

#include <QDate>

#include <array>
#include <vector>

namespace kovar {

struct ArchiveWindowState;
struct ArchiveReadResult;
enum class ArchiveMessages;

// The open archive of one plant: everything its file holds (see ArchiveFile.h), held whole in memory while the
// evaluation window shows the plant. Only one archive is open at a time; every creation and every load starts from a
// fresh object (clear()), so nothing of an earlier archive carries over, and the old arrays are released before new
// ones are allocated.
//
// Values. `quarterHourArchive()` holds the measured values, channels 0..N for every slot (channel 0 carries no
// measurement); `derivedChannelBuffer()` the five derived channels per slot (0 formula B1, 1 formula B2, 2 feed-in,
// 3 purchase, 4 analytic annual duration curve in year index 1 only). Both are SlotArrays: contiguous, in file order,
// channel fastest; see SlotArray.h for records, day rows and year blocks. -997 marks a value not yet transferred, -999
// one the controller did not have (isMissing() takes both).
//
// Metadata and header values are Variants, read and written directly by every part of the evaluation; each keeps the
// type it was last given and is stored with it (after the y-scale panel `yLeftMax` is text such as "100,0").
//
// Invariants while open: the five channel arrays have channelCount() + 1 elements; the derived arrays 6 (element 5 is
// stored but describes nothing); the formula arrays 11 (element 0 is never set here).
class OpenArchive {
public:
    static constexpr int kDerivedChannels = 5;
    static constexpr int kDerivedMetadata = 6;
    static constexpr int kFormulaTerms = 11;
    // 30, 60, 90, 120 or 150.
    static bool isChannelCount(int n);

    OpenArchive() = default;
    OpenArchive(OpenArchive&&) noexcept = default;
    OpenArchive& operator=(OpenArchive&&) noexcept = default;
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    // N; 0 while nothing is open.
    int channelCount() const { return channelCount_; }
    bool isOpen() const { return channelCount_ > 0; }
    // Which archive is open: a number no other opening or creation in this process gets; 0 while nothing is open. A
    // routine that processes events between reads compares it to notice that another archive took this one's place.
    uint64_t generation() const { return generation_; }

    // Back to a fresh, empty object; the arrays are released.
    void clear();

    // A new archive (from a fresh object): every dated slot of both arrays -997 and every row of month 0, day 0 or
    // quarter 0 0; the metadata and header defaults; the stored chart date `today`; then the formula-version steps.
    // The duration-curve parameters and the six spare values stay Empty. Throws std::bad_alloc.
    void buildNew(int channelCount, int startYear, const QDate& today);

    // The measured values, channels 0..N.
    SlotArray& quarterHourArchive() { return values_; }
    const SlotArray& quarterHourArchive() const { return values_; }
    float& value(int y, int m, int d, int q, int channel) { return values_.at(y, m, d, q, channel); }
    float value(int y, int m, int d, int q, int channel) const { return values_.at(y, m, d, q, channel); }

    // The derived channels 0..4.
    SlotArray& derivedChannelBuffer() { return derived_; }
    const SlotArray& derivedChannelBuffer() const { return derived_; }
    float& derivedValue(int y, int m, int d, int q, int k) { return derived_.at(y, m, d, q, k); }
    float derivedValue(int y, int m, int d, int q, int k) const { return derived_.at(y, m, d, q, k); }

    // Two settings kept in slots of an impossible date (31 February of year index 1). Work on the archive's values
    // must leave both slots alone.
    //
    // Packet option: value (1, 2, 31, 2, channel 0). -999: the download asks for 4-hour packets (packetMode 0); any
    // other value: quarter-hour packets (packetMode 1). setPacketMode(0) stores -999, setPacketMode(1) stores 0.
    float& packetOptionSlot() { return values_.at(1, 2, 31, 2, 0); }
    float packetOptionSlot() const { return values_.at(1, 2, 31, 2, 0); }
    int packetMode() const;
    void setPacketMode(int mode);
    // Derived value (1, 2, 31, 1, derived channel 0): below 1002 the duration-curve parameters still need their
    // defaults (applyDurationDefaults()).
    float& durationDefaultsMarker() { return derived_.at(1, 2, 31, 1, 0); }
    float durationDefaultsMarker() const { return derived_.at(1, 2, 31, 1, 0); }

    // After every creation and load: formulaVersion below 101 gets the B1 defaults and 102, then below 104 the B2
    // defaults and 105 (Empty counts as 0; a text is compared by its number). 105 or above is left unchanged.
    void applyFormulaVersionSteps();
    // After every load: a marker below 1002 becomes 1003 and the four duration-curve parameters get their defaults
    // (8760 integer, 100000 long, 5 integer, 0.2 double); otherwise they stay as loaded.
    void applyDurationDefaults();

    // Derived channels 0..4: name "----------------", unit empty, colour 0 (long), not shown, left axis. Element 5
    // is left as it is.
    void setDerivedMetadataDefaults();

    // Channel metadata, channelCount() + 1 elements each.
    std::vector<Variant> channelNames;
    std::vector<Variant> channelUnits;
    std::vector<Variant> channelColours; // RGB, red in the lowest byte
    std::vector<Variant> channelShown;
    std::vector<Variant> channelRightAxis;

    // Derived-channel metadata, elements 0..5.
    std::array<Variant, kDerivedMetadata> derivedNames;
    std::array<Variant, kDerivedMetadata> derivedUnits;
    std::array<Variant, kDerivedMetadata> derivedColours;
    std::array<Variant, kDerivedMetadata> derivedShown;
    std::array<Variant, kDerivedMetadata> derivedRightAxis;

    // Header values, in file order.
    Variant yRightMax;
    Variant yLeftMax;
    Variant yLeftMin;
    Variant yLeftStep;
    Variant yRightStep;
    Variant archiveSpareFlag;
    Variant viewPeriod; // 1 day, 2 week, 3 month, 4 year
    Variant archiveStartYear;
    Variant controllerChannelCount;
    Variant storedViewDay;
    Variant storedViewMonth;
    Variant storedViewYear;
    Variant formulaVersion;
    Variant archiveSpareInt1;
    Variant archiveSpareInt2;
    Variant archiveSpareInt3;
    Variant formula1Factor;
    std::array<Variant, kFormulaTerms> formula1Tracks;    // operand channels, 0 = the constant 1
    std::array<Variant, kFormulaTerms> formula1Operators; // 0 "+", 1 "-", 2 "*", 3 "/"
    std::array<Variant, kFormulaTerms> formula2Tracks;
    std::array<Variant, kFormulaTerms> formula2Operators;
    Variant formula1Text;
    Variant formula2Text;
    Variant formula2Factor;
    Variant durationCurveHours;
    Variant durationCurveSum;
    Variant durationCurveMaxRatio;
    Variant durationCurveMinRatio;
    std::array<Variant, 6> archiveSpareValues; // archiveSpareValue1..6

private:
    friend ArchiveReadResult ReadArchive(OpenArchive& archive, ArchiveWindowState& window, ArchiveMessages messages);

    // A fresh object sized for `channelCount`: arrays allocated but NOT initialised, every Variant Empty.
    void startFresh(int channelCount);

    int channelCount_ = 0;
    uint64_t generation_ = 0;
    SlotArray values_;
    SlotArray derived_;
};

// The new-archive fill of one array: every row of month 0 or day 0, and quarter 0 of every other day, 0; every other
// slot -997 in every column. Writes each value once, in runs.
void fillNewArchiveRows(SlotArray& array);

} // namespace kovar
