// Fibers, and handlers that wait for a window's answer beside a running wait instead of holding it up.
#include "platform/Fiber.h"
#include "platform/FormTimer.h"
#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/Wait.h"

#include "support/DialogDeadline.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"
#include "support/Warnings.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using platform::Fiber;
using platform::FormTimer;
using platform::WaitCounter;
using platform::waitTicks;

namespace {

// Uses about `bytes` of the stack it runs on, in frames of 64 KiB, and returns a sum over all of it.
int deepFrames(int bytes)
{
    volatile char frame[64 * 1024];
    std::memset(const_cast<char*>(frame), 1, sizeof frame);
    const int here = frame[0] + frame[sizeof frame - 1];
    return bytes <= int(sizeof frame) ? here : here + deepFrames(bytes - int(sizeof frame));
}

// Runs `atTheBottom` under about `bytes` of frames of 64 KiB, each with a local of its own.
void underFrames(int bytes, const std::function<void()>& atTheBottom)
{
    volatile char frame[64 * 1024];
    std::memset(const_cast<char*>(frame), 1, sizeof frame);
    if (bytes <= int(sizeof frame))
        atTheBottom();
    else
        underFrames(bytes - int(sizeof frame), atTheBottom);
    frame[0] = 0;
}

} // namespace

// A fiber suspends in the middle of nested calls and goes on there with its locals as they were; each suspend returns
// to whoever resumed it last, also when that was another fiber; every ended fiber gives its stack back.
TEST(Fiber, SuspendsAndGoesOnWhereItStoodForWhoeverResumedIt)
{
    const int stacksBefore = Fiber::stacksInUse();
    std::vector<std::string> trace;
    Fiber inner([&] {
        trace.push_back("inner 1");
        Fiber::suspend();
        trace.push_back("inner 2");
    });
    Fiber outer([&] {
        int local = 41;
        const auto nested = [&] {
            trace.push_back("outer 1");
            inner.resume(); // inner suspends back into this fiber
            trace.push_back("outer 2");
            Fiber::suspend();
            ++local;
        };
        nested();
        trace.push_back("outer 3: " + std::to_string(local));
        EXPECT_EQ(Fiber::current(), &outer);
    });

    EXPECT_EQ(Fiber::current(), nullptr);
    EXPECT_EQ(outer.state(), Fiber::State::Ready);
    outer.resume();
    EXPECT_EQ(outer.state(), Fiber::State::Suspended);
    EXPECT_EQ(inner.state(), Fiber::State::Suspended);
    EXPECT_EQ(Fiber::current(), nullptr);
    // The inner fiber goes on from the thread's stack now, not inside the outer one.
    inner.resume();
    EXPECT_EQ(inner.state(), Fiber::State::Finished);
    outer.resume();
    EXPECT_EQ(outer.state(), Fiber::State::Finished);
    EXPECT_EQ(trace, (std::vector<std::string>{"outer 1", "inner 1", "outer 2", "inner 2", "outer 3: 42"}));
    EXPECT_EQ(Fiber::stacksInUse(), stacksBefore);
}

// What the body throws ends the fiber and comes out of the resume that ran it, on the resumer's stack; a fiber left
// suspended and destroyed gives its stack back too; frames of a few MiB fit, and stacks are used again.
TEST(Fiber, ExceptionsEndingsAndDeepFrames)
{
    const int stacksBefore = Fiber::stacksInUse();
    Fiber throwing([] {
        Fiber::suspend();
        underFrames(1024 * 1024, [] { throw std::runtime_error("kaputt"); });
    });
    throwing.resume();
    try {
        throwing.resume();
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "kaputt");
    }
    EXPECT_EQ(throwing.state(), Fiber::State::Finished);

    {
        // Left deep down, as the throw above left its frames: the next fiber on the stack (the pool gives the last
        // stack back first) finds no trace of them (a sanitizer build would report the next fiber's locals lying
        // where these frames' were).
        Fiber abandoned([] { underFrames(1024 * 1024, [] { Fiber::suspend(); }); });
        abandoned.resume();
        EXPECT_EQ(Fiber::stacksInUse(), stacksBefore + 1);
    }
    EXPECT_EQ(Fiber::stacksInUse(), stacksBefore);

    for (int round = 0; round < 3 * Fiber::kPooledStacks; ++round) {
        int sum = 0;
        Fiber deep([&] { sum = deepFrames(3 * 1024 * 1024); });
        deep.resume();
        EXPECT_EQ(sum, 2 * 48) << round;
    }
    EXPECT_EQ(Fiber::stacksInUse(), stacksBefore);
}

