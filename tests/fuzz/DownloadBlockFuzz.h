#pragma once

// The check behind the download-block fuzz target, shared with the test that replays its seeds and mutations: any
// bytes as a block, in any phase and packet size, with any channel count, are read without a fault, and every value
// stored lies in a slot of a real date (month 1..12, day 1..31, quarter 1..96) and a channel 1..n of the archive.
//
// Input: byte 0 chooses the phase ((b & 3) - 1, so -1..2) and the packet size ((b >> 2) & 1); byte 1 the channel
// count n for record blocks (b % 5, above the archive's 2 channels from 3 on); the rest is the block.
#include "archive/DownloadBlockDecoder.h"
#include "archive/SlotArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace downloadfuzz {

constexpr int kChannels = 2;
constexpr float kUntouched = -12345.0f;

struct State {
    State() : units(kChannels + 1), names(kChannels + 1)
    {
        values = kovar::SlotArray::allocate(kChannels + 1);
        std::fill_n(values.data(), values.size(), kUntouched);
        target.values = &values;
        target.units = &units;
        target.names = &names;
        target.controllerChannelCount = &count;
        target.channelCount = kChannels;
        target.archiveStartYear = 2014;
    }
    kovar::SlotArray values;
    std::vector<kovar::Variant> units;
    std::vector<kovar::Variant> names;
    kovar::Variant count;
    kovar::DownloadTarget target;
};

inline State& state()
{
    static State s;
    return s;
}

// Empty when all held; otherwise what did not. The values are put back afterwards.
inline std::string check(const uint8_t* data, size_t size)
{
    if (size < 2)
        return {};
    State& s = state();
    const int phase = (data[0] & 3) - 1;
    const int packetMode = (data[0] >> 2) & 1;
    const int n = data[1] % 5;
    const QByteArrayView block(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    s.count = kovar::Variant();
    const kovar::BlockResult r = kovar::DownloadBlockDecoder::decode(block, phase, packetMode, n, s.target);

    std::string failure;
    if (r.storedRecords < 0 || r.storedRecords > 16)
        failure = "record count out of range";
    if (r.outcome == kovar::BlockOutcome::TooManyChannels
        && (!s.count.isEmpty() || !s.units[1].isEmpty() || !s.names[1].isEmpty()))
        failure = "a refused init block stored something";
    if (s.count.toInt(0) > kChannels)
        failure = "a channel count above the archive's was taken";
    if (s.units.size() != kChannels + 1 || s.names.size() != kChannels + 1)
        failure = "the channel arrays changed size";

    const int columns = kChannels + 1;
    const int writable = std::min(n, kChannels);
    int changed = 0;
    float* p = s.values.data();
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 0; m < kovar::kMonthRows; ++m)
            for (int d = 0; d < kovar::kDayRows; ++d)
                for (int q = 0; q < kovar::kQuarterRows; ++q)
                    for (int col = 0; col < columns; ++col, ++p) {
                        if (*p == kUntouched)
                            continue;
                        ++changed;
                        const bool allowed = phase <= 0 && m >= 1 && d >= 1 && q >= 1 && col >= 1 && col <= writable;
                        if (!allowed)
                            failure = "a value was stored outside the in-range slots";
                        else if (!std::isfinite(*p))
                            failure = "a value that is no number was stored";
                        *p = kUntouched;
                    }
    if (changed > 16 * writable)
        failure = "more values stored than one block holds";
    for (kovar::Variant& v : s.units)
        v = kovar::Variant();
    for (kovar::Variant& v : s.names)
        v = kovar::Variant();
    return failure;
}

} // namespace downloadfuzz
