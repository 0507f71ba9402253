/*
 * Keeps the phone book's run-long arrays and their file state in one heap object, and converts
 * them to and from the tagged-value bytes of the phone-book and snapshot files. Reading goes
 * through readFileBytes and then a decode function, which empties its arrays before filling them.
 * A read reports success only when the file opened and the decode did not stop. Saving encodes the
 * arrays and hands the bytes to writeWithRetry, after checking that phoneBookFileState records a
 * whole read from the path now in the settings; this file only reads and resets that state. Small
 * helpers tell a plain telephone number from a host name and check dial characters.
 */
#include "shared/PhoneBook.h"

#include "shared/AtomicFile.h"
#include "shared/FileNumbers.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"
#include "shared/TaggedValue.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace kovar {

namespace {

// One object for all four parts, so that a single static owns them and resetPhoneBook can empty
// them together.
struct PhoneBookMemory {
    PhoneBookArray phoneBook;
    LegacyPhoneBookArray legacyPhoneBook;
    DisplaySnapshotArray displaySnapshots;
    PhoneBookFileState files;
};

// Created on the first call; every later call returns the same object, which lives until the
// program ends.
PhoneBookMemory& memory()
{
    // On the heap: the records take about two megabytes.
    static const std::unique_ptr<PhoneBookMemory> instance = std::make_unique<PhoneBookMemory>();
    return *instance;
}

// The order of these writes is the file layout and must match readLegacyFields field for field;
// otherwise every later record is read shifted.
void writeLegacyFields(TaggedValueWriter& w, const LegacyPhoneRecord& r)
{
    w.writeInt16(r.Index);
    w.writeVariant(r.Name);
    w.writeVariant(r.Number);
    w.writeVariant(r.VisualisationFile);
    w.writeVariant(r.ProtocolFile);
    w.writeVariant(r.Remarks);
    w.writeInt16(r.CollectMode);
    w.writeInt32(r.SpareLong1);
    w.writeInt32(r.SpareLong2);
    w.writeDate(r.SpareDate);
}

// Field by field, so that a failure leaves the fields read before it in place.
void readLegacyFields(TaggedValueReader& r, LegacyPhoneRecord& into)
{
    into.Index = r.readInt16();
    into.Name = r.readVariant();
    into.Number = r.readVariant();
    into.VisualisationFile = r.readVariant();
    into.ProtocolFile = r.readVariant();
    into.Remarks = r.readVariant();
    into.CollectMode = r.readInt16();
    into.SpareLong1 = r.readInt32();
    into.SpareLong2 = r.readInt32();
    into.SpareDate = r.readDate();
}

// Whole also covers a file that was missing and just created, which yields no bytes.
enum class FileRead { Whole, Missing, Unopenable };
enum class WhenMissing { CreateEmpty, LeaveMissing };

// The file's bytes. A missing file is created empty and reads as no bytes, or, when `missing` says so, is left
// missing and reads as Missing.
FileRead readFileBytes(const QString& storedPath, QByteArray& bytes, WhenMissing missing = WhenMissing::CreateEmpty)
{
    bytes.clear();
    // An empty host path cannot be opened at all, so it is reported as Unopenable without touching
    // the disk.
    const QString path = platform::hostPath(storedPath);
    if (path.isEmpty())
        return FileRead::Unopenable;
    QFile file(path);
    takeSharedFileNumber();
    if (!QFileInfo::exists(path)) {
        if (missing == WhenMissing::LeaveMissing)
            return FileRead::Missing;
        // As opening for binary access does; a file that cannot be created still reads as an empty one.
        QFile created(path);
        // NewOnly fails when the file has appeared in the meantime; either way the call reports
        // Whole with no bytes.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            created.close();
        return FileRead::Whole;
    }
    if (!file.open(QIODevice::ReadOnly))
        return FileRead::Unopenable;
    bytes = file.readAll();
    // A read error after a successful open counts as Unopenable, although the caller still decodes
    // whatever bytes arrived.
    if (file.error() != QFileDevice::NoError)
        return FileRead::Unopenable;
    return FileRead::Whole;
}

// Writes `bytes` over the file at `storedPath`; a failure asks Retry/Cancel until it works or the user gives up.
SaveOutcome writeWithRetry(const QString& storedPath, const QByteArray& bytes, const QString& encodeFailure)
{
    // Left only by a successful write or by any answer other than Retry.
    for (;;) {
        // encodeFailure never changes between passes, so after an encoding error Retry shows the
        // same box again without trying to write.
        QString reason = encodeFailure;
        takeSharedFileNumber();
        // The && short-circuits: when there is already a reason, no write is attempted.
        if (reason.isEmpty() && replaceFileAtomically(platform::hostPath(storedPath), bytes, &reason))
            return SaveOutcome::Written;
        const platform::MsgResult answer = platform::msgBox(
            QStringLiteral("Telefonbuch kann nicht gespeichert werden: %1 (%2)").arg(storedPath, reason),
            platform::MsgButtons::RetryCancel, platform::MsgIcon::Exclamation);
        if (answer != platform::MsgResult::Retry)
            return SaveOutcome::Cancelled;
    }
}

} // namespace