namespace {

// A wait of the kind the program runs (a form's tick counter counted down by its 100-ms timer), on a fast scale.
class HandlerBesideAWait : public ::testing::Test {
protected:
    // A window left open because a wait could not end fails the test instead of hanging it.
    kovartest::DialogDeadline deadline{std::chrono::seconds(30)};
    kovartest::ScopedTimeScale scale{0.02};
    FormTimer ticker{100, false};
    WaitCounter counter{&ticker};
};

// Notes whether a handler could suspend while an event is delivered to it.
class EventProbe : public QObject {
public:
    std::optional<bool> may;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            may = platform::maySuspend();
        return QObject::event(event);
    }
};

// A dialog with a button that accepts it.
std::unique_ptr<QDialog> newDialog()
{
    auto dialog = std::make_unique<QDialog>();
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog.get());
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    return dialog;
}

} // namespace

// Outside a wait a handler runs at once on the caller's stack, and a window it opens runs its own loop.
TEST_F(HandlerBesideAWait, OutsideAWaitAHandlerRunsAtOnceAndItsWindowRunsItsOwnLoop)
{
    auto dialog = newDialog();
    int loopLevelInside = -1;
    QTimer::singleShot(0, [&] {
        loopLevelInside = QThread::currentThread()->loopLevel();
        dialog->accept();
    });
    bool finished = false;
    int result = -1;
    const bool returned = platform::runHandler(
        [&] {
            EXPECT_EQ(Fiber::current(), nullptr);
            result = platform::execModal(*dialog);
        },
        [&] { finished = true; });
    EXPECT_TRUE(returned);
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_GT(loopLevelInside, QThread::currentThread()->loopLevel()) << "answered inside the dialog's own loop";
}

// Inside a wait a handler runs in a fiber of its own: the window it opens is shown modally beside the wait, the wait
// ends on its count while the window is open, and the handler goes on with the answer, from the event loop after the
// window's end, never inside it.
TEST_F(HandlerBesideAWait, InsideAWaitTheWindowOpensBesideItAndTheHandlerGoesOnWithItsAnswer)
{
    auto dialog = newDialog();
    int result = -1;
    bool handlerEnded = false;
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            result = platform::execModal(*dialog);
            handlerEnded = true;
        });
    });
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause)) << "the wait ran out on its count";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
    EXPECT_EQ(platform::suspendedHandlers(), 1);
    EXPECT_FALSE(handlerEnded);

    dialog->findChild<QPushButton*>()->click();
    EXPECT_FALSE(handlerEnded) << "the handler goes on from the event loop, not inside the click";
    EXPECT_TRUE(kovartest::waitUntil([&] { return handlerEnded; }));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(platform::suspendedHandlers(), 0);
}

