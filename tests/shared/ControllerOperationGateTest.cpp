#include "shared/ControllerOperationGate.h"

#include "platform/FormTimer.h"
#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/Wait.h"

#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using kovar::ControllerOperationGate;

TEST(ControllerOperationGate, OneHolderAtATimeReleasedWhenTheHoldGoes)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    ASSERT_FALSE(gate.busy());
    {
        ControllerOperationGate::Hold first = gate.tryAcquire(QStringLiteral("frmquen.SendFileBlocks"));
        ASSERT_TRUE(first.held());
        EXPECT_EQ(gate.holder(), QStringLiteral("frmquen.SendFileBlocks"));

        ControllerOperationGate::Hold second = gate.tryAcquire(QStringLiteral("frmdelsat.tyueber_Click"));
        EXPECT_FALSE(second.held()) << "a second operation is refused while the first runs";
        second.release();
        EXPECT_TRUE(first.held()) << "releasing a refused hold leaves the holder alone";
    }
    EXPECT_FALSE(gate.busy());
    EXPECT_TRUE(gate.holder().isEmpty());
}

TEST(ControllerOperationGate, AHoldMovesIntoAnObjectThatOutlivesItsHandler)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    std::optional<ControllerOperationGate::Hold> kept;
    {
        ControllerOperationGate::Hold hold = gate.tryAcquire(QStringLiteral("backup"));
        kept.emplace(std::move(hold));
        EXPECT_FALSE(hold.held());
    }
    EXPECT_TRUE(gate.busy()) << "the moved hold keeps the gate after the handler returned";
    EXPECT_TRUE(kept->held());

    // A later holder is not released by an old, already released hold.
    kept->release();
    ControllerOperationGate::Hold next = gate.tryAcquire(QStringLiteral("next"));
    ASSERT_TRUE(next.held());
    kept->release();
    EXPECT_TRUE(next.held());
    ControllerOperationGate::Hold moved;
    moved = std::move(next);
    EXPECT_TRUE(moved.held());
    moved = ControllerOperationGate::Hold();
    EXPECT_FALSE(gate.busy()) << "assigning over a hold releases it";
}

TEST(ControllerOperationGate, ListenersFollowEveryChangeUntilRemoved)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    QList<bool> seen;
    const int id = gate.addListener([&](bool busy) { seen << busy; });
    {
        ControllerOperationGate::Hold hold = gate.tryAcquire(QStringLiteral("frmquen.Commandreset_Click"));
        ControllerOperationGate::Hold refused = gate.tryAcquire(QStringLiteral("frmorvik.Command5_Click"));
        EXPECT_EQ(seen, QList<bool>{true}) << "a refused start changes nothing";
    }
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    gate.removeListener(id);
    ControllerOperationGate::Hold later = gate.tryAcquire(QStringLiteral("later"));
    EXPECT_EQ(seen.size(), 2);
}

// A step run under an operation's hold takes a share of it: the line stays owned until the owner and every share have
// let go, also when the owner goes first (a run stopped while its download still captures).
TEST(ControllerOperationGate, SharesKeepTheGateUntilTheLastOneGoes)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    ControllerOperationGate::Hold run = gate.tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
    ControllerOperationGate::Hold download = run.share(QStringLiteral("frmgrafick.download_Click"));
    ASSERT_TRUE(download.held());
    EXPECT_EQ(gate.holder(), QStringLiteral("frmtelefon.Timer2_Timer"));
    EXPECT_FALSE(gate.tryAcquire(QStringLiteral("frmTerminal.Timer11_Timer")).held());

    run.release();
    EXPECT_TRUE(gate.busy()) << "the download outlasts its run";
    EXPECT_EQ(gate.holder(), QStringLiteral("frmgrafick.download_Click"));
    EXPECT_FALSE(run.share(QStringLiteral("late")).held()) << "a released hold has nothing to share";
    download.release();
    EXPECT_FALSE(gate.busy());
}

