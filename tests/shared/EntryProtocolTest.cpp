// The plant's protocol file: the text of every kind of entry, and when and where an entry is written.
#include "shared/ConnectionPlant.h"
#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"

#include "support/FileChecks.h"

#include "platform/Clock.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kovartest::fileBytes;
using kovartest::writeFileBytes;
namespace ep = kovar::EntryProtocol;

class EntryProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kovar::moduleState() = {};
        platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 5, 7)));
    }
    void TearDown() override
    {
        platform::Clock::reset();
        kovar::moduleState() = {};
    }

    // Selects `path` as the protocol file, valid as the phone book finds it.
    static void select(const QString& path)
    {
        kovar::ModuleState& ms = kovar::moduleState();
        ms.protocolFilePath = path;
        ms.protocolFileValid = ep::isUsable(path);
    }

    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

// Every kind of entry, one after the other into one file: each begins with its own line break and ends without one,
// so nothing of the entry before it is lost.
TEST_F(EntryProtocolTest, EveryKindOfEntryFollowsTheOneBeforeItByteForByte)
{
    const QString path = file("anlage.txt");
    const QByteArray created = "neu angelegt am:  11.12.2024\r\n";
    ASSERT_EQ(ep::creationLine(), created);
    ASSERT_TRUE(writeFileBytes(path, created));
    select(path);

    struct Entry {
        QByteArray text;
        QByteArray bytes;
    };
    const Entry entries[] = {
        {ep::dialEntry("01019", "0231 4711"), "\r\n\r\n11.12.2024 09:05:07  Anwahl: atd010190231 4711 "},
        {ep::dialEntry("", "0231 4711"), "\r\n\r\n11.12.2024 09:05:07  Anwahl: atd0231 4711 "},
        {ep::attemptEntry(ep::kPoolModem1), "\r\n\r\n11.12.2024 09:05:07  Verbindungsversuch mit: Voltaris Modem1 "},
        {ep::attemptEntry(ep::kPoolModem2), "\r\n\r\n11.12.2024 09:05:07  Verbindungsversuch mit: Voltaris Modem2 "},
        {ep::attemptEntry("anlage-3.example"),
         "\r\n\r\n11.12.2024 09:05:07  Verbindungsversuch mit: anlage-3.example "},
        {ep::connectEntry(), "\r\n11.12.2024 09:05:07  CONNECT "},
        {ep::remoteEntry(), "\r\n11.12.2024 09:05:07  *FERNBED "},
        {ep::hangUpEntry(), "\r\n11.12.2024 09:05:07  AUFGELEGT "},
        {ep::snapshotEntry("Display 11.12.2024 09:05:07\r\nKessel 1   55 Grad\r\n"),
         "\r\nDisplay 11.12.2024 09:05:07\r\nKessel 1   55 Grad\r\n"},
        // A recording: the controller's text in the chunks it came in, then its end.
        {"Protokoll Kessel", "Protokoll Kessel"},
        {"\r\nStoerung 12\xfc", "\r\nStoerung 12\xfc"},
        {ep::recordingEnd(), "\r\n\r\n"},
    };
    QByteArray expected = created;
    for (const Entry& e : entries) {
        EXPECT_EQ(e.text, e.bytes);
        EXPECT_TRUE(ep::appendFor(kovar::selectedPlant(), e.text));
        expected += e.bytes;
    }
    EXPECT_EQ(fileBytes(path), expected);
}

// An entry is written only while the protocol file is valid: at least 4 bytes. A write that fails is dropped.
TEST_F(EntryProtocolTest, OnlyAValidFileTakesEntriesAndAFailedWriteIsDropped)
{
    struct Case {
        const char* name;
        QByteArray before; // "<none>": no file
        bool written;
    };
    const Case cases[] = {
        {"3 bytes", "abc", false},
        {"4 bytes", "abcd", true},
        {"empty", "", false},
        {"missing", "<none>", false},
    };
    for (const Case& c : cases) {
        const QString path = file(c.name);
        if (c.before != "<none>") {
            ASSERT_TRUE(writeFileBytes(path, c.before));
        }
        select(path);
        EXPECT_EQ(kovar::moduleState().protocolFileValid, c.written) << c.name;
        EXPECT_EQ(ep::appendFor(kovar::selectedPlant(), ep::hangUpEntry()), c.written) << c.name;
        const QByteArray unchanged = c.before == "<none>" ? QByteArray("<missing>") : c.before;
        EXPECT_EQ(fileBytes(path), c.written ? c.before + "\r\n11.12.2024 09:05:07  AUFGELEGT " : unchanged) << c.name;
    }

    // Found valid, then its folder went away: nothing is written, nothing is made, and the caller goes on.
    QDir(dir.path()).mkdir(QStringLiteral("weg"));
    const QString gone = file("weg/anlage.txt");
    ASSERT_TRUE(writeFileBytes(gone, "neu angelegt"));
    select(gone);
    ASSERT_TRUE(QDir(file("weg")).removeRecursively());
    EXPECT_FALSE(ep::appendFor(kovar::selectedPlant(), ep::connectEntry()));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// Beyond 32,767 bytes entries still go to the end, and an entry follows whatever was appended meanwhile.
TEST_F(EntryProtocolTest, EntriesGoToTheCurrentEndOfALongFile)
{
    const QString path = file("lang.txt");
    const QByteArray before(70000, 'p');
    ASSERT_TRUE(writeFileBytes(path, before));
    select(path);
    ASSERT_TRUE(ep::appendFor(kovar::selectedPlant(), ep::connectEntry()));
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Append));
        other.write("fremd");
    }
    ASSERT_TRUE(ep::appendFor(kovar::selectedPlant(), ep::remoteEntry()));
    EXPECT_EQ(fileBytes(path),
              before + "\r\n11.12.2024 09:05:07  CONNECT " + "fremd" + "\r\n11.12.2024 09:05:07  *FERNBED ");
}

} // namespace