// A window that goes while its handler waits (deleted, or hidden by the program) answers as exec() would: Rejected
// for a deleted one, its result for a hidden one; the handler goes on in both cases.
TEST_F(HandlerBesideAWait, AWindowThatGoesWhileItsHandlerWaitsEndsTheWait)
{
    struct Case {
        const char* name;
        bool deleted;
        int expected;
    };
    for (const Case& c : {Case{"deleted", true, QDialog::Rejected}, Case{"hidden", false, 7}}) {
        SCOPED_TRACE(c.name);
        QPointer<QDialog> dialog = newDialog().release();
        int result = -1;
        bool ended = false;
        QTimer::singleShot(0, [&] {
            platform::runHandler([&] {
                result = platform::execModal(*dialog);
                ended = true;
            });
        });
        EXPECT_TRUE(waitTicks(counter, 3, platform::WaitKind::Pause));
        ASSERT_FALSE(ended);
        if (c.deleted) {
            delete dialog.data();
        } else {
            dialog->setResult(7);
            dialog->hide();
        }
        EXPECT_TRUE(kovartest::waitUntil([&] { return ended; }));
        EXPECT_EQ(result, c.expected);
        delete dialog.data();
    }
}

// A handler suspends only where nothing but its own code lies on its stack since it began or went on: not inside a
// loop of ours or of Qt's, not under an event or a signal sent from its code to another handler (a handler of a signal
// runs in a fiber of its own, since a wait runs), not where NoSuspend holds. There a window runs its own loop.
TEST_F(HandlerBesideAWait, AHandlerSuspendsOnlyWhereNoLoopOrForeignFrameLiesOnItsStack)
{
    struct Case {
        const char* name;
        std::function<bool()> inside; // runs in the handler; tells what maySuspend said where it looked
    };
    QPushButton button;
    bool clickedInFiber = false;
    bool clickedMaySuspend = false;
    platform::onEvent(&button, &QPushButton::clicked, &button, [&] {
        clickedInFiber = Fiber::current() != nullptr;
        clickedMaySuspend = platform::maySuspend();
    });
    const Case cases[] = {
        {"its own code", [] { return platform::maySuspend(); }},
        {"a loop of ours",
         [] {
             const platform::RunningLoop loop;
             return platform::maySuspend();
         }},
        {"a loop of Qt's",
         [] {
             bool may = true;
             QEventLoop loop;
             QTimer::singleShot(0, [&] {
                 may = platform::maySuspend();
                 loop.quit();
             });
             loop.exec();
             return may;
         }},
        {"NoSuspend",
         [] {
             const platform::NoSuspend pinned;
             return platform::maySuspend();
         }},
        {"an event sent from its code",
         [] {
             EventProbe probe;
             QEvent event(QEvent::User);
             QCoreApplication::sendEvent(&probe, &event);
             return probe.may.value_or(true);
         }},
        {"a signal to another handler",
         [&] {
             clickedMaySuspend = false;
             button.click();
             // The clicked handler ran in a fiber of its own and could suspend there; this one can still.
             return clickedMaySuspend && platform::maySuspend();
         }},
    };
    const bool expected[] = {true, false, false, false, false, true};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::optional<bool> may;
        QTimer::singleShot(0, [&] { platform::runHandler([&] { may = cases[i].inside(); }); });
        EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
        ASSERT_TRUE(may.has_value());
        EXPECT_EQ(*may, expected[i]);
    }

    // A handler that goes on after its wait has ended: the signal's handler runs on the sender's stack then, and may
    // not suspend it while it is there.
    std::function<void()> end;
    std::optional<bool> mayAfterClick;
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            platform::runModal([&](std::function<void()> done) { end = done; });
            button.click();
            mayAfterClick = platform::maySuspend();
        });
    });
    EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
    ASSERT_TRUE(end);
    end();
    EXPECT_TRUE(kovartest::waitUntil([&] { return mayAfterClick.has_value(); }));
    EXPECT_TRUE(clickedInFiber);
    EXPECT_FALSE(clickedMaySuspend);
    EXPECT_TRUE(*mayAfterClick);
}

