#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kovar {

// Dimensions of the quarter-hour archive. A slot is one (year index, month, day, quarter); index 0 of month, day and
// quarter is a row that stands for no date. Year index y is the calendar year archiveStartYear + y.
inline constexpr int kArchiveYears = 10;  // year index 0..9
inline constexpr int kMonthRows = 13;     // month 0..12
inline constexpr int kDayRows = 32;       // day 0..31
inline constexpr int kQuarterRows = 97;   // quarter 0..96, quarter q is the q-th quarter-hour of the day
inline constexpr int64_t kSlotsPerYear = int64_t(kMonthRows) * kDayRows * kQuarterRows; // 40,352
inline constexpr int64_t kSlots = kArchiveYears * kSlotsPerYear;                         // 403,520

// Markers of a missing value.
inline constexpr float kNotTransferred = -997.0f;
inline constexpr float kTransferredMissing = -999.0f;

// Missing for the charts, their statistics, the formulas and the exports: the value lies from -999.01 to -996.99
// (compared as a double, so both markers and nothing else count).
inline bool isMissing(double v)
{
    return v >= -999.01 && v <= -996.99;
}

// One of the archive's two value arrays: single-precision values indexed [year][month][day][quarter][column], the
// column fastest, held in one contiguous buffer in exactly the order of the file. `width` columns per slot: the channels
// 0..N of the measured values (width N + 1) or the five derived channels (width 5).
//
// Layout, for loops that run over whole runs rather than element by element:
//   - a slot's record (all columns of one quarter-hour) is `width` adjacent values: record();
//   - a day row (quarters 0..96) is 97 * width adjacent values: day();
//   - a year index is one block of 13 * 32 * 97 * width values: year(); the year index is the slowest dimension, so
//     moving years is one memmove of whole blocks.
// Every index computation is 64-bit. The accessors do not check their arguments; valid ranges are those above.
//
// Move-only: the values are never shared or copied behind the caller's back (an archive is up to 244 MB).
class SlotArray {
public:
    SlotArray() = default;
    SlotArray(SlotArray&& other) noexcept;
    SlotArray& operator=(SlotArray&& other) noexcept;
    SlotArray(const SlotArray&) = delete;
    SlotArray& operator=(const SlotArray&) = delete;
    ~SlotArray() = default;

    // Storage for `width` columns of every slot, its pages mapped at once. The values are NOT initialised: the caller
    // writes every one of them (by a fill or a read) before anything reads them. Throws std::bad_alloc.
    static SlotArray allocate(int width);
    // Gives the storage back; the array is then empty (width 0).
    void release();

    bool isAllocated() const { return data_ != nullptr; }
    int width() const { return width_; }
    // Number of values and of bytes of the whole array.
    int64_t size() const { return kSlots * width_; }
    int64_t byteSize() const { return size() * int64_t(sizeof(float)); }
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    std::span<float> all() { return {data_.get(), std::size_t(size())}; }
    std::span<const float> all() const { return {data_.get(), std::size_t(size())}; }

    // Number of the slot (y, m, d, q), counted from 0: q + 97 (d + 32 (m + 13 y)).
    static constexpr int64_t slotNumber(int y, int m, int d, int q)
    {
        return q + int64_t(kQuarterRows) * (d + int64_t(kDayRows) * (m + int64_t(kMonthRows) * y));
    }
    // Element number of (y, m, d, q, column): column + width * slotNumber.
    int64_t index(int y, int m, int d, int q, int column) const
    {
        return column + int64_t(width_) * slotNumber(y, m, d, q);
    }

    float& at(int y, int m, int d, int q, int column) { return data_[index(y, m, d, q, column)]; }
    float at(int y, int m, int d, int q, int column) const { return data_[index(y, m, d, q, column)]; }

    // The `width` values of one slot, column 0 first.
    float* record(int y, int m, int d, int q) { return data_.get() + index(y, m, d, q, 0); }
    const float* record(int y, int m, int d, int q) const { return data_.get() + index(y, m, d, q, 0); }
    // The dayValues() values of one day row: quarter 0 first.
    float* day(int y, int m, int d) { return record(y, m, d, 0); }
    const float* day(int y, int m, int d) const { return record(y, m, d, 0); }
    int64_t dayValues() const { return int64_t(kQuarterRows) * width_; }
    // The yearValues() values of one year index.
    float* year(int y) { return record(y, 0, 0, 0); }
    const float* year(int y) const { return record(y, 0, 0, 0); }
    int64_t yearValues() const { return kSlotsPerYear * width_; }

private:
    struct Free {
        void operator()(float* p) const noexcept;
    };

    std::unique_ptr<float[], Free> data_;
    int width_ = 0;
};

} // namespace kovar
