// The collection's run log: every entry byte for byte, its creation, its name, and a log that cannot be written.
#include "shared/CollectionRunLog.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "support/FileChecks.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace runlog = kovar::CollectionRunLog;

namespace {

// Each test starts from cleared module state and settings and a frozen clock, so every time stamp
// in an entry reads 23:54:07. The log path lies in a temporary folder and is named after that
// minute's stamp. Failure lines go into `reported` instead of any reporter set elsewhere.
class CollectionRunLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kovar::moduleState() = {};
        kovar::settings() = {};
        platform::Clock::freeze(QDateTime(QDate(2009, 12, 25), QTime(23, 54, 7)));
        path = dir.filePath(QStringLiteral("log091225_2354.txt"));
        kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(path);
        // The lambda captures this, so TearDown must clear the reporter before the fixture and its
        // list are destroyed.
        runlog::setFailureReporter([this](const QString& line) { reported << line; });
    }
    void TearDown() override
    {
        runlog::setFailureReporter({});
        platform::Clock::reset();
        kovar::moduleState() = {};
    }

    QTemporaryDir dir;
    QString path;
    QStringList reported;
};

TEST_F(CollectionRunLogTest, EveryEntryByteForByte)
{
    // Run start and run end frame their line with 44 stars, and a chosen entry is preceded by 44
    // dashes.
    const QByteArray stars(44, '*');
    const QByteArray dashes(44, '-');
    struct Case {
        const char* label;
        QByteArray entry;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"creation", runlog::creation("091225_2354"), "\r\nManueller Start 091225_2354\r\n"},
        {"resume", runlog::resume("100101_0312", 7), "\r\n\r\nAutomatischer Start 100101_0312_Nr0007\r\n\r\n\r\n"},
        {"run start", runlog::runStart(),
         stars + "\r\n23:54:07 Start automatische Datenabholung  \r\n" + stars + "\r\n\r\n\r\n"},
        {"entry chosen", runlog::entryChosen("Anlage S\xfc" "d"),
         dashes + "\r\n23:54:07 lade Datei von:  Anlage S\xfc" "d\r\n\r\n\r\n"},
        {"archive missing", runlog::archiveMissing(), "23:54:07 DATEI EXISTIERT NICHT!!!\r\n\r\n\r\n"},
        {"dial", runlog::dial(), "23:54:07 Anwahl:  \r\n\r\n\r\n"},
        {"connect", runlog::connectLine(), "\r\n\r\n23:54:07 CONNECT  \r\n"},
        {"no connect", runlog::noConnect(), "23:54:07 KEIN CONNECT\r\n\r\n\r\n"},
        {"download start", runlog::downloadStart(), "23:54:07 starte Download\r\n\r\n\r\n"},
        {"download done", runlog::downloadDone(5, "1"), "23:54:07 FERTIG! 5 neue 1/4h-Daten   1\r\n\r\n\r\n"},
        {"download done without a file number", runlog::downloadDone(0, {}),
         "23:54:07 FERTIG! 0 neue 1/4h-Daten   \r\n\r\n\r\n"},
        {"download time-out", runlog::downloadTimeout("12"), "23:54:07 ABBRUCH (Timeout)   12\r\n\r\n\r\n"},
        {"run end", runlog::runEnd(), stars + "\r\n23:54:07 Ende automatische Datenabholung  \r\n" + stars + "\r\n\r\n\r\n"},
        {"terminal line", runlog::terminalLine(" starte Download"), "\r23:54:07 starte Download\r"},
    };
    // Each expected value is the exact byte sequence with CRLF line ends: the non-ASCII byte in
    // the entry name must pass through unchanged, and downloadDone with an empty file number still
    // keeps its three trailing spaces.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.entry, c.bytes);
    }
    // stamp drops the seconds and zero-pads each field as yymmdd_hhmm, so 03:04 gives 0304.
    EXPECT_EQ(runlog::stamp(QDateTime(QDate(2009, 12, 25), QTime(23, 54))), QByteArray("091225_2354"));
    EXPECT_EQ(runlog::stamp(QDateTime(QDate(2010, 1, 2), QTime(3, 4))), QByteArray("100102_0304"));
    // 23:54:59 still maps to minute 2354, because pathFor also drops the seconds.
    EXPECT_EQ(runlog::pathFor(QDateTime(QDate(2009, 12, 25), QTime(23, 54, 59))),
              QStringLiteral("s:\\Eigene Dateien\\kovar\\Viertelstundendaten\\log\\log091225_2354.txt"));
}

TEST_F(CollectionRunLogTest, CreationBeginsANewFileOrFollowsTheRunBeforeAndEntriesFollowOnlyWhileTheLogIsOn)
{
    // create writes the creation entry even while the log is off, whereas append writes only once
    // moduleState().autoCollectLogOn is set and returns false before that.
    ASSERT_TRUE(runlog::create(path, "091225_2354"));
    EXPECT_EQ(kovartest::fileBytes(path), QByteArray("\r\nManueller Start 091225_2354\r\n"));

    EXPECT_FALSE(runlog::append(runlog::dial())) << "the log is off";
    kovar::moduleState().autoCollectLogOn = true;
    EXPECT_TRUE(runlog::append(runlog::dial()));
    const QByteArray first = "\r\nManueller Start 091225_2354\r\n23:54:07 Anwahl:  \r\n\r\n\r\n";
    EXPECT_EQ(kovartest::fileBytes(path), first);

    // A run armed in the same minute: its log follows the first run's, which stays whole.
    ASSERT_TRUE(runlog::create(path, "091225_2354"));
    // The second create on the same path appends after the existing bytes instead of truncating
    // them, so `first` stays as the file's prefix.
    EXPECT_TRUE(runlog::append(runlog::runStart()));
    EXPECT_EQ(kovartest::fileBytes(path), first + "\r\nManueller Start 091225_2354\r\n" + runlog::runStart());
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(CollectionRunLogTest, ALogThatCannotBeWrittenIsReportedOnceAndSwitchedOff)
{
    const QString unreachable = dir.filePath(QStringLiteral("gone/log.txt"));
    // The report reads as this prefix, the path, then the system's reason in parentheses; the
    // checks below require the closing parenthesis and a non-empty reason between the two.
    const QString prefix = QStringLiteral("Logdatei kann nicht geschrieben werden: ") + unreachable + QStringLiteral(" (");

    kovar::moduleState().autoCollectLogOn = true;
    // A failed create reports exactly one line and switches the log off, although it was on.
    EXPECT_FALSE(runlog::create(unreachable, "091225_2354"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(prefix)) << reported[0].toStdString();
    EXPECT_TRUE(reported[0].endsWith(u')'));
    EXPECT_GT(reported[0].size(), prefix.size() + 1) << "with the system's reason";
    EXPECT_FALSE(kovar::moduleState().autoCollectLogOn);

    // A log that goes away during the run: one line, then the run goes on without it.
    reported.clear();
    kovar::moduleState().autoCollectLogOn = true;
    // append writes to the path held in the settings, not to the one passed to create, so pointing
    // the settings at an unreachable path imitates a log that vanishes during a run.
    kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(unreachable);
    EXPECT_FALSE(runlog::append(runlog::dial()));
    // This append fails without a second report, because the first failure already switched the
    // log off.
    EXPECT_FALSE(runlog::append(runlog::noConnect()));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(prefix));
    EXPECT_FALSE(kovar::moduleState().autoCollectLogOn);
}

} // namespace
