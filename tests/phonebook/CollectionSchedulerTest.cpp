// The automatic collection's scheduler on its own: the start date, the start time, the walk over the marked entries,
// the pause, the dial, the end of a run, the resume and the run log.
#include "support/ConnectionMoves.h"
#include "phonebook/CollectionScheduler.h"

#include "link/ControllerScanner.h"
#include "link/TerminalLog.h"

#include "shared/CollectionRunLog.h"
#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "support/FileChecks.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using kovar::CollectionScheduler;

namespace {

const QByteArray kStars(44, '*');
const QByteArray kDashes(44, '-');

// The scheduler with its hooks written down, a phone book in memory, the clock at 25 December 2009, 23:54:07 and the
// log folder on drive s: of a temporary drives folder.
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("KOVAR_DRIVES", QFile::encodeName(drives.path()));
        logFolder = drives.filePath(QStringLiteral("s/Eigene Dateien/kovar/Viertelstundendaten/log"));
        ASSERT_TRUE(QDir().mkpath(logFolder));
        kovar::moduleState() = {};
        kovar::settings() = {};
        kovar::resetPhoneBook();
        platform::Clock::freeze(QDateTime(QDate(2009, 12, 25), QTime(23, 54, 7)));
        kovar::CollectionRunLog::setFailureReporter([this](const QString& line) { calls << QStringLiteral("report ") + line; });

        CollectionScheduler::Hooks& h = s.hooks();
        h.writeToTerminal = [this](const QByteArray& text) { terminal += text; };
        h.saveSettings = [this] {
            ++saves;
            savedIndex << kovar::settings().network.autoCollectIndex.toInt();
        };
        h.unloadArchiveWindow = [this] { calls << QStringLiteral("unload"); };
        h.openArchiveWindow = [this] {
            calls << QStringLiteral("open %1").arg(kovar::moduleState().selectedEntryIndex);
            if (duringOpen)
                duringOpen();
        };
        h.hidePhoneBook = [this] { calls << QStringLiteral("hide"); };
        h.dial = [this] { calls << QStringLiteral("dial %1").arg(kovar::moduleState().selectedEntryIndex); };
        h.stopTicks = [this] { calls << QStringLiteral("stop"); };
        h.closePhoneBook = [this] { calls << QStringLiteral("close phone book"); };
        h.showClock = [this](const QString& date, const QString& time, bool waiting, int, int) {
            clock = date + u' ' + time + (waiting ? QStringLiteral(" warte") : QString());
        };
    }
    void TearDown() override
    {
        kovar::CollectionRunLog::setFailureReporter({});
        platform::Clock::reset();
        kovar::resetPhoneBook();
        kovar::moduleState() = {};
        qunsetenv("KOVAR_DRIVES");
    }

    static void mark(int entry, const QString& name)
    {
        kovar::PhoneBookRecord& r = kovar::phoneBook()[std::size_t(entry)];
        r.CollectMode = 8;
        r.Name = kovar::Variant::fromText(name);
    }
    QString logFile() const { return logFolder + QStringLiteral("/log091225_2354.txt"); }
    QByteArray logBytes() const { return QFile::exists(logFile()) ? kovartest::fileBytes(logFile()) : QByteArray(); }
    static kovar::ModuleState& ms() { return kovar::moduleState(); }

    // The evaluation window of the entry in work has closed (its archive saved).
    static void windowClosed() { ms().autoCollectBusy = false; }
    // The window has opened the archive and waits for the connection.
    static void windowReady() { ms().autoCollectDialPending = false; }

    QTemporaryDir drives;
    QString logFolder;
    CollectionScheduler s;
    QByteArray terminal;
    QStringList calls;
    QString clock;
    int saves = 0;
    QList<int> savedIndex;
    std::function<void()> duringOpen;
};

