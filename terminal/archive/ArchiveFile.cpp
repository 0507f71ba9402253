/*
 * Reads and writes an archive file in four parts: the raw quarter-hour array, the tagged header
 * items, the raw derived-channel array (version 2 only) and the tagged derived metadata. The
 * file's length alone gives its channel count and version through kLengthRanges, so a save whose
 * length would leave its range is refused. visitHeaderItems and visitDerivedMetadata set the item
 * order for both directions. ReadArchive collects failures in FileReading and marks the window
 * loaded only when none occurred; SaveArchive writes through AtomicFileWriter.
 */
#include "archive/ArchiveFile.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "shared/AtomicFile.h"
#include "shared/FileNumbers.h"
#include "shared/TaggedValue.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace kovar {

// The raw arrays go between memory and file as they are: the file is little endian.
static_assert(std::endian::native == std::endian::little, "the archive's raw arrays are stored little endian");

namespace {

struct LengthRange {
    int channelCount;
    int version;
    qint64 above; // exclusive bounds
    qint64 below;
};

// No two ranges overlap, so a length matches at most one entry, and each pair of channel count and
// version appears once, which rangeOf relies on.
constexpr LengthRange kLengthRanges[] = {
    {30, 2, 58000000, 59000000},   {60, 1, 98000000, 99000000},    {60, 2, 106000000, 107000000},
    {90, 2, 154000000, 156000000}, {120, 2, 203000000, 204000000}, {150, 2, 251000000, 252000000},
};

// Null for a pair the table lacks; ReadArchive calls it only with a layout that came from this
// table.
const LengthRange* rangeOf(int channelCount, int version)
{
    for (const LengthRange& r : kLengthRanges) {
        if (r.channelCount == channelCount && r.version == version)
            return &r;
    }
    return nullptr;
}

// Items 2..34, then 35..40 when `withSpareValues`, each handed to `visit` as a span of Variants (a single value as a
// span of one), in file order. Used for writing (const archive) and reading alike, so the order is written down once.
template <typename Archive, typename Visit> void visitHeaderItems(Archive& a, bool withSpareValues, Visit&& visit)
{
    for (auto* meta : {&a.channelNames, &a.channelUnits, &a.channelColours, &a.channelShown, &a.channelRightAxis})
        visit(std::span(*meta));
    for (auto* v : {&a.yRightMax, &a.yLeftMax, &a.yLeftMin, &a.yLeftStep, &a.yRightStep, &a.archiveSpareFlag,
                    &a.viewPeriod, &a.archiveStartYear, &a.controllerChannelCount, &a.storedViewDay,
                    &a.storedViewMonth, &a.storedViewYear, &a.formulaVersion, &a.archiveSpareInt1,
                    &a.archiveSpareInt2, &a.archiveSpareInt3, &a.formula1Factor})
        visit(std::span(v, 1));
    for (auto* terms : {&a.formula1Tracks, &a.formula1Operators, &a.formula2Tracks, &a.formula2Operators})
        visit(std::span(*terms));
    for (auto* v : {&a.formula1Text, &a.formula2Text, &a.formula2Factor, &a.durationCurveHours, &a.durationCurveSum,
                    &a.durationCurveMaxRatio, &a.durationCurveMinRatio})
        visit(std::span(v, 1));
    // Version-1 files end their header before items 35..40, so ReadArchive passes false for them.
    if (withSpareValues)
        visit(std::span(a.archiveSpareValues));
}

// Items 42..46.
template <typename Archive, typename Visit> void visitDerivedMetadata(Archive& a, Visit&& visit)
{
    for (auto* meta : {&a.derivedNames, &a.derivedUnits, &a.derivedColours, &a.derivedShown, &a.derivedRightAxis})
        visit(std::span(*meta));
}

QString damagedText(const QString& path)
{
    return QStringLiteral("Datenarchivierungsdatei ist unvollständig oder beschädigt: %1").arg(path);
}

QString cannotReadText(const QString& path, const QString& reason)
{
    return QStringLiteral("Datenarchivierungsdatei kann nicht gelesen werden: %1 (%2)").arg(path, reason);
}

QString cannotSaveText(const QString& path, const QString& reason)
{
    return QStringLiteral("Datenarchivierungsdatei kann nicht gespeichert werden: %1 (%2)").arg(path, reason);
}

// One read of an archive file; failures are collected, the last one counts.
class FileReading {
public:
    FileReading(const QString& storedPath, ArchiveReadResult& result)
        : path_(storedPath), file_(platform::hostPath(storedPath)), result_(result)
    {
    }

