// What running a handler costs: a plain call of the handler as the baseline; the handler run through runHandler
// outside a wait (a plain call with its guard); the handler run in a fiber of its own, as every handler that comes
// during a wait runs; and one suspend and resume of a fiber, as a handler waiting for a window's answer takes.

#include "Timing.h"

#include "platform/Fiber.h"
#include "platform/Handlers.h"
#include "platform/Wait.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

int counter = 0;

// The handler: small work that cannot be optimised away.
void handlerBody()
{
    benchmark::DoNotOptimize(++counter);
}

// Nanoseconds per plain call of the handler, the best of three runs of a million calls.
double plainCallNanoseconds()
{
    static const double best = [] {
        const std::function<void()> handler = handlerBody;
        std::vector<double> runs;
        for (int run = 0; run < 3; ++run) {
            const auto start = bench::Clock::now();
            for (int i = 0; i < 1000000; ++i)
                handler();
            runs.push_back(bench::seconds(start, bench::Clock::now()) * 1e9 / 1e6);
        }
        return bench::best(runs);
    }();
    return best;
}

// Times the benchmark's loop and sets its cost per iteration against a plain call.
template <typename Loop>
void timedAgainstPlainCall(benchmark::State& state, Loop loop)
{
    const auto start = bench::Clock::now();
    loop();
    const double perIteration = bench::seconds(start, bench::Clock::now()) * 1e9 / double(state.iterations());
    state.counters["ratio_to_plain_call"] = perIteration / plainCallNanoseconds();
}

void BM_HandlerPlainCall(benchmark::State& state)
{
    const std::function<void()> handler = handlerBody;
    timedAgainstPlainCall(state, [&] {
        for (auto _ : state)
            handler();
    });
}
BENCHMARK(BM_HandlerPlainCall);

void BM_HandlerOutsideAWait(benchmark::State& state)
{
    const std::function<void()> handler = handlerBody;
    timedAgainstPlainCall(state, [&] {
        for (auto _ : state)
            platform::runHandler(handler);
    });
}
BENCHMARK(BM_HandlerOutsideAWait);

void BM_HandlerInAFiber(benchmark::State& state)
{
    const std::function<void()> handler = handlerBody;
    // As inside a wait: every handler gets a fiber of its own (its stack comes from the pool).
    const platform::WaitingLoop waiting;
    timedAgainstPlainCall(state, [&] {
        for (auto _ : state)
            platform::runHandler(handler);
    });
}
BENCHMARK(BM_HandlerInAFiber);

void BM_FiberSuspendAndResume(benchmark::State& state)
{
    bool done = false;
    platform::Fiber fiber([&] {
        while (!done)
            platform::Fiber::suspend();
    });
    fiber.resume();
    timedAgainstPlainCall(state, [&] {
        for (auto _ : state)
            fiber.resume();
    });
    done = true;
    fiber.resume();
}
BENCHMARK(BM_FiberSuspendAndResume);

} // namespace
