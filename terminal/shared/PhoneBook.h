#pragma once

#include "shared/Variant.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The phone book of plants: its records, the arrays that hold them for the whole run, and the files "telefon.par"
// (601 legacy records, then 2011 records) and "dispauf.par" (601 stored display snapshots). The arrays live here so
// that every window can use them while the phone-book window is closed.
namespace kovar {

inline constexpr int kPhoneBookSize = 2011;       // records 0..2010
inline constexpr int kLegacyPhoneBookSize = 601;  // legacy records 0..600
inline constexpr int kDisplaySnapshotCount = 601; // stored snapshots 0..600
inline constexpr int kLastReachableEntry = 2000;  // the list reaches 0..2000 (positions 1..2001)
inline constexpr int kSwapTemporary = 2002;       // record the swap parks the second record in
inline constexpr double kInsertedSpareDate = 32874.0; // 1 January 1990

// The first ten fields of a record, as the older file layout stores them.
struct LegacyPhoneRecord {
    int16_t Index = 0;         // position at which an insert made the record; stored, never read
    Variant Name;
    Variant Number;            // telephone number, or a TCP/IP host when not only digits, blanks and commas
    Variant VisualisationFile;
    Variant ProtocolFile;
    Variant Remarks;
    int16_t CollectMode = 0;   // 8 = quarter-hour data collected automatically
    int32_t SpareLong1 = 0;
    int32_t SpareLong2 = 0;
    double SpareDate = 0.0;    // days since 30.12.1899

    friend bool operator==(const LegacyPhoneRecord&, const LegacyPhoneRecord&) = default;
};

// One plant: the legacy fields, then the archive path, the stored snapshots and nine spare values.
struct PhoneBookRecord : LegacyPhoneRecord {
    Variant QuarterHourFile;
    Variant Snapshot;
    std::array<Variant, 9> SpareText; // SpareText1 .. SpareText9

    friend bool operator==(const PhoneBookRecord&, const PhoneBookRecord&) = default;
};

using PhoneBookArray = std::array<PhoneBookRecord, kPhoneBookSize>;
using LegacyPhoneBookArray = std::array<LegacyPhoneRecord, kLegacyPhoneBookSize>;
using DisplaySnapshotArray = std::array<Variant, kDisplaySnapshotCount>;

// The run-long arrays.
PhoneBookArray& phoneBook();
LegacyPhoneBookArray& legacyPhoneBook();
DisplaySnapshotArray& displaySnapshots();

// What was read in this run, and from where. A file that could not be opened or held a value of unknown type was
// not read whole; its records are then never written back over it.
struct PhoneBookFileState {
    bool phoneBookReadWhole = false;
    QString phoneBookReadPath; // the stored path it was read from
    bool snapshotsReadWhole = false;
    QString snapshotsReadPath;
};
PhoneBookFileState& phoneBookFileState();

// Empties every record and snapshot and forgets what was read (a new run; tests).
void resetPhoneBook();

// Moving a record (insert, delete, swap) carries its fields Index to Snapshot; the spare texts stay where they are.
void moveRecordFields(PhoneBookRecord& to, const PhoneBookRecord& from);

// A variant field that holds something: neither Empty, Null nor an empty text.
bool holdsValue(const Variant& v);
// Any of the fields Name to Snapshot holds something (a number field: not 0; SpareDate is not looked at, since a
// record made by insert carries its date there).
bool recordHoldsData(const PhoneBookRecord& r);

// --- codec -------------------------------------------------------------------------------------------------------

// Both parts of "telefon.par" in file order. Throws TaggedValueError when a text is too long to be stored.
QByteArray encodePhoneBook(const LegacyPhoneBookArray& legacy, const PhoneBookArray& records);
// Reads the legacy records, then the records, each emptied first. Bytes behind the last record are ignored and a
// file that ends early leaves the rest empty. Returns false when a value of unknown type stopped the reading: the
// records read so far stay, the rest are empty.
bool decodePhoneBook(const QByteArray& bytes, LegacyPhoneBookArray& legacy, PhoneBookArray& records);

QByteArray encodeDisplaySnapshots(const DisplaySnapshotArray& values);
bool decodeDisplaySnapshots(const QByteArray& bytes, DisplaySnapshotArray& values);

// --- files -------------------------------------------------------------------------------------------------------

// Reads a phone-book file at a stored path. A missing file is created empty (when it can be) and reads as empty.
// True when the file was read whole: opened, and decoded up to its last record or its end.
bool readPhoneBookFile(const QString& storedPath, LegacyPhoneBookArray& legacy, PhoneBookArray& records);
bool readDisplaySnapshotFile(const QString& storedPath, DisplaySnapshotArray& values);

enum class PhoneBookImport {
    Read,       // read whole
    Missing,    // no file of that name: nothing read, nothing created
    Unreadable, // not opened, or not decoded to its last record or its end
};
// Reads a phone-book file chosen for import, as readPhoneBookFile does, but a missing file stays missing.
PhoneBookImport importPhoneBookFile(const QString& storedPath, LegacyPhoneBookArray& legacy, PhoneBookArray& records);

enum class SaveOutcome {
    Written,   // the file was replaced
    Refused,   // the records were not read whole from this path: nothing written, the user was told
    Cancelled, // writing failed and the user gave up: the old file stays whole
    Skipped,   // nothing to write (snapshots that were not read in this run)
};

// The one writer of "telefon.par" (at phoneBookPath): the legacy records and the records of the run-long arrays
// replace the file as a whole. Refuses, with a message, when the records in memory were not read whole from that
// path in this run. A failing write asks Retry/Cancel; the old file stays whole meanwhile.
SaveOutcome savePhoneBookFile();
// "dispauf.par" (at snapshotFilePath), written only when it was read whole from that path in this run; otherwise
// nothing happens. A failing write asks Retry/Cancel.
SaveOutcome saveDisplaySnapshotFile();

// --- numbers -----------------------------------------------------------------------------------------------------

// A telephone number: only blanks, commas and the digits 0 to 9 (an empty number is one too). Anything else names a
// TCP/IP host.
bool isPlainNumber(const QByteArray& number);
// Sets entryIsHost for the record at `index`: true when its Number is not a plain telephone number. An index outside
// 0..2010 (-1 = nothing selected) leaves it false.
void CheckNumberIsPlain(int index);

// Characters a dial string may carry before the number: digits, blank, ",", "*", "#" and W, P, T in either case.
bool isDialCharacter(char c);
bool isDialPrefix(const QByteArray& text);

} // namespace kovar
