#include "phonebook/CollectionScheduler.h"

#include "shared/CalendarCarry.h"
#include "shared/CollectionRunLog.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <tuple>

namespace kovar {

namespace {

QString two(int v)
{
    return platform::formatNumber(v, QStringLiteral("00"));
}

QByteArray rule(char c)
{
    return QByteArray(44, c);
}

} // namespace

void CollectionScheduler::write(const QByteArray& text)
{
    if (hooks_.writeToTerminal)
        hooks_.writeToTerminal(text);
}

int CollectionScheduler::markedEntries()
{
    int n = 0;
    for (int i = 1; i <= kLastEntry; ++i)
        n += phoneBook()[std::size_t(i)].CollectMode == 8;
    return n;
}

bool CollectionScheduler::fileExists(const QString& storedPath)
{
    return !storedPath.isEmpty() && QFileInfo(platform::hostPath(storedPath)).isFile();
}

bool CollectionScheduler::folderExists(const QString& storedPath)
{
    return !storedPath.isEmpty() && QFileInfo(platform::hostPath(storedPath)).isDir();
}

// --- the start ---------------------------------------------------------------------------------------------------------

void CollectionScheduler::presetStart(const QDateTime& now)
{
    startDay = now.date().day();
    startMonth = now.date().month();
    startYear = now.date().year();
    startHour = now.time().hour();
    startMinute = now.time().minute();
}

void CollectionScheduler::NormaliseStartDate()
{
    int d = startDay.value_or(0);
    int m = startMonth.value_or(0);
    int y = startYear.value_or(0);
    carryDayIntoMonth(d, m, y);
    startDay = d;
    startMonth = m;
    startYear = y;
}

QString CollectionScheduler::startDateText() const
{
    return two(startDay.value_or(0)) + u'.' + two(startMonth.value_or(0)) + u'.'
           + platform::formatNumber(startYear.value_or(0), QStringLiteral("0000"));
}

QString CollectionScheduler::startTimeText() const
{
    return two(startHour.value_or(0)) + u':' + two(startMinute.value_or(0));
}

bool CollectionScheduler::startReached(const QDateTime& now) const
{
    if (!startYear || !startMonth || !startDay || !startHour || !startMinute)
        return true;
    const QDate d = now.date();
    const QTime t = now.time();
    return std::tuple(*startYear, *startMonth, *startDay, *startHour, *startMinute)
           <= std::tuple(d.year(), d.month(), d.day(), t.hour(), t.minute());
}

// --- arming and resuming ---------------------------------------------------------------------------------------------

void CollectionScheduler::arm(int first, int last)
{
    ModuleState& ms = moduleState();
    NetworkSettings& network = settings().network;
    network.autoCollectIndex = Variant::fromInteger(0);
    if (folderExists(CollectionRunLog::kFolder)) {
        const QDateTime now = platform::Clock::now();
        ms.autoCollectLogOn = true;
        network.autoCollectLogPath = Variant::fromText(CollectionRunLog::pathFor(now));
        // A log that cannot be created switches itself off; the run goes on without it.
        CollectionRunLog::create(network.autoCollectLogPath.toString(), CollectionRunLog::stamp(now));
    } else {
        ms.autoCollectLogOn = false;
    }
    if (hooks_.saveSettings)
        hooks_.saveSettings();
    collectStartIndex = first;
    collectStopIndex = last;
    startState = 0;
    walkIndex = 0;
    startWritten_ = false;
}

void CollectionScheduler::resume()
{
    ModuleState& ms = moduleState();
    const NetworkSettings& network = settings().network;
    walkIndex = network.autoCollectIndex.toInt(0);
    // The presets of the start panel: the range of the interrupted run is not kept.
    collectStartIndex = 1;
    collectStopIndex = kLastEntry;
    const QString log = network.autoCollectLogPath.toString();
    if (log.size() > 5 && fileExists(log)) {
        ms.autoCollectLogOn = true;
        CollectionRunLog::append(CollectionRunLog::resume(CollectionRunLog::stamp(platform::Clock::now()), walkIndex));
    } else {
        ms.autoCollectLogOn = false;
    }
    if (hooks_.saveSettings)
        hooks_.saveSettings();
    startState = 0;
}

// --- the tick ---------------------------------------------------------------------------------------------------------

void CollectionScheduler::tick()
{
    // Loading and showing the evaluation window run inside the tick; a tick meanwhile is not a second one.
    if (ticking_)
        return;
    ticking_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{ticking_};

    ModuleState& ms = moduleState();
    const QDateTime now = platform::Clock::now();
    if (startState == 0 && startReached(now))
        startState = 1;
    if (hooks_.showClock) {
        const QDate d = now.date();
        const QTime t = now.time();
        hooks_.showClock(two(d.day()) + u'.' + two(d.month()) + u'.' + platform::formatNumber(d.year(), QStringLiteral("0000")),
                         two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second()), startState == 0, t.second(),
                         t.minute());
    }
    if (startState != 1)
        return;
    // From here to the end line the run owns the line; another operation that owns it now is waited for.
    if (!lineHold_.held()) {
        lineHold_ = ControllerOperationGate::instance().tryAcquire(kHolder);
        if (!lineHold_)
            return;
        // The run hangs each plant up itself, and a hang-up of the user's ends only the plant in work.
        lineHold_.admitHangUps();
        lineHold_.admitDials();
    }
    // The walk dials on a line with no connection open. Ending one waits: a run stopped meanwhile (the program's
    // close, "Abbruch") takes no entry after it.
    if (!ms.autoCollectBusy && pauseTicks < 1 && (!lineCleared() || !lineHold_.held()))
        return;

