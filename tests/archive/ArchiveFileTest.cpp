/*
 * Exercises saving and reading of archive files: the byte layout of a new file, the mapping from
 * file length to channel count and version, round trips, conversion of version-1 files, and each
 * failure outcome. The ArchiveTest fixture provides the temporary directory helpers (path, files,
 * makeSparse, readAt, writeAt) and the dialogs that expect and record messages. StoredBytes builds
 * the tagged bytes of the item stream. A file is item 1 (the measured values), then the tagged
 * header items, the derived-value array and the metadata of the derived channels, in that order.
 */
#include "ArchiveTestSupport.h"

#include "archive/ArchiveFile.h"
#include "shared/FileNumbers.h"

#include "support/FileChecks.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <functional>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using archivetest::ArchiveTest;
using kovar::ArchiveLayout;
using kovar::ArchiveWindowState;
using kovar::OpenArchive;
using kovar::ArchiveSaveOutcome;
using kovar::Variant;

// 10 years × 13 months × 32 days × 97 quarter-hours = 403520 slots. Each slot holds 31 floats
// (channels 0..30) of 4 bytes: 403520 × 31 × 4 = 50036480.
constexpr qint64 kValues30 = 50036480;   // item 1 at 30 channels
// 50036480 for item 1, plus 1455 header bytes, plus 8070400 derived bytes, plus 200 bytes of
// derived metadata.
constexpr qint64 kNewFile30 = 58108535;  // a new 30-channel archive as saved
// 403520 slots × 5 derived channels × 4 bytes.
constexpr qint64 kDerivedBytes = 8070400;

Variant integer(int v)
{
    // Narrowed to 16 bits, the width of the stored integer type.
    return Variant::fromInteger(int16_t(v));
}

QByteArray floatBytes(float v)
{
    // The float's raw 32 bits with no type tag, as the value arrays hold them.
    return StoredBytes().raw32(std::bit_cast<uint32_t>(v)).data();
}

ArchiveLayout layout(int channels, int version)
{
    return {ArchiveLayout::Kind::Archive, channels, version};
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read gives an empty hash, so two unreadable files compare
    // equal.
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result();
}

// Every value, metadata item and header value of two archives.
void expectSameContents(const OpenArchive& a, const OpenArchive& b)
{
    ASSERT_EQ(a.channelCount(), b.channelCount());
    const kovar::SlotArray& va = a.quarterHourArchive();
    const kovar::SlotArray& vb = b.quarterHourArchive();
    EXPECT_EQ(std::memcmp(va.data(), vb.data(), std::size_t(va.byteSize())), 0) << "measured values";
    EXPECT_EQ(std::memcmp(a.derivedChannelBuffer().data(), b.derivedChannelBuffer().data(), std::size_t(kDerivedBytes)),
              0)
        << "derived values";
    EXPECT_EQ(a.channelNames, b.channelNames);
    EXPECT_EQ(a.channelUnits, b.channelUnits);
    EXPECT_EQ(a.channelColours, b.channelColours);
    EXPECT_EQ(a.channelShown, b.channelShown);
    EXPECT_EQ(a.channelRightAxis, b.channelRightAxis);
    EXPECT_EQ(a.derivedNames, b.derivedNames);
    EXPECT_EQ(a.derivedUnits, b.derivedUnits);
    EXPECT_EQ(a.derivedColours, b.derivedColours);
    EXPECT_EQ(a.derivedShown, b.derivedShown);
    EXPECT_EQ(a.derivedRightAxis, b.derivedRightAxis);
    // Pointers to members let one loop compare every header value, each with its own type.
    const Variant OpenArchive::*header[] = {
        &OpenArchive::yRightMax,          &OpenArchive::yLeftMax,           &OpenArchive::yLeftMin,
        &OpenArchive::yLeftStep,          &OpenArchive::yRightStep,         &OpenArchive::archiveSpareFlag,
        &OpenArchive::viewPeriod,         &OpenArchive::archiveStartYear,   &OpenArchive::controllerChannelCount,
        &OpenArchive::storedViewDay,      &OpenArchive::storedViewMonth,    &OpenArchive::storedViewYear,
        &OpenArchive::formulaVersion,     &OpenArchive::archiveSpareInt1,   &OpenArchive::archiveSpareInt2,
        &OpenArchive::archiveSpareInt3,   &OpenArchive::formula1Factor,     &OpenArchive::formula1Text,
        &OpenArchive::formula2Text,       &OpenArchive::formula2Factor,     &OpenArchive::durationCurveHours,
        &OpenArchive::durationCurveSum,   &OpenArchive::durationCurveMaxRatio, &OpenArchive::durationCurveMinRatio,
    };
    for (const auto member : header)
        EXPECT_EQ(a.*member, b.*member) << (a.*member).toString().toStdString();
    EXPECT_EQ(a.formula1Tracks, b.formula1Tracks);
    EXPECT_EQ(a.formula1Operators, b.formula1Operators);
    EXPECT_EQ(a.formula2Tracks, b.formula2Tracks);
    EXPECT_EQ(a.formula2Operators, b.formula2Operators);
    EXPECT_EQ(a.archiveSpareValues, b.archiveSpareValues);
}