TEST(CollectionSchedulerDates, NormaliseStartDate)
{
    struct Case {
        int d, m, y;
        int day, month, year;
    };
    const Case cases[] = {
        {29, 2, 2009, 1, 3, 2009},  {29, 2, 2008, 29, 2, 2008}, {30, 2, 2008, 1, 3, 2008},  {31, 4, 2010, 1, 5, 2010},
        {32, 12, 2009, 1, 1, 2010}, {32, 1, 2010, 1, 2, 2010},  {32, 10, 2010, 1, 11, 2010}, {0, 3, 2008, 29, 2, 2008},
        {0, 3, 2009, 28, 2, 2009},  {0, 5, 2010, 30, 4, 2010},  {0, 2, 2010, 31, 1, 2010},  {0, 1, 2010, 31, 12, 2009},
        {15, 6, 2010, 15, 6, 2010}, {31, 6, 2010, 1, 7, 2010},  {0, 9, 2010, 31, 8, 2010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << '.' << c.m << '.' << c.y);
        CollectionScheduler s;
        s.startDay = c.d;
        s.startMonth = c.m;
        s.startYear = c.y;
        s.NormaliseStartDate();
        EXPECT_EQ(s.startDay, c.day);
        EXPECT_EQ(s.startMonth, c.month);
        EXPECT_EQ(s.startYear, c.year);
    }
    CollectionScheduler s;
    s.presetStart(QDateTime(QDate(2009, 3, 5), QTime(7, 4)));
    EXPECT_EQ(s.startDateText(), QStringLiteral("05.03.2009"));
    EXPECT_EQ(s.startTimeText(), QStringLiteral("07:04"));
}