PhoneBookArray& phoneBook()
{
    return memory().phoneBook;
}

LegacyPhoneBookArray& legacyPhoneBook()
{
    return memory().legacyPhoneBook;
}

DisplaySnapshotArray& displaySnapshots()
{
    return memory().displaySnapshots;
}

PhoneBookFileState& phoneBookFileState()
{
    return memory().files;
}

void resetPhoneBook()
{
    PhoneBookMemory& m = memory();
    m.phoneBook.fill(PhoneBookRecord{});
    m.legacyPhoneBook.fill(LegacyPhoneRecord{});
    m.displaySnapshots.fill(Variant{});
    // Clearing the read paths and flags makes both save functions refuse or skip until the files
    // are read again.
    m.files = {};
}

void moveRecordFields(PhoneBookRecord& to, const PhoneBookRecord& from)
{
    // Assigning through the base type copies exactly the ten legacy fields; SpareText of `to` is
    // left as it was.
    static_cast<LegacyPhoneRecord&>(to) = static_cast<const LegacyPhoneRecord&>(from);
    to.QuarterHourFile = from.QuarterHourFile;
    to.Snapshot = from.Snapshot;
}

bool holdsValue(const Variant& v)
{
    // A text variant whose bytes are empty counts as no value, just like Empty and Null.
    return !v.isEmpty() && !v.isNull() && !(v.isString() && v.rawBytes().isEmpty());
}

bool recordHoldsData(const PhoneBookRecord& r)
{
    // Index, SpareDate and SpareText are not looked at; for example, a record whose only field set
    // is CollectMode 8 still counts as holding data through the check below.
    for (const Variant* v : {&r.Name, &r.Number, &r.VisualisationFile, &r.ProtocolFile, &r.Remarks,
                             &r.QuarterHourFile, &r.Snapshot})
        if (holdsValue(*v))
            return true;
    return r.CollectMode != 0 || r.SpareLong1 != 0 || r.SpareLong2 != 0;
}

QByteArray encodePhoneBook(const LegacyPhoneBookArray& legacy, const PhoneBookArray& records)
{
    TaggedValueWriter w;
    // Only a capacity estimate: 601 × 30 + 2011 × 52 + 4096 = 126698 bytes; a larger output simply
    // grows the buffer.
    w.reserve(kLegacyPhoneBookSize * 30 + kPhoneBookSize * 52 + 4096);
    // Every slot is written, empty ones too, so the file always carries all 601 legacy records
    // ahead of the 2011 records.
    for (const LegacyPhoneRecord& r : legacy)
        writeLegacyFields(w, r);
    for (const PhoneBookRecord& r : records) {
        writeLegacyFields(w, r);
        w.writeVariant(r.QuarterHourFile);
        w.writeVariant(r.Snapshot);
        w.writeVariants(r.SpareText);
    }
    return w.take();
}

bool decodePhoneBook(const QByteArray& bytes, LegacyPhoneBookArray& legacy, PhoneBookArray& records)
{
    // Emptying first is what makes an early end of the bytes leave the remaining records empty.
    legacy.fill(LegacyPhoneRecord{});
    records.fill(PhoneBookRecord{});
    TaggedValueReader r(bytes);
    try {
        for (LegacyPhoneRecord& record : legacy) {
            // The end is tested only between records, so an empty file returns true with every
            // record empty.
            if (r.atEnd())
                return true;
            readLegacyFields(r, record);
        }
        for (PhoneBookRecord& record : records) {
            if (r.atEnd())
                return true;
            readLegacyFields(r, record);
            record.QuarterHourFile = r.readVariant();
            record.Snapshot = r.readVariant();
            for (Variant& v : record.SpareText)
                v = r.readVariant();
        }
    } catch (const TaggedValueError&) {
        // Records decoded before the failure, and the fields of the current record read before it,
        // stay in the arrays.
        return false;
    }
    return true;
}

QByteArray encodeDisplaySnapshots(const DisplaySnapshotArray& values)
{
    TaggedValueWriter w;
    w.writeVariants(values);
    return w.take();
}

