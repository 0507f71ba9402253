#include "platform/Fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KOVAR_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVAR_FIBER_ASAN 1
#endif
#endif

#if defined(KOVAR_FIBER_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

namespace {

thread_local Fiber* running = nullptr;
int stacksTaken = 0;

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t guardSize()
{
    return Fiber::kGuardSize / pageSize() * pageSize();
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "Fiber: %s\n", what);
    std::abort();
}

// The stacks of ended fibers, kept for the next ones. Never destroyed: a fiber may end during the program's exit.
std::vector<char*>& pool()
{
    static auto* stacks = new std::vector<char*>;
    return *stacks;
}

// A stack: kStackSize bytes above guard pages that no access may touch (an overflow faults at once instead of writing
// into whatever lies below, another fiber's stack among others). A frame larger than the guard could step over it; the
// build probes every page of such a frame (-fstack-clash-protection), so that it faults in the guard all the same.
char* takeStack()
{
    char* stack = nullptr;
    if (!pool().empty()) {
        stack = pool().back();
        pool().pop_back();
    } else {
        void* mapped = ::mmap(nullptr, Fiber::kStackSize + guardSize(), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED)
            fail("no memory for a stack");
        if (::mprotect(mapped, guardSize(), PROT_NONE) != 0)
            fail("the guard pages cannot be set");
        stack = static_cast<char*>(mapped) + guardSize();
    }
#if defined(KOVAR_FIBER_ASAN)
    // Objects that only a suspended fiber's frames point to are in use, not leaked.
    __lsan_register_root_region(stack, Fiber::kStackSize);
#endif
    ++stacksTaken;
    return stack;
}

// Below the lowest frame address noted where a fiber left its stack: the rest of the frames that left it there (locals
// lie below a frame's address) and the sanitizer's and the switch's own frames.
constexpr std::size_t kFramesBelowTheNotedOne = 16 * 1024;

// `deepestLeft`: the lowest frame address noted where the fiber left its stack (nullptr: unknown, the whole stack).
void giveBack(char* stack, const char* deepestLeft)
{
#if defined(KOVAR_FIBER_ASAN)
    __lsan_unregister_root_region(stack, Fiber::kStackSize);
    // What the fiber's frames left of their poisoning does not hold for the next user of the stack (nor for memory
    // mapped there later). Frames that returned or were unwound took theirs back; only the frames live where the fiber
    // left its stack still hold theirs, all of them above its deepest noted frame. Clearing the whole stack's shadow
    // each time would cost every handler, also one that only switches a lamp off, far more than its work.
    char* from = stack;
    if (deepestLeft && deepestLeft >= stack + kFramesBelowTheNotedOne && deepestLeft <= stack + Fiber::kStackSize)
        from = const_cast<char*>(deepestLeft) - kFramesBelowTheNotedOne;
    __asan_unpoison_memory_region(from, std::size_t(stack + Fiber::kStackSize - from));
#else
    (void)deepestLeft;
#endif
    --stacksTaken;
    if (int(pool().size()) < Fiber::kPooledStacks) {
        pool().push_back(stack);
        return;
    }
    ::munmap(stack - guardSize(), Fiber::kStackSize + guardSize());
}

// The sanitizer's part of a switch: announced before it with the stack switched to, completed after it on that
// stack. Nothing without the sanitizer.
void switching(void** fakeStack, const void* toStack, std::size_t toSize)
{
#if defined(KOVAR_FIBER_ASAN)
    __sanitizer_start_switch_fiber(fakeStack, toStack, toSize);
#else
    (void)fakeStack;
    (void)toStack;
    (void)toSize;
#endif
}

void switched(void* fakeStack, const void** fromStack, std::size_t* fromSize)
{
#if defined(KOVAR_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, fromStack, fromSize);
#else
    (void)fakeStack;
    (void)fromStack;
    (void)fromSize;
#endif
}

} // namespace

struct Fiber::Context {
    ucontext_t own;
    ucontext_t caller;
};

Fiber::Fiber(Body body) : body_(std::move(body)), context_(std::make_unique<Context>())
{
}

Fiber::~Fiber()
{
    if (state_ == State::Running)
        fail("a running fiber was destroyed");
    releaseStack();
}

int Fiber::stacksInUse()
{
    return stacksTaken;
}

Fiber* Fiber::current()
{
    return running;
}

void Fiber::releaseStack()
{
    if (stack_)
        giveBack(std::exchange(stack_, nullptr), std::exchange(deepestLeft_, nullptr));
}

void Fiber::noteDepth(const void* frame)
{
    const char* at = static_cast<const char*>(frame);
    if (!deepestLeft_ || at < deepestLeft_)
        deepestLeft_ = at;
}

void Fiber::start(unsigned high, unsigned low)
{
    auto* fiber = reinterpret_cast<Fiber*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
    fiber->run();
}

void Fiber::run()
{
    switched(nullptr, &callerStack_, &callerStackSize_);
    try {
        body_();
    } catch (...) {
        error_ = std::current_exception();
    }
    state_ = State::Finished;
    noteDepth(__builtin_frame_address(0));
    // For good: the fiber's fake stack goes with it.
    switching(nullptr, callerStack_, callerStackSize_);
    ::setcontext(&context_->caller);
    fail("a fiber went on after its end");
}

void Fiber::resume()
{
    if (state_ != State::Ready && state_ != State::Suspended)
        fail("only a ready or suspended fiber can be resumed");
    if (state_ == State::Ready) {
        stack_ = takeStack();
        if (::getcontext(&context_->own) != 0)
            fail("getcontext failed");
        context_->own.uc_stack.ss_sp = stack_;
        context_->own.uc_stack.ss_size = kStackSize;
        context_->own.uc_link = nullptr;
        const auto address = reinterpret_cast<std::uintptr_t>(this);
        ::makecontext(&context_->own, reinterpret_cast<void (*)()>(&Fiber::start), 2, unsigned(address >> 32),
                      unsigned(address & 0xffffffffu));
#if defined(KOVAR_FIBER_ASAN)
        // The sanitizer's swapcontext clears the shadow of the whole stack a context names at every switch into it:
        // 4 MiB's shadow remapped at each start and each resume, which also forgets the poisoning of a suspended
        // fiber's live frames. The switches name the stack to the sanitizer themselves (switching), and giveBack
        // leaves its shadow clean; once made, the context needs its stack's bounds no more.
        context_->own.uc_stack.ss_sp = nullptr;
        context_->own.uc_stack.ss_size = 0;
#endif
    }
    Fiber* const resumer = running;
    running = this;
    state_ = State::Running;
    void* fakeStack = nullptr;
    switching(&fakeStack, stack_, kStackSize);
    ::swapcontext(&context_->caller, &context_->own);
    switched(fakeStack, nullptr, nullptr);
    running = resumer;
    if (state_ != State::Finished)
        return;
    releaseStack();
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

void Fiber::suspend()
{
    Fiber* const self = running;
    if (!self)
        fail("suspend called outside a fiber");
    self->state_ = State::Suspended;
    self->noteDepth(__builtin_frame_address(0));
    switching(&self->fakeStack_, self->callerStack_, self->callerStackSize_);
    ::swapcontext(&self->context_->own, &self->context_->caller);
    // Resumed, perhaps from another stack than the last time.
    switched(self->fakeStack_, &self->callerStack_, &self->callerStackSize_);
}

} // namespace platform
