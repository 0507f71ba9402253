#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class FormTimer;

// What a timed wait judges when it ends, which decides whether its count stands still while received text is held
// back (ReceivedTextHeld). Every timed wait names its kind where it is called.
enum class WaitKind {
    // A wait for an answer: it, or the code right after it, judges text received meanwhile (the modem's "OK", a
    // CONNECT, a transfer's answer, a login's prompts, a line feed's echo). No such wait judges text it was kept from
    // reading: while received text is held back its count stands still, and it ends on its count only once the text
    // held back has been read.
    Answer,
    // A pause: it judges no received text (the remote start's pause, the toolbar end's, a hang-up's guard times, the
    // close's wait, the ticks between a command line's parts). It runs on its clock whatever is held back.
    Pause,
};

// A form's tick counter and the timer that counts it down (the main window's `waitTicks` with its 100-ms `Timer5`).
// Every tick subtracts 1; when the counter is below 1 the ticker stops itself. All waits of one form share the one
// counter: a wait started inside another restarts the countdown, and the outer wait ends when it reaches 0. While
// received text is held back, the count stands still as long as every wait that runs on it waits for an answer; a
// pause that shares it keeps it running, so that no wait for an answer stretches a pause (the wait for an answer then
// judges its answer only once the text has been read, see waitTicks).
class WaitCounter : public QObject {
    Q_OBJECT
public:
    // The ticker is the form's own timer; the counter connects to it and counts on each tick.
    explicit WaitCounter(FormTimer* ticker, QObject* parent = nullptr);

    int value() const { return value_; }
    void setValue(int v) { value_ = v; }
    FormTimer* ticker() const { return ticker_; }

    // The tick handler (the form's `Timer5_Timer`).
    void tick();
    // True while its ticks are not counted: received text is held back, and the waits that run on it wait for an
    // answer, none of them a pause.
    bool standsStill() const;

private:
    friend bool waitTicks(WaitCounter& counter, int n, WaitKind kind, const std::function<bool()>& keepWaiting);
    // Counts a wait among those that run on the counter, for its lifetime.
    class RunningWait;

    FormTimer* ticker_;
    int value_ = 0;
    // The waits that run on it now, of each kind.
    int answersRunning_ = 0;
    int pausesRunning_ = 0;
};

// Marks, for its lifetime, a loop of our own that runs events in the middle of the code that started it (a wait, a
// transfer's pacing, doEvents, a test's held dialog). A handler that runs in a fiber of its own may suspend only while
// no loop has been entered on its stack since it began or went on (see Handlers.h); Qt's own loops are counted by Qt.
class RunningLoop {
public:
    RunningLoop();
    ~RunningLoop();
    RunningLoop(const RunningLoop&) = delete;
    RunningLoop& operator=(const RunningLoop&) = delete;

    // How many such loops run now, one inside the other.
    static int depth();
};

// Marks, for its lifetime, a loop that runs events while the code that started it waits for them to end its wait (a
// timed wait or a transfer's pacing on the program's own stack, see EventWait). A handler run inside such a loop must
// not start a loop of its own that lasts until the user acts, such as a message box's: the outer wait could not end
// before that inner loop has (a loop returns only to the one that called it). Handlers that come during such a loop run
// in a fiber of their own, and every window and dialog they open opens beside the wait (see Handlers.h and Modal.h).
class WaitingLoop {
public:
    WaitingLoop();
    ~WaitingLoop();
    WaitingLoop(const WaitingLoop&) = delete;
    WaitingLoop& operator=(const WaitingLoop&) = delete;

    // True while at least one such loop runs.
    static bool running();

private:
    RunningLoop loop_;
};

// The one wait pattern: counter := n, its ticker enabled, events run until the counter is 0 or below or keepWaiting()
// returns false. Returns true when the counter ran out, false when the wait ended otherwise: keepWaiting said so; the
// counter went away meanwhile (its window was deleted: keepWaiting is then not called again, so it may use the window
// without checking it first); its ticker was stopped or went away with the counter still above 0; or the wait was
// asked for from inside its own ticker's tick handler, where the ticker cannot tick (such a wait does not start). The
// wait looks at its end condition whenever events have run, and at least once per tick interval.
// On the program's own stack the wait runs the events in a loop of its own; in a handler that may suspend (Handlers.h)
// it suspends the handler between its looks instead, so that it holds up no wait below it (EventWait). Either way it
// may suspend: code after a wait must check that its window still exists.
// `kind` says whether the wait judges received text (WaitKind): a wait for an answer whose count ran out while
// received text is held back (a pause on the same counter kept it running) goes on waiting until that text has been
// read, looks at keepWaiting once more, and only then ends on its count.
bool waitTicks(WaitCounter& counter, int n, WaitKind kind, const std::function<bool()>& keepWaiting = {});

// The passes of one wait over the program's events: each pass lets events run until something has happened (or
// `wakeAfterMs` at the latest), and the waiting code then looks at its end condition again. Where the running handler
// may suspend (maySuspend, Handlers.h), a pass suspends it beside the waits below instead of running a loop of its own;
// elsewhere the passes run the events in a loop of their own (a WaitingLoop for the object's lifetime: handlers that
// come meanwhile run beside it). One object per wait, for the whole wait.
class EventWait {
public:
    EventWait();
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    void pass(int wakeAfterMs);
    // True when the passes suspend the handler rather than run a loop.
    bool beside() const { return beside_; }

private:
    bool beside_;
    std::uint64_t number_;
    std::optional<WaitingLoop> loop_;
};

// Marks, for its lifetime, that received text is held back from the code that reads it (a question asked inside the
// receive chain is open, and the chunks behind it wait until it is answered). No wait may judge text it was kept from
// reading: while one lives, the count of a wait for an answer stands still (its ticks are not counted), and goes on
// once the text flows again; a pause runs on (WaitKind). Objects nest.
class ReceivedTextHeld {
public:
    ReceivedTextHeld();
    ~ReceivedTextHeld();
    ReceivedTextHeld(const ReceivedTextHeld&) = delete;
    ReceivedTextHeld& operator=(const ReceivedTextHeld&) = delete;

    static bool active();
};

// Processes pending events once (the platform's DoEvents).
void doEvents();

} // namespace platform
