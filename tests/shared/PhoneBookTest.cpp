/*
 * Exercises the phone-book and display-snapshot files against byte layouts built with StoredBytes:
 * reading into the legacy and current record arrays, writing back, and refusing to write what was
 * not read whole. The PhoneBookFiles fixture points the settings at telefon.par and dispauf.par in
 * a temporary folder and resets settings, module state and the phone book before each test, so
 * every test starts from empty arrays. Its load helper records in phoneBookFileState whether the
 * read was whole and from which path. savePhoneBookFile checks that state, so a load must come
 * before a save can write. Scripted dialogs answer the messages that a refused or failing save
 * shows.
 */
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"
#include "shared/TaggedValue.h"

#include "PhoneBookBytes.h"
#include "support/FileChecks.h"
#include "support/ScriptedDialogsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kovar::SaveOutcome;
using kovartest::FileSizeLimit;
using kovartest::inodeOf;
using kovar::VarType;
using kovar::Variant;
namespace pb = phonebookbytes;

namespace {

// The start of the message a refused save shows; each test appends the phone book's path to it.
const QString kRefused = QStringLiteral("Das Telefonbuch wurde nicht vollständig gelesen und wird nicht gespeichert: ");

class PhoneBookFiles : public kovartest::ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kovar::settings() = {};
        kovar::moduleState() = {};
        kovar::resetPhoneBook();
        // Both paths are set after the settings are cleared, so each test reads and writes only
        // inside its own temporary folder.
        kovar::settings().terminal.phoneBookPath = Variant::fromText(path("telefon.par"));
        kovar::settings().terminal.snapshotFilePath = Variant::fromText(path("dispauf.par"));
    }
    void TearDown() override
    {
        // The arrays are global, so they are reset here before the base fixture's TearDown runs.
        kovar::resetPhoneBook();
        ScriptedDialogsTest::TearDown();
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QByteArray bytesOf(const char* name) const { return kovartest::fileBytes(path(name)); }
    void write(const char* name, const QByteArray& bytes) const
    {
        ASSERT_TRUE(kovartest::writeFileBytes(path(name), bytes));
    }
    // Reads telefon.par into the run's arrays as the phone book's load does.
    bool load()
    {
        // Uses the path stored in the settings, so a test that changes phoneBookPath first reads
        // another file; the read state remembers that path for the save's check.
        const QString stored = kovar::settings().terminal.phoneBookPath.toString();
        kovar::PhoneBookFileState& files = kovar::phoneBookFileState();
        // False when a value of unknown type is met or the file cannot be opened; a file that ends
        // early still counts as whole.
        files.phoneBookReadWhole = kovar::readPhoneBookFile(stored, kovar::legacyPhoneBook(), kovar::phoneBook());
        files.phoneBookReadPath = stored;
        return files.phoneBookReadWhole;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PhoneBookFiles, EveryFieldIsReadAndWrittenBackByteForByteWithoutTheStaleTail)
{
    // withTail adds 19 stale bytes after the records; the save must write exactly the records
    // part.
    const pb::RichFile file = pb::richFile();
    write("telefon.par", file.withTail);
    ASSERT_TRUE(load());

    // Legacy record 0 holds the values richFile wrote, with CollectMode coming from its default
    // argument 8.
    const kovar::LegacyPhoneRecord& legacy = kovar::legacyPhoneBook()[0];
    EXPECT_EQ(legacy.Index, 7);
    EXPECT_EQ(legacy.Name.toString(), QStringLiteral("Alt Anlage"));
    EXPECT_EQ(legacy.CollectMode, 8);
    EXPECT_EQ(legacy.SpareLong2, 70000);
    EXPECT_EQ(legacy.SpareDate, 40000.5);
    EXPECT_EQ(kovar::legacyPhoneBook()[600].Name.toString(), QStringLiteral("Letzte alte"));

    const kovar::PhoneBookRecord& r = kovar::phoneBook()[0];
    EXPECT_EQ(r.Name.toString(), QStringLiteral("Müller Wärme"));
    EXPECT_EQ(r.Number.type(), VarType::Long);
    EXPECT_EQ(r.Remarks.toString(), QStringLiteral("Gruß ß"));
    EXPECT_EQ(r.SpareLong2, -1);
    EXPECT_EQ(r.SpareDate, 32874.0);
    EXPECT_EQ(r.Snapshot.toString(), QStringLiteral("Bild 1\r\nZeile 2\r\n"));
    // richFile wrote the nine spare values of record 0 in this order of types, so each slot must
    // keep its own variant type.
    const VarType spares[9] = {VarType::Null,    VarType::Long,    VarType::Currency, VarType::Date,  VarType::Byte,
                               VarType::Boolean, VarType::Integer, VarType::Double,   VarType::String};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.SpareText[std::size_t(i)].type(), spares[i]) << "SpareText" << i + 1;
    // Records 2001..2010 are carried in memory, and record 2002's SpareLong1 holds 2002 from
    // raw32(i).
    EXPECT_EQ(kovar::phoneBook()[2010].Name.toString(), QStringLiteral("R2010"));
    EXPECT_EQ(kovar::phoneBook()[2002].SpareLong1, 2002);

    EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Written);
    // The tail is gone and every other byte matches, spare types and carried records included.
    EXPECT_EQ(bytesOf("telefon.par"), file.records);
}

