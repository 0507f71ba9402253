#pragma once

#include <array>
#include <optional>

namespace kovar {

// The average and the sum that the printed legend lists for each channel, as the last drawing of the chart left them
// (single precision). Every drawing starts from "no data" for all channels and fills in each channel it draws: its
// average and sum, or still "no data" when the channel had no present value in the period. So a printout never lists
// the numbers of an older drawing.
struct ChartLegend {
    static constexpr int kChannels = 151; // measured channels 0..150
    static constexpr int kDerived = 5;    // derived channels 0..4

    std::array<std::optional<float>, kChannels> channelAverages;
    std::array<std::optional<float>, kChannels> channelSums;
    std::array<std::optional<float>, kDerived> derivedAverages;
    std::array<std::optional<float>, kDerived> derivedSums;

    void clear() { *this = ChartLegend(); }
};

} // namespace kovar