// The connection on a line ends: every hold bound to that line is marked and its hook runs (a hook may release its
// own hold); a share taken from a marked hold starts marked; holds bound to the other line and holds that span
// connections (a run, a re-login) are left alone. Listeners hear every release, so a hang-up that waits for the last
// bound hold learns when it went.
TEST(ControllerOperationGate, TheHoldsBoundToALineEndWithItsConnectionOnly)
{
    using kovar::LinkLine;
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    int changes = 0;
    const int listener = gate.addListener([&](bool) { ++changes; });

    ControllerOperationGate::Hold run = gate.tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
    ControllerOperationGate::Hold download = run.share(QStringLiteral("frmgrafick.download_Click"));
    int hookRuns = 0;
    download.endsWithConnection(LinkLine::Tcp, [&] {
        ++hookRuns;
        download.release();
    });
    ControllerOperationGate::Hold stream = run.share(QStringLiteral("mnusendonly_Click"));
    stream.endsWithConnection(LinkLine::Tcp);
    ControllerOperationGate::Hold dump = run.share(QStringLiteral("savebatdelsa2_Click"));
    int dumpHookRuns = 0;
    dump.endsWithConnection(LinkLine::Serial, [&] { ++dumpHookRuns; });
    EXPECT_TRUE(gate.connectionBound(LinkLine::Tcp));
    EXPECT_EQ(stream.line(), LinkLine::Tcp);
    EXPECT_EQ(run.line(), std::nullopt);

    // The serial port's end leaves the socket's operations alone.
    gate.connectionEnded(LinkLine::Serial);
    EXPECT_EQ(dumpHookRuns, 1);
    EXPECT_TRUE(dump.connectionEnded());
    EXPECT_EQ(hookRuns, 0);
    EXPECT_FALSE(stream.connectionEnded());
    dump.release();
    EXPECT_FALSE(gate.connectionBound(LinkLine::Serial));

    changes = 0;
    gate.connectionEnded(LinkLine::Tcp);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_FALSE(download.held()) << "the hook ended its operation";
    EXPECT_TRUE(stream.connectionEnded()) << "marked for its next step";
    EXPECT_FALSE(run.connectionEnded()) << "the run goes on over the next connection";
    EXPECT_TRUE(gate.connectionBound(LinkLine::Tcp)) << "the stream has not wound down yet";
    EXPECT_EQ(changes, 1);

    ControllerOperationGate::Hold step = stream.share(QStringLiteral("step"));
    EXPECT_TRUE(step.connectionEnded()) << "a step of an ended operation starts ended";
    step.spansConnections();
    EXPECT_FALSE(step.connectionEnded());
    step.release();

    changes = 0;
    stream.release();
    EXPECT_FALSE(gate.connectionBound(LinkLine::Tcp));
    EXPECT_EQ(changes, 1);
    gate.connectionEnded(LinkLine::Tcp);
    EXPECT_EQ(hookRuns, 1) << "a hook runs while its hold is there only";
    EXPECT_TRUE(run.held());
    run.release();
    gate.removeListener(listener);
}

// A download that timed out only listens: the line counts as free, and whatever takes it ends the listening first,
// an operation's start or a text the terminal sends of its own accord. Taken back, it owns the line again.
TEST(ControllerOperationGate, AListeningHoldGivesTheLineToWhateverTakesIt)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    QList<bool> seen;
    const int listener = gate.addListener([&](bool busy) { seen << busy; });
    int taken = 0;
    ControllerOperationGate::Hold download = gate.tryAcquire(QStringLiteral("frmgrafick.download_Click"));
    download.endsWithConnection(kovar::LinkLine::Serial);
    download.yieldLine([&] { ++taken; });
    EXPECT_FALSE(gate.busy());
    EXPECT_TRUE(gate.holder().isEmpty());
    EXPECT_EQ(seen.last(), false) << "the windows' buttons follow";
    EXPECT_TRUE(gate.connectionBound(kovar::LinkLine::Serial)) << "it still ends with its connection";

    ASSERT_TRUE(download.keepLine()) << "the controller sends again: the download goes on";
    EXPECT_TRUE(gate.busy());
    EXPECT_FALSE(gate.tryAcquire(QStringLiteral("frmquen.Command5_Click")).held());

    download.yieldLine([&] { ++taken; });
    ControllerOperationGate::Hold transfer = gate.tryAcquire(QStringLiteral("frmquen.Command5_Click"));
    EXPECT_TRUE(transfer.held());
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(download.held());
    EXPECT_FALSE(download.keepLine()) << "a download whose line was taken stays ended";
    transfer.release();

    ControllerOperationGate::Hold again = gate.tryAcquire(QStringLiteral("frmgrafick.download_Click"));
    again.yieldLine([&] { ++taken; });
    gate.takeFreeLine();
    EXPECT_EQ(taken, 2) << "a visualisation's request takes the line too";
    EXPECT_FALSE(again.held());
    gate.removeListener(listener);
}

