#include "shared/ControllerOperationGate.h"

#include <QList>

#include <gtest/gtest.h>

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

// The connection ends: every hold bound to it is marked and its hook runs (a hook may release its own hold); a share
// taken from a marked hold starts marked; holds that span connections (a run, a re-login) are left alone. Listeners
// hear every release, so a hang-up that waits for the last bound hold learns when it went.
TEST(ControllerOperationGate, TheHoldsBoundToAConnectionEndWithIt)
{
    ControllerOperationGate& gate = ControllerOperationGate::instance();
    int changes = 0;
    const int listener = gate.addListener([&](bool) { ++changes; });

    ControllerOperationGate::Hold run = gate.tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
    ControllerOperationGate::Hold download = run.share(QStringLiteral("frmgrafick.download_Click"));
    int hookRuns = 0;
    download.endsWithConnection([&] {
        ++hookRuns;
        download.release();
    });
    ControllerOperationGate::Hold stream = run.share(QStringLiteral("mnusendonly_Click"));
    stream.endsWithConnection();
    EXPECT_TRUE(gate.connectionBound());
    EXPECT_FALSE(stream.connectionEnded());

    changes = 0;
    gate.connectionEnded();
    EXPECT_EQ(hookRuns, 1);
    EXPECT_FALSE(download.held()) << "the hook ended its operation";
    EXPECT_TRUE(stream.connectionEnded()) << "marked for its next step";
    EXPECT_FALSE(run.connectionEnded()) << "the run goes on over the next connection";
    EXPECT_TRUE(gate.connectionBound()) << "the stream has not wound down yet";
    EXPECT_EQ(changes, 1);

    ControllerOperationGate::Hold step = stream.share(QStringLiteral("step"));
    EXPECT_TRUE(step.connectionEnded()) << "a step of an ended operation starts ended";
    step.spansConnections();
    EXPECT_FALSE(step.connectionEnded());
    step.release();

    changes = 0;
    stream.release();
    EXPECT_FALSE(gate.connectionBound());
    EXPECT_EQ(changes, 1);
    gate.connectionEnded();
    EXPECT_EQ(hookRuns, 1) << "a hook runs while its hold is there only";
    EXPECT_TRUE(run.held());
    run.release();
    gate.removeListener(listener);
}
