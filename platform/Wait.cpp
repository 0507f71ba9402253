#include "platform/Wait.h"

#include "platform/FormTimer.h"
#include "platform/Handlers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace platform {

namespace detail {

// Suspends the running handler in the wait numbered `wait` (see Handlers.cpp).
void parkInWait(std::uint64_t wait, int wakeAfterMs);
// Lets the handlers that wait in waits begun after the wait numbered `wait` look at their ends now, once each.
void letLaterWaitsLook(std::uint64_t wait);

} // namespace detail

namespace {

int waitingLoops = 0;
int runningLoops = 0;
int textHolds = 0;
std::uint64_t waitsStarted = 0;

} // namespace

RunningLoop::RunningLoop()
{
    ++runningLoops;
}

RunningLoop::~RunningLoop()
{
    --runningLoops;
}

int RunningLoop::depth()
{
    return runningLoops;
}

WaitingLoop::WaitingLoop()
{
    ++waitingLoops;
}

WaitingLoop::~WaitingLoop()
{
    --waitingLoops;
}

bool WaitingLoop::running()
{
    return waitingLoops > 0;
}

ReceivedTextHeld::ReceivedTextHeld()
{
    ++textHolds;
}

ReceivedTextHeld::~ReceivedTextHeld()
{
    --textHolds;
}

bool ReceivedTextHeld::active()
{
    return textHolds > 0;
}

WaitCounter::WaitCounter(FormTimer* ticker, QObject* parent) : QObject(parent), ticker_(ticker)
{
    connect(ticker_, &FormTimer::tick, this, &WaitCounter::tick);
}

class WaitCounter::RunningWait {
public:
    RunningWait(WaitCounter& counter, WaitKind kind) : counter_(&counter), kind_(kind) { ++running(counter); }
    // However the wait ends (also unwound, its handler cancelled), it no longer decides how the count runs.
    ~RunningWait()
    {
        if (counter_)
            --running(*counter_);
    }
    RunningWait(const RunningWait&) = delete;
    RunningWait& operator=(const RunningWait&) = delete;

private:
    int& running(WaitCounter& counter) const
    {
        return kind_ == WaitKind::Answer ? counter.answersRunning_ : counter.pausesRunning_;
    }

    QPointer<WaitCounter> counter_;
    WaitKind kind_;
};

bool WaitCounter::standsStill() const
{
    // A wait for an answer must not run out while the answer may lie in the text held back; a pause runs on, and
    // keeps the count it shares running.
    return ReceivedTextHeld::active() && answersRunning_ > 0 && pausesRunning_ == 0;
}

void WaitCounter::tick()
{
    if (standsStill())
        return;
    value_ -= 1;
    if (value_ < 1)
        ticker_->setEnabled(false);
}

EventWait::EventWait() : beside_(maySuspend()), number_(++waitsStarted)
{
    if (!beside_)
        loop_.emplace();
}

EventWait::~EventWait()
{
    // Waits that end at the same moment end in the order of a nest: the one begun last first (two waits of one
    // window on its shared counter, say). A wait begun later beside this one looks at its end before this one returns.
    if (std::uncaught_exceptions() == 0)
        detail::letLaterWaitsLook(number_);
}

void EventWait::pass(int wakeAfterMs)
{
    if (beside_) {
        detail::parkInWait(number_, wakeAfterMs);
        return;
    }
    // Sleeps until something happens; the wake timer wakes us when nothing does, and anything that can end the wait
    // arrives as an event.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::max(wakeAfterMs, 0));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool waitTicks(WaitCounter& counter, int n, WaitKind kind, const std::function<bool()>& keepWaiting)
{
    FormTimer* ticker = counter.ticker();
    if (ticker->inHandler()) {
        qWarning("waitTicks: a wait inside its own ticker's tick handler would never end; not started");
        return false;
    }
    QPointer<WaitCounter> alive(&counter);
    QPointer<FormTimer> tickerAlive(ticker);
    counter.setValue(n);
    ticker->setEnabled(true);
    const WaitCounter::RunningWait running(counter, kind);
    EventWait wait;
    const int interval = FormTimer::scaled(std::max(ticker->interval(), 1));
    for (;;) {
        // The counter lives as long as its window: once it is gone, nothing of the window may be touched, not even by
        // keepWaiting. keepWaiting comes next: it is where a caller notices what else ends its wait.
        if (!alive)
            return false;
        if (keepWaiting && !keepWaiting())
            return false;
        if (!alive)
            return false;
        if (counter.value() <= 0) {
            // Run out while the text that may hold the answer is held back (a pause on the same counter kept the count
            // running): the wait looks at its end again once that text has been read.
            if (kind == WaitKind::Answer && ReceivedTextHeld::active()) {
                wait.pass(interval);
                continue;
            }
            return true;
        }
        if (!tickerAlive || !tickerAlive->enabled())
            return false;
        // Wakes at least once per tick interval even when nothing else happens; the ticker's ticks and anything that
        // can clear a watched flag arrive as events.
        wait.pass(interval);
    }
}

void doEvents()
{
    const RunningLoop loop;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