    // Once per run: a run armed while the pause of an entry stopped by "Abbruch" still runs walks only when it is over.
    if (walkIndex == 0 && !startWritten_) {
        startWritten_ = true;
        write('\r' + rule('*') + '\r' + CollectionRunLog::time() + " Start automatische Datenabholung  \r" + rule('*')
              + "\r\r\r");
        CollectionRunLog::append(CollectionRunLog::runStart());
    }

    if (!ms.autoCollectBusy) {
        if (pauseTicks < 1) {
            walk();
            // Opening the evaluation window for the entry may wait, and the run may be stopped meanwhile: no dial then.
            if (startState != 1 || !lineHold_.held())
                return;
        } else {
            --pauseTicks;
        }
    }

    if (ms.autoCollectBusy) {
        pauseTicks = kPause;
        if (!ms.autoCollectDialPending) {
            if (dialStep < 2) {
                dialStep = 2;
                write(CollectionRunLog::terminalLine(" Anwahl:  "));
                CollectionRunLog::append(CollectionRunLog::dial());
                if (hooks_.dial)
                    hooks_.dial();
            }
            if (!ms.autoCollectAwaitingConnect)
                dialStep = 3;
        }
    }
}

bool CollectionScheduler::lineCleared()
{
    if (!hooks_.connectionOpen || !hooks_.connectionOpen())
        return true;
    // A hang-up that cannot run now (another modem dialogue waits) is tried again at the next tick.
    return !hooks_.endConnection || hooks_.endConnection();
}

void CollectionScheduler::stop()
{
    releaseRun();
}

void CollectionScheduler::releaseRun()
{
    lineHold_.release();
    connectAwaited_.release();
    entryLine_.reset();
}

void CollectionScheduler::walk()
{
    bool taken = false;
    while (!taken && walkIndex < kLastEntry) {
        ++walkIndex;
        taken = phoneBook()[std::size_t(walkIndex)].CollectMode == 8 && collectStartIndex <= walkIndex
                && walkIndex <= collectStopIndex;
    }
    // Saved once per walk, before the entry is taken: a resume goes on behind it.
    settings().network.autoCollectIndex = Variant::fromInteger(int16_t(walkIndex));
    if (hooks_.saveSettings)
        hooks_.saveSettings();
    if (taken)
        takeEntry();
    else
        endRun();
}

void CollectionScheduler::takeEntry()
{
    ModuleState& ms = moduleState();
    if (hooks_.unloadArchiveWindow)
        hooks_.unloadArchiveWindow();
    ms.autoCollectBusy = true;
    ms.autoCollectDialPending = true;
    connectAwaited_ = ScannerFlag(ms.autoCollectAwaitingConnect);
    entryLine_.reset();
    ms.selectedEntryIndex = walkIndex;
    const PhoneBookRecord& record = phoneBook()[std::size_t(walkIndex)];
    ms.projectName = record.Name.toString();
    ms.archiveProjectName = ms.projectName;
    dialStep = 1;
    const QByteArray name = record.Name.toBytes();
    write('\r' + rule('-') + '\r' + CollectionRunLog::time() + " lade Datei von:  " + name + '\r');
    CollectionRunLog::append(CollectionRunLog::entryChosen(name));
    if (hooks_.hidePhoneBook)
        hooks_.hidePhoneBook();
    if (hooks_.openArchiveWindow)
        hooks_.openArchiveWindow();
}

void CollectionScheduler::endRun()
{
    startState = 2;
    if (hooks_.stopTicks)
        hooks_.stopTicks();
    write('\r' + rule('*') + '\r' + CollectionRunLog::time() + " Ende automatische Datenabholung  \r" + rule('*') + '\r');
    CollectionRunLog::append(CollectionRunLog::runEnd());
    releaseRun();
    NetworkSettings& network = settings().network;
    network.autoCollectLogPath = Variant::fromText(QString());
    network.autoCollectIndex = Variant::fromInteger(0);
    if (hooks_.saveSettings)
        hooks_.saveSettings();
    if (hooks_.closePhoneBook)
        hooks_.closePhoneBook();
}

} // namespace kovar
