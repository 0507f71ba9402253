#pragma once

#include "shared/ControllerOperationGate.h"
#include "shared/ScannerFlag.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace kovar {

// The automatic quarter-hour collection, without the phone book's window: the start of a run, the walk over the
// marked entries (CollectMode 8) within the index range, the pause between two entries, the dial once the
// evaluation window is ready, the end of the run, and the resume of an interrupted run. Its tick runs once a second
// (the phone book's Timer2); it reads the clock (platform::Clock) and the shared state, and does everything else
// through its hooks.
//
// One entry at a time: the walk sets autoCollectBusy, autoCollectDialPending and autoCollectAwaitingConnect, opens
// the evaluation window for the entry and dials once the window has cleared autoCollectDialPending. The window's
// close clears autoCollectBusy; ten ticks later the walk takes the next entry. autoCollectIndex (lan.par) follows
// the walk, so that a run the program did not end normally is resumed at its next start (resume()).
//
// The run owns the line from its start to its end line (ControllerOperationGate): a start that finds another
// operation owning it waits for its end. Before it takes an entry the run ends a connection that is still open (the
// user's, or one whose hang-up did not come through), so that its dial does not go into one as data; once that
// hang-up has run, the walk goes on whatever the modem answered.
class CollectionScheduler {
public:
    struct Hooks {
        std::function<void(const QByteArray& text)> writeToTerminal;
        // saveeinst: the settings files.
        std::function<void()> saveSettings;
        // The evaluation window: closed with saving when loaded; loaded for the entry and shown without being modal.
        std::function<void()> unloadArchiveWindow;
        std::function<void()> openArchiveWindow;
        std::function<void()> hidePhoneBook;
        // The phone book's dial of the selected entry.
        std::function<void()> dial;
        // Timer2 off.
        std::function<void()> stopTicks;
        // The phone book closes in mode "OK".
        std::function<void()> closePhoneBook;
        // The panel's clock and state: labdat, labuhr, and labzustand "warte" moving with the clock while waiting.
        std::function<void(const QString& date, const QString& time, bool waiting, int second, int minute)> showClock;
        // A connection may be open on the line; ends it as the toolbar's hang-up does (it may wait), false when that
        // cannot run now.
        std::function<bool()> connectionOpen;
        std::function<bool()> endConnection;
    };
    static inline const QString kHolder = QStringLiteral("frmtelefon.Timer2_Timer");

    static constexpr int kLastEntry = 2000;
    static constexpr int kPause = 10;

    Hooks& hooks() { return hooks_; }

    // --- the run's fields (kept while the phone book is closed) ---------------------------------------------------
    // Start of the run; unset until the start panel is first opened.
    std::optional<int> startDay, startMonth, startYear, startHour, startMinute;
    int startState = 0; // 0 waiting for the start, 1 started, 2 finished
    int walkIndex = 0;  // the entry the walk has reached; 0 before its first step
    int dialStep = 1;   // of the entry in work: 1 chosen, 2 dialled, 3 connected
    int pauseTicks = 0;
    int collectStartIndex = 0;
    int collectStopIndex = 0;

    // The start panel: the start is now; the date carried into a neighbouring month or year.
    void presetStart(const QDateTime& now);
    void NormaliseStartDate();
    QString startDateText() const; // labstartdat "dd.mm.yyyy"
    QString startTimeText() const; // labstartuhr "hh:mm"

    // The start is reached when it is not after `now`; a start with an unset field counts as reached.
    bool startReached(const QDateTime& now) const;

    // Arms a run over the entries first..last: the settings are saved, the walk begins at the start time.
    void arm(int first, int last);
    // Resumes the run that walked up to autoCollectIndex, over the entries 1..2000.
    void resume();

    // The scheduler's tick. A tick that comes while one runs is dropped.
    void tick();
    // The run is stopped ("Abbruch", the program's end): it gives the line up, and the CONNECT its entry waited for
    // is awaited no longer.
    void stop();
    // The entry in work is dialled on `line`: only that line's CONNECT is its own, and the hang-up after it goes to
    // that line's connection.
    void connectComesOn(LinkLine line)
    {
        connectAwaited_.listenOn(line);
        entryLine_ = line;
    }
    // The line the entry in work was dialled on; none before its dial.
    std::optional<LinkLine> entryLine() const { return entryLine_; }
    // The hold by which the run owns the line (its downloads run under it).
    const ControllerOperationGate::Hold& lineHold() const { return lineHold_; }

    // Marked entries 1..2000.
    static int markedEntries();
    // A file, or a folder, is found at a stored path; any failure counts as not found.
    static bool fileExists(const QString& storedPath);
    static bool folderExists(const QString& storedPath);

private:
    void walk();
    void takeEntry();
    void endRun();
    // What the run holds goes: the line and the awaited CONNECT.
    void releaseRun();
    void write(const QByteArray& text);
    // A connection still open is ended; false when its hang-up cannot run now.
    bool lineCleared();

    Hooks hooks_;
    bool ticking_ = false;
    // The run's start lines are written (a run writes them once, at its first tick after its start time).
    bool startWritten_ = false;
    ControllerOperationGate::Hold lineHold_;
    // autoCollectAwaitingConnect, from an entry's start to its CONNECT (the scanner clears it), the next entry or the
    // end of the run: a run that ends while it waits leaves no flag that takes the user's next CONNECT for its own.
    ScannerFlag connectAwaited_;
    std::optional<LinkLine> entryLine_;
};

} // namespace kovar