// The start is reached when it is not after now; a start with an unset field (after a resume) at once.
TEST(CollectionSchedulerDates, TheStartIsReachedWhenItIsNotAfterNow)
{
    struct Case {
        const char* label;
        QDateTime start;
        QDateTime now;
        bool reached;
    };
    const Case cases[] = {
        {"same minute", {{2009, 12, 25}, {23, 54}}, {{2009, 12, 25}, {23, 54, 59}}, true},
        {"a minute early", {{2009, 12, 25}, {23, 55}}, {{2009, 12, 25}, {23, 54, 59}}, false},
        {"09:50 at 10:20", {{2010, 1, 4}, {9, 50}}, {{2010, 1, 4}, {10, 20}}, true},
        {"31 December on 1 January", {{2009, 12, 31}, {22, 0}}, {{2010, 1, 1}, {1, 0}}, true},
        {"tomorrow at an earlier hour", {{2010, 1, 5}, {1, 0}}, {{2010, 1, 4}, {23, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CollectionScheduler s;
        s.presetStart(c.start);
        EXPECT_EQ(s.startReached(c.now), c.reached);
    }
    CollectionScheduler unset;
    EXPECT_TRUE(unset.startReached(QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
    unset.startHour = 23;
    EXPECT_TRUE(unset.startReached(QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
}

TEST_F(SchedulerTest, ThePresetStartTakesTheFirstEntryInTheFirstTickAndDialsWhenTheWindowIsReady)
{
    mark(3, QStringLiteral("Anlage Süd"));
    mark(5, QStringLiteral("Anlage Ost"));
    s.presetStart(platform::Clock::now());
    s.arm(1, 2000);
    ASSERT_EQ(saves, 1);

    s.tick();
    EXPECT_EQ(s.startState, 1);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("unload"), QStringLiteral("hide"), QStringLiteral("open 3")}));
    EXPECT_TRUE(ms().autoCollectBusy);
    EXPECT_TRUE(ms().autoCollectDialPending);
    EXPECT_TRUE(ms().autoCollectAwaitingConnect);
    EXPECT_EQ(ms().selectedEntryIndex, 3);
    EXPECT_EQ(ms().projectName, QStringLiteral("Anlage Süd"));
    EXPECT_EQ(ms().archiveProjectName, QStringLiteral("Anlage Süd"));
    EXPECT_EQ(s.walkIndex, 3);
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 3);
    EXPECT_EQ(s.dialStep, 1);
    EXPECT_EQ(s.pauseTicks, 10);
    EXPECT_EQ(terminal, "\r" + kStars + "\r23:54:07 Start automatische Datenabholung  \r" + kStars + "\r\r\r\r" + kDashes
                            + "\r23:54:07 lade Datei von:  Anlage S\xfc" "d\r");

    // No dial before the window has opened the archive.
    terminal.clear();
    calls.clear();
    s.tick();
    EXPECT_TRUE(calls.isEmpty());
    windowReady();
    s.tick();
    EXPECT_EQ(calls, QStringList{QStringLiteral("dial 3")});
    EXPECT_EQ(terminal, QByteArray("\r23:54:07 Anwahl:  \r"));
    EXPECT_EQ(s.dialStep, 2);
    s.tick();
    EXPECT_EQ(calls.size(), 1) << "one dial per entry";
    ms().autoCollectAwaitingConnect = false;
    s.tick();
    EXPECT_EQ(s.dialStep, 3);
}

// The run owns the line from its start to its end line. A run that falls due while another operation owns the line
// (a transfer) waits for its end. Before it takes an entry it ends a connection still open; a hang-up that cannot run
// now is asked for again at the next tick, and nothing else of the run happens before it.
TEST_F(SchedulerTest, TheRunOwnsTheFreeLineAndEndsAnOpenConnectionBeforeItsWalk)
{
    mark(3, QStringLiteral("Anlage Ost"));
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    bool open = true;
    bool hangUpPossible = false;
    s.hooks().connectionOpen = [&open] { return open; };
    s.hooks().endConnection = [&] {
        calls << QStringLiteral("hang up");
        if (hangUpPossible)
            open = false;
        return hangUpPossible;
    };
    s.presetStart(platform::Clock::now());
    s.arm(1, 2000);
    kovar::ControllerOperationGate::Hold transfer = gate.tryAcquire(QStringLiteral("frmTerminal.mnuSendFile_Click"));

    s.tick();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(terminal.isEmpty());
    transfer.release();
    s.tick();
    EXPECT_EQ(gate.holder(), CollectionScheduler::kHolder);
    EXPECT_EQ(calls, QStringList{QStringLiteral("hang up")});
    EXPECT_TRUE(terminal.isEmpty());
    hangUpPossible = true;
    s.tick();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("hang up"), QStringLiteral("hang up"), QStringLiteral("unload"),
                                  QStringLiteral("hide"), QStringLiteral("open 3")}));

    // The entry done, the pause over: nothing left, the run ends and gives the line up.
    windowClosed();
    for (int t = 0; t <= CollectionScheduler::kPause && s.startState == 1; ++t) {
        EXPECT_EQ(gate.holder(), CollectionScheduler::kHolder) << "also in the pause";
        s.tick();
    }
    EXPECT_EQ(s.startState, 2);
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(calls.count(QStringLiteral("hang up")), 2);
}