// A timer's handler that waits for a window's answer takes no ticks of its timer meanwhile, and ticks again once it has
// returned.
TEST_F(HandlerBesideAWait, ATimersHandlerWaitingForAnAnswerTakesNoTicks)
{
    FormTimer timer(100, true);
    auto dialog = newDialog();
    int ticks = 0;
    QObject context;
    timer.onTick(&context, [&] {
        if (++ticks == 1)
            platform::execModal(*dialog);
    });
    EXPECT_TRUE(waitTicks(counter, 30, platform::WaitKind::Pause));
    EXPECT_EQ(ticks, 1) << "no tick while the handler waits for its window";
    EXPECT_TRUE(timer.inHandler());
    EXPECT_TRUE(dialog->isVisible());
    dialog->accept();
    EXPECT_TRUE(kovartest::waitUntil([&] { return ticks >= 3; })) << "ticks again after the answer";
    EXPECT_FALSE(dialog->isVisible());
}

// runModal: a window that ends while it is being shown returns at once; otherwise the caller waits beside the wait
// (in a handler) or in a loop of its own.
TEST_F(HandlerBesideAWait, RunModalWaitsForItsWindowsOwnEnd)
{
    platform::runModal([](std::function<void()> done) { done(); });

    std::function<void()> end;
    bool returned = false;
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            platform::runModal([&](std::function<void()> done) { end = done; });
            returned = true;
        });
    });
    EXPECT_TRUE(waitTicks(counter, 3, platform::WaitKind::Pause));
    ASSERT_TRUE(end);
    EXPECT_FALSE(returned);
    end();
    end(); // a second end changes nothing
    EXPECT_TRUE(kovartest::waitUntil([&] { return returned; }));
    EXPECT_EQ(platform::suspendedHandlers(), 0);
}

// A handler that throws in its fiber ends, and the exception comes out of runHandler; its `finished` still comes.
TEST_F(HandlerBesideAWait, AHandlerThatThrowsInItsFiberEndsAndReportsIt)
{
    bool thrown = false;
    bool finished = false;
    QTimer::singleShot(0, [&] {
        try {
            platform::runHandler([] { throw std::runtime_error("kaputt"); }, [&] { finished = true; });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
    });
    EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(finished);
}

namespace {

// Notes on its destruction that the frames of the handler that holds it were unwound.
struct Unwound {
    bool& flag;
    ~Unwound() { flag = true; }
};

// A second form's wait of its own: its own ticker and counter.
struct OtherForm {
    FormTimer ticker{100, false};
    WaitCounter counter{&ticker};
};

} // namespace

// A handler answered during a wait goes on beside it: its own long wait suspends it between its looks instead of
// running a loop inside the short wait, which ends on its count.
TEST_F(HandlerBesideAWait, AnAnsweredHandlersLongWaitDoesNotStretchTheWaitItWasAnsweredIn)
{
    OtherForm other;
    auto dialog = newDialog();
    bool answered = false;
    std::optional<bool> longWait;
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            platform::execModal(*dialog);
            answered = true;
            longWait = waitTicks(other.counter, 400, platform::WaitKind::Pause);
        });
    });
    ASSERT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
    ASSERT_TRUE(dialog->isVisible());

    QTimer::singleShot(0, [&] { dialog->accept(); });
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause));
    EXPECT_TRUE(answered) << "answered during the 5-tick wait";
    EXPECT_FALSE(longWait.has_value()) << "the 5-tick wait was held until the handler's 400-tick wait had ended";
    EXPECT_GT(other.counter.value(), 300);
    EXPECT_EQ(platform::waitingHandlers(), 1);

    // Its wait goes on by itself and ends as its ticker stops.
    other.ticker.setEnabled(false);
    EXPECT_TRUE(kovartest::waitUntil([&] { return longWait.has_value(); }));
    EXPECT_FALSE(longWait.value_or(true));
    EXPECT_EQ(platform::waitingHandlers(), 0);
}

