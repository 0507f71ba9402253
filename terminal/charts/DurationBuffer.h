#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kovar {

// The duration buffer of the chart window: the present values of one channel and period, appended in the order they
// are read and then sorted from the largest to the smallest. Positions 1 to 37,000 of the window's storage (position 0
// is never used); an empty buffer holds -997 everywhere. The value editor lists the sorted positions while the
// duration curves are shown.
//
// The buffer works on the window's own fields (the storage, durationFill, durationCount), so that what the last curve
// left stays there for the editor.
class DurationBuffer {
public:
    static constexpr int32_t kPositions = 37000;
    static constexpr float kEmptyValue = -997.0f;

    // `values` must hold kPositions + 1 elements.
    DurationBuffer(std::vector<float>& values, int32_t& durationFill, int32_t& durationCount);

    // Every position -997, no value counted, the next value goes to position 1.
    void Empty();
    // The value at the next position (single precision). The caller appends only present values. Beyond the last
    // position nothing is stored (no period reaches it: a year of 366 days appends 35,136 values).
    void Append(float v)
    {
        if (durationFill_ < 1 || durationFill_ > kPositions)
            return;
        values_[std::size_t(durationFill_)] = v;
        ++durationFill_;
    }
    // Counts the appended values (durationCount) and sorts positions 1 to durationCount from the largest to the
    // smallest; the positions behind them keep -997. The hourglass shows while it sorts.
    void SortDurationBuffer();

    int32_t durationCount() const { return durationCount_; }
    // Positions 1 .. durationCount.
    std::span<const float> sorted() const { return {values_.data() + 1, std::size_t(durationCount_)}; }
    float at(int32_t position) const { return values_[std::size_t(position)]; }

private:
    std::vector<float>& values_;
    int32_t& durationFill_;
    int32_t& durationCount_;
};

} // namespace kovar
