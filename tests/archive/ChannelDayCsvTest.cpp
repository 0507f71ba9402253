/*
 * Tests the export that writes one CSV file per channel and day into a folder under the drives
 * root named by KOVAR_DRIVES. Each test builds a new archive, runs ChannelDayCsv::writeAll over
 * it, and checks three things: the Outcome's kind, its file count and error text, and the files
 * left on disk. File names have the form "Norvale_<name>_1_Day_<ddmmyyyy>.csv". The channel name
 * in them is cut to 14 characters, and characters that cannot stand in a file name become
 * underscores.
 */
#include "archive/ChannelDayCsv.h"
#include "archive/ExportWriter.h"

#include "ExportTestSupport.h"

#include "support/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

using exporttest::bytes;
using kovar::ChannelDayCsv;
using kovar::ChartDate;
using kovar::Variant;

// An export folder under a drives folder of the test's own.
class ChannelDayCsvTest : public ::testing::Test {
protected:
    // The drives root must point at the temporary directory before the export folder is created,
    // so that folder() and ChannelDayCsv::folder() resolve to the same place. An invalid temporary
    // directory ends the test at once.
    void SetUp() override
    {
        ASSERT_TRUE(drives.isValid());
        qputenv("KOVAR_DRIVES", QFile::encodeName(drives.path()));
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void TearDown() override { qunsetenv("KOVAR_DRIVES"); }

    // The export folder relative to the drives root. The first test checks that
    // ChannelDayCsv::folder() yields exactly this path while KOVAR_DRIVES is set.
    QString folder() const { return drives.filePath(QStringLiteral("c/Daten/Datencsv")); }

    QTemporaryDir drives;
    // A fresh archive for each test. The counts below show it exports two channels over 1 to 20
    // January 2014.
    kovar::OpenArchive a = exporttest::newArchive();
};

TEST_F(ChannelDayCsvTest, ANewArchiveGivesFortyFilesInTheFolder)
{
    EXPECT_EQ(ChannelDayCsv::folder(), folder());
    const ChannelDayCsv csv(a);
    ASSERT_EQ(csv.channelCount(), 2);
    const ChannelDayCsv::Outcome outcome = csv.writeAll();
    EXPECT_EQ(outcome.kind, ChannelDayCsv::Outcome::Written);
    // 40 is 2 channels times 20 days, counted even when a later file overwrites an earlier one.
    EXPECT_EQ(outcome.files, 40);
    // Both channels carry the default name, 16 hyphens, of which the first 14 enter the file name: the second
    // channel's file replaces the first one's.
    QStringList files = exporttest::filesIn(folder());
    ASSERT_EQ(files.size(), 20);
    EXPECT_EQ(files.first(), QStringLiteral("Norvale_--------------_1_Day_01012014.csv"));
    EXPECT_EQ(files.last(), QStringLiteral("Norvale_--------------_1_Day_20012014.csv"));

    a.channelNames[1] = exporttest::bytes("Eins");
    a.channelNames[2] = exporttest::bytes("Zwei");
    // The export does not empty the folder first.
    ASSERT_EQ(ChannelDayCsv(a).writeAll().files, 40);
    files = exporttest::filesIn(folder()).filter(QStringLiteral("_1_Day_"));
    // The 20 hyphen-named files from the first export remain, and 20 files each for Eins and Zwei
    // are added: 60 in all.
    EXPECT_EQ(files.size(), 60);
    EXPECT_EQ(files.filter(QStringLiteral("Norvale_Eins_1_Day_")).size(), 20);
}

// Examples of the name rules. Runs of stored underscores collapse to one, replaced characters each
// become their own underscore, and a 15-character name keeps only its first 14 characters.
TEST_F(ChannelDayCsvTest, FileNamesFromChannelNames)
{
    const struct {
        const char* stored;
        const char* name;
    } cases[] = {
        {"Vorlauf_HK1", "Norvale_Vorlauf_HK1_1_Day_05012014.csv"},
        {"abc___________", "Norvale_abc_1_Day_05012014.csv"}, // the 14th is "_": "1_Day_" follows
        {"ab_", "Norvale_ab__1_Day_05012014.csv"},            // the empty positions reset the run
        {"a__b", "Norvale_a_b_1_Day_05012014.csv"},
        {"----------------", "Norvale_--------------_1_Day_05012014.csv"},
        {"../../x", "Norvale_.._.._x_1_Day_05012014.csv"},
        {"a\\b:c", "Norvale_a_b_c_1_Day_05012014.csv"},
        {"*?\"<>|\t", "Norvale_________1_Day_05012014.csv"},
        {"K\xFChl", "Norvale_K\xC3\xBChl_1_Day_05012014.csv"}, // UTF-8 on this machine
        {"Vorlauf HK1    ", "Norvale_Vorlauf HK1   _1_Day_05012014.csv"},
    };
    for (const auto& c : cases) {
        a.channelNames[1] = bytes(c.stored);
        // The channel name changes between cases while the date stays 5 January 2014. Streaming
        // the stored bytes names the failing case.
        EXPECT_EQ(ChannelDayCsv(a).fileName(1, {5, 1, 2014}), QString::fromUtf8(c.name)) << c.stored;
    }
    EXPECT_EQ(ChannelDayCsv::reducedName("abc___________"), "abc_1_Day_");
}

// Path separators and ".." in channel names must not lead the written file out of the export
// folder.
TEST_F(ChannelDayCsvTest, EveryNameStaysOneFileInTheFolder)
{
    a.channelNames[1] = bytes("../../x");
    a.channelNames[2] = bytes("a/b\\c");
    ASSERT_EQ(ChannelDayCsv(a).writeAll().files, 40);
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Norvale_.._.._x_1_Day_05012014.csv")));
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Norvale_a_b_c_1_Day_05012014.csv")));
    // Neither the drives root nor its "c" folder gets a file, so no name climbed out of the
    // folder.
    EXPECT_EQ(QDir(drives.path()).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(QDir(drives.filePath(QStringLiteral("c"))).entryList(QDir::Files).size(), 0);
    // pathInFolder rejects a name that would leave the folder or that contains a separator.
    EXPECT_FALSE(ChannelDayCsv::pathInFolder(folder(), QStringLiteral("..")));
    EXPECT_FALSE(ChannelDayCsv::pathInFolder(folder(), QStringLiteral("a/b")));
}

// Checks the exact bytes of one day's file: three header lines, then 96 quarter-hour rows. Values
// are written with a decimal comma and two places, while both missing markers are written as
// "0.00".
TEST_F(ChannelDayCsvTest, AFilesBytes)
{
    a.channelNames[1] = bytes("Vorlauf HK1   ");
    a.channelUnits[1] = bytes("\xB0" "C   ");
    QByteArray expected = "Name: Vorlauf HK1   \nEinheit: \xB0" "C   \nDatum/Zeit;Wert\n";
    static const char* const minutes[] = {":00:00", ":15:00", ":30:00", ":45:00"};
    for (int q = 1; q <= 96; ++q) {
        QByteArray v;
        // The quarter number modulo 4 picks the case. For example, q = 4 stores -3.5 and expects
        // "-3,50", and q = 1 stores 1.125 and expects "1,13".
        if (q % 4 == 0) {
            a.value(0, 1, 5, q, 1) = -3.5f;
            v = "-3,50";
        } else if (q % 4 == 1) {
            a.value(0, 1, 5, q, 1) = float(q) + 0.125f;
            v = QByteArray::number(q) + ",13";
        } else {
            // Both -999 and -997 are written as "0.00", with a full stop.
            a.value(0, 1, 5, q, 1) = q % 4 == 2 ? -999.0f : -997.0f;
            v = "0.00";
        }
        // The hour is (q - 1) / 4 and the minute comes from (q - 1) % 4. So q = 1 gives 0:00:00
        // and q = 96 gives 23:45:00.
        expected += "5.1.2014  " + QByteArray::number((q - 1) / 4) + minutes[(q - 1) % 4] + ";" + v + "\n";
    }
    ASSERT_EQ(ChannelDayCsv(a).writeAll().kind, ChannelDayCsv::Outcome::Written);
    const QByteArray file =
        kovartest::fileBytes(folder() + QStringLiteral("/Norvale_Vorlauf HK1   _1_Day_05012014.csv"));
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(file.contains("\n5.1.2014  0:00:00;1,13\n5.1.2014  0:15:00;0.00\n"));
    EXPECT_TRUE(file.endsWith("5.1.2014  23:45:00;-3,50\n"));
}

// The controller's channel count is clamped to the archive's channels. 500 becomes 30, while a
// negative value or a text that is not a number gives 0.
TEST_F(ChannelDayCsvTest, TheChannelCountStaysWithinTheArchive)
{
    a.controllerChannelCount = Variant::fromInteger(500);
    EXPECT_EQ(ChannelDayCsv(a).channelCount(), 30);
    a.controllerChannelCount = Variant::fromInteger(-4);
    EXPECT_EQ(ChannelDayCsv(a).channelCount(), 0);
    a.controllerChannelCount = bytes("drei");
    EXPECT_EQ(ChannelDayCsv(a).channelCount(), 0);
    a.controllerChannelCount = Variant::fromInteger(3);
    // With 3 channels the export writes 3 × 20 = 60 files.
    ASSERT_EQ(ChannelDayCsv(a).writeAll().files, 60);
}

// An archive covers ten years from its start year. Starting in 2015 or ending in 2013 (start 2004)
// leaves no 2014 day to export, and the result is NoDays with no files.
TEST_F(ChannelDayCsvTest, AnArchiveWithout2014WritesNothing)
{
    for (const int startYear : {2015, 2004}) {
        kovar::OpenArchive other = exporttest::newArchive(30, startYear);
        const ChannelDayCsv::Outcome outcome = ChannelDayCsv(other).writeAll();
        EXPECT_EQ(outcome.kind, ChannelDayCsv::Outcome::NoDays) << startYear;
        EXPECT_EQ(outcome.files, 0);
    }
    EXPECT_TRUE(exporttest::filesIn(folder()).isEmpty());
    // Starting in 2005, the last of the ten years is 2014, so all 40 files are written.
    kovar::OpenArchive last = exporttest::newArchive(30, 2005);
    EXPECT_EQ(ChannelDayCsv(last).writeAll().files, 40);
    EXPECT_EQ(exporttest::filesIn(folder()).size(), 20);
}

TEST_F(ChannelDayCsvTest, AMissingFolderEndsTheExportAtOnce)
{
    // With the export folder removed, writeAll fails before writing anything. The error text is
    // the system's message for ENOENT.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    const ChannelDayCsv::Outcome outcome = ChannelDayCsv(a).writeAll();
    EXPECT_EQ(outcome.kind, ChannelDayCsv::Outcome::Failed);
    EXPECT_EQ(outcome.files, 0);
    EXPECT_EQ(outcome.error, qt_error_string(ENOENT));
}

TEST_F(ChannelDayCsvTest, AFileThatCannotBeWrittenEndsTheExportAndKeepsTheFilesBefore)
{
    // The 7th file (4 January, channel 1) cannot be written: a folder holds its name.
    a.channelNames[1] = bytes("Eins");
    a.channelNames[2] = bytes("Zwei");
    // Files are written day by day, with channel 1 before channel 2 on each day. Days 1 to 3 give
    // 6 files, and the folder blocking day 4, channel 1 stops the export there.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/Norvale_Eins_1_Day_04012014.csv")));
    const ChannelDayCsv::Outcome outcome = ChannelDayCsv(a).writeAll();
    EXPECT_EQ(outcome.kind, ChannelDayCsv::Outcome::Failed);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.files, 6);
    const QStringList written = exporttest::filesIn(folder());
    EXPECT_EQ(written.size(), 6) << written.join(u' ').toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Norvale_Zwei_1_Day_03012014.csv")));
    EXPECT_FALSE(written.contains(QStringLiteral("Norvale_Zwei_1_Day_04012014.csv")));
}

} // namespace
