// The special functions on the largest archive (150 channels), each against a plain baseline in the same run:
//   - the first-year shift (ArchiveMaintenance::shiftFirstYear: a memmove per dated day run, year 9 filled, derived
//     channels 0..3 moved, the settings slots kept) against one memmove of the same bytes as the nine years of dated
//     day runs of the measured values;
//   - deleting all ten years (ArchiveMaintenance::deleteDates over 1.1. to 31.12. of every year) against one
//     std::fill of as many values as the box holds in both arrays;
//   - feed-in and purchase (DerivedChannels::ComputeFeedInPurchase) against a plain loop over the same slots with the
//     same missing test and arithmetic, without the overflow check.
// Medians over the iterations; the ratios are ours / baseline.
#include "Timing.h"

#include "archive/ArchiveMaintenance.h"
#include "archive/DerivedChannels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;
using kovar::SlotArray;

constexpr int kChannels = 150;
constexpr int kDemand = 17;
constexpr int kGeneration = 18;
constexpr int64_t kDatedRuns = 12 * 31; // day runs of months 1..12, days 1..31 in one year

// Demand and generation with a few missing values, as a plant's archive holds them.
void fillValues(kovar::OpenArchive& a)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> power(0.0f, 500.0f);
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d)
                for (int q = 1; q <= 96; ++q) {
                    a.value(y, m, d, q, kDemand) = random() % 50 == 0 ? -999.0f : power(random);
                    a.value(y, m, d, q, kGeneration) = power(random);
                }
}

// The plain loop of feed-in and purchase.
void plainFeedIn(kovar::OpenArchive& a)
{
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d)
                for (int q = 1; q <= 96; ++q) {
                    const float x = a.value(y, m, d, q, kDemand);
                    const float g = a.value(y, m, d, q, kGeneration);
                    if (kovar::isMissingForFeedIn(x) || kovar::isMissingForFeedIn(g)) {
                        a.derivedValue(y, m, d, q, 2) = -999.0f;
                        a.derivedValue(y, m, d, q, 3) = -999.0f;
                        continue;
                    }
                    const float feedIn = g - x;
                    const float purchase = x - g;
                    a.derivedValue(y, m, d, q, 2) = feedIn > 0 ? feedIn : 0.0f;
                    a.derivedValue(y, m, d, q, 3) = purchase > 0 ? purchase : 0.0f;
                }
}

void BM_SpecialFunctions150(benchmark::State& state)
{
    kovar::OpenArchive a;
    a.buildNew(kChannels, 2010, QDate(2014, 3, 15));
    fillValues(a);
    a.formula1Tracks[9] = kovar::Variant::fromInteger(kDemand);
    a.formula1Tracks[10] = kovar::Variant::fromInteger(kGeneration);

    SlotArray& values = a.quarterHourArchive();
    SlotArray& derived = a.derivedChannelBuffer();
    const int64_t valueRun = 96 * int64_t(values.width());
    const int64_t derivedRun = 96 * int64_t(derived.width());
    const std::size_t shiftBytes = std::size_t(9 * kDatedRuns * valueRun) * sizeof(float);
    const int64_t deleted = kovar::kArchiveYears * kDatedRuns * (valueRun + derivedRun);
    std::vector<float> fillTarget(std::size_t(deleted), 0.0f);

    std::vector<double> shift, move, erase, fill, feedIn, plain;
    bool oursFirst = true;
    for (auto _ : state) {
        // Each goes first in every other run, so that neither always finds the other's data in the cache.
        for (int pass = 0; pass < 2; ++pass) {
            const auto t0 = Clock::now();
            if (oursFirst == (pass == 0))
                kovar::DerivedChannels(a).ComputeFeedInPurchase();
            else
                plainFeedIn(a);
            benchmark::DoNotOptimize(derived.data());
            (oursFirst == (pass == 0) ? feedIn : plain).push_back(seconds(t0, Clock::now()));
        }
        oursFirst = !oursFirst;

        a.archiveStartYear = kovar::Variant::fromInteger(2010);
        auto t0 = Clock::now();
        kovar::ArchiveMaintenance(a).shiftFirstYear();
        auto t1 = Clock::now();
        std::memmove(values.year(0), values.year(1), shiftBytes);
        benchmark::DoNotOptimize(values.data());
        auto t2 = Clock::now();
        shift.push_back(seconds(t0, t1));
        move.push_back(seconds(t1, t2));

        const int first = a.archiveStartYear.toInt(0);
        t0 = Clock::now();
        kovar::ArchiveMaintenance(a).deleteDates({{1, 1, first}, {31, 12, first + 9}});
        t1 = Clock::now();
        std::fill(fillTarget.begin(), fillTarget.end(), -997.0f);
        benchmark::DoNotOptimize(fillTarget.data());
        t2 = Clock::now();
        erase.push_back(seconds(t0, t1));
        fill.push_back(seconds(t1, t2));
        fillValues(a);
    }

    state.counters["shift_ratio"] = median(shift) / median(move);
    state.counters["delete_ratio"] = median(erase) / median(fill);
    state.counters["feedin_ratio"] = median(feedIn) / median(plain);
    bench::report("\nspecial functions, 150 channels, %zu runs; median\n", shift.size());
    const auto line = [](const char* what, const std::vector<double>& ours, const char* base,
                         const std::vector<double>& raw) {
        bench::report("  %-20s %.4f s   %-28s %.4f s   ratio %.2f   goal <= 1.5\n", what, median(ours), base,
                      median(raw), median(ours) / median(raw));
    };
    line("first-year shift", shift, "one memmove (9 dated years)", move);
    line("delete ten years", erase, "one std::fill (same count)", fill);
    line("feed-in/purchase", feedIn, "plain loop", plain);
    bench::report("\n");
}

BENCHMARK(BM_SpecialFunctions150)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
