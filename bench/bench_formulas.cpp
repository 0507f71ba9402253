// The derived channels of the largest archive (150 channels, random values of which 5 % are missing): EvaluateFormulas
// with an eight-operand B1 (division included) and the default B2, against a plain loop in the same run that computes
// the same two formulas fixed in code: the same missing test, divisor rule, walk order and stores, over the same
// floats, into a buffer of its own. Medians over the iterations; the ratio is ours / baseline; the two results are
// compared bit for bit.
#include "Timing.h"

#include "archive/DerivedChannels.h"

#include <QDate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

inline bool missing(float v)
{
    return v >= -999.01f && v <= -996.99f;
}

inline float divide(float a, float b)
{
    return (b >= -0.01f && b <= 0.01f) ? 0.0f : a / b;
}

// B1 = S3 + S17 * S42 - 1 / S88 * S120 + S150 / S9 * 1.5, B2 = S1 - S2 * 1 * 1 * 1 * 1 * 1 * 1 * 1, written out.
void baseline(const kovar::SlotArray& values, kovar::SlotArray& derived)
{
    const int64_t w = values.width();
    const int64_t dw = derived.width();
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d) {
                const float* r = values.record(y, m, d, 1);
                float* o = derived.record(y, m, d, 1);
                for (int q = 0; q < 96; ++q) {
                    const float* s = r + q * w;
                    float a = s[1];
                    bool v = !missing(a);
                    const float b = s[2];
                    v = v && !missing(b);
                    if (v)
                        a = a - b;
                    o[q * dw + 1] = v ? a : -999.0f;
                }
            }
    for (int y = 0; y < kovar::kArchiveYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d) {
                const float* r = values.record(y, m, d, 1);
                float* o = derived.record(y, m, d, 1);
                const int from = (y == 1 && m == 2 && d == 31) ? 1 : 0; // the duration-curve marker
                for (int q = from; q < 96; ++q) {
                    const float* s = r + q * w;
                    float a = s[3];
                    bool v = !missing(a);
                    float b = s[17];
                    v = v && !missing(b);
                    if (v)
                        a = a + b;
                    b = s[42];
                    v = v && !missing(b);
                    if (v)
                        a = a * b;
                    if (v)
                        a = a - 1.0f;
                    b = s[88];
                    v = v && !missing(b);
                    if (v)
                        a = divide(a, b);
                    b = s[120];
                    v = v && !missing(b);
                    if (v)
                        a = a * b;
                    b = s[150];
                    v = v && !missing(b);
                    if (v)
                        a = a + b;
                    b = s[9];
                    v = v && !missing(b);
                    if (v)
                        a = divide(a, b);
                    if (v)
                        a = a * 1.5f;
                    o[q * dw] = v ? a : -999.0f;
                }
            }
}

void BM_Formulas150(benchmark::State& state)
{
    kovar::OpenArchive archive;
    archive.buildNew(150, 2014, QDate(2014, 3, 15));
    std::mt19937 rng(150);
    std::uniform_real_distribution<float> value(-100, 100);
    std::uniform_int_distribution<int> percent(0, 99);
    for (float& v : archive.quarterHourArchive().all())
        v = percent(rng) < 5 ? (percent(rng) < 50 ? -997.0f : -999.0f) : value(rng);
    const int tracks[] = {3, 17, 42, 0, 88, 120, 150, 9};
    const int operators[] = {0, 2, 1, 3, 2, 0, 3, 2};
    for (int k = 1; k <= 8; ++k) {
        archive.formula1Tracks[std::size_t(k)] = kovar::Variant::fromInteger(int16_t(tracks[k - 1]));
        archive.formula1Operators[std::size_t(k)] = kovar::Variant::fromInteger(int16_t(operators[k - 1]));
    }
    archive.formula1Factor = kovar::Variant::fromSingle(1.5f);

    kovar::SlotArray plain = kovar::SlotArray::allocate(kovar::OpenArchive::kDerivedChannels);
    std::copy(archive.derivedChannelBuffer().all().begin(), archive.derivedChannelBuffer().all().end(),
              plain.all().begin());
    std::vector<double> ours, base;
    for (auto _ : state) {
        // Taking turns which runs first, so that neither always finds the caches as the other left them.
        const bool oursFirst = ours.size() % 2 == 0;
        if (!oursFirst) {
            const auto t = Clock::now();
            baseline(archive.quarterHourArchive(), plain);
            base.push_back(seconds(t, Clock::now()));
        }
        const auto t0 = Clock::now();
        kovar::DerivedChannels(archive).EvaluateFormulas();
        ours.push_back(seconds(t0, Clock::now()));
        if (oursFirst) {
            const auto t = Clock::now();
            baseline(archive.quarterHourArchive(), plain);
            base.push_back(seconds(t, Clock::now()));
        }
        benchmark::DoNotOptimize(plain.data());
    }
    int64_t differing = 0;
    const auto a = archive.derivedChannelBuffer().all();
    const auto b = plain.all();
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]);

    const double ratio = median(ours) / median(base);
    state.counters["evaluate_ms"] = median(ours) * 1e3;
    state.counters["baseline_ms"] = median(base) * 1e3;
    state.counters["ratio"] = ratio;
    bench::report("\nformulas, 150 channels, %zu runs (median): EvaluateFormulas %.1f ms, plain loop %.1f ms, "
                  "ratio %.2f (goal <= 1.5); differing values %lld\n\n",
                  ours.size(), median(ours) * 1e3, median(base) * 1e3, ratio, static_cast<long long>(differing));
}

BENCHMARK(BM_Formulas150)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