// A hang-up runs under a collection run, whose hang-ups these are, but waits for any other owner; an owner that can
// still stop cleanly (a re-login before its restart lines) is asked to give the line up.
TEST(ControllerOperationGate, AHangUpJoinsARunAndWaitsForAnyOtherOwner)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    ControllerOperationGate::Hold run = gate.tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
    run.admitHangUps();
    EXPECT_TRUE(gate.admitsHangUp());
    {
        ControllerOperationGate::Hold hangUp = gate.tryAcquireForHangUp(QStringLiteral("frmTerminal.mnuHangUp_Click"));
        EXPECT_TRUE(hangUp.held());
        EXPECT_FALSE(gate.admitsHangUp()) << "one hang-up at a time";
        EXPECT_FALSE(gate.tryAcquireForHangUp(QStringLiteral("second")).held());
    }
    ControllerOperationGate::Hold download = run.share(QStringLiteral("frmgrafick.download_Click"));
    EXPECT_FALSE(gate.admitsHangUp()) << "the run's download is ended first";
    download.release();
    run.release();

    ControllerOperationGate::Hold relogin = gate.tryAcquire(QStringLiteral("frmiepcore.Timer21_Timer"));
    bool restartBegun = true;
    relogin.onHangUpAsked([&] {
        if (!restartBegun)
            relogin.release();
    });
    EXPECT_FALSE(gate.tryAcquireForHangUp(QStringLiteral("frmTerminal.mnuHangUp_Click")).held());
    gate.askForHangUp();
    EXPECT_TRUE(relogin.held()) << "its restart lines go out whole first";
    restartBegun = false;
    gate.askForHangUp();
    EXPECT_FALSE(relogin.held());
    EXPECT_TRUE(gate.tryAcquireForHangUp(QStringLiteral("frmTerminal.mnuHangUp_Click")).held());
}

// An operation's bytes follow its hold's line, not the line in use: the line is set with the binding or alone, a step
// sends on its owner's line until it binds itself, and an operation that goes on over the next connection keeps it.
TEST(ControllerOperationGate, AHoldNamesTheLineItsOperationSendsOn)
{
    using kovar::LinkLine;
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    ControllerOperationGate::Hold reset = gate.tryAcquire(QStringLiteral("frmiepcore.Commandreset_Click"));
    reset.endsWithConnection(LinkLine::Tcp);
    ControllerOperationGate::Hold step = reset.share(QStringLiteral("step"));
    EXPECT_EQ(step.line(), LinkLine::Tcp) << "a step sends on its owner's line";
    EXPECT_FALSE(step.bound());
    step.release();

    reset.spansConnections();
    EXPECT_EQ(reset.line(), LinkLine::Tcp) << "the re-login goes on on the socket";
    gate.connectionEnded(LinkLine::Tcp);
    EXPECT_FALSE(reset.connectionEnded());
    reset.release();

    ControllerOperationGate::Hold hangUp = gate.tryAcquire(QStringLiteral("frmTerminal.mnuHangUp_Click"));
    hangUp.sendsOn(LinkLine::Serial);
    EXPECT_EQ(hangUp.line(), LinkLine::Serial);
    EXPECT_FALSE(gate.connectionBound(LinkLine::Serial)) << "a hang-up is not ended by the connection it ends";
    gate.connectionEnded(LinkLine::Serial);
    EXPECT_FALSE(hangUp.connectionEnded());
}