using kovartest::WithoutPermissionOverride;

TEST_F(ArchiveTest, NewArchiveIsSavedInTheStoredLayout)
{
    OpenArchive a;
    a.buildNew(30, 2024, platform::Clock::today());
    // No shared file number exists before the first save; the save sets it to 1.
    EXPECT_TRUE(kovar::moduleState().sharedFileNumber.isEmpty());
    const ArchiveWindowState window{path("anlage.dat"), true, 15, 3, 2024};
    ASSERT_EQ(kovar::archiveFileLength(a), kNewFile30);
    ASSERT_EQ(kovar::SaveArchive(a, window), ArchiveSaveOutcome::Saved);
    EXPECT_EQ(kovar::moduleState().sharedFileNumber, integer(1));

    QFile f(window.archivePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    ASSERT_EQ(file.size(), kNewFile30);
    const QByteArray notTransferred("\x00\x40\x79\xC4", 4);
    // 397048 = 4 × 31 × 3202, where 3202 = ((0 × 13 + 1) × 32 + 1) × 97 + 1 is the slot of (0, 1,
    // 1, 1).
    EXPECT_EQ(file.mid(397048, 4), notTransferred) << "(0, 1, 1, 1, 0)";
    // The last float of item 1: 50036476 + 4 = kValues30.
    EXPECT_EQ(file.mid(50036476, 4), notTransferred) << "(9, 12, 31, 96, 30)";
    EXPECT_EQ(archivetest::countOffNewFill(reinterpret_cast<const float*>(file.constData()), kValues30 / 4, 31), 0);

    const QByteArray header = archivetest::newArchiveHeaderBytes(30, 2024, QDate(2024, 3, 15));
    ASSERT_EQ(header.size(), 1455);
    EXPECT_EQ(file.mid(kValues30, header.size()), header);
    // The derived array follows the 1455 header bytes directly.
    const qint64 derivedAt = kValues30 + header.size();
    EXPECT_EQ(archivetest::countOffNewFill(reinterpret_cast<const float*>(file.constData() + derivedAt),
                                           kDerivedBytes / 4, 5),
              0);
    EXPECT_EQ(file.mid(derivedAt + kDerivedBytes), archivetest::newDerivedMetadataBytes());
}

TEST_F(ArchiveTest, LengthGivesChannelCountAndVersion)
{
    // A default layout means a missing file. NoLayout means a file that exists but whose length
    // fits no layout.
    const ArchiveLayout missing;
    const ArchiveLayout none{ArchiveLayout::Kind::NoLayout, 0, 0};
    const struct {
        qint64 length;
        ArchiveLayout expected;
    } cases[] = {
        {999999, missing},           {1000000, none},           {58000000, none},
        {58000001, layout(30, 2)},   {58999999, layout(30, 2)}, {59000000, none},
        {98500000, layout(60, 1)},   {106500000, layout(60, 2)}, {155999999, layout(90, 2)},
        {203500000, layout(120, 2)}, {251999999, layout(150, 2)}, {252000000, none},
    };
    const QString file = path("laenge.dat");
    for (const auto& c : cases) {
        // makeSparse sets the length without writing data, so the large lengths cost no disk
        // space.
        makeSparse(file, c.length);
        EXPECT_EQ(kovar::archiveLayoutOfFile(file), c.expected) << c.length;
        EXPECT_EQ(kovar::archiveLayoutForLength(c.length), c.expected) << c.length;
    }
    EXPECT_EQ(kovar::archiveLayoutOfFile(path("gibtsnicht.dat")), missing);

    // Neither a missing file nor one without a layout is read, and neither gives a message.
    OpenArchive a;
    a.buildNew(30, 2024, platform::Clock::today());
    makeSparse(file, 1000000);
    // A file whose length has no layout and a file that does not exist both end the read before
    // anything is read.
    for (const QString& p : {file, path("gibtsnicht.dat")}) {
        ArchiveWindowState window{p, true, 1, 1, 2024};
        const kovar::ArchiveReadResult r = kovar::ReadArchive(a, window);
        EXPECT_FALSE(r.layout.isArchive());
        EXPECT_FALSE(r.opened);
        EXPECT_FALSE(window.archiveLoaded);
        EXPECT_FALSE(a.isOpen());
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(ArchiveTest, RoundTripKeepsValuesTypesAndTexts)
{
    const QString drives = path("drives");
    ASSERT_TRUE(QDir().mkpath(drives + QStringLiteral("/c/Daten")));
    const QByteArray savedDrives = qgetenv("KOVAR_DRIVES");
    // KOVAR_DRIVES maps drive letters to directories under its value, so "c:\Daten\Anlage.dat"
    // lands in drives/c/Daten. It is restored when the test ends.
    qputenv("KOVAR_DRIVES", drives.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("KOVAR_DRIVES", savedDrives); });

    OpenArchive a;
    a.buildNew(30, 2020, platform::Clock::today());
    a.value(0, 1, 1, 1, 1) = 21.347f;
    a.value(9, 12, 31, 96, 30) = -999.0f;
    // The memcmp in expectSameContents checks exact bits, so the subnormal and the NaN with a
    // payload must come back unchanged.
    a.value(4, 6, 15, 48, 17) = 1.0e-40f; // subnormal
    a.value(4, 6, 15, 49, 17) = std::bit_cast<float>(0x7FC01234u);
    a.derivedValue(1, 1, 1, 1, 4) = 3.5f;
    a.setPacketMode(0);
    a.channelNames[1] = Variant::fromText(QStringLiteral("Vorlauf Kessel Ä"));
    a.channelUnits[1] = Variant::fromText(QStringLiteral("°C"));
    a.channelColours[1] = Variant::fromLong(0x004080FF);
    a.channelColours[3] = integer(255);
    a.channelShown[3] = Variant::fromBoolean(true);
    a.channelRightAxis[4] = Variant::fromBoolean(true);
    a.derivedNames[0] = Variant::fromText(QStringLiteral("Wärme B1"));
    // fromBytes and fromText keep their different types through the file, as the check on
    // yLeftMax's type confirms.
    a.derivedNames[5] = Variant::fromBytes("frei");
    a.derivedShown[2] = Variant::fromBoolean(true);
    a.yLeftMax = Variant::fromBytes("100,0");
    a.yRightMax = Variant::fromSingle(2.5f);
    a.yLeftMin = Variant::fromLong(-20);
    a.archiveSpareFlag = Variant::fromBoolean(true);
    a.formula1Factor = Variant::fromDouble(0.25);
    a.formula1Text = Variant::fromText(QStringLiteral("Kessel – Rücklauf"));
    a.formula2Tracks[3] = integer(12);
    a.archiveSpareValues = {Variant::fromDate(45366.5), Variant::fromCurrencyUnits(125000), Variant::null(),
                            Variant::fromByte(7), Variant::fromBytes("Reserve"), Variant()};
    a.applyDurationDefaults();

    // With number 1 held, the save must take the next free number, 2.
    kovar::holdFileNumber(1); // as the open LOG file does
    const ArchiveWindowState window{QStringLiteral("c:\\Daten\\Anlage.dat"), true, 1, 2, 2021};
    ASSERT_EQ(kovar::SaveArchive(a, window), ArchiveSaveOutcome::Saved);
    kovar::releaseFileNumber(1);
    EXPECT_EQ(kovar::moduleState().sharedFileNumber, integer(2));
    // The save copies the window's view day, month and year into the archive.
    EXPECT_EQ(a.storedViewDay, integer(1));
    EXPECT_EQ(a.storedViewMonth, integer(2));
    EXPECT_EQ(a.storedViewYear, integer(2021));
    const QString file = drives + QStringLiteral("/c/Daten/Anlage.dat");
    // Texts are stored in code page 1252: "Ä" is one byte, C4, and "°" B0.
    const QByteArray names = StoredBytes().string("<1>-<2>").string("Vorlauf Kessel \xC4").data();
    EXPECT_EQ(readAt(file, kValues30, names.size()), names);
    // Name 0 takes 11 bytes and the other 30 names take 20 bytes each (16 characters plus the 4
    // bytes that a 2-character text also adds, giving 6 here). After them, unit 0 takes 4 bytes as
    // an empty text.
    EXPECT_EQ(readAt(file, kValues30 + 11 + 20 * 30 + 4, 6), StoredBytes().string("\xB0" "C").data()) << "unit 1";

    OpenArchive b;
    ArchiveWindowState opened{window.archivePath, false, 0, 0, 0};
    const kovar::ArchiveReadResult r = kovar::ReadArchive(b, opened);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.valuesComplete);
    EXPECT_EQ(r.layout, layout(30, 2));
    EXPECT_TRUE(opened.archiveLoaded);
    expectSameContents(a, b);
    EXPECT_EQ(b.yLeftMax.type(), kovar::VarType::String);
    EXPECT_EQ(b.packetMode(), 0) << "the 4-hour option holds at the next load";

    // Saved again, the file is the same byte for byte.
    const ArchiveWindowState again{path("zweit.dat"), true, 1, 2, 2021};
    ASSERT_EQ(kovar::SaveArchive(b, again), ArchiveSaveOutcome::Saved);
    EXPECT_EQ(fileHash(again.archivePath), fileHash(file));
}

TEST_F(ArchiveTest, Version1FileIsConvertedAndSavedAsVersion2)
{
    // A 60-channel version-1 file: item 1, then items 2..34 and nothing else.
    constexpr qint64 valueBytes = 98458880;
    constexpr int width = 61;
    const QString file = path("alt.dat");
    makeSparse(file, valueBytes);
    const int64_t slot = kovar::SlotArray::slotNumber(2, 7, 14, 33);
    // Channel 0 and channel 60 of this slot; the conversion turns them into derived channels 0 and
    // 1.
    writeAt(file, 4 * (0 + width * slot), floatBytes(5.0f));
    writeAt(file, 4 * (60 + width * slot), floatBytes(7.0f));

    StoredBytes items;
    // The version-1 item stream in file order: names, units, colours, two flag rows, header
    // values, two formulas, then the duration parameters.
    items.string("Kanal 0").strings(59, QByteArray(16, '-')).string("Au\xDF" "entemp.");
    items.string("kW").strings(59, "").string("\xB0" "C");
    items.longValue(0x00FF00).longs(59, 0).integer(255);
    items.boolean(true).booleans(59, false).boolean(true);
    items.booleans(60, false).boolean(true);
    items.integer(30).integer(100).integer(-10).integer(10).integer(3).boolean(false).integer(2).integer(2008);
    items.integer(60).integers(3, 7).integer(105).integer(2).integer(1).integer(2).doubleBits(archivetest::kDoubleOne);
    for (int formula = 0; formula < 2; ++formula)
        items.empty().integer(1).integer(2).integers(8, 0).empty().integer(1).integers(9, 2);
    items.string("---").string("---").doubleBits(archivetest::kDoubleOne);
    // The sum is stored as a Long, and the reading keeps that type.
    items.integer(8760).longValue(100000).integer(5).doubleBits(std::bit_cast<uint64_t>(0.2));
    writeAt(file, valueBytes, items.data());
    ASSERT_EQ(kovar::archiveLayoutOfFile(file), layout(60, 1));

    OpenArchive a;
    ArchiveWindowState window{file, false, 7, 7, 2008};
    const kovar::ArchiveReadResult r = kovar::ReadArchive(a, window);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_TRUE(window.archiveLoaded);
    ASSERT_EQ(a.channelCount(), 60);
    // Derived channels 2..4 get the fill value.
    const float expected[5] = {5.0f, 7.0f, -997.0f, -997.0f, -997.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(a.derivedValue(2, 7, 14, 33, k), expected[k]) << k;
    EXPECT_EQ(a.value(2, 7, 14, 33, 60), 7.0f) << "channel 60 keeps its values";
    // Undated rows (day 0, month 0 or quarter 0) are 0 in the converted derived array.
    EXPECT_EQ(a.derivedValue(0, 0, 5, 5, 1), 0.0f) << "rows of no date";
    EXPECT_EQ(a.derivedValue(9, 5, 0, 5, 2), 0.0f);
    EXPECT_EQ(a.derivedValue(9, 5, 5, 0, 2), 0.0f);
    EXPECT_EQ(a.derivedValue(9, 12, 31, 96, 4), -997.0f);

    // Derived channel 0 takes channel 0's metadata, 1 those of channel 60 (with the types they had).
    const std::array<Variant, 6> names = {Variant::fromBytes("Kanal 0"), Variant::fromBytes("Au\xDF" "entemp."),
                                          Variant::fromBytes("----------------"), Variant::fromBytes("----------------"),
                                          Variant::fromBytes("----------------"), Variant()};
    EXPECT_EQ(a.derivedNames, names);
    EXPECT_EQ(a.derivedUnits[0], Variant::fromBytes("kW"));
    EXPECT_EQ(a.derivedUnits[1], Variant::fromBytes("\xB0" "C"));
    EXPECT_EQ(a.derivedUnits[2], Variant::fromBytes(""));
    EXPECT_EQ(a.derivedColours[0], Variant::fromLong(0x00FF00));
    EXPECT_EQ(a.derivedColours[1], integer(255));
    EXPECT_EQ(a.derivedColours[3], Variant::fromLong(0));
    EXPECT_EQ(a.derivedShown[0], Variant::fromBoolean(true));
    EXPECT_EQ(a.derivedShown[1], Variant::fromBoolean(true));
    EXPECT_EQ(a.derivedRightAxis[0], Variant::fromBoolean(false));
    EXPECT_EQ(a.derivedRightAxis[1], Variant::fromBoolean(true));
    EXPECT_EQ(a.derivedRightAxis[4], Variant::fromBoolean(false));
    EXPECT_EQ(a.archiveStartYear, integer(2008));
    EXPECT_EQ(a.durationCurveSum, Variant::fromLong(100000));
    for (const Variant& spare : a.archiveSpareValues)
        EXPECT_TRUE(spare.isEmpty());

    // Written back as version 2 with Empty spare values just before the derived array.
    ASSERT_EQ(kovar::SaveArchive(a, window), ArchiveSaveOutcome::Saved);
    EXPECT_EQ(kovar::archiveLayoutOfFile(file), layout(60, 2));
    // The six Empty spare values take 2 bytes each, giving 12 zero bytes right after the version-1
    // items.
    EXPECT_EQ(readAt(file, valueBytes + items.data().size(), 12), QByteArray(12, '\0'));
    OpenArchive b;
    ArchiveWindowState reopened{file, false, 0, 0, 0};
    ASSERT_TRUE(kovar::ReadArchive(b, reopened).ok());
    expectSameContents(a, b);
}

TEST_F(ArchiveTest, OneHundredTwentyChannelsReadTheItemsBehindTheHeader)
{
    // A sparse 120-channel file with its tagged items at their offsets and extra bytes behind item 46.
    constexpr qint64 valueBytes = 195303680;
    const QString file = path("gross.dat");
    makeSparse(file, 203500000);
    QByteArray header = archivetest::newArchiveHeaderBytes(120, 2015, QDate(2016, 5, 4));
    // Drops the six Empty spare values (12 bytes) and appends six typed ones, which tests each tag
    // the reading must handle.
    header.chop(12);
    header += StoredBytes()
                  .string("Reserve")
                  .longValue(7)
                  .dateBits(std::bit_cast<uint64_t>(45366.25))
                  .currencyUnits(-15000)
                  .boolean(true)
                  .null()
                  .data();
    writeAt(file, valueBytes, header);
    const qint64 derivedAt = valueBytes + header.size();
    // Derived channel 4 at slot (1, 1, 1, 1): five floats per slot.
    writeAt(file, derivedAt + 4 * (4 + 5 * kovar::SlotArray::slotNumber(1, 1, 1, 1)), floatBytes(42.0f));
    StoredBytes tail;
    // Derived metadata: six names, then six units, colours, shown flags and right-axis flags, with
    // one item per row left Empty.
    tail.string("B1 W\xE4rme").strings(4, "x").string("frei");
    tail.strings(5, "kW").empty();
    tail.longValue(255).longs(4, 0).integer(3);
    tail.boolean(true).booleans(4, false).empty();
    tail.booleans(5, false).boolean(true);
    writeAt(file, derivedAt + kDerivedBytes, tail.data());

    OpenArchive a;
    ArchiveWindowState window{file, false, 0, 0, 0};
    const kovar::ArchiveReadResult r = kovar::ReadArchive(a, window);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(r.layout, layout(120, 2));
    EXPECT_EQ(a.channelNames[120], Variant::fromBytes("----------------"));
    EXPECT_EQ(a.storedViewYear, integer(2016));
    const std::array<Variant, 6> spares = {Variant::fromBytes("Reserve"), Variant::fromLong(7),
                                           Variant::fromDate(45366.25), Variant::fromCurrencyUnits(-15000),
                                           Variant::fromBoolean(true), Variant::null()};
    EXPECT_EQ(a.archiveSpareValues, spares);
    EXPECT_EQ(a.derivedValue(1, 1, 1, 1, 4), 42.0f);
    EXPECT_EQ(a.derivedNames[0], Variant::fromBytes("B1 W\xE4rme"));
    EXPECT_EQ(a.derivedNames[5], Variant::fromBytes("frei"));
    EXPECT_TRUE(a.derivedUnits[5].isEmpty());
    EXPECT_EQ(a.derivedColours[0], Variant::fromLong(255));
    EXPECT_EQ(a.derivedColours[5], integer(3));
    EXPECT_EQ(a.derivedShown[0], Variant::fromBoolean(true));
    EXPECT_EQ(a.derivedRightAxis[5], Variant::fromBoolean(true));
}

TEST_F(ArchiveTest, SmallerArchiveReplacesALargerFile)
{
    const QString file = path("anlage.dat");
    makeSparse(file, 251500000);
    OpenArchive a;
    a.buildNew(30, 2024, platform::Clock::today());
    ArchiveWindowState window{file, true, 15, 3, 2024};
    ASSERT_EQ(kovar::SaveArchive(a, window), ArchiveSaveOutcome::Saved);
    // The file shrinks to the new length, so a larger old file is replaced, not overwritten in
    // place.
    EXPECT_EQ(QFileInfo(file).size(), kNewFile30);
    ASSERT_TRUE(kovar::ReadArchive(a, window).ok());
    EXPECT_EQ(a.channelCount(), 30);
}

TEST_F(ArchiveTest, NothingIsWrittenWhileTheArchiveIsNotLoaded)
{
    const QString file = path("anlage.dat");
    writeAt(file, 0, "alter Inhalt");
    OpenArchive a;
    a.buildNew(30, 2024, platform::Clock::today());
    a.value(1, 1, 1, 1, 1) = 12.0f;
    const ArchiveWindowState window{file, false, 15, 3, 2024};
    // archiveLoaded is false, so the save does nothing: the old content stays, no file is added
    // and no file number is taken.
    EXPECT_EQ(kovar::SaveArchive(a, window), ArchiveSaveOutcome::NotLoaded);
    EXPECT_EQ(readAt(file, 0, 100), QByteArray("alter Inhalt"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("anlage.dat")});
    EXPECT_TRUE(kovar::moduleState().sharedFileNumber.isEmpty());
}

TEST_F(ArchiveTest, SaveFailingMidwayKeepsTheOldFile)
{
    const QString file = path("anlage.dat");
    OpenArchive a;
    a.buildNew(30, 2024, platform::Clock::today());
    const ArchiveWindowState window{file, true, 15, 3, 2024};
    ASSERT_EQ(kovar::SaveArchive(a, window), ArchiveSaveOutcome::Saved);
    const QByteArray before = fileHash(file);
    a.value(5, 5, 5, 5, 5) = 1.0f;

    // The disk takes only the first 10 MB of any file, as a full disk would.
    const QString text =
        QStringLiteral("Datenarchivierungsdatei kann nicht gespeichert werden: %1 (File too large)").arg(file);
    dialogs->expectMessage(text, platform::MsgResult::OK);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with "File too large" instead of ending
    // the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // 10 << 20 = 10485760 bytes. The limit and the signal handler are restored right after the
    // save, before any assertion can return.
    tight.rlim_cur = 10 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const ArchiveSaveOutcome outcome = kovar::SaveArchive(a, window);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome, ArchiveSaveOutcome::Failed);
    expectFailureShown(text);
    EXPECT_EQ(fileHash(file), before);
    EXPECT_EQ(files(), QStringList{QStringLiteral("anlage.dat")}) << "no temporary file is left";
    EXPECT_EQ(a.value(5, 5, 5, 5, 5), 1.0f) << "the archive in memory is unchanged";
}

TEST_F(ArchiveTest, SaveRefusesAFileOutsideItsLengthRange)
{
    const QString file = path("anlage.dat");
    OpenArchive a;
    a.buildNew(30, 2024, platform::Clock::today());
    const ArchiveWindowState window{file, true, 15, 3, 2024};
    const QString refusal =
        QStringLiteral("Datenarchivierungsdatei kann nicht gespeichert werden: %1 (Texte zu lang für das Dateiformat)")
            .arg(file);

    // Long names that bring the file to `length`.
    const std::vector<Variant> newNames = a.channelNames;
    // Each longer name replaces a 16-byte default, so it adds `add` bytes. The cap of 65535 − 16
    // keeps each text within 65535 bytes. For 58999999 the 891464 missing bytes take 13 full names
    // and 39717 bytes in a fourteenth.
    const auto namesForLength = [&a, &newNames](qint64 length) {
        a.channelNames = newNames;
        qint64 missing = length - kNewFile30;
        for (int c = 1; missing > 0; ++c) {
            const qint64 add = std::min<qint64>(missing, 65535 - 16);
            a.channelNames[c] = Variant::fromBytes(QByteArray(16 + add, 'n'));
            missing -= add;
        }
    };
    const struct {
        const char* label;
        std::function<void()> change;
        bool saved;
    } cases[] = {
        {"largest file of the range", [&] { namesForLength(58999999); }, true},
        {"one byte more", [&] { namesForLength(59000000); }, false},
        {"longest text", [&] { a.formula2Text = Variant::fromBytes(QByteArray(65535, 't')); }, true},
        {"text one byte longer", [&] { a.formula2Text = Variant::fromBytes(QByteArray(65536, 't')); }, false},
    };
    for (const auto& c : cases) {
        a.channelNames = newNames;
        a.formula2Text = Variant::fromBytes("---");
        c.change();
        // The hash of the file left by the previous case, which a refused save must keep.
        const QByteArray before = fileHash(file);
        if (!c.saved)
            dialogs->expectMessage(refusal, platform::MsgResult::OK);
        EXPECT_EQ(kovar::SaveArchive(a, window), c.saved ? ArchiveSaveOutcome::Saved : ArchiveSaveOutcome::Refused) << c.label;
        if (c.saved) {
            // It loads again.
            OpenArchive b;
            ArchiveWindowState reopened{file, false, 0, 0, 0};
            ASSERT_TRUE(kovar::ReadArchive(b, reopened).ok()) << c.label;
            EXPECT_EQ(b.channelNames, a.channelNames) << c.label;
            EXPECT_EQ(b.formula2Text, a.formula2Text) << c.label;
        } else {
            expectFailureShown(refusal);
            EXPECT_EQ(fileHash(file), before) << c.label;
        }
        EXPECT_EQ(files(), QStringList{QStringLiteral("anlage.dat")}) << c.label;
    }
}

TEST_F(ArchiveTest, DamagedFileKeepsWhatWasReadAndStaysUnloaded)
{
    const QString file = path("kaputt.dat");
    const QString damaged = QStringLiteral("Datenarchivierungsdatei ist unvollständig oder beschädigt: %1").arg(file);
    const struct {
        const char* label;
        qint64 length;
        QByteArray items; // at the start of item 2
        bool headerRead;  // the items up to the derived array were all there
    } cases[] = {
        // The derived array is cut off by the end of the file (the items before it read as Empty).
        {"ends before its last item", 58100000, StoredBytes().string("Kanal").data(), true},
        {"unknown type code", kNewFile30, StoredBytes().string("Kanal").bytes({99, 0}).integer(5).data(), false},
    };
    for (const auto& c : cases) {
        makeSparse(file, c.length);
        // Channel 1 of slot (0, 1, 1, 1), the only value written into item 1.
        writeAt(file, 4 * (1 + 31 * kovar::SlotArray::slotNumber(0, 1, 1, 1)), floatBytes(12.5f));
        writeAt(file, kValues30, c.items);
        // Element 7 of the derived array when items 2..40 are "Kanal" and 228 Empty values.
        writeAt(file, kValues30 + 9 + 2 * 228 + 4 * 7, floatBytes(3.0f));

        OpenArchive a;
        a.buildNew(30, 2024, platform::Clock::today());
        ArchiveWindowState window{file, true, 0, 0, 0};
        dialogs->expectMessage(damaged, platform::MsgResult::OK);
        const kovar::ArchiveReadResult r = kovar::ReadArchive(a, window);
        expectFailureShown(damaged);
        EXPECT_FALSE(r.ok()) << c.label;
        // The file was opened and item 1 read completely, yet the archive is not loaded.
        EXPECT_TRUE(r.opened) << c.label;
        EXPECT_TRUE(r.valuesComplete) << c.label;
        EXPECT_FALSE(window.archiveLoaded) << c.label;
        ASSERT_EQ(a.channelCount(), 30) << c.label;
        EXPECT_EQ(a.value(0, 1, 1, 1, 1), 12.5f) << c.label;
        EXPECT_EQ(a.value(0, 1, 1, 1, 2), 0.0f) << c.label;
        EXPECT_EQ(a.channelNames[0], Variant::fromBytes("Kanal")) << c.label;
        EXPECT_TRUE(a.channelNames[1].isEmpty()) << c.label;
        EXPECT_TRUE(a.yLeftMax.isEmpty()) << c.label;
        const kovar::SlotArray& derived = a.derivedChannelBuffer();
        EXPECT_EQ(derived.data()[derived.size() - 1], 0.0f) << c.label;
        const int64_t nonZero = std::count_if(derived.data(), derived.data() + derived.size(),
                                              [](float v) { return v != 0.0f; });
        // Only when the items up to the derived array were there is the partial derived array
        // read, and then element 7 is its only non-zero value.
        EXPECT_EQ(nonZero, c.headerRead ? 1 : 0) << c.label;
        EXPECT_EQ(derived.data()[7], c.headerRead ? 3.0f : 0.0f) << c.label;
        for (const Variant& v : a.derivedNames)
            EXPECT_TRUE(v.isEmpty()) << c.label;
        // The formula and duration steps are the opener's: reading did not run them.
        EXPECT_TRUE(a.formulaVersion.isEmpty()) << c.label;
    }
}

TEST_F(ArchiveTest, FileThatCannotBeOpenedIsReportedAsNotOpened)
{
    const QString file = path("gesperrt.dat");
    makeSparse(file, kNewFile30);
    writeAt(file, 0, floatBytes(1.0f));
    // Write-only permission, so opening the file for reading fails.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));

    OpenArchive a;
    ArchiveWindowState window{file, true, 0, 0, 0};
    const QString text =
        QStringLiteral("Datenarchivierungsdatei kann nicht gelesen werden: %1 (%2)")
            .arg(file, QCoreApplication::translate("QIODevice", "Permission denied"));
    dialogs->expectMessage(text, platform::MsgResult::OK);
    kovar::ArchiveReadResult r;
    {
        WithoutPermissionOverride noOverride;
        r = kovar::ReadArchive(a, window);
    }
    expectFailureShown(text);
    // The layout still comes from the length, even though the file cannot be read.
    EXPECT_EQ(r.layout, layout(30, 2));
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.valuesComplete);
    EXPECT_FALSE(window.archiveLoaded);
    EXPECT_EQ(a.value(0, 0, 0, 0, 0), 0.0f) << "nothing read: the arrays stay as sized";
    EXPECT_EQ(a.derivedValue(9, 12, 31, 96, 4), 0.0f);
    EXPECT_TRUE(a.channelNames[0].isEmpty());
    // The read took file number 1 even though the open failed.
    EXPECT_EQ(kovar::moduleState().sharedFileNumber, integer(1));
}

} // namespace
