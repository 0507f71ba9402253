#include "platform/Handlers.h"

#include "platform/Application.h"
#include "platform/Fiber.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <deque>
#include <memory>

namespace platform {

// A handler's fiber, with what tells whether it may suspend now.
class HandlerFiber : public Fiber {
public:
    HandlerFiber(std::function<void()> body, std::function<void()> finished)
        : Fiber(std::move(body)), finished(std::move(finished))
    {
    }

    // Taken when it begins and whenever it goes on: the loops that ran then, and the events being delivered.
    void markLoops()
    {
        ourLoops = RunningLoop::depth();
        qtLoops = QThread::currentThread()->loopLevel();
        deliveries = eventDeliveryDepth();
    }
    bool noLoopSinceMark() const
    {
        return ourLoops == RunningLoop::depth() && qtLoops == QThread::currentThread()->loopLevel()
            && deliveries == eventDeliveryDepth();
    }

    std::function<void()> finished;
    int ourLoops = 0;
    int qtLoops = 0;
    int deliveries = 0;
    int pins = 0;
};

namespace {

int suspended = 0;

HandlerFiber* currentHandler()
{
    return dynamic_cast<HandlerFiber*>(Fiber::current());
}

// Lets go of a handler that has ended, and calls its `finished`.
void endHandler(HandlerFiber* fiber)
{
    const std::function<void()> finished = std::move(fiber->finished);
    delete fiber;
    if (finished)
        finished();
}

// Runs the handler until it suspends or returns; true when it has returned (its `finished` has been called then).
bool step(HandlerFiber* fiber)
{
    fiber->markLoops();
    try {
        fiber->resume();
    } catch (...) {
        // The handler has ended, by an exception: it is over all the same.
        endHandler(fiber);
        throw;
    }
    if (fiber->state() != Fiber::State::Finished)
        return false;
    endHandler(fiber);
    return true;
}

// A suspended handler and whether its wake has come.
struct Parked {
    HandlerFiber* fiber = nullptr;
    bool woken = false;
};

// The handlers woken whose resume has not come yet, in the order of their wakes.
std::deque<std::shared_ptr<Parked>>& wokenHandlers()
{
    static std::deque<std::shared_ptr<Parked>> woken;
    return woken;
}

void resumeWoken(const std::shared_ptr<Parked>& parked)
{
    std::deque<std::shared_ptr<Parked>>& woken = wokenHandlers();
    woken.erase(std::remove(woken.begin(), woken.end(), parked), woken.end());
    if (HandlerFiber* fiber = std::exchange(parked->fiber, nullptr))
        step(fiber);
}

void wake(const std::shared_ptr<Parked>& parked)
{
    if (parked->woken)
        return;
    parked->woken = true;
    wokenHandlers().push_back(parked);
    // From the event loop: the code that woke it (a dialog's close, say) finishes first, and what the handler does next
    // (deleting that dialog, say) cannot pull the ground from under it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [parked] { resumeWoken(parked); }, Qt::QueuedConnection);
}

} // namespace

NoSuspend::NoSuspend() : fiber_(currentHandler())
{
    if (fiber_)
        ++fiber_->pins;
}

NoSuspend::~NoSuspend()
{
    if (fiber_)
        --fiber_->pins;
}

bool detail::runInFiber(std::function<void()> handler, std::function<void()> finished)
{
    return step(new HandlerFiber(std::move(handler), std::move(finished)));
}

bool maySuspend()
{
    const HandlerFiber* fiber = currentHandler();
    return fiber && fiber->pins == 0 && fiber->noLoopSinceMark() && QCoreApplication::instance();
}

void suspendUntilWoken(const std::function<void(std::function<void()> wake)>& arm)
{
    HandlerFiber* fiber = currentHandler();
    if (!fiber || !maySuspend())
        qFatal("suspendUntilWoken: the running code may not suspend");
    auto parked = std::make_shared<Parked>();
    parked->fiber = fiber;
    arm([parked] { wake(parked); });
    if (parked->woken) {
        // Woken before it slept: it goes straight on, and the resume on its way finds nothing to do.
        parked->fiber = nullptr;
        return;
    }
    ++suspended;
    Fiber::suspend();
    --suspended;
}

int suspendedHandlers()
{
    return suspended;
}

void finishWokenHandlers()
{
    while (!wokenHandlers().empty())
        resumeWoken(wokenHandlers().front());
}

} // namespace platform
