#include "platform/Handlers.h"

#include "platform/Application.h"
#include "platform/Fiber.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Thrown where a handler whose context has gone would go on: unwinds its frames down to its fiber's start.
struct HandlerCancelled {
};

std::uint64_t handlersStarted = 0;

} // namespace

// A handler's fiber, with what tells whether it may suspend now.
class HandlerFiber : public Fiber {
public:
    enum class Waiting { No, ForWindow, InWait };

    HandlerFiber(std::function<void()> body, std::function<void()> finished, QObject* context);
    ~HandlerFiber() override;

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

    // Where it goes on: ends as cancelled when its context has gone meanwhile.
    void goOn()
    {
        if (cancelled && !unwinding) {
            unwinding = true;
            throw HandlerCancelled{};
        }
    }

    std::function<void()> finished;
    const std::uint64_t number;
    QPointer<QObject> context;
    const bool hasContext;
    int ourLoops = 0;
    int qtLoops = 0;
    int deliveries = 0;
    int pins = 0;
    Waiting waiting = Waiting::No;
    // The wait it is suspended in (EventWait's number).
    std::uint64_t parkedIn = 0;
    bool cancelled = false;
    // Its frames are being unwound: it never suspends again.
    bool unwinding = false;
};

namespace {

int suspended = 0;
int waitingInWaits = 0;

// Every handler fiber that has begun and not yet ended, in the order they began.
std::vector<HandlerFiber*>& liveHandlers()
{
    static std::vector<HandlerFiber*> live;
    return live;
}

HandlerFiber* currentHandler()
{
    return dynamic_cast<HandlerFiber*>(Fiber::current());
}

bool isLive(std::uint64_t number)
{
    const std::vector<HandlerFiber*>& live = liveHandlers();
    return std::any_of(live.begin(), live.end(), [number](const HandlerFiber* f) { return f->number == number; });
}

// --- deferred deletes ---------------------------------------------------------------------------------------------

// Deletes asked for by handlers in fibers (deleteLater, a window closed that deletes itself), with the handler.
struct AskedDelete {
    QPointer<QObject> object;
    std::uint64_t handler;
};

std::vector<AskedDelete>& askedDeletes()
{
    static std::vector<AskedDelete> asked;
    return asked;
}

// Deferred deletes held back while a handler that may use the object waits.
std::vector<QPointer<QObject>>& heldDeletes()
{
    static std::vector<QPointer<QObject>> held;
    return held;
}

bool releaseScheduled = false;

void noteDeleteAsked(QObject* object)
{
    const HandlerFiber* fiber = currentHandler();
    if (!fiber || !object)
        return;
    for (AskedDelete& asked : askedDeletes())
        if (asked.object == object) {
            asked.handler = fiber->number;
            return;
        }
    askedDeletes().push_back({object, fiber->number});
}

// `object` is `inner` or one of its ancestors.
bool contains(const QObject* object, const QObject* inner)
{
    for (const QObject* o = inner; o; o = o->parent())
        if (o == object)
            return true;
    return false;
}

// A handler that has not ended yet may use the object: it asked for its delete, or the object is (or holds) its
// context.
bool mayBeInUse(const QObject* object)
{
    for (const AskedDelete& asked : askedDeletes())
        if (asked.object == object && isLive(asked.handler))
            return true;
    for (const HandlerFiber* fiber : liveHandlers())
        if (fiber->context && contains(object, fiber->context))
            return true;
    return false;
}

// From the event loop once handlers have ended: the deletes they held back are carried out now (as deferred deletes,
// so that Qt's own rule for the code that runs now still holds).
void releaseHeldDeletes()
{
    releaseScheduled = false;
    std::vector<AskedDelete>& asked = askedDeletes();
    asked.erase(std::remove_if(asked.begin(), asked.end(),
                               [](const AskedDelete& a) { return a.object.isNull() || !isLive(a.handler); }),
                asked.end());
    std::vector<QPointer<QObject>> free;
    std::vector<QPointer<QObject>>& held = heldDeletes();
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&free](const QPointer<QObject>& o) {
                                  if (o.isNull())
                                      return true;
                                  if (mayBeInUse(o))
                                      return false;
                                  free.push_back(o);
                                  return true;
                              }),
               held.end());
    for (const QPointer<QObject>& o : free)
        if (o)
            o->deleteLater();
}

void scheduleRelease()
{
    if (releaseScheduled || (heldDeletes().empty() && askedDeletes().empty()) || !QCoreApplication::instance())
        return;
    releaseScheduled = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { releaseHeldDeletes(); }, Qt::QueuedConnection);
}

// --- running handlers ---------------------------------------------------------------------------------------------

