/*
 * Checks how file numbers are handed out: the lowest number no held file uses, and the shared
 * number that stays stored in the module state.
 */
#include "shared/FileNumbers.h"
#include "shared/ModuleState.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNumbers, TheLowestNumberNoOpenFileHolds)
{
    kovar::moduleState() = {};
    EXPECT_TRUE(kovar::moduleState().sharedFileNumber.isEmpty());
    // On an empty state the first take returns 1 and stores it as the shared number.
    EXPECT_EQ(kovar::takeSharedFileNumber(), 1);
    EXPECT_EQ(kovar::moduleState().sharedFileNumber, kovar::Variant::fromInteger(1));

    kovar::holdFileNumber(1);
    kovar::holdFileNumber(2);
    EXPECT_EQ(kovar::takeSharedFileNumber(), 3);
    kovar::releaseFileNumber(1);
    // Number 1 is free again while 2 is still held.
    EXPECT_EQ(kovar::freeFileNumber(), 1);
    kovar::releaseFileNumber(2);
    kovar::releaseFileNumber(7); // never held
    EXPECT_EQ(kovar::freeFileNumber(), 1);
    EXPECT_EQ(kovar::moduleState().sharedFileNumber, kovar::Variant::fromInteger(3)) << "kept until the next take";
}

} // namespace