TEST_F(PhoneBookFiles, AShortFileReadsWholeWithTheRestEmpty)
{
    // Legacy records, then record 0 and half of record 1 (cut inside its Name).
    StoredBytes b;
    pb::emptyLegacyRecords(b, pb::kLegacyRecords);
    b.raw16(0).string("Erste").string("0231 12,34").empties(3).raw16(8).raw32(0).raw32(0).rawDouble(0.0).empties(11);
    // Record 1 stops partway through its Name value; the reader keeps the part that is present,
    // "Zwei", and leaves Number empty.
    b.raw16(1).bytes({8, 0, 10, 0}).append("Zwei");
    write("telefon.par", b.data());
    // A value set before the load shows that load clears every record, not only those the file
    // reaches.
    kovar::phoneBook()[5].Name = Variant::fromText(QStringLiteral("vorher"));

    ASSERT_TRUE(load());
    EXPECT_EQ(kovar::phoneBook()[0].Name.toString(), QStringLiteral("Erste"));
    EXPECT_EQ(kovar::phoneBook()[0].CollectMode, 8);
    EXPECT_EQ(kovar::phoneBook()[1].Index, 1);
    EXPECT_EQ(kovar::phoneBook()[1].Name.toString(), QStringLiteral("Zwei"));
    EXPECT_TRUE(kovar::phoneBook()[1].Number.isEmpty());
    EXPECT_TRUE(kovar::phoneBook()[5].Name.isEmpty()) << "every record is emptied before it is read";
    EXPECT_TRUE(kovar::phoneBook()[2010].Name.isEmpty());
}

TEST_F(PhoneBookFiles, WhatCannotBeReadWholeIsNeverWrittenBack)
{
    // A value of unknown type in record 5's Name: records 0..4 stay, the rest is empty, and no save may replace it.
    StoredBytes b;
    pb::emptyLegacyRecords(b, pb::kLegacyRecords);
    for (int i = 0; i < 5; ++i)
        b.raw16(int16_t(i)).string("Anlage " + QByteArray::number(i)).empties(4).raw16(0).raw32(0).raw32(0)
            .rawDouble(0.0).empties(11);
    // Reading stops at this value, so records 5 and later stay empty.
    b.raw16(5).unknownType(99);
    pb::emptyRecords(b, 10);
    write("telefon.par", b.data());
    // The inode lets the test show that the refused save neither rewrote nor replaced the file.
    const ino_t inode = inodeOf(path("telefon.par"));

    EXPECT_FALSE(load());
    EXPECT_EQ(kovar::phoneBook()[4].Name.toString(), QStringLiteral("Anlage 4"));
    EXPECT_EQ(kovar::phoneBook()[5].Index, 5);
    EXPECT_TRUE(kovar::phoneBook()[5].Name.isEmpty());
    EXPECT_TRUE(kovar::phoneBook()[6].Number.isEmpty());

    // The refusal is a message with an OK button and an exclamation icon that names the current
    // path.
    dialogs->expectMessage(kRefused + path("telefon.par"), platform::MsgResult::OK);
    EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Refused);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(bytesOf("telefon.par"), b.data());
    EXPECT_EQ(inodeOf(path("telefon.par")), inode);

    // Records never read in this run, or read from another path, are not written either.
    kovar::resetPhoneBook();
    // After resetPhoneBook no read state is left, so the save is refused again.
    dialogs->expectMessage(kRefused + path("telefon.par"), platform::MsgResult::OK);
    EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Refused);
    // A whole read from other.par does not allow writing telefon.par, because the read path
    // differs from the current phoneBookPath.
    write("other.par", pb::emptyFile());
    kovar::settings().terminal.phoneBookPath = Variant::fromText(path("other.par"));
    ASSERT_TRUE(load());
    kovar::settings().terminal.phoneBookPath = Variant::fromText(path("telefon.par"));
    dialogs->expectMessage(kRefused + path("telefon.par"), platform::MsgResult::OK);
    EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Refused);
    EXPECT_EQ(bytesOf("telefon.par"), b.data());

    // A file that cannot be opened (a folder in its place) is not read whole either.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ordner.par")));
    // A folder in the file's place makes the open fail, so load reports the read as not whole.
    kovar::settings().terminal.phoneBookPath = Variant::fromText(path("ordner.par"));
    EXPECT_FALSE(load());
}

