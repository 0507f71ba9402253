#include "archive/SlotArray.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovar {

namespace {

// Large arrays start on a 2 MiB boundary and ask for huge pages: a fresh archive is then faulted in with a few hundred
// page faults instead of sixty thousand, and whole-archive loops miss the TLB less.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

void SlotArray::Free::operator()(float* p) const noexcept
{
    std::free(p);
}

SlotArray::SlotArray(SlotArray&& other) noexcept : data_(std::move(other.data_)), width_(other.width_)
{
    other.width_ = 0;
}

SlotArray& SlotArray::operator=(SlotArray&& other) noexcept
{
    if (this != &other) {
        data_ = std::move(other.data_);
        width_ = other.width_;
        other.width_ = 0;
    }
    return *this;
}

SlotArray SlotArray::allocate(int width)
{
    SlotArray a;
    const std::size_t bytes = std::size_t(kSlots) * std::size_t(width) * sizeof(float);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE); // a hint only; without it the array works the same
#endif
    a.data_.reset(static_cast<float*>(p));
    a.width_ = width;
    return a;
}

void SlotArray::release()
{
    data_.reset();
    width_ = 0;
}

} // namespace kovar