// Whom a dial or a start waits behind: owners that let go soon (a hang-up, a dial, the modem initialisation), those
// whose connection has ended, and those on the connection the caller is about to end; not a long operation.
TEST(ControllerOperationGate, OwnersThatPassSoon)
{
    using kovar::LinkLine;
    struct Case {
        const char* name;
        std::function<void(ControllerOperationGate::Hold&)> owner;
        std::optional<LinkLine> ending;
        bool passesSoon;
    };
    const Case cases[] = {
        {"a hang-up", [](ControllerOperationGate::Hold& h) { h.brief(); }, std::nullopt, true},
        {"a stream", [](ControllerOperationGate::Hold& h) { h.endsWithConnection(LinkLine::Serial); }, std::nullopt,
         false},
        {"a stream whose connection ended",
         [](ControllerOperationGate::Hold& h) {
             h.endsWithConnection(LinkLine::Serial);
             ControllerOperationGate::instance().connectionEnded(LinkLine::Serial);
         },
         std::nullopt, true},
        {"a stream on the connection the dial ends",
         [](ControllerOperationGate::Hold& h) { h.endsWithConnection(LinkLine::Serial); }, LinkLine::Serial, true},
        {"a stream on the other line", [](ControllerOperationGate::Hold& h) { h.endsWithConnection(LinkLine::Tcp); },
         LinkLine::Serial, false},
        {"a download that only listens",
         [](ControllerOperationGate::Hold& h) { h.yieldLine([] {}); }, std::nullopt, true},
        {"a collection run", [](ControllerOperationGate::Hold& h) { h.admitHangUps(); }, std::nullopt, false},
    };
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerOperationGate::Hold owner = gate.tryAcquire(QStringLiteral("owner"));
        c.owner(owner);
        EXPECT_EQ(gate.ownersPassSoon(c.ending), c.passesSoon);
    }
    EXPECT_TRUE(gate.ownersPassSoon()) << "a free line";
}

// What waits for the line goes out once it can, from the event loop and never inside the release, the oldest first;
// what it was for having gone, it is dropped unrun; a wait cancelled or gone with its owner's LineWaits never runs.
TEST(ControllerOperationGate, WhatWaitsForTheLineGoesOutInTurnOrIsDropped)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    QStringList ran;
    const auto waiter = [&](const QString& name, std::function<bool()> canGo, bool* wanted = nullptr) {
        ControllerOperationGate::Waiter w;
        w.name = name;
        w.canGo = std::move(canGo);
        if (wanted)
            w.wanted = [wanted] { return *wanted; };
        w.go = [&ran, &gate, name] {
            ran << name;
            // Each takes the line for a moment, as a hang-up or a dial does.
            ControllerOperationGate::Hold hold = gate.tryAcquire(name);
            EXPECT_TRUE(hold.held()) << "it runs only once the line can be had";
        };
        return w;
    };
    const auto free = [&gate] { return gate.free(); };
    const auto drained = [&] {
        return kovartest::waitUntil([&] { return !gate.waiting(QStringLiteral("dial")); }, 5000);
    };

    ControllerOperationGate::Hold stream = gate.tryAcquire(QStringLiteral("mnusendonly_Click"));
    bool connectionThere = false;
    gate.whenFree(waiter(QStringLiteral("hang-up"), [&gate] { return gate.admitsHangUp(); }));
    gate.whenFree(waiter(QStringLiteral("gone"), free, &connectionThere));
    gate.whenFree(waiter(QStringLiteral("dial"), free));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty()) << "nothing goes out while the stream owns the line";
    EXPECT_FALSE(gate.waiting(QStringLiteral("gone"))) << "its connection ended: dropped unrun";

    stream.release();
    EXPECT_TRUE(ran.isEmpty()) << "not inside the handler that let the line go";
    ASSERT_TRUE(drained());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("hang-up"), QStringLiteral("dial")}));

    ran.clear();
    {
        kovar::LineWaits waits;
        ControllerOperationGate::Hold owner = gate.tryAcquire(QStringLiteral("owner"));
        waits.wait(QStringLiteral("dial"), waiter(QStringLiteral("first"), free));
        waits.wait(QStringLiteral("dial"), waiter(QStringLiteral("second"), free));
        EXPECT_TRUE(waits.waiting(QStringLiteral("dial")));
        owner.release();
        ASSERT_TRUE(kovartest::waitUntil([&] { return !waits.waiting(QStringLiteral("dial")); }, 5000));
        EXPECT_EQ(ran, QStringList{QStringLiteral("second")}) << "a newer wait of a name replaces the older one";

        owner = gate.tryAcquire(QStringLiteral("owner"));
        waits.wait(QStringLiteral("dial"), waiter(QStringLiteral("gone with its window"), free));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
}