bool decodeDisplaySnapshots(const QByteArray& bytes, DisplaySnapshotArray& values)
{
    values.fill(Variant{});
    TaggedValueReader r(bytes);
    try {
        for (Variant& v : values) {
            if (r.atEnd())
                return true;
            v = r.readVariant();
        }
    } catch (const TaggedValueError&) {
        return false;
    }
    return true;
}

bool readPhoneBookFile(const QString& storedPath, LegacyPhoneBookArray& legacy, PhoneBookArray& records)
{
    QByteArray bytes;
    const FileRead read = readFileBytes(storedPath, bytes);
    // Decoding runs even when the read failed, so an unopenable file still leaves the arrays
    // emptied.
    const bool decoded = decodePhoneBook(bytes, legacy, records);
    return read == FileRead::Whole && decoded;
}

PhoneBookImport importPhoneBookFile(const QString& storedPath, LegacyPhoneBookArray& legacy, PhoneBookArray& records)
{
    QByteArray bytes;
    const FileRead read = readFileBytes(storedPath, bytes, WhenMissing::LeaveMissing);
    // Returning before the decode leaves the caller's arrays exactly as they were.
    if (read == FileRead::Missing)
        return PhoneBookImport::Missing;
    const bool decoded = decodePhoneBook(bytes, legacy, records);
    // && binds tighter than ?:, so Read needs both a whole read and a complete decode.
    return read == FileRead::Whole && decoded ? PhoneBookImport::Read : PhoneBookImport::Unreadable;
}

bool readDisplaySnapshotFile(const QString& storedPath, DisplaySnapshotArray& values)
{
    QByteArray bytes;
    const FileRead read = readFileBytes(storedPath, bytes);
    const bool decoded = decodeDisplaySnapshots(bytes, values);
    return read == FileRead::Whole && decoded;
}

SaveOutcome savePhoneBookFile()
{
    const QString path = settings().terminal.phoneBookPath.toString();
    const PhoneBookFileState& state = phoneBookFileState();
    // The paths are compared as stored strings; if the settings path changed after the read, the
    // save is refused even when the same file is meant.
    if (!state.phoneBookReadWhole || state.phoneBookReadPath != path) {
        platform::msgBox(
            QStringLiteral("Das Telefonbuch wurde nicht vollständig gelesen und wird nicht gespeichert: ") + path,
            platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return SaveOutcome::Refused;
    }
    QByteArray bytes;
    QString encodeFailure;
    try {
        bytes = encodePhoneBook(legacyPhoneBook(), phoneBook());
    } catch (const TaggedValueError& e) {
        // The encoding error becomes the reason that writeWithRetry shows in its Retry/Cancel box,
        // and then no write is attempted.
        encodeFailure = e.text();
    }
    return writeWithRetry(path, bytes, encodeFailure);
}

SaveOutcome saveDisplaySnapshotFile()
{
    const QString path = settings().terminal.snapshotFilePath.toString();
    const PhoneBookFileState& state = phoneBookFileState();
    // Unlike the phone book, no message is shown: the snapshots are simply not written.
    if (!state.snapshotsReadWhole || state.snapshotsReadPath != path)
        return SaveOutcome::Skipped;
    QByteArray bytes;
    QString encodeFailure;
    try {
        bytes = encodeDisplaySnapshots(displaySnapshots());
    } catch (const TaggedValueError& e) {
        encodeFailure = e.text();
    }
    return writeWithRetry(path, bytes, encodeFailure);
}

bool isPlainNumber(const QByteArray& number)
{
    // An empty number has no characters to reject, so it counts as plain.
    for (const char c : number)
        if (c != ' ' && c != ',' && (c < '0' || c > '9'))
            return false;
    return true;
}

void CheckNumberIsPlain(int index)
{
    bool& entryIsHost = moduleState().entryIsHost;
    // Cleared first, so that an index out of range leaves the flag false rather than holding the
    // previous entry's value.
    entryIsHost = false;
    if (index < 0 || index >= kPhoneBookSize)
        return;
    entryIsHost = !isPlainNumber(phoneBook()[std::size_t(index)].Number.toBytes());
}

bool isDialCharacter(char c)
{
    switch (c) {
    case ' ': case ',': case '*': case '#':
    case 'W': case 'w': case 'P': case 'p': case 'T': case 't':
        return true;
    default:
        return c >= '0' && c <= '9';
    }
}

bool isDialPrefix(const QByteArray& text)
{
    for (const char c : text)
        if (!isDialCharacter(c))
            return false;
    return true;
}

} // namespace kovar
