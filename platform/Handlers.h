#pragma once

#include "platform/Wait.h"

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

// Handlers and waits that never hold each other up.
//
// A wait runs the program's events in a loop of its own (waitTicks, a transfer's pacing). A window or dialog that a
// handler opens with a loop of its own inside that wait would hold the wait up until a person closes it: a loop
// returns only to the one that called it. So every handler the platform or a form hands an event to (a timer's tick,
// a received chunk, a menu item, a button) runs through runHandler: while a wait runs it runs in a fiber of its own,
// and a window or dialog it opens (execModal, the dialogs of Dialogs.h) suspends that fiber instead of running a loop.
// The wait below goes on and ends on time; the handler goes on from the event loop once the window has been answered.
// Outside waits a handler runs at once on the caller's stack, as a plain call.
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

bool runInFiber(std::function<void()> handler, std::function<void()> finished);

template <typename Fn, typename... Args>
void callWith(Fn& fn, Args&... args)
{
    if constexpr (std::is_invocable_v<Fn&, Args&...>)
        std::invoke(fn, args...);
    else
        std::invoke(fn);
}

} // namespace detail

// Runs one handler: in a fiber of its own while a wait runs (WaitingLoop), directly otherwise. `finished` (when given)
// is called once the handler has returned: before runHandler returns, or later, from the event loop, when it waited
// for a window's answer meanwhile. Returns true when the handler has returned already.
template <typename Fn>
bool runHandler(Fn&& handler, std::function<void()> finished = {})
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
    return detail::runInFiber(std::function<void()>(std::forward<Fn>(handler)), std::move(finished));
}

// A slot for a signal of a control that runs `fn` through runHandler. `fn` takes the signal's arguments or none.
template <typename Fn>
auto handler(Fn fn)
{
    return [fn = std::move(fn)](auto&&... args) {
        runHandler([fn, ... args = std::decay_t<decltype(args)>(args)]() mutable { detail::callWith(fn, args...); });
    };
}

// Connects a control's signal to a handler: a function (or lambda) that takes the signal's arguments or none, or a
// member function of `context` that does; the connection goes with `context`. The handler runs through runHandler.
template <typename Sender, typename Signal, typename Context, typename Fn>
QMetaObject::Connection onEvent(Sender* sender, Signal signal, Context* context, Fn fn)
{
    if constexpr (std::is_member_function_pointer_v<Fn>) {
        return QObject::connect(sender, signal, context, handler([context, fn](auto&... args) {
                                    if constexpr (std::is_invocable_v<Fn, Context*, decltype(args)...>)
                                        std::invoke(fn, context, args...);
                                    else
                                        std::invoke(fn, context);
                                }));
    } else {
        return QObject::connect(sender, signal, context, handler(std::move(fn)));
    }
}

// True when the code that runs now may wait for a person's answer beside the waits below it: it runs in a handler's
// fiber, and since that handler began or last went on, no loop has been entered on its stack (neither ours, see
// RunningLoop, nor Qt's), no event is being delivered on it (see Application) and nothing keeps it from suspending
// (NoSuspend).
bool maySuspend();

// Suspends the running handler (maySuspend must hold) until the `wake` handed to `arm` is called. `arm` is called
// first; `wake` may be called during it, from any event later, or more than once. The handler goes on from the event
// loop after the first call, never inside it.
void suspendUntilWoken(const std::function<void(std::function<void()> wake)>& arm);

// Handlers suspended now (waiting for a window's answer).
int suspendedHandlers();

// Lets the handlers whose windows have been answered go on now, instead of at the event loop's next pass: for the end
// of the program, whose event loop takes no next pass once it has closed the windows. A handler that opens a window
// again then waits for it, and never goes on.
void finishWokenHandlers();

} // namespace platform
