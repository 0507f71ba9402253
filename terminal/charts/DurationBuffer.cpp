#include "charts/DurationBuffer.h"

#include "platform/BusyPointer.h"

#include <algorithm>
#include <functional>

namespace kovar {

DurationBuffer::DurationBuffer(std::vector<float>& values, int32_t& durationFill, int32_t& durationCount)
    : values_(values), durationFill_(durationFill), durationCount_(durationCount)
{
    if (values_.size() < std::size_t(kPositions) + 1)
        values_.resize(std::size_t(kPositions) + 1, kEmptyValue);
}

void DurationBuffer::Empty()
{
    std::fill(values_.begin() + 1, values_.begin() + 1 + kPositions, kEmptyValue);
    durationCount_ = 0;
    durationFill_ = 1;
}

void DurationBuffer::SortDurationBuffer()
{
    platform::BusyPointer hourglass;
    // Every appended value is counted and stays on the curve, whatever its value (also one below the -997 that
    // fills the rest of the buffer).
    durationCount_ = std::clamp(durationFill_ - 1, 0, kPositions);
    std::sort(values_.begin() + 1, values_.begin() + 1 + durationCount_, std::greater<float>());
}

} // namespace kovar
