#pragma once

#include "archive/OpenArchive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The archive file (".dat"). No magic number and no header: its length alone tells the channel count and the version.
// Items in order, little endian, no padding:
//    1      the measured values, raw floats in SlotArray order (1,614,080 x (N + 1) bytes)
//    2..6   channelNames, channelUnits, channelColours, channelShown, channelRightAxis (N + 1 tagged values each)
//    7..23  yRightMax .. formula1Factor (one tagged value each, in OpenArchive's order)
//    24..27 formula1Tracks, formula1Operators, formula2Tracks, formula2Operators (11 tagged values each)
//    28..34 formula1Text, formula2Text, formula2Factor, durationCurveHours, durationCurveSum, durationCurveMaxRatio,
//           durationCurveMinRatio
//    35..40 archiveSpareValue1..6
//    41     the derived values, raw floats (8,070,400 bytes)
//    42..46 derivedNames, derivedUnits, derivedColours, derivedShown, derivedRightAxis (6 tagged values each)
// Version 1 (always 60 channels) ends after item 34; it is read and converted, and written back as version 2.
namespace kovar {

inline constexpr qint64 kMissingBelow = 1000000;

// What a file's length says about it.
struct ArchiveLayout {
    enum class Kind {
        Missing,  // no file, or shorter than 1,000,000 bytes
        NoLayout, // 1,000,000 bytes or more, outside every range
        Archive,  // channelCount and version below
    };
    Kind kind = Kind::Missing;
    int channelCount = 0;
    int version = 0;

    bool isArchive() const { return kind == Kind::Archive; }
    friend bool operator==(const ArchiveLayout&, const ArchiveLayout&) = default;
};

// The layout of a file of `length` bytes (both bounds of every range exclusive):
//    30 ch. v2  58,000,000 < L < 59,000,000       60 ch. v1  98,000,000 < L < 99,000,000
//    60 ch. v2 106,000,000 < L < 107,000,000      90 ch. v2 154,000,000 < L < 156,000,000
//   120 ch. v2 203,000,000 < L < 204,000,000     150 ch. v2 251,000,000 < L < 252,000,000
ArchiveLayout archiveLayoutForLength(qint64 length);
// The layout of the file at a stored path (mapped through hostPath); Missing when it does not exist.
ArchiveLayout archiveLayoutOfFile(const QString& archivePath);

// Bytes of the two raw arrays in the file.
inline constexpr qint64 rawValueBytes(int channelCount)
{
    return kSlots * (channelCount + 1) * qint64(sizeof(float));
}
inline constexpr qint64 kRawDerivedBytes = kSlots * OpenArchive::kDerivedChannels * qint64(sizeof(float));

// The tagged items of an archive as stored: items 2..40, and items 42..46. Throws TaggedValueError when a text is
// longer than 65,535 bytes.
QByteArray encodeArchiveHeader(const OpenArchive& archive);
QByteArray encodeDerivedMetadata(const OpenArchive& archive);
// Length of the version-2 file that SaveArchive would write. Throws TaggedValueError as above.
qint64 archiveFileLength(const OpenArchive& archive);

// The evaluation window's state that reading and saving use; the window owns it.
struct ArchiveWindowState {
    // As stored in the phone book or chosen in a dialog; files are opened through hostPath().
    QString archivePath;
    // The archive in memory may be written back to archivePath.
    bool archiveLoaded = false;
    // The chart date; SaveArchive stores it with the archive.
    int viewDay = 0;
    int viewMonth = 0;
    int viewYear = 0;
};

// Whether reading and saving show their failures in a message box. During the automatic collection nobody answers
// boxes: the caller reports the failure itself.
enum class ArchiveMessages { Show, Silent };

struct ArchiveReadResult {
    ArchiveLayout layout;
    bool opened = false;         // the file could be opened
    bool valuesComplete = false; // item 1 was read whole
    QString failure;             // the last failure's text, as shown; empty when the file was read without one

    bool ok() const { return layout.isArchive() && failure.isEmpty(); }
};

// Reads the file at window.archivePath into `archive`, which starts from a fresh object. Missing files and lengths
// without a layout read nothing (no message; `archive` is left empty). Otherwise every step is attempted; what could
// be read stays, everything else stays as sized (values 0, Variants Empty). A version-1 file is converted (derived
// channel 0 from channel 0, 1 from channel 60, 2..4 -997). Failures (not opened, read error, a file that ends before
// its last item or holds an unknown type code) are collected; the last one's text is shown in a message box with the
// exclamation icon and archiveLoaded stays False. Without a failure archiveLoaded becomes True.
// The formula-version steps and duration-curve defaults are the opener's next steps, not part of reading. Throws
// std::bad_alloc when the arrays cannot be allocated (the archive is then empty).
ArchiveReadResult ReadArchive(OpenArchive& archive, ArchiveWindowState& window,
                              ArchiveMessages messages = ArchiveMessages::Show);

enum class ArchiveSaveOutcome {
    NotLoaded, // archiveLoaded was False: nothing written
    Saved,
    Refused, // the file would leave its length range or a text is too long: nothing written
    Failed,  // writing failed: the old file is unchanged
};

// Writes the open archive to window.archivePath as a version-2 file, replacing the old file only when every byte is
// written and flushed. Copies the view date into storedViewDay/Month/Year first. A refusal or failure is shown in a
// message box with the exclamation icon ("Datenarchivierungsdatei kann nicht gespeichert werden: <path> (<reason>)");
// the old file stays as it was and no temporary file is left.
ArchiveSaveOutcome SaveArchive(OpenArchive& archive, const ArchiveWindowState& window,
                               ArchiveMessages messages = ArchiveMessages::Show);

} // namespace kovar
