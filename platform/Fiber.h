#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

// A stackful coroutine: a function that runs on a stack of its own and can suspend itself in the middle, handing
// control back to whoever resumed it; a later resume goes on right after the suspend, with every frame of the
// function as it was. The program uses fibers to let a handler wait for a person's answer beside a running wait
// instead of inside a loop of its own (see Handlers.h).
//
// All on one thread. A fiber is resumed only while it is ready or suspended, never while it runs (also not as an
// outer fiber of the one that runs). What the body throws does not cross a switch: it is caught at the fiber's start
// and thrown again by the resume that saw the fiber end.
class Fiber {
public:
    using Body = std::function<void()>;
    enum class State { Ready, Running, Suspended, Finished };

    explicit Fiber(Body body);
    // A fiber destroyed while suspended never goes on: the objects on its stack are left as they are (not destroyed),
    // its stack is given back.
    virtual ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    State state() const { return state_; }

    // Runs the fiber from its start, or on from where it suspended, until it suspends or ends; then returns here.
    // Throws what the body threw once it has ended with an exception.
    void resume();

    // Suspends the running fiber (the innermost one); control goes back to the code that resumed it. Returns once the
    // fiber is resumed again. Must be called on a fiber.
    static void suspend();

    // The fiber that runs now (the innermost one); nullptr on the thread's own stack.
    static Fiber* current();

    // Every fiber's stack: reserved address space, paid for only as far as it is used, with guard pages below it: a
    // runaway recursion faults there (a clean crash) instead of running on into the stack of another fiber.
    static constexpr std::size_t kStackSize = 4 * 1024 * 1024;
    static constexpr std::size_t kGuardSize = 64 * 1024;
    // Stacks kept for reuse once their fiber has ended.
    static constexpr int kPooledStacks = 8;
    // Stacks now taken by fibers (for tests: every ended fiber gives its stack back).
    static int stacksInUse();
    // The lowest usable address of the fiber's stack while it has one (for tests: the guard pages lie below it).
    const char* stackBottom() const { return stack_; }

private:
    struct Context;
    static void start(unsigned high, unsigned low);
    void run();
    void releaseStack();
    // Notes how deep the fiber's frames reach where it leaves its stack (a suspend, its end).
    void noteDepth(const void* frame);

    Body body_;
    State state_ = State::Ready;
    std::unique_ptr<Context> context_;
    std::exception_ptr error_;
    // The stack's lowest usable address (the guard pages lie below it).
    char* stack_ = nullptr;
    // The lowest frame address seen where the fiber left its stack: the frames that may still be live when its stack
    // is given back (a suspended fiber's, and those of its start, which never return) lie above it.
    const char* deepestLeft_ = nullptr;
    // What the sanitizer needs to follow the switches: the stack of the code that resumed this fiber, and this
    // fiber's own fake stack while it is suspended.
    const void* callerStack_ = nullptr;
    std::size_t callerStackSize_ = 0;
    void* fakeStack_ = nullptr;
};

} // namespace platform
