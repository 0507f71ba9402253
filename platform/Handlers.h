#pragma once

#include "platform/Wait.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

// Handlers and waits that never hold each other up.
//
// A wait on the program's own stack runs the program's events in a loop of its own (waitTicks, a transfer's pacing).
// A window or dialog that a handler opens with a loop of its own inside that wait would hold the wait up until a person
// closes it, and a wait of a handler run inside it would stretch it: a loop returns only to the one that called it. So
// every handler the platform or a form hands an event to (a timer's tick, a received chunk, a menu item, a button, what
// waited for the line) runs through runHandler: while a wait runs it runs in a fiber of its own, where
//   - a window or dialog it opens (execModal, runModal, the dialogs of Dialogs.h) suspends it until the window is
//     done, and
//   - a wait it runs (waitTicks, EventWait: a transfer's pacing) suspends it between its looks at its end condition,
// instead of running a loop. The handlers in fibers interleave like cooperative threads: each goes on from the event
// loop (whichever loop runs events then), runs until it waits again or returns, and hands control back. The wait below
// them goes on and ends on its count. Outside waits a handler runs at once on the caller's stack, as a plain call, and
// its windows and waits run loops of their own there, holding up nothing but the code that called them.
//
// Calls that may suspend the running handler (where maySuspend() holds), so that other handlers run before the call
// returns, and the handler's own objects may have changed or gone when it does:
//   execModal, runModal, suspendUntilWoken; Dialogs::messageBox, inputBox, fileDialog, fontDialog, colorDialog,
//   printerDialog and their short forms msgBox (but a box with OK alone inside a wait), inputBox, chooseFile;
//   waitTicks, EventWait::pass; and every call that reaches one of them (a form's showModal and its waits, a
//   transfer's pacing).
// Where the code cannot suspend (on the program's own stack, under NoSuspend), the same calls run loops of their own
// instead, and other handlers run inside them all the same.
// Code after such a call checks that what it works on still exists (QPointer), and holds nothing across it that others
// must not wait for (NoPersonWaitCheck).
namespace platform {

class HandlerFiber;

// Keeps the running handler from suspending for its lifetime: what runs now lies under frames of Qt's own (a signal
// sent from the handler's code to another handler), which must never be left half-way while other events run. A
// window opened meanwhile runs its loop of its own, as it would without fibers.
class NoSuspend {
public:
    NoSuspend();
    ~NoSuspend();
    NoSuspend(const NoSuspend&) = delete;
    NoSuspend& operator=(const NoSuspend&) = delete;

private:
    HandlerFiber* fiber_;
};

namespace detail {

bool runInFiber(std::function<void()> handler, std::function<void()> finished, QObject* context);

template <typename Fn, typename... Args>
void callWith(Fn& fn, Args&... args)
{
    if constexpr (std::is_invocable_v<Fn&, Args&...>)
        std::invoke(fn, args...);
    else
        std::invoke(fn);
}

// For the application object (Application.h): called before it delivers an event. Notes the windows a handler closes
// to be deleted (see deleteLater) and lets the handlers that wait beside the waits look at their ends once events
// have run.
void beforeDelivery(QObject* receiver, QEvent* event);
// For the application object: true when a deferred delete of `receiver` must wait, since a handler that may use it
// waits (see deleteLater); it is carried out once none does.
bool holdsDeferredDelete(QObject* receiver);

// Notes a window or a wait that runs a loop of its own while a wait runs below it (it holds that wait up until it
// ends): where a handler could not suspend.
void noteOwnLoopInsideWait(const QString& what);

} // namespace detail

// Runs one handler: in a fiber of its own while a wait runs (WaitingLoop), directly otherwise. `finished` (when given)
// is called once the handler has returned: before runHandler returns, or later, from the event loop, when it waited
// meanwhile. Returns true when the handler has returned already. `context` (when given) is the object the handler works
// on (the form whose timer ticked, the window whose button was pressed): while the handler waits, a deferred delete of
// the context waits too; and when the context has gone (deleted outright) while the handler waited, the handler ends
// as cancelled: it does not go on, its frames are unwound (their destructors run, so that it gives back what it held)
// and `finished` is called.
template <typename Fn>
bool runHandler(Fn&& handler, std::function<void()> finished = {}, QObject* context = nullptr)
{
    if (!WaitingLoop::running()) {
        {
            const NoSuspend direct;
            handler();
        }
        if (finished)
            finished();
        return true;
    }
    return detail::runInFiber(std::function<void()>(std::forward<Fn>(handler)), std::move(finished), context);
}

// A slot for a signal of a control that runs `fn` through runHandler. `fn` takes the signal's arguments or none.
template <typename Fn>
auto handler(Fn fn, QObject* context = nullptr)
{
    return [fn = std::move(fn), context](auto&&... args) {
        runHandler([fn, ... args = std::decay_t<decltype(args)>(args)]() mutable { detail::callWith(fn, args...); },
                   {}, context);
    };
}

// Connects a control's signal to a handler: a function (or lambda) that takes the signal's arguments or none, or a
// member function of `context` that does; the connection goes with `context`, which is the handler's context (see
// runHandler). The handler runs through runHandler.
template <typename Sender, typename Signal, typename Context, typename Fn>
QMetaObject::Connection onEvent(Sender* sender, Signal signal, Context* context, Fn fn)
{
    if constexpr (std::is_member_function_pointer_v<Fn>) {
        return QObject::connect(sender, signal, context,
                                handler(
                                    [context, fn](auto&... args) {
                                        if constexpr (std::is_invocable_v<Fn, Context*, decltype(args)...>)
                                            std::invoke(fn, context, args...);
                                        else
                                            std::invoke(fn, context);
                                    },
                                    context));
    } else {
        return QObject::connect(sender, signal, context, handler(std::move(fn), context));
    }
}

// True when the code that runs now may suspend beside the waits below it: it runs in a handler's fiber, and since that
// handler began or last went on, no loop has been entered on its stack (neither ours, see RunningLoop, nor Qt's), no
// event is being delivered on it (see Application) and nothing keeps it from suspending (NoSuspend).
bool maySuspend();

// Suspends the running handler (maySuspend must hold) until the `wake` handed to `arm` is called: a wait for a person
// (a window's answer). `arm` is called first; `wake` may be called during it, from any event later, or more than once.
// The handler goes on from the event loop after the first call, never inside it.
void suspendUntilWoken(const std::function<void(std::function<void()> wake)>& arm);

// Handlers suspended now until a window's answer.
int suspendedHandlers();
// Handlers suspended now in a wait (waiting beside the other waits for their end condition).
int waitingHandlers();

// Deletes `object` later, as QObject::deleteLater does, and keeps Qt's promise for a handler that asks for it and then
// waits: the object is not deleted before that handler has returned (Qt would delete it once control is back at a
// lower event-loop level, which a waiting handler's suspend reaches at once). Windows closed by a handler with
// Qt::WA_DeleteOnClose are deleted the same way without asking. A deferred delete also waits while a handler whose
// context (runHandler) is the object or lies inside it waits.
void deleteLater(QObject* object);

// Lets the handlers whose windows have been answered go on now, and the handlers that wait in a wait run to their ends,
// instead of at the event loop's next passes: for the end of the program, whose event loop takes no next pass once it
// has closed the windows. A handler that opens a window again then waits for it, and never goes on.
void finishWokenHandlers();

// Holds that must not live across a wait for a person. A kind of hold registers a check; at every suspend for a
// window's answer (suspendUntilWoken) each check is asked whether the running handler keeps one of its holds alive that
// must not wait for a person, and names it if so: a debug build fails an assertion there, a release build logs it.
// Holds whose purpose is to hold up what they hold while a person answers are not named by their check.
class NoPersonWaitCheck {
public:
    // `check` gets the running handler's number (handlerNumber) and returns the name of a hold of that handler that
    // must not wait for a person, or an empty text.
    using Check = std::function<QString(std::uint64_t handler)>;
    static int add(Check check);
    static void remove(int id);
    // The names the checks give for the running handler now (empty outside a handler).
    static QStringList offending();
};

// The running handler's number, unique for the program's run; 0 outside a handler's fiber (on the program's stack).
std::uint64_t handlerNumber();

} // namespace platform