TEST_F(SchedulerTest, TwoEntriesWithTenSecondsBetweenThemThenTheEnd)
{
    mark(3, QStringLiteral("Anlage Süd"));
    mark(1500, QStringLiteral("Anlage Nord"));
    s.presetStart(platform::Clock::now());
    s.arm(1, 2000);
    s.tick();
    ASSERT_EQ(ms().selectedEntryIndex, 3);
    // The window dials and closes; ten ticks of pause, the eleventh goes on.
    auto collectedAndPaused = [this] {
        windowReady();
        s.tick();
        windowClosed();
        calls.clear();
        for (int i = 0; i < 10; ++i)
            s.tick();
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_EQ(s.pauseTicks, 0);
        s.tick();
    };
    collectedAndPaused();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("unload"), QStringLiteral("hide"), QStringLiteral("open 1500")}));
    collectedAndPaused();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("close phone book")}));
    EXPECT_EQ(s.startState, 2);
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 0);
    EXPECT_TRUE(kovar::settings().network.autoCollectLogPath.toString().isEmpty());
    // Saved at the arming, once per walk (entry 3, entry 1500, the walk to 2000) and at the end.
    EXPECT_EQ(savedIndex, (QList<int>{0, 3, 1500, 2000, 0}));

    EXPECT_EQ(logBytes(), "\r\nManueller Start 091225_2354\r\n" + kStars + "\r\n23:54:07 Start automatische Datenabholung  \r\n"
                              + kStars + "\r\n\r\n\r\n" + kDashes + "\r\n23:54:07 lade Datei von:  Anlage S\xfc" "d\r\n\r\n\r\n"
                              + "23:54:07 Anwahl:  \r\n\r\n\r\n" + kDashes
                              + "\r\n23:54:07 lade Datei von:  Anlage Nord\r\n\r\n\r\n" + "23:54:07 Anwahl:  \r\n\r\n\r\n"
                              + kStars + "\r\n23:54:07 Ende automatische Datenabholung  \r\n" + kStars + "\r\n\r\n\r\n");
    EXPECT_TRUE(terminal.endsWith("\r" + kStars + "\r23:54:07 Ende automatische Datenabholung  \r" + kStars + "\r"));
}

TEST_F(SchedulerTest, ARangeOfFiveToFourEndsAtItsFirstWalk)
{
    mark(3, QStringLiteral("Anlage Süd"));
    s.presetStart(platform::Clock::now());
    s.arm(5, 4);
    s.tick();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("close phone book")}));
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 0);
    EXPECT_EQ(logBytes(), "\r\nManueller Start 091225_2354\r\n" + kStars + "\r\n23:54:07 Start automatische Datenabholung  \r\n"
                              + kStars + "\r\n\r\n\r\n" + kStars + "\r\n23:54:07 Ende automatische Datenabholung  \r\n"
                              + kStars + "\r\n\r\n\r\n");
}

TEST_F(SchedulerTest, ALaterStartWaitsAndShowsTheClock)
{
    mark(3, QStringLiteral("Anlage Süd"));
    s.presetStart(QDateTime(QDate(2009, 12, 26), QTime(1, 0)));
    s.arm(1, 2000);
    s.tick();
    EXPECT_EQ(s.startState, 0);
    EXPECT_EQ(clock, QStringLiteral("25.12.2009 23:54:07 warte"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(terminal.isEmpty());
    platform::Clock::freeze(QDateTime(QDate(2009, 12, 26), QTime(1, 0, 1)));
    s.tick();
    EXPECT_EQ(clock, QStringLiteral("26.12.2009 01:00:01"));
    EXPECT_EQ(ms().selectedEntryIndex, 3);
}

// Arming creates the run's log (behind what a file of that name holds); a log that cannot be written leaves the run
// going without it.
TEST_F(SchedulerTest, ArmingCreatesTheLogAndARunWithoutALogGoesOn)
{
    ASSERT_TRUE(kovartest::writeFileBytes(logFile(), QByteArray(300, 'x')));
    s.presetStart(platform::Clock::now());
    s.arm(1, 2000);
    EXPECT_TRUE(ms().autoCollectLogOn);
    EXPECT_EQ(kovar::settings().network.autoCollectLogPath.toString(),
              QStringLiteral("s:\\Eigene Dateien\\kovar\\Viertelstundendaten\\log\\log091225_2354.txt"));
    EXPECT_EQ(logBytes(), QByteArray(300, 'x') + "\r\nManueller Start 091225_2354\r\n");

    // A folder where the log should be.
    ASSERT_TRUE(QFile::remove(logFile()));
    ASSERT_TRUE(QDir().mkpath(logFile()));
    mark(3, QStringLiteral("Anlage Süd"));
    s.arm(1, 2000);
    EXPECT_FALSE(ms().autoCollectLogOn);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("report Logdatei kann nicht geschrieben werden: s:\\Eigene Dateien")));
    s.tick();
    EXPECT_EQ(ms().selectedEntryIndex, 3) << "the run goes on";

    // Without the folder the run has no log, and nothing is reported.
    ASSERT_TRUE(QDir(drives.filePath(QStringLiteral("s"))).removeRecursively());
    calls.clear();
    s.arm(1, 2000);
    EXPECT_FALSE(ms().autoCollectLogOn);
    EXPECT_TRUE(calls.isEmpty());
}

