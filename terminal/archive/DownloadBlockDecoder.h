#pragma once

#include "archive/SlotArray.h"
#include "shared/Variant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace kovar {

class OpenArchive;

// Where the blocks of a quarter-hour download go: the open archive's measured values, units, names and the
// controller's channel count.
struct DownloadTarget {
    SlotArray* values = nullptr;          // width channelCount + 1
    std::vector<Variant>* units = nullptr; // channelCount + 1 elements
    std::vector<Variant>* names = nullptr;
    Variant* controllerChannelCount = nullptr;
    int channelCount = 0;     // N
    int archiveStartYear = 2000;

    static DownloadTarget of(OpenArchive& archive);
};

// What the controller is told about a block.
enum class BlockAnswer { None, OK, ER };

// The outcome of one block.
enum class BlockOutcome {
    Ignored,           // no block is expected (the date range is being sent)
    InitAccepted,      // the channel count, units and names were taken
    Records,           // a record block was read (its records in range were stored)
    TransmissionError, // a copy, a length or a field did not hold; what was stored before the fault stays
    TooManyChannels,   // the controller has more channels than the archive: nothing stored
};

struct BlockResult {
    BlockOutcome outcome = BlockOutcome::Ignored;
    BlockAnswer answer = BlockAnswer::None;
    // The status line after the block (the last record's text for a record block); empty when unchanged.
    QString status;
    // Records stored: each counts once its first channel was stored.
    int storedRecords = 0;
    // After an accepted init block: where the text behind the last name begins (the rest stays in the block buffer).
    qsizetype consumed = 0;
    // The last record read: day, month, year index and quarter.
    int loopDay = 0;
    int loopMonth = 0;
    int loopYear = 0;
    int loopQuarter = 0;
};

// Reads the blocks a controller sends in a quarter-hour download, from the front with an index cursor:
//
// - init block (phase 2 or more): the channel count n twice (three characters each when characters 1..3 equal 4..6,
//   else two), then n unit pairs of 5 characters, then n name pairs of 14; every copy must equal its original
//   exactly. The count, and each unit and name as it is read, go into the target, so that a fault later in the block
//   leaves what came before it stored. A count above the archive's channel count is refused whole.
// - record blocks (phase 0 or less): quarter-hour packets (packetMode 1 or more) are one record, exactly 12 + 8n
//   characters with the end marker; four-hour packets 16 records, exactly 132 + 128n. A record is day, month, year
//   within the century and quarter (two characters each), then n value fields of 8. A record outside the archive's
//   ten years, days 1..31, months 1..12 or quarters 1..96 is skipped whole; the others are stored slot by slot.
//   Both kinds of block are answered "OK" once, also when records were skipped.
//
// The day is not compared with the month's length (31 February has its slot). Date and count fields are digits with
// blanks around them. Value fields: one with "***" anywhere is -999; any other is a number by the strict German
// rule (blanks around, a sign, digits with one decimal comma, an exponent; no grouping) within single precision.
//
// Nothing outside the target's in-range slots and its channels 1..n is ever written.
class DownloadBlockDecoder {
public:
    // `controllerChannelCount` is n for record blocks (the count of the last init block, or the archive's).
    static BlockResult decode(QByteArrayView block, int downloadPhase, int packetMode, int controllerChannelCount,
                              DownloadTarget& target);

    // One value field: -999 for "***", else the strict German number; nothing when it is not one.
    static std::optional<float> valueField(QByteArrayView field);
    // A date or count field: digits with blanks around them; nothing otherwise.
    static std::optional<int> wholeField(QByteArrayView field);

    // The status line of a record.
    static QString recordStatus(int day, int month, int year, int quarter);

    static constexpr int kValueWidth = 8;
    static constexpr int kRecordHead = 8;
    static constexpr int kMarkerLength = 4;
    static constexpr int kRecordsPerFourHours = 16;
    static constexpr qsizetype recordLength(int n) { return kRecordHead + qsizetype(kValueWidth) * n; }
    static constexpr qsizetype quarterHourBlockLength(int n) { return recordLength(n) + kMarkerLength; }
    static constexpr qsizetype fourHourBlockLength(int n)
    {
        return kRecordsPerFourHours * recordLength(n) + kMarkerLength;
    }
    // The most an init block of n channels is read from its front: the count twice, the unit and name pairs.
    static constexpr qsizetype initBlockReadLength(int n) { return 6 + qsizetype(10 + 28) * n; }
    // No archive has more channels.
    static constexpr int kMaxChannels = 150;
};

} // namespace kovar
