#include "platform/Wait.h"

#include "platform/FormTimer.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace platform {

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
    counter.setValue(n);
    counter.ticker()->setEnabled(true);
    for (;;) {
        // keepWaiting comes first: it is where a caller notices that the window owning the counter has gone.
        if (keepWaiting && !keepWaiting())
            return false;
        if (counter.value() <= 0)
            return true;
        // Sleeps until something happens; the ticker itself wakes us at least once per tick, and anything that can
        // clear a watched flag arrives as an event.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
