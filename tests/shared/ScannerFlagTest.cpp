#include "shared/ScannerFlag.h"

#include <gtest/gtest.h>

#include <optional>

using kovar::ScannerFlag;

TEST(ScannerFlag, SetWhileHeldAndClearedWhenTheHolderEndsAnsweredOrNot)
{
    bool flag = false;
    {
        const ScannerFlag awaiting(flag);
        EXPECT_TRUE(flag);
        EXPECT_TRUE(awaiting.waiting());
    }
    EXPECT_FALSE(flag) << "an operation that ends without its answer takes its flag down";

    {
        const ScannerFlag awaiting(flag);
        flag = false; // the scanner saw the answer
        EXPECT_TRUE(awaiting.held());
        EXPECT_FALSE(awaiting.waiting());
    }
    EXPECT_FALSE(flag);

    std::optional<ScannerFlag> kept;
    {
        ScannerFlag awaiting(flag);
        kept.emplace(std::move(awaiting));
        EXPECT_FALSE(awaiting.held());
    }
    EXPECT_TRUE(flag) << "a moved hold keeps the flag past the scope that raised it";
    kept.reset();
    EXPECT_FALSE(flag);
}

// A flag left standing is taken down by a clear from outside; a flag an operation holds (a hang-up waiting for the
// modem's "OK") is its holder's alone: the clear does not pass for the answer.
TEST(ScannerFlag, AClearFromOutsideTakesDownOnlyAFlagNobodyHolds)
{
    bool flag = true;
    ScannerFlag::clearUnheld(flag);
    EXPECT_FALSE(flag);
    ScannerFlag waiting(flag);
    ScannerFlag::clearUnheld(flag);
    EXPECT_TRUE(waiting.waiting());
    waiting.release();
    EXPECT_FALSE(flag);
}

TEST(ScannerFlag, ANewerRaiseTakesTheFlagOverAndTheOlderEndLeavesItAlone)
{
    bool flag = false;
    ScannerFlag first(flag);
    ScannerFlag second(flag);
    EXPECT_FALSE(first.held());
    first.release();
    EXPECT_TRUE(flag) << "the older holder's end does not clear the newer holder's flag";
    EXPECT_TRUE(second.waiting());

    // Raising it again through the same object replaces the old hold without a moment of the flag down in between
    // that a newer holder could lose.
    second = ScannerFlag(flag);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(second.held());
    second = ScannerFlag();
    EXPECT_FALSE(flag) << "assigning over a hold releases it";

    // Another flag is held on its own.
    bool other = false;
    const ScannerFlag a(flag);
    {
        const ScannerFlag b(other);
    }
    EXPECT_TRUE(flag);
    EXPECT_FALSE(other);
}
