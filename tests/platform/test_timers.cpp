#include "platform/FormTimer.h"
#include "platform/Handlers.h"
#include "platform/Wait.h"

#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>

using platform::FormTimer;
using platform::WaitCounter;
using platform::waitTicks;

namespace {

// Runs the event loop for `ms` of real time. (QTest::qWait sleeps between its passes, which would hide 1-ms ticks.)
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `poke` on the timer every 20 ms for 800 ms of real time and counts the ticks meanwhile.
int ticksWhilePoking(FormTimer& timer, const std::function<void(FormTimer&)>& poke)
{
    int ticks = 0;
    QObject::connect(&timer, &FormTimer::tick, [&] { ++ticks; });
    QTimer poker;
    QObject::connect(&poker, &QTimer::timeout, [&] { poke(timer); });
    poker.start(20);
    runEvents(800);
    return ticks;
}

struct PokeCase {
    const char* name;
    int interval;
    std::function<void(FormTimer&)> poke;
    bool ticks;
};

} // namespace

TEST(FormTimer, RestartsOnlyWhenTheIntervalChanges)
{
    kovartest::ScopedTimeScale scale(1);
    const PokeCase cases[] = {
        {"enabling an enabled timer", 300, [](FormTimer& t) { t.setEnabled(true); }, true},
        {"setting the same interval", 300, [](FormTimer& t) { t.setInterval(t.interval()); }, true},
        {"changing the interval", 300, [](FormTimer& t) { t.setInterval(t.interval() == 300 ? 301 : 300); }, false},
        {"interval 0", 0, [](FormTimer& t) { t.setEnabled(true); }, false},
    };
    for (const auto& c : cases) {
        FormTimer timer(c.interval, true);
        const int ticks = ticksWhilePoking(timer, c.poke);
        if (c.ticks)
            EXPECT_GE(ticks, 1) << c.name;
        else
            EXPECT_EQ(ticks, 0) << c.name;
    }
}

TEST(FormTimer, IntervalsFollowTheTimeScale)
{
    kovartest::ScopedTimeScale scale(0.01);
    EXPECT_EQ(FormTimer::scaled(100), 1);
    EXPECT_EQ(FormTimer::scaled(300000), 3000);
    EXPECT_EQ(FormTimer::scaled(10), 1) << "never below one millisecond";

    // Unscaled, 20 ticks take 2 s; scaled, about 20 ms. Waiting up to 1 s tolerates a loaded machine and still fails
    // an unscaled timer.
    FormTimer timer(100, true);
    int ticks = 0;
    QEventLoop loop;
    QObject::connect(&timer, &FormTimer::tick, [&] {
        if (++ticks == 20)
            loop.quit();
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(ticks, 20) << "a 100-ms timer at scale 0.01 should tick about every millisecond";
}

TEST(FormTimer, TicksAreDroppedWhileItsHandlerWaits)
{
    kovartest::ScopedTimeScale scale(0.01);
    FormTimer timer(100, true);
    int ticks = 0;
    int depth = 0;
    int maxDepth = 0;
    int ticksDuringWait = -1;
    QObject::connect(&timer, &FormTimer::tick, [&] {
        ++ticks;
        maxDepth = std::max(maxDepth, ++depth);
        if (ticks == 1) {
            // Handlers often switch their own timer off and on again before waiting; about 100 ticks of the
            // restarted timer then fall due while this handler still processes events.
            timer.setEnabled(false);
            timer.setEnabled(true);
            runEvents(100);
            ticksDuringWait = ticks - 1;
        }
        --depth;
    });
    runEvents(300);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(ticksDuringWait, 0);
    EXPECT_GT(ticks, 1) << "the timer goes on ticking after its handler returned";
    EXPECT_LT(ticks, 400) << "no backlog of dropped ticks is delivered later";
}

class WaitTicks : public ::testing::Test {
protected:
    kovartest::ScopedTimeScale scale{0.01};
    FormTimer ticker{100, false};
    WaitCounter counter{&ticker};
};

// Received text held back, as while a question inside the receive chain is open. A count that stood still would hang a
// test: its waits end at the deadline instead, as a failure.
class WaitTicksWhileHeldBack : public WaitTicks {
protected:
    WaitTicksWhileHeldBack() { wake.start(50); }

    std::optional<platform::ReceivedTextHeld> held{std::in_place};
    QDeadlineTimer deadline{10000};
    QTimer wake;
};

TEST_F(WaitTicks, InnerWaitRestartsTheCountdownAndTheOuterWaitEndsWithIt)
{
    // The inner wait starts at the outer wait's second tick; whether it is longer or shorter than what the outer
    // wait has left, both end together when the shared counter reaches 0, the inner one first. The inner wait runs
    // nested in the outer wait's loop, or in a handler that came during the outer wait (it waits beside it, suspended
    // between its looks).
    const struct {
        int outer;
        int inner;
        bool inHandler;
    } cases[] = {{5, 10, false}, {20, 3, false}, {5, 10, true}, {20, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "outer " << c.outer << ", inner " << c.inner
                                        << (c.inHandler ? ", in a handler" : ", nested"));
        FormTimer ticker(100, false);
        WaitCounter counter(&ticker);
        int ticks = 0;
        int ticksBeforeInner = -1;
        int ticksAfterInner = -1;
        std::optional<bool> innerResult;
        QObject::connect(&ticker, &FormTimer::tick, [&] {
            if (++ticks != 2)
                return;
            QTimer::singleShot(0, [&] {
                const auto inner = [&] {
                    ticksBeforeInner = ticks;
                    const bool result = waitTicks(counter, c.inner, platform::WaitKind::Pause);
                    ticksAfterInner = ticks;
                    innerResult = result;
                };
                if (c.inHandler)
                    platform::runHandler(inner);
                else
                    inner();
            });
        });
        // A broken wait must fail, not hang: the deadline ends it, the wake timer makes it look at the deadline.
        QDeadlineTimer deadline(5000);
        QTimer wake;
        wake.start(50);
        EXPECT_TRUE(waitTicks(counter, c.outer, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); }));
        const int ticksAtOuterEnd = ticks;
        EXPECT_TRUE(innerResult.has_value()) << "the inner wait ends first, as in a nest";
        ASSERT_TRUE(kovartest::waitUntil([&] { return innerResult.has_value(); }));
        EXPECT_TRUE(*innerResult);
        ASSERT_GE(ticksBeforeInner, 2);
        ASSERT_LT(ticksBeforeInner, 5) << "the inner wait starts while the outer one still counts";
        EXPECT_EQ(ticksAfterInner, ticksBeforeInner + c.inner) << "the inner wait counts its full n from its start";
        EXPECT_EQ(ticksAtOuterEnd, ticksAfterInner) << "the outer wait ends as soon as the shared counter reaches 0";
        EXPECT_EQ(counter.value(), 0);
        EXPECT_FALSE(ticker.enabled()) << "the ticker stops itself at 0";
    }
}