// Qt's promise on deleteLater holds for a handler that waits: a window it closed (deleted on close) or asked to be
// deleted later, or its context that something else deletes later meanwhile, is still there when it goes on, and goes
// once the handler has ended.
TEST_F(HandlerBesideAWait, NothingAWaitingHandlerMayUseIsDeletedUnderIt)
{
    enum class Gone { ClosedByIt, DeletedLaterByIt, ItsContextDeletedLaterByOthers };
    struct Case {
        const char* name;
        Gone gone;
        bool question; // waits for a question's answer (else in a wait of its own)
    };
    for (const Case c : {Case{"closes it, waits for a question", Gone::ClosedByIt, true},
                         Case{"closes it, waits", Gone::ClosedByIt, false},
                         Case{"deletes it later, waits", Gone::DeletedLaterByIt, false},
                         Case{"its context, deleted later by others", Gone::ItsContextDeletedLaterByOthers, true}}) {
        SCOPED_TRACE(c.name);
        OtherForm other;
        auto dialog = newDialog();
        QPointer<QWidget> window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("Fenster"));
        window->show();
        std::optional<QString> foundAfter;
        QTimer::singleShot(0, [&] {
            platform::runHandler(
                [&] {
                    if (c.gone == Gone::ClosedByIt)
                        window->close();
                    else if (c.gone == Gone::DeletedLaterByIt)
                        platform::deleteLater(window);
                    if (c.question)
                        platform::execModal(*dialog);
                    else
                        waitTicks(other.counter, 10, platform::WaitKind::Pause);
                    foundAfter = window ? window->objectName() : QStringLiteral("gelöscht");
                },
                {}, c.gone == Gone::ItsContextDeletedLaterByOthers ? window.data() : nullptr);
        });
        if (c.gone == Gone::ItsContextDeletedLaterByOthers)
            QTimer::singleShot(0, [&] { window->deleteLater(); });
        // The wait's passes run the deferred deletes that may go.
        EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause));
        EXPECT_FALSE(window.isNull()) << "deleted while the handler waits";
        if (c.question)
            dialog->accept();
        EXPECT_TRUE(kovartest::waitUntil([&] { return foundAfter.has_value(); }));
        EXPECT_EQ(foundAfter.value_or(QString()), QStringLiteral("Fenster"));
        EXPECT_TRUE(kovartest::waitUntil([&] { return window.isNull(); })) << "deleted once the handler has ended";
        delete window.data();
    }
}

// A handler whose context is deleted outright while it waits does not go on into it: it ends as cancelled, its frames
// unwound (what it holds is given back), and its `finished` comes.
TEST_F(HandlerBesideAWait, AHandlerWhoseContextHasGoneEndsAsCancelled)
{
    for (const bool question : {true, false}) {
        SCOPED_TRACE(question ? "waits for a question" : "waits in a wait");
        OtherForm other;
        auto dialog = newDialog();
        auto* context = new QObject;
        bool wentOn = false;
        bool unwound = false;
        bool finished = false;
        QTimer::singleShot(0, [&] {
            platform::runHandler(
                [&] {
                    const Unwound local{unwound};
                    if (question)
                        platform::execModal(*dialog);
                    else
                        waitTicks(other.counter, 1000, platform::WaitKind::Pause);
                    wentOn = true;
                },
                [&] { finished = true; }, context);
        });
        EXPECT_TRUE(waitTicks(counter, 3, platform::WaitKind::Pause));
        ASSERT_FALSE(finished);
        delete context;
        if (question)
            dialog->accept();
        EXPECT_TRUE(kovartest::waitUntil([&] { return finished; }));
        EXPECT_FALSE(wentOn);
        EXPECT_TRUE(unwound);
        EXPECT_EQ(platform::suspendedHandlers() + platform::waitingHandlers(), 0);
    }
}

