/*
 * Checks that DurationBuffer, after Empty, Append and SortDurationBuffer, holds the appended
 * values in falling order from position 1, holds -997 in every other position, and reports the
 * appended count. Each case builds a fresh Buffer whose 37001-float storage is read from index 1,
 * so index 0 is never checked. The cases cover an empty input, a value below -997, the two values
 * on either side of the missing band, equal values, a full leap year of rising values, and random
 * values compared with std::sort.
 */
#include "charts/DurationBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using kovar::DurationBuffer;

namespace {

// Holds the storage, fill and count that DurationBuffer refers to. They are declared before
// buffer, so all three exist by the time buffer is constructed from them.
struct Buffer {
    std::vector<float> storage = std::vector<float>(37001, 0.0f);
    int32_t fill = 1;
    int32_t count = 0;
    DurationBuffer buffer{storage, fill, count};

    // Empty, append `values`, sort.
    void sort(const std::vector<float>& values)
    {
        buffer.Empty();
        for (float v : values)
            buffer.Append(v);
        buffer.SortDurationBuffer();
    }
    // Copies positions from through to, both included, so positions(1, 3) returns three floats.
    std::vector<float> positions(int from, int to) const
    {
        return {storage.begin() + from, storage.begin() + to + 1};
    }
};

TEST(DurationBuffer, SortsTheAppendedValuesDescendingAndLeavesTheRestEmpty)
{
    const float below = -996.99f; // -996.989990234375: present, as the curves read it
    const float above = -999.01f;
    struct Case {
        const char* what;
        std::vector<float> in;
        std::vector<float> expected; // positions 1 .. in.size() + 1
    };
    // Each expected list runs one position past the input and ends with -997. This shows that the
    // sorted part stops at the count and the next position is still empty.
    const Case cases[] = {
        {"three values", {3, 1, 2}, {3, 2, 1, -997}},
        {"empty", {}, {-997}},
        // No present value falls off the curve, not even one below the empty buffer's -997.
        {"below the fill value", {5, -1500, 4}, {5, 4, -1500, -997}},
        {"the two bounds of the missing band", {below, 7, above}, {7, below, above, -997}},
    };
    for (const Case& c : cases) {
        Buffer b;
        b.sort(c.in);
        EXPECT_EQ(b.count, int32_t(c.in.size())) << c.what;
        EXPECT_EQ(b.positions(1, int(c.in.size()) + 1), c.expected) << c.what;
        // Every position from 1 to 37000 that is not filled holds -997, for example 36997
        // positions after three values; no input value here equals -997.
        EXPECT_EQ(std::count(b.storage.begin() + 1, b.storage.end(), -997.0f), 37000 - int(c.in.size())) << c.what;
    }
}

TEST(DurationBuffer, EqualValuesStayAndAFullYearIncreasingEndsReversed)
{
    Buffer b;
    // Ninety-six equal values: none is dropped and the position after them is still empty.
    b.sort(std::vector<float>(96, 12.5f));
    EXPECT_EQ(b.count, 96);
    EXPECT_EQ(b.positions(1, 96), std::vector<float>(96, 12.5f));
    EXPECT_EQ(b.storage[97], -997.0f);

    // 35136 rising values, 366 days of 96 quarter-hours, must come out fully reversed.
    std::vector<float> increasing(35136);
    for (int i = 0; i < 35136; ++i)
        increasing[std::size_t(i)] = float(i + 1);
    b.sort(increasing);
    EXPECT_EQ(b.count, 35136);
    EXPECT_EQ(b.storage[1], 35136.0f);
    EXPECT_EQ(b.storage[35136], 1.0f);
    EXPECT_TRUE(std::is_sorted(b.storage.begin() + 1, b.storage.begin() + 35137, std::greater<float>()));
    EXPECT_EQ(b.storage[35137], -997.0f);

    // An emptied buffer forgets the curve before it.
    b.sort({});
    // Empty resets the count to zero and sets all 37000 positions back to -997.
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(std::count(b.storage.begin() + 1, b.storage.end(), -997.0f), 37000);
}

TEST(DurationBuffer, RandomValuesEndAsStdSortPutsThem)
{
    // The fixed seed gives the same inputs on every run, so a failing size can be repeated.
    std::mt19937 random(28);
    std::uniform_real_distribution<float> value(-1200.0f, 1500.0f);
    // Sizes run from a single value up to a full leap year of 35136.
    for (int size : {1, 2, 97, 2976, 35136}) {
        std::vector<float> in(static_cast<std::size_t>(size));
        for (float& v : in)
            v = value(random);
        Buffer b;
        b.sort(in);
        std::sort(in.begin(), in.end(), std::greater<float>());
        EXPECT_EQ(b.positions(1, size), in) << size;
        EXPECT_EQ(b.storage[std::size_t(size) + 1], -997.0f);
    }
}

} // namespace