// A run armed in the same minute as the one before, after that run's end or after its "Abbruch": the file keeps the
// first run whole, and the second run's log follows it, beginning with its own creation line.
TEST_F(SchedulerTest, ARunArmedInTheSameMinuteFollowsTheRunBeforeInItsLog)
{
    mark(3, QStringLiteral("Anlage Süd"));
    const QByteArray creation = "\r\nManueller Start 091225_2354\r\n";
    const QByteArray runStart = kStars + "\r\n23:54:07 Start automatische Datenabholung  \r\n" + kStars + "\r\n\r\n\r\n";
    const QByteArray entry = kDashes + "\r\n23:54:07 lade Datei von:  Anlage S\xfc" "d\r\n\r\n\r\n" + "23:54:07 Anwahl:  \r\n\r\n\r\n";
    const QByteArray runEnd = kStars + "\r\n23:54:07 Ende automatische Datenabholung  \r\n" + kStars + "\r\n\r\n\r\n";
    // The entry is chosen and dialled; the first run then ends with its end line, or is stopped as "Abbruch" stops it.
    struct Case {
        const char* label;
        bool stopped;
        QByteArray firstRun;
    };
    const Case cases[] = {
        {"after the end", false, creation + runStart + entry + runEnd},
        {"after Abbruch", true, creation + runStart + entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(!QFile::exists(logFile()) || QFile::remove(logFile()));
        // The phone book's one scheduler serves both runs.
        CollectionScheduler book;
        book.hooks() = s.hooks();
        for (int run = 1; run <= 2; ++run) {
            ms().selectedEntryIndex = -1;
            book.presetStart(platform::Clock::now());
            book.arm(1, 2000);
            // After "Abbruch" the pause of the entry that was in work runs out first.
            for (int i = 0; i <= CollectionScheduler::kPause && !ms().autoCollectBusy; ++i)
                book.tick();
            ASSERT_EQ(ms().selectedEntryIndex, 3);
            windowReady();
            book.tick();
            if (c.stopped && run == 1) {
                book.stop();
                ms().autoCollectBusy = false;
                ms().autoCollectDialPending = false;
                continue;
            }
            windowClosed();
            for (int i = 0; i <= CollectionScheduler::kPause; ++i)
                book.tick();
            ASSERT_EQ(book.startState, 2);
        }
        EXPECT_EQ(logBytes(), c.firstRun + creation + runStart + entry + runEnd);
    }
}

TEST_F(SchedulerTest, TheResumeGoesOnBehindTheSavedEntryWithTheWholeRange)
{
    mark(7, QStringLiteral("Anlage Sieben"));
    mark(9, QStringLiteral("Anlage Neun"));
    ASSERT_TRUE(kovartest::writeFileBytes(logFile(), QByteArray("alt")));
    kovar::settings().network.autoCollectIndex = kovar::Variant::fromInteger(7);
    kovar::settings().network.autoCollectLogPath =
        kovar::Variant::fromText(QStringLiteral("s:\\Eigene Dateien\\kovar\\Viertelstundendaten\\log\\log091225_2354.txt"));
    platform::Clock::freeze(QDateTime(QDate(2010, 1, 1), QTime(3, 12, 40)));
    s.collectStartIndex = 8;
    s.collectStopIndex = 8;
    s.resume();
    EXPECT_TRUE(ms().autoCollectLogOn);
    EXPECT_EQ(s.collectStartIndex, 1);
    EXPECT_EQ(s.collectStopIndex, 2000);
    EXPECT_EQ(saves, 1);
    s.tick();
    EXPECT_EQ(ms().selectedEntryIndex, 9) << "the entry in work at the end is not collected again";
    EXPECT_EQ(logBytes(), "alt\r\n\r\nAutomatischer Start 100101_0312_Nr0007\r\n\r\n\r\n" + kDashes
                              + "\r\n03:12:40 lade Datei von:  Anlage Neun\r\n\r\n\r\n");
    EXPECT_FALSE(terminal.contains("Start automatische")) << "no run-start lines";

    // A log that is gone, or a path of five characters or fewer: the resumed run has none.
    for (const char* path : {"c:\\x", "s:\\Eigene Dateien\\kovar\\Viertelstundendaten\\log\\weg.txt"}) {
        ms().autoCollectLogOn = true;
        kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(QString::fromLatin1(path));
        s.resume();
        EXPECT_FALSE(ms().autoCollectLogOn) << path;
    }
}

// A tick that comes while one runs (inside the window's load) does nothing.
TEST_F(SchedulerTest, ATickWhileATickRunsIsDropped)
{
    mark(3, QStringLiteral("Anlage Süd"));
    mark(4, QStringLiteral("Anlage Vier"));
    s.presetStart(platform::Clock::now());
    s.arm(1, 2000);
    duringOpen = [this] {
        windowClosed();
        s.tick();
    };
    s.tick();
    EXPECT_EQ(calls.count(QStringLiteral("open 3")), 1);
    EXPECT_FALSE(calls.contains(QStringLiteral("open 4")));
    EXPECT_EQ(terminal.count("Start automatische"), 1);
}

// The run stopped while its entry's evaluation window opens (the program closing, its phone book stopping the
// scheduler): the window may be ready by the time it returns, but the tick dials nothing; the line is given up.
TEST_F(SchedulerTest, ARunStoppedWhileItsEntrysWindowOpensDialsNothing)
{
    mark(3, QStringLiteral("Anlage Süd"));
    s.presetStart(platform::Clock::now());
    s.arm(1, 2000);
    duringOpen = [this] {
        windowReady();
        s.stop();
    };
    s.tick();
    ASSERT_TRUE(calls.contains(QStringLiteral("open 3")));
    EXPECT_FALSE(calls.contains(QStringLiteral("dial 3"))) << calls.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(terminal.contains("Anwahl"));
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

} // namespace

// An entry waits for its CONNECT (autoCollectAwaitingConnect) from the moment it is taken. A run that ends meanwhile
// (its last entry's window closed without a connect, "Abbruch") waits no longer: the user's next dial, whose CONNECT
// must start remote operation (Timer4), is not taken for the run's.
TEST_F(SchedulerTest, TheConnectAnEntryAwaitsIsAwaitedNoLongerOnceTheRunEnds)
{
    const struct {
        const char* name;
        std::function<void()> end;
    } endings[] = {
        {"last entry closed without a connect",
         [this] {
             windowClosed();
             for (int t = 0; t <= CollectionScheduler::kPause && s.startState == 1; ++t)
                 s.tick();
             EXPECT_EQ(s.startState, 2);
         }},
        {"stopped (Abbruch, the main window closed)", [this] { s.stop(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        ms() = {};
        mark(3, QStringLiteral("Anlage Ost"));
        s.presetStart(platform::Clock::now());
        s.arm(1, 2000);
        s.tick();
        windowReady();
        s.tick();
        ASSERT_TRUE(ms().autoCollectAwaitingConnect);

        ending.end();
        EXPECT_FALSE(ms().autoCollectAwaitingConnect);
        EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());

        kovar::LinkFields fields;
        kovar::TerminalLog log(fields);
        kovar::ControllerScanner scanner(fields, log);
        int timer4 = 0;
        scanner.hooks().startTimer4 = [&timer4](kovar::LinkLine) { ++timer4; };
        kovartest::dialledTicksAgo(fields, 0);
        QByteArray chunk("\r\nCONNECT 9600\r\n");
        scanner.ScanControllerMessages(chunk);
        EXPECT_EQ(timer4, 1) << "the user's dial starts remote operation";
    }
}