// A form timer's handler has its form as its context, as a button's and a key's have: a form deleted later while the
// handler waits stays until the handler has ended, and a form deleted outright ends the handler as cancelled.
TEST_F(HandlerBesideAWait, AFormTimersHandlerHasItsFormAsItsContext)
{
    for (const bool outright : {false, true}) {
        SCOPED_TRACE(outright ? "the form deleted outright" : "the form deleted later");
        OtherForm other;
        QPointer<QWidget> form = new QWidget;
        auto* timer = new FormTimer(100, true, form);
        bool started = false;
        bool wentOn = false;
        bool unwound = false;
        std::optional<bool> formThereAfter;
        timer->onTick(form.data(), [&, timer] {
            timer->setEnabled(false);
            started = true;
            const Unwound local{unwound};
            waitTicks(other.counter, 10, platform::WaitKind::Pause);
            wentOn = true;
            formThereAfter = !form.isNull();
        });
        // The timer's tick comes during the wait: its handler waits beside it.
        EXPECT_FALSE(waitTicks(counter, 1000, platform::WaitKind::Pause, [&] { return !started; }));
        ASSERT_TRUE(started);
        ASSERT_EQ(platform::waitingHandlers(), 1);
        if (outright) {
            delete form.data();
        } else {
            QTimer::singleShot(0, [&] { form->deleteLater(); });
            // The wait's passes run the deferred deletes that may go.
            EXPECT_TRUE(waitTicks(counter, 3, platform::WaitKind::Pause));
            EXPECT_FALSE(form.isNull()) << "deleted while its timer's handler waits";
        }
        EXPECT_TRUE(kovartest::waitUntil([&] { return unwound; })) << "the handler did not end";
        if (outright) {
            EXPECT_FALSE(wentOn) << "the handler went on into the form deleted under it";
        } else {
            EXPECT_TRUE(wentOn);
            EXPECT_EQ(formThereAfter, std::optional<bool>(true));
            EXPECT_TRUE(kovartest::waitUntil([&] { return form.isNull(); })) << "deleted once the handler has ended";
        }
        EXPECT_EQ(platform::waitingHandlers(), 0);
        delete form.data();
    }
}

// At the program's end the handlers that wait in a wait run to their ends (the event loop takes no next pass).
TEST_F(HandlerBesideAWait, TheProgramsEndFinishesTheHandlersThatWait)
{
    OtherForm other;
    bool ended = false;
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            waitTicks(other.counter, 5, platform::WaitKind::Pause);
            waitTicks(other.counter, 5, platform::WaitKind::Pause);
            ended = true;
        });
    });
    EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
    ASSERT_EQ(platform::waitingHandlers(), 1);
    platform::finishWokenHandlers();
    EXPECT_TRUE(ended);
    EXPECT_EQ(platform::waitingHandlers(), 0);
}

// Where a handler that came during a wait cannot suspend, the window it opens runs a loop of its own and holds the
// wait up: that is logged.
TEST_F(HandlerBesideAWait, AWindowThatHoldsAWaitUpIsLogged)
{
    const kovartest::Warnings warnings;
    auto dialog = newDialog();
    dialog->setWindowTitle(QStringLiteral("Festgehalten"));
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            const platform::NoSuspend pinned;
            QTimer::singleShot(0, dialog.get(), [&] { dialog->accept(); });
            platform::execModal(*dialog);
        });
    });
    EXPECT_TRUE(waitTicks(counter, 3, platform::WaitKind::Pause));
    EXPECT_TRUE(
        warnings.text().contains(QStringLiteral("The window \"Festgehalten\" runs a loop of its own inside a wait")))
        << warnings.text().toStdString();
}