// Lets go of a handler that has ended, and calls its `finished`.
void endHandler(HandlerFiber* fiber)
{
    const std::function<void()> finished = std::move(fiber->finished);
    delete fiber;
    scheduleRelease();
    if (finished)
        finished();
}

// Runs the handler until it suspends or returns; true when it has returned (its `finished` has been called then).
bool step(HandlerFiber* fiber)
{
    if (fiber->hasContext && fiber->context.isNull())
        fiber->cancelled = true;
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

// --- handlers waiting for a window ----------------------------------------------------------------------------------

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
    if (HandlerFiber* fiber = std::exchange(parked->fiber, nullptr)) {
        fiber->waiting = HandlerFiber::Waiting::No;
        --suspended;
        step(fiber);
    }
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

// --- handlers waiting in a wait -------------------------------------------------------------------------------------

// A handler suspended in a wait: it goes on to look at its wait's end at the first round that begins after it parked.
struct InWait {
    HandlerFiber* fiber;
    std::uint64_t round;
};

std::deque<InWait>& inWaits()
{
    static std::deque<InWait> waiting;
    return waiting;
}

std::uint64_t roundsBegun = 0;
bool roundScheduled = false;

// The object the rounds are delivered to: its events start no round of their own.
QObject& roundTarget()
{
    static QObject* target = new QObject;
    return *target;
}

void runRound();

void scheduleRound()
{
    if (roundScheduled || inWaits().empty() || !QCoreApplication::instance())
        return;
    roundScheduled = true;
    QMetaObject::invokeMethod(&roundTarget(), [] { runRound(); }, Qt::QueuedConnection);
}

// Lets the handler look at its wait's end. True when it did more than look and suspend again in the same wait (its wait
// ended: it went on, and what it did may end other waits).
bool lookAtWait(const InWait& entry)
{
    HandlerFiber* fiber = entry.fiber;
    const std::uint64_t wait = fiber->parkedIn;
    fiber->waiting = HandlerFiber::Waiting::No;
    --waitingInWaits;
    if (step(fiber))
        return true;
    return !(fiber->waiting == HandlerFiber::Waiting::InWait && fiber->parkedIn == wait);
}

// One round: every handler that waits in a wait since before the round began looks at its wait's end once, in the
// order they parked. Handlers that park during the round wait for the next one; it comes when one of them went on.
void runRound()
{
    roundScheduled = false;
    const std::uint64_t round = ++roundsBegun;
    bool wentOn = false;
    for (;;) {
        std::deque<InWait>& waiting = inWaits();
        const auto due =
            std::find_if(waiting.begin(), waiting.end(), [round](const InWait& w) { return w.round < round; });
        if (due == waiting.end())
            break;
        const InWait entry = *due;
        waiting.erase(due);
        wentOn = lookAtWait(entry) || wentOn;
    }
    if (wentOn)
        scheduleRound();
}

// Lets events run once, sleeping until one comes or `ms` have passed: for the program's end.
void runEventsOnce(int ms)
{
    const RunningLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// --- holds that must not wait for a person ------------------------------------------------------------------------

std::map<int, NoPersonWaitCheck::Check>& personWaitChecks()
{
    static std::map<int, NoPersonWaitCheck::Check> checks;
    return checks;
}

} // namespace

HandlerFiber::HandlerFiber(std::function<void()> body, std::function<void()> finished, QObject* context)
    : Fiber([body = std::move(body)] {
          try {
              body();
          } catch (const HandlerCancelled&) {
              // Its context has gone: it ends here, its frames unwound.
          }
      })
    , finished(std::move(finished))
    , number(++handlersStarted)
    , context(context)
    , hasContext(context != nullptr)
{
    liveHandlers().push_back(this);
}

HandlerFiber::~HandlerFiber()
{
    std::vector<HandlerFiber*>& live = liveHandlers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

namespace detail {

void parkInWait(std::uint64_t wait, int wakeAfterMs)
{
    HandlerFiber* fiber = currentHandler();
    if (!fiber || !maySuspend())
        qFatal("a wait may suspend only where the running handler may");
    // Wakes the wait when nothing else happens; every event delivered meanwhile lets it look too (beforeDelivery).
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wakeUp, &QTimer::timeout, [] { scheduleRound(); });
    wakeUp.start(std::max(wakeAfterMs, 0));
    fiber->waiting = HandlerFiber::Waiting::InWait;
    fiber->parkedIn = wait;
    ++waitingInWaits;
    inWaits().push_back({fiber, roundsBegun});
    Fiber::suspend();
    fiber->goOn();
}

void letLaterWaitsLook(std::uint64_t wait)
{
    std::vector<std::uint64_t> later;
    for (const InWait& entry : inWaits())
        if (entry.fiber->parkedIn > wait)
            later.push_back(entry.fiber->number);
    for (const std::uint64_t handler : later) {
        std::deque<InWait>& waiting = inWaits();
        // Still waiting (an earlier one's look may have ended it meanwhile).
        const auto it = std::find_if(waiting.begin(), waiting.end(),
                                     [handler](const InWait& w) { return w.fiber->number == handler; });
        if (it == waiting.end())
            continue;
        const InWait entry = *it;
        waiting.erase(it);
        if (lookAtWait(entry))
            scheduleRound();
    }
}

void beforeDelivery(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Close || (type == QEvent::Hide && !event->spontaneous())) && receiver->isWidgetType()
        && static_cast<QWidget*>(receiver)->testAttribute(Qt::WA_DeleteOnClose))
        noteDeleteAsked(receiver);
    if (!inWaits().empty() && receiver != &roundTarget())
        scheduleRound();
}