// The dial through the pool modem joins an operation that reaches its plants that way itself (a collection run, a
// controller reset's re-login), and waits for any other owner.
TEST(ControllerOperationGate, ThePoolDialJoinsARunOrARelogin)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    ControllerOperationGate::Hold relogin = gate.tryAcquire(QStringLiteral("frmiepcore.Timer21_Timer"));
    EXPECT_FALSE(gate.admitsDial());
    EXPECT_FALSE(gate.tryAcquireForDial(QStringLiteral("frmtelefon.DIALTELNET")).held());
    relogin.admitDials();
    EXPECT_TRUE(gate.tryAcquireForDial(QStringLiteral("frmtelefon.DIALTELNET")).held());
    EXPECT_FALSE(gate.admitsHangUp()) << "a dial is no hang-up";
    ControllerOperationGate::Hold stream = relogin.share(QStringLiteral("mnusendonly_Click"));
    EXPECT_FALSE(gate.tryAcquireForDial(QStringLiteral("frmtelefon.DIALTELNET")).held());
}

// What waited for the line goes out as a handler of its own: when the line comes free during a wait, a window it opens
// opens beside that wait, which ends on its count; it does not run the window's loop inside the wait.
TEST(ControllerOperationGate, WhatWaitedForTheLineOpensItsWindowBesideTheWaitItComesIn)
{
    const kovartest::ScopedTimeScale scale(0.02);
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    platform::FormTimer ticker(100, false);
    platform::WaitCounter counter(&ticker);
    QDialog dialog;
    std::optional<int> answer;
    ControllerOperationGate::Hold owner = gate.tryAcquire(QStringLiteral("frmquen.Command5_Click"));
    ASSERT_TRUE(owner.held());
    gate.whenFree({QStringLiteral("frmTerminal.Timer4"), {}, [&gate] { return gate.free(); },
                   [&] { answer = platform::execModal(dialog); }});
    bool heldUp = false;
    QObject::connect(&ticker, &platform::FormTimer::tick, &dialog, [&] {
        // The wait's count has run out while the window's own loop runs: the window holds the wait up.
        if (counter.value() <= 0 && QThread::currentThread()->loopLevel() > 0) {
            heldUp = true;
            dialog.reject();
        }
    });

    QTimer::singleShot(0, [&] { owner.release(); });
    EXPECT_TRUE(platform::waitTicks(counter, 5, platform::WaitKind::Pause));
    EXPECT_FALSE(heldUp);
    EXPECT_TRUE(dialog.isVisible()) << "the window stays open beside the ended wait";
    EXPECT_FALSE(answer.has_value());
    dialog.accept();
    EXPECT_TRUE(kovartest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer.value_or(-1), QDialog::Accepted);
}

// A hold that lives on across a wait for a person is named for the handler that took it, unless that handler keeps it
// for the answer on purpose; a share taken by another handler is that handler's.
TEST(ControllerOperationGate, AHoldKeptAcrossAPersonsAnswerIsNamedUnlessKeptForTheAnswer)
{
    const kovartest::ScopedTimeScale scale(0.02);
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    platform::FormTimer ticker(100, false);
    platform::WaitCounter counter(&ticker);
    QStringList whileHolding;
    QStringList whileKept;
    QStringList afterRelease;
    QStringList otherHandler;
    ControllerOperationGate::Hold outside = gate.tryAcquire(QStringLiteral("frmTerminal.Timer11_Timer"));
    QTimer::singleShot(0, [&] {
        platform::runHandler([&] {
            otherHandler = platform::NoPersonWaitCheck::offending();
            ControllerOperationGate::Hold share = outside.share(QStringLiteral("frmTerminal.mnuHangUp_Click"));
            whileHolding = platform::NoPersonWaitCheck::offending();
            {
                const ControllerOperationGate::KeptForAnswer kept;
                whileKept = platform::NoPersonWaitCheck::offending();
            }
            share.release();
            afterRelease = platform::NoPersonWaitCheck::offending();
        });
    });
    EXPECT_TRUE(platform::waitTicks(counter, 2, platform::WaitKind::Pause));
    EXPECT_EQ(otherHandler, QStringList());
    EXPECT_EQ(whileHolding, QStringList{QStringLiteral("the line held by frmTerminal.mnuHangUp_Click")});
    EXPECT_EQ(whileKept, QStringList());
    EXPECT_EQ(afterRelease, QStringList());
}