// While received text is held back (a question inside the receive chain is open), a wait for an answer does not run
// out: its count stands still however many ticks pass, and goes on once the text flows again. A pause of the same
// length, on another window's counter, runs on its clock meanwhile and ends on its count.
TEST_F(WaitTicksWhileHeldBack, AWaitForAnAnswerStandsStillAndAPauseRunsOn)
{
    FormTimer answerTicker(100, false);
    WaitCounter answerCounter(&answerTicker);
    int answerTicks = 0;
    QObject::connect(&answerTicker, &FormTimer::tick, [&] { ++answerTicks; });
    std::optional<bool> answerRanOut;
    // Beside the pause, as a handler that came during it waits.
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] { answerRanOut = waitTicks(answerCounter, 3, platform::WaitKind::Answer); });
    });
    EXPECT_TRUE(waitTicks(counter, 3, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); }))
        << "the pause ran out on its count";
    EXPECT_EQ(counter.value(), 0);

    ASSERT_TRUE(kovartest::waitUntil([&] { return answerTicks >= 6; }));
    EXPECT_FALSE(answerRanOut.has_value()) << "the wait for an answer ran out while the text was held back";
    EXPECT_EQ(answerCounter.value(), 3);

    const int ticksAtRelease = answerTicks;
    held.reset();
    ASSERT_TRUE(kovartest::waitUntil([&] { return answerRanOut.has_value(); }));
    EXPECT_TRUE(*answerRanOut);
    EXPECT_EQ(answerTicks - ticksAtRelease, 3) << "the count went on where it stood";
}

// All waits of a window share its counter: a pause begun inside a wait for an answer restarts the countdown and runs
// on its clock while received text is held back. The wait for an answer, whose count the pause ran out, does not take
// that for its end while the text that may hold its answer is held back: it judges its answer once that text has been
// read.
TEST_F(WaitTicksWhileHeldBack, AWaitForAnAnswerWhoseCountAPauseRanOutJudgesTheTextHeldBackFirst)
{
    int ticks = 0;
    std::optional<bool> pauseRanOut;
    QObject::connect(&ticker, &FormTimer::tick, [&] {
        if (++ticks == 2)
            QTimer::singleShot(0, [&] {
                pauseRanOut = waitTicks(counter, 5, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); });
            });
    });
    // The text held back carries the answer: it is read as the hold ends, a few looks after the pause has ended.
    bool answered = false;
    int looksAfterThePause = 0;
    const bool ranOut = waitTicks(counter, 3, platform::WaitKind::Answer, [&] {
        if (pauseRanOut && ++looksAfterThePause == 3) {
            held.reset();
            answered = true;
        }
        return !answered && !deadline.hasExpired();
    });
    EXPECT_EQ(pauseRanOut, std::optional<bool>(true)) << "the pause ran on its clock";
    EXPECT_GE(looksAfterThePause, 3) << "the wait for an answer ended on the count the pause ran out";
    EXPECT_FALSE(ranOut) << "its answer, read once the hold ended, ended it";
    EXPECT_TRUE(answered);
    EXPECT_FALSE(deadline.hasExpired());
}