bool holdsDeferredDelete(QObject* receiver)
{
    if (!mayBeInUse(receiver)) {
        std::vector<AskedDelete>& asked = askedDeletes();
        asked.erase(std::remove_if(asked.begin(), asked.end(),
                                   [receiver](const AskedDelete& a) { return a.object == receiver || !a.object; }),
                    asked.end());
        return false;
    }
    std::vector<QPointer<QObject>>& held = heldDeletes();
    if (std::find(held.begin(), held.end(), receiver) == held.end())
        held.emplace_back(receiver);
    return true;
}

void noteOwnLoopInsideWait(const QString& what)
{
    if (WaitingLoop::running())
        qWarning("%s runs a loop of its own inside a wait: the wait is held up until it ends (the running code may not "
                 "suspend here)",
                 qPrintable(what));
}

bool runInFiber(std::function<void()> handler, std::function<void()> finished, QObject* context)
{
    return step(new HandlerFiber(std::move(handler), std::move(finished), context));
}

} // namespace detail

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

bool maySuspend()
{
    const HandlerFiber* fiber = currentHandler();
    return fiber && fiber->pins == 0 && !fiber->unwinding && fiber->noLoopSinceMark() && QCoreApplication::instance();
}

void suspendUntilWoken(const std::function<void(std::function<void()> wake)>& arm)
{
    HandlerFiber* fiber = currentHandler();
    if (!fiber || !maySuspend())
        qFatal("suspendUntilWoken: the running code may not suspend");
    if (const QStringList holds = NoPersonWaitCheck::offending(); !holds.isEmpty()) {
        qWarning("a handler waits for a person while it keeps holds that must not wait for one: %s",
                 qPrintable(holds.join(QStringLiteral(", "))));
        Q_ASSERT_X(false, "suspendUntilWoken",
                   "a hold that must not wait for a person is kept across a window's answer");
    }
    auto parked = std::make_shared<Parked>();
    parked->fiber = fiber;
    arm([parked] { wake(parked); });
    if (parked->woken) {
        // Woken before it slept: it goes straight on, and the resume on its way finds nothing to do.
        parked->fiber = nullptr;
        return;
    }
    fiber->waiting = HandlerFiber::Waiting::ForWindow;
    ++suspended;
    Fiber::suspend();
    fiber->goOn();
}

int suspendedHandlers()
{
    return suspended;
}

int waitingHandlers()
{
    return waitingInWaits;
}

void deleteLater(QObject* object)
{
    if (!object)
        return;
    noteDeleteAsked(object);
    object->deleteLater();
}

void finishWokenHandlers()
{
    for (;;) {
        while (!wokenHandlers().empty())
            resumeWoken(wokenHandlers().front());
        if (inWaits().empty())
            return;
        runRound();
        if (!wokenHandlers().empty())
            continue;
        if (inWaits().empty())
            return;
        // Waits that have not ended yet end on their counts (or as their windows close): time passes for them.
        runEventsOnce(10);
    }
}

int NoPersonWaitCheck::add(Check check)
{
    static int next = 0;
    personWaitChecks().emplace(++next, std::move(check));
    return next;
}

void NoPersonWaitCheck::remove(int id)
{
    personWaitChecks().erase(id);
}

QStringList NoPersonWaitCheck::offending()
{
    QStringList names;
    const std::uint64_t handler = handlerNumber();
    if (handler == 0)
        return names;
    for (const auto& [id, check] : personWaitChecks())
        if (const QString name = check(handler); !name.isEmpty())
            names.append(name);
    return names;
}

std::uint64_t handlerNumber()
{
    const HandlerFiber* fiber = currentHandler();
    return fiber ? fiber->number : 0;
}

} // namespace platform