    bool open()
    {
        if (file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return true;
        fail(cannotReadText(path_, file_.errorString()));
        return false;
    }

    qint64 size() const { return file_.size(); }

    // `bytes` bytes from `offset` straight into `dest`; what cannot be read is set to 0. True when all was read.
    bool readRaw(qint64 offset, void* dest, qint64 bytes)
    {
        // A failed seek leaves done at 0, so the whole destination is zeroed and reported; a short
        // file gives the damaged text, a device error its own reason.
        char* out = static_cast<char*>(dest);
        qint64 done = 0;
        if (file_.seek(offset)) {
            while (done < bytes) {
                const qint64 n = file_.read(out + done, bytes - done);
                if (n <= 0)
                    break;
                done += n;
            }
        }
        if (done == bytes)
            return true;
        std::memset(out + done, 0, std::size_t(bytes - done));
        if (file_.error() != QFileDevice::NoError)
            fail(cannotReadText(path_, file_.errorString()));
        else
            fail(damagedText(path_));
        return false;
    }

    // Up to `bytes` bytes from `offset` (fewer at the end of the file).
    QByteArray readBytes(qint64 offset, qint64 bytes)
    {
        // A zero or negative count, as when the file ends before the offset, gives an empty array;
        // a read error is recorded, but what was read is still returned.
        if (bytes <= 0 || !file_.seek(offset))
            return {};
        QByteArray out = file_.read(bytes);
        if (file_.error() != QFileDevice::NoError)
            fail(cannotReadText(path_, file_.errorString()));
        return out;
    }

    // Reads a run of tagged items from `bytes` through `visitItems(readOne)`. False (damaged) when a type code is
    // unknown (the items after it stay as they are) or the items run past the end of `bytes`. `consumed` is how far
    // the items reached.
    template <typename VisitItems> bool readTagged(const QByteArray& bytes, VisitItems&& visitItems, qint64* consumed)
    {
        TaggedValueReader reader(bytes);
        try {
            visitItems([&](std::span<Variant> values) { reader.readVariants(values); });
        } catch (const TaggedValueError&) {
            fail(damagedText(path_));
            return false;
        }
        if (consumed)
            *consumed = reader.position();
        // consumed is set even when the items ran past the end, but ReadArchive uses it only after
        // a true result.
        if (reader.position() > reader.size()) {
            fail(damagedText(path_));
            return false;
        }
        return true;
    }

    // Each failure overwrites the one before, so the message shown is the latest.
    void fail(const QString& text) { result_.failure = text; }

private:
    QString path_;
    QFile file_;
    ArchiveReadResult& result_;
};

// A version-1 file has no derived channels: B1 comes from channel 0, B2 from channel 60, the others are -997; the
// rows of no date are 0. The metadata of channels 0 and 60 go with them.
void convertVersion1(OpenArchive& a)
{
    // Month row 0 and day row 0 carry no date and are zeroed whole; in a dated day the first k
    // floats (quarter row 0) are zeroed, and quarter rows 1 on get B1, B2 and three
    // kNotTransferred values.
    const SlotArray& values = a.quarterHourArchive();
    SlotArray& derived = a.derivedChannelBuffer();
    const int width = values.width();
    const bool hasChannel60 = a.channelCount() > 59;
    constexpr int k = OpenArchive::kDerivedChannels;
    for (int y = 0; y < kArchiveYears; ++y) {
        for (int m = 0; m < kMonthRows; ++m) {
            for (int d = 0; d < kDayRows; ++d) {
                float* out = derived.day(y, m, d);
                if (m == 0 || d == 0) {
                    std::fill_n(out, derived.dayValues(), 0.0f);
                    continue;
                }
                std::fill_n(out, k, 0.0f);
                const float* in = values.day(y, m, d);
                for (int q = 1; q < kQuarterRows; ++q) {
                    float* o = out + q * k;
                    const float* i = in + q * width;
                    o[0] = i[0];
                    // Without a channel 60, B2 is kNotTransferred like B3 to B5.
                    o[1] = hasChannel60 ? i[60] : kNotTransferred;
                    o[2] = o[3] = o[4] = kNotTransferred;
                }
            }
        }
    }

    // Defaults first, so B3..B5 (and B2 without channel 60) keep the default metadata while B1 and
    // B2 take that of their source channels.
    a.setDerivedMetadataDefaults();
    const auto take = [&a](int k, int channel) {
        a.derivedNames[k] = a.channelNames[channel];
        a.derivedUnits[k] = a.channelUnits[channel];
        a.derivedColours[k] = a.channelColours[channel];
        a.derivedShown[k] = a.channelShown[channel];
        a.derivedRightAxis[k] = a.channelRightAxis[channel];
    };
    take(0, 0);
    if (hasChannel60)
        take(1, 60);
}

} // namespace

ArchiveLayout archiveLayoutForLength(qint64 length)
{
    // A length below kMissingBelow gives the default ArchiveLayout; any other length outside every
    // range gives NoLayout, which keeps the two cases apart.
    if (length < kMissingBelow)
        return {};
    for (const LengthRange& r : kLengthRanges) {
        if (length > r.above && length < r.below)
            return {ArchiveLayout::Kind::Archive, r.channelCount, r.version};
    }
    return {ArchiveLayout::Kind::NoLayout, 0, 0};
}

ArchiveLayout archiveLayoutOfFile(const QString& archivePath)
{
    const QFileInfo info(platform::hostPath(archivePath));
    // A missing path or a directory gives the same default layout as a file that is too short.
    if (!info.exists() || !info.isFile())
        return {};
    return archiveLayoutForLength(info.size());
}

QByteArray encodeArchiveHeader(const OpenArchive& archive)
{
    TaggedValueWriter w;
    visitHeaderItems(archive, true, [&w](std::span<const Variant> values) { w.writeVariants(values); });
    return w.take();
}

QByteArray encodeDerivedMetadata(const OpenArchive& archive)
{
    TaggedValueWriter w;
    visitDerivedMetadata(archive, [&w](std::span<const Variant> values) { w.writeVariants(values); });
    return w.take();
}

qint64 archiveFileLength(const OpenArchive& archive)
{
    // The length a save of this archive would produce, in version-2 form: both raw arrays and both
    // tagged runs.
    return rawValueBytes(archive.channelCount()) + encodeArchiveHeader(archive).size() + kRawDerivedBytes
           + encodeDerivedMetadata(archive).size();
}

ArchiveReadResult ReadArchive(OpenArchive& archive, ArchiveWindowState& window, ArchiveMessages messages)
{
    ArchiveReadResult result;
    // The window counts as unloaded and the archive is cleared before anything else, so no early
    // return leaves half-read data marked as loaded.
    window.archiveLoaded = false;
    archive.clear();
    result.layout = archiveLayoutOfFile(window.archivePath);
    if (!result.layout.isArchive())
        return result;

    const int n = result.layout.channelCount;
    const int version = result.layout.version;
    archive.startFresh(n);
    SlotArray& values = archive.quarterHourArchive();
    SlotArray& derived = archive.derivedChannelBuffer();

    takeSharedFileNumber();
    FileReading file(window.archivePath, result);
    result.opened = file.open();
    if (!result.opened) {
        // A file that cannot be opened still leaves both arrays zeroed in the freshly sized
        // archive; the recorded failure keeps the window from being marked loaded.
        std::fill_n(values.data(), values.size(), 0.0f);
        std::fill_n(derived.data(), derived.size(), 0.0f);
    } else {
        // Item 1, then the tagged items up to the derived array. A file in its range cannot hold more tagged bytes
        // than the range leaves beside the raw arrays, so only that much is read for them, however the file ends.
        const qint64 length = file.size();
        const qint64 valueBytes = rawValueBytes(n);
        // valuesComplete records a short value array, but reading goes on, so the header and
        // metadata of a damaged file are still taken in.
        result.valuesComplete = file.readRaw(0, values.data(), valueBytes);
        const qint64 rawTotal = valueBytes + (version == 2 ? kRawDerivedBytes : 0);
        const qint64 taggedRoom = rangeOf(n, version)->below - rawTotal;
        const QByteArray header = file.readBytes(valueBytes, std::min(taggedRoom, length - valueBytes));
        qint64 headerBytes = 0;
        const bool headerRead = file.readTagged(
            header, [&](auto readOne) { visitHeaderItems(archive, version == 2, readOne); }, &headerBytes);

        if (version == 1) {
            // A version-1 file is converted whether or not its header could be read, since its
            // derived values come from the value array.
            convertVersion1(archive);
        } else if (!headerRead) {
            // Where the derived array starts is not known.
            std::fill_n(derived.data(), derived.size(), 0.0f);
        } else {
            // Example: a header that took H bytes puts the derived array at rawValueBytes(n) + H
            // and the metadata right after its kRawDerivedBytes.
            const qint64 derivedAt = valueBytes + headerBytes;
            file.readRaw(derivedAt, derived.data(), kRawDerivedBytes);
            const qint64 tailAt = derivedAt + kRawDerivedBytes;
            const QByteArray tail = file.readBytes(tailAt, std::min(taggedRoom, length - tailAt));
            // A damaged metadata run records a failure but keeps the derived values already read.
            file.readTagged(tail, [&](auto readOne) { visitDerivedMetadata(archive, readOne); }, nullptr);
        }
    }

    // Any failure, a short value array included, returns with the window unloaded; the message box
    // appears only when messages is Show.
    if (!result.failure.isEmpty()) {
        if (messages == ArchiveMessages::Show)
            platform::msgBox(result.failure, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return result;
    }
    window.archiveLoaded = true;
    return result;
}

ArchiveSaveOutcome SaveArchive(OpenArchive& archive, const ArchiveWindowState& window, ArchiveMessages messages)
{
    // Only an archive that was read without failure is written back, so a failed read never
    // overwrites its file.
    if (!window.archiveLoaded || !archive.isOpen())
        return ArchiveSaveOutcome::NotLoaded;

    // The shown day goes into the header items before encoding, as 16-bit integers.
    archive.storedViewDay = Variant::fromInteger(int16_t(window.viewDay));
    archive.storedViewMonth = Variant::fromInteger(int16_t(window.viewMonth));
    archive.storedViewYear = Variant::fromInteger(int16_t(window.viewYear));

    const auto refuse = [&window, messages]() {
        if (messages == ArchiveMessages::Show)
            platform::msgBox(cannotSaveText(window.archivePath, QStringLiteral("Texte zu lang für das Dateiformat")),
                             platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return ArchiveSaveOutcome::Refused;
    };
    QByteArray header, tail;
    // A TaggedValueError from encoding is reported as texts too long for the format, and nothing
    // is written.
    try {
        header = encodeArchiveHeader(archive);
        tail = encodeDerivedMetadata(archive);
    } catch (const TaggedValueError&) {
        return refuse();
    }
    // A file that left its length range could never be loaded again.
    const SlotArray& values = archive.quarterHourArchive();
    const SlotArray& derived = archive.derivedChannelBuffer();
    const qint64 length = values.byteSize() + header.size() + derived.byteSize() + tail.size();
    // The new length must fall in the range for this channel count as version 2, the only version
    // written; otherwise the save is refused before the file is touched.
    if (archiveLayoutForLength(length) != ArchiveLayout{ArchiveLayout::Kind::Archive, archive.channelCount(), 2})
        return refuse();

    takeSharedFileNumber();
    AtomicFileWriter writer(platform::hostPath(window.archivePath));
    // The four parts go out in the order ReadArchive reads them; the chain stops at the first
    // failed step, and abort is then called and the writer's error shown.
    const bool ok = writer.open() && writer.write(reinterpret_cast<const char*>(values.data()), values.byteSize())
                    && writer.write(header) && writer.write(reinterpret_cast<const char*>(derived.data()), derived.byteSize())
                    && writer.write(tail) && writer.commit();
    if (ok)
        return ArchiveSaveOutcome::Saved;
    writer.abort();
    if (messages == ArchiveMessages::Show)
        platform::msgBox(cannotSaveText(window.archivePath, writer.errorString()), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
    return ArchiveSaveOutcome::Failed;
}

} // namespace kovar