TEST_F(PhoneBookFiles, AMissingFileIsCreatedEmptyAndReadsWhole)
{
    kovar::phoneBook()[0].Name = Variant::fromText(QStringLiteral("vorher"));
    // load creates the missing file with no bytes and counts it as read whole, after clearing the
    // records.
    EXPECT_TRUE(load());
    EXPECT_TRUE(QFile::exists(path("telefon.par")));
    EXPECT_EQ(bytesOf("telefon.par"), QByteArray());
    EXPECT_TRUE(kovar::phoneBook()[0].Name.isEmpty());
    // The save writes the full layout: 601 legacy records of 30 bytes plus 2011 records of 52
    // bytes, 18,030 + 104,572 = 122,602 bytes.
    EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Written);
    EXPECT_EQ(bytesOf("telefon.par"), pb::emptyFile());
    EXPECT_EQ(pb::emptyFile().size(), 122602);
}

TEST_F(PhoneBookFiles, AFailingWriteAsksRetryOrCancelAndKeepsTheOldFileWhole)
{
    const QByteArray old = pb::richFile().records;
    write("telefon.par", old);
    ASSERT_TRUE(load());
    kovar::phoneBook()[3].Name = Variant::fromText(QStringLiteral("neu"));
    const ino_t inode = inodeOf(path("telefon.par"));
    const QString failure = QStringLiteral("Telefonbuch kann nicht gespeichert werden: ") + path("telefon.par") +
                            QStringLiteral(" (File too large)");
    {
        // The limit of 4096 lies far below the full layout, so the write fails with "File too
        // large" and the dialog offers Retry or Cancel.
        FileSizeLimit limit(4096);
        dialogs->expectMessage(failure, platform::MsgResult::Cancel);
        EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Cancelled);
    }
    EXPECT_EQ(dialogs->shown().last().buttons, platform::MsgButtons::RetryCancel);
    // The old file keeps both its bytes and its inode, so the failed save left no partial file in
    // its place.
    EXPECT_EQ(bytesOf("telefon.par"), old);
    EXPECT_EQ(inodeOf(path("telefon.par")), inode);
    EXPECT_EQ(kovar::phoneBook()[3].Name.toString(), QStringLiteral("neu")) << "memory is kept";

    // Retry once the cause is gone: the file is replaced.
    {
        FileSizeLimit limit(4096);
        // The Retry answer first lifts the limit, so the next attempt succeeds.
        dialogs->expectMessage(failure, platform::MsgResult::Retry, [&limit] {
            limit.lift();
            return true;
        });
        EXPECT_EQ(kovar::savePhoneBookFile(), SaveOutcome::Written);
    }
    kovar::PhoneBookArray stored;
    kovar::LegacyPhoneBookArray storedLegacy;
    // The new file is decoded instead of being compared byte for byte, since record 3 changed.
    ASSERT_TRUE(kovar::decodePhoneBook(bytesOf("telefon.par"), storedLegacy, stored));
    EXPECT_EQ(stored[3].Name.toString(), QStringLiteral("neu"));
}