// A hold that must not wait for a person, kept by a handler that waits for a window's answer, is named: a debug build
// stops there, a release build logs it.
TEST_F(HandlerBesideAWait, AHoldKeptAcrossAPersonsAnswerIsNamed)
{
    std::uint64_t holder = 0;
    const int check = platform::NoPersonWaitCheck::add([&holder](std::uint64_t handler) {
        return handler == holder ? QStringLiteral("die Leitung des Tests") : QString();
    });
    const auto askWhileHolding = [this, &holder] {
        auto dialog = newDialog();
        bool ended = false;
        QTimer::singleShot(0, [&] {
            platform::runHandler([&] {
                holder = platform::handlerNumber();
                platform::execModal(*dialog);
                ended = true;
            });
        });
        EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
        dialog->accept();
        EXPECT_TRUE(kovartest::waitUntil([&] { return ended; }));
    };
#ifdef NDEBUG
    const kovartest::Warnings warnings;
    askWhileHolding();
    EXPECT_TRUE(warnings.text().contains(QStringLiteral("die Leitung des Tests"))) << warnings.text().toStdString();
#else
    EXPECT_DEATH(askWhileHolding(), "must not wait for a person");
#endif
    platform::NoPersonWaitCheck::remove(check);
}

namespace {

// Recurses `depth` times in frames of `Bytes`, each touched at its lowest address only, as a runaway recursion over
// large locals does.
template <std::size_t Bytes>
[[gnu::noinline]] int runaway(int depth)
{
    volatile char frame[Bytes];
    frame[0] = char(depth);
    return depth == 0 ? frame[0] : runaway<Bytes>(depth - 1) + frame[0];
}

constexpr std::size_t kBelowTheGuard = 4 * 1024 * 1024;

// Maps writable memory right below the running fiber's guard pages. Empty when it lies there, else why not (an older
// kernel takes MAP_FIXED_NOREPLACE for a mere hint and may put it elsewhere).
std::string mapBelowTheGuard()
{
    char* guard = const_cast<char*>(Fiber::current()->stackBottom()) - Fiber::kGuardSize;
    void* wanted = guard - kBelowTheGuard;
    void* got = ::mmap(wanted, kBelowTheGuard, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED)
        return std::string("mmap below the guard failed: ") + std::strerror(errno);
    if (got != wanted) {
        ::munmap(got, kBelowTheGuard);
        return "mmap placed the memory elsewhere, not below the guard";
    }
    return {};
}

template <std::size_t Bytes>
void overflowInAFiber()
{
    Fiber fiber([] {
        // Writable memory right below the guard pages: an overflow that stepped over them would run on there unnoticed.
        // Without it a crash would come from unmapped memory and prove nothing about the guard: that is no death.
        if (const std::string failed = mapBelowTheGuard(); !failed.empty()) {
            std::fprintf(stderr, "%s\n", failed.c_str());
            std::_Exit(0);
        }
        runaway<Bytes>(int((Fiber::kStackSize + Fiber::kGuardSize) / Bytes) + 2);
    });
    fiber.resume();
    std::fprintf(stderr, "the recursion ran on below its stack\n");
    std::_Exit(0);
}

} // namespace

// A runaway recursion on a fiber's stack (a handler's) ends in a crash at its guard pages, never in writes to what lies
// below them (here writable memory of the program's own, as another fiber's stack would be): frames smaller than the
// guard, and frames larger than it, which would step over it unless each of their pages is touched in order. The sizes
// do not divide the stack's, so that the frame that crosses its bottom lands well below it, not just under it.
TEST(FiberDeathTest, ARunawayRecursionEndsInACrashNotBelowItsStack)
{
    // Where this system cannot map memory below a fiber's guard, the test has nothing to prove.
    std::string failed;
    Fiber probe([&failed] {
        failed = mapBelowTheGuard();
        if (failed.empty()) {
            char* guard = const_cast<char*>(Fiber::current()->stackBottom()) - Fiber::kGuardSize;
            ::munmap(guard - kBelowTheGuard, kBelowTheGuard);
        }
    });
    probe.resume();
    if (!failed.empty())
        GTEST_SKIP() << "no memory of the test's own below a fiber's guard pages: " << failed;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(overflowInAFiber<40 * 1024>(), "") << "frames smaller than the guard";
    EXPECT_DEATH(overflowInAFiber<1536 * 1024>(), "") << "frames larger than the guard";
}
