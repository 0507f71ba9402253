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
