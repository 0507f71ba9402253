#include "platform/Wait.h"

#include "platform/FormTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

int waitingLoops = 0;
int runningLoops = 0;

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

WaitCounter::WaitCounter(FormTimer* ticker, QObject* parent) : QObject(parent), ticker_(ticker)
{
    connect(ticker_, &FormTimer::tick, this, &WaitCounter::tick);
}

void WaitCounter::tick()
{
    value_ -= 1;
    if (value_ < 1)
        ticker_->setEnabled(false);
}

bool waitTicks(WaitCounter& counter, int n, const std::function<bool()>& keepWaiting)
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
    const WaitingLoop waiting;

    // Wakes the wait once per tick interval even when nothing else happens.
    QTimer wake;
    wake.start(FormTimer::scaled(std::max(ticker->interval(), 1)));
    for (;;) {
        // The counter lives as long as its window: once it is gone, nothing of the window may be touched, not even by
        // keepWaiting. keepWaiting comes next: it is where a caller notices what else ends its wait.
        if (!alive)
            return false;
        if (keepWaiting && !keepWaiting())
            return false;
        if (!alive)
            return false;
        if (counter.value() <= 0)
            return true;
        if (!tickerAlive || !tickerAlive->enabled())
            return false;
        // Sleeps until something happens; the wake timer and the ticker wake us at least once per tick, and anything
        // that can clear a watched flag arrives as an event.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void doEvents()
{
    const RunningLoop loop;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
