#include "archive/SlotArray.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovar {

namespace {

// Large arrays start on a 2 MiB boundary and ask for huge pages: a fresh archive is then faulted in with a few hundred
// page faults instead of sixty thousand, and whole-archive loops miss the TLB less.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// The system clears every fresh page on its first touch, which for a whole archive costs as much as writing it. Every
// value is written right after allocation anyway (by the new-archive fill or the read), so the pages are mapped at
// once, by a few threads side by side; the values themselves are still written only by the caller.
void mapPagesNow(char* p, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    const std::size_t slice = (bytes / threads + kHugePage - 1) / kHugePage * kHugePage;
    // Any part that is not mapped here (no helper thread, or the call fails) is mapped on its first touch.
    std::vector<std::thread> helpers;
    try {
        for (std::size_t at = slice; at < bytes; at += slice)
            helpers.emplace_back([=] { madvise(p + at, std::min(slice, bytes - at), MADV_POPULATE_WRITE); });
    } catch (const std::exception&) {
    }
    madvise(p, std::min(slice, bytes), MADV_POPULATE_WRITE);
    for (std::thread& t : helpers)
        t.join();
#else
    (void)p;
    (void)bytes;
#endif
}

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
    a.data_.reset(static_cast<float*>(p));
    a.width_ = width;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE); // a hint only; without it the array works the same
#endif
    mapPagesNow(static_cast<char*>(p), rounded);
    return a;
}

void SlotArray::release()
{
    data_.reset();
    width_ = 0;
}

} // namespace kovar