TEST_F(PhoneBookFiles, SnapshotFileRoundTripsAndIsWrittenOnlyWhenReadWhole)
{
    StoredBytes b;
    // Five values plus 596 empties make 601 values; the four "tail" bytes after them are dropped
    // when the file is saved.
    b.string("Schnappschuss \xe4").longValue(12).null().date(45000.5).string(QByteArray(3000, 'x'));
    b.empties(596);
    const QByteArray stored = b.data();
    write("dispauf.par", stored + "tail");

    kovar::PhoneBookFileState& files = kovar::phoneBookFileState();
    files.snapshotsReadWhole = kovar::readDisplaySnapshotFile(path("dispauf.par"), kovar::displaySnapshots());
    files.snapshotsReadPath = path("dispauf.par");
    ASSERT_TRUE(files.snapshotsReadWhole);
    // Index 4 holds the 3000-byte string whole.
    EXPECT_EQ(kovar::displaySnapshots()[4].rawBytes().size(), 3000);
    EXPECT_EQ(kovar::saveDisplaySnapshotFile(), SaveOutcome::Written);
    EXPECT_EQ(bytesOf("dispauf.par"), stored);

    // Not read in this run: the values in memory are not the file's, so the file stays.
    kovar::resetPhoneBook();
    // A file that was never read is Skipped, with no message scripted, unlike the phone book's
    // refusal.
    EXPECT_EQ(kovar::saveDisplaySnapshotFile(), SaveOutcome::Skipped);
    EXPECT_EQ(bytesOf("dispauf.par"), stored);

    // A value of unknown type: the values before it are kept, and nothing is written.
    write("dispauf.par", StoredBytes().string("a").unknownType(77).data());
    files.snapshotsReadWhole = kovar::readDisplaySnapshotFile(path("dispauf.par"), kovar::displaySnapshots());
    files.snapshotsReadPath = path("dispauf.par");
    EXPECT_FALSE(files.snapshotsReadWhole);
    EXPECT_EQ(kovar::displaySnapshots()[0].toString(), QStringLiteral("a"));
    EXPECT_EQ(kovar::saveDisplaySnapshotFile(), SaveOutcome::Skipped);
}

TEST(PhoneBookNumbers, PlainNumbersHostsAndDialPrefixes)
{
    struct Case {
        QByteArray text;
        bool plain;
        bool dialPrefix;
    };
    // Plain numbers hold only digits, spaces and commas, or nothing at all; dial prefixes also
    // allow *, #, and W, P and T in either case, but no dot, colon, hyphen, X or non-ASCII byte.
    const Case cases[] = {
        {"", true, true},
        {"0231 12,34", true, true},
        {"01019", true, true},
        {"192.168.0.1", false, false},
        {"anlage.example", false, false},
        {"10.0.0.1:23", false, false},
        {"0-231", false, false},
        {"*31#", false, true},
        {"0W1,p2T3", false, true},
        {"0wPt", false, true},
        {"0X1", false, false},
        {"\xe4", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(kovar::isPlainNumber(c.text), c.plain);
        EXPECT_EQ(kovar::isDialPrefix(c.text), c.dialPrefix);
    }
}

TEST(PhoneBookNumbers, CheckNumberIsPlainLooksAtTheRecordsNumber)
{
    // This test has no fixture, so it resets the global phone book and module state itself at both
    // ends.
    kovar::resetPhoneBook();
    kovar::moduleState() = {};
    kovar::phoneBook()[7].Number = Variant::fromText(QStringLiteral("anlage.example"));
    kovar::phoneBook()[8].Number = Variant::fromLong(5551234);
    kovar::phoneBook()[2010].Number = Variant::fromText(QStringLiteral("host"));
    struct Case {
        int index;
        bool host;
    };
    // Index 8's Long number and index 9's empty Number are not hosts, and indexes -1 and 2011 fall
    // outside 0..2010 and give false.
    for (const Case c : {Case{7, true}, Case{8, false}, Case{9, false}, Case{2010, true}, Case{-1, false},
                         Case{2011, false}}) {
        // Setting the opposite value first shows that each call wrote entryIsHost.
        kovar::moduleState().entryIsHost = !c.host;
        kovar::CheckNumberIsPlain(c.index);
        EXPECT_EQ(kovar::moduleState().entryIsHost, c.host) << c.index;
    }
    kovar::resetPhoneBook();
}