// The other way round: a wait for an answer begun beside a pause on the pause's counter (a hang-up that a timer starts
// during the close's wait, say) restarts the countdown but does not stretch the pause while received text is held
// back: the pause ends when the count reaches 0. The wait for an answer, whose count ran out meanwhile, ends only once
// the text has been read, and judges the answer that text carried.
TEST_F(WaitTicksWhileHeldBack, AWaitForAnAnswerBegunBesideAPauseDoesNotStretchIt)
{
    int ticks = 0;
    bool answered = false;
    std::optional<bool> answerRanOut;
    QObject::connect(&ticker, &FormTimer::tick, [&] {
        if (++ticks == 2)
            QTimer::singleShot(0, [&] {
                platform::runHandler([&] {
                    answerRanOut = waitTicks(counter, 20, platform::WaitKind::Answer, [&] { return !answered; });
                });
            });
    });
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); }))
        << "the pause ran out on the count";
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_GE(ticks, 20) << "the wait for an answer restarted the countdown";
    EXPECT_FALSE(answerRanOut.has_value()) << "the wait for an answer ended while its text was held back";

    // The text held back carries the answer.
    answered = true;
    held.reset();
    ASSERT_TRUE(kovartest::waitUntil([&] { return answerRanOut.has_value(); }));
    EXPECT_FALSE(*answerRanOut);
}

TEST_F(WaitTicks, ClearedFlagEndsTheWaitEarly)
{
    bool waiting = true;
    QTimer::singleShot(30, [&] { waiting = false; });
    EXPECT_FALSE(waitTicks(counter, 100000, platform::WaitKind::Pause, [&] { return waiting; }));
    EXPECT_GT(counter.value(), 0);
}

TEST_F(WaitTicks, WaitingDoesNotSpinTheProcessor)
{
    kovartest::ScopedTimeScale realTime(1);
    const std::clock_t before = std::clock();
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause)); // half a second
    const double cpuMs = 1000.0 * double(std::clock() - before) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuMs, 250) << "a wait should sleep between events, not poll";
}

// A window with its own ticker and tick counter, as every form that waits has them.
struct WaitingWindow : QWidget {
    FormTimer ticker{100, false};
    WaitCounter counter{&ticker};
    bool busy = true;
};

TEST_F(WaitTicks, AWaitEndsWhenItsWindowIsDeletedAndTouchesNothingOfItAfterwards)
{
    auto* window = new WaitingWindow;
    QTimer::singleShot(20, [window] { delete window; });
    // The guard uses the window without checking it first, as a handler's lambda over `this` does.
    bool guardCalledAfterDelete = false;
    bool deleted = false;
    QObject::connect(window, &QObject::destroyed, [&] { deleted = true; });
    EXPECT_FALSE(waitTicks(window->counter, 100000, platform::WaitKind::Pause, [&] {
        guardCalledAfterDelete = guardCalledAfterDelete || deleted;
        return window->busy;
    }));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(guardCalledAfterDelete);

    // Without a guard as well.
    window = new WaitingWindow;
    QTimer::singleShot(20, [window] { delete window; });
    EXPECT_FALSE(waitTicks(window->counter, 100000, platform::WaitKind::Pause));
}

TEST_F(WaitTicks, AWaitThatItsTickerCannotEndDoesNotHang)
{
    // From inside the ticker's own tick handler the ticker cannot tick: the wait refuses to start.
    QDeadlineTimer deadline(5000);
    int handled = 0;
    bool innerResult = true;
    QObject::connect(&ticker, &FormTimer::tick, [&] {
        if (++handled == 1)
            innerResult = waitTicks(counter, 3, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); });
    });
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); }));
    EXPECT_FALSE(innerResult);
    EXPECT_FALSE(deadline.hasExpired());
    QObject::disconnect(&ticker, &FormTimer::tick, nullptr, nullptr);

    // A ticker that someone else stops (the program ending stops every timer) ends the wait.
    QTimer::singleShot(20, [&] { ticker.setEnabled(false); });
    EXPECT_FALSE(waitTicks(counter, 100000, platform::WaitKind::Pause, [&] { return !deadline.hasExpired(); }));
    EXPECT_FALSE(deadline.hasExpired());
}
