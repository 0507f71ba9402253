// Settings, phone-book and archive files go through the TaggedValue codec. This compares a write and read of a large
// variant sequence (encode, file, decode) with copying the same payload as plain memory through the same file.
#include "shared/TaggedValue.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Cycles through four kinds by i % 4: i = 5 gives the double 1.25, i = 6 the bytes "Heizkreis 6",
// i = 7 the single 7/3; integers are narrowed to int16_t.
std::vector<kovar::Variant> sampleValues(int count)
{
    std::vector<kovar::Variant> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: values.push_back(kovar::Variant::fromInteger(int16_t(i))); break;
        case 1: values.push_back(kovar::Variant::fromDouble(i * 0.25)); break;
        case 2: values.push_back(kovar::Variant::fromBytes("Heizkreis " + QByteArray::number(i))); break;
        default: values.push_back(kovar::Variant::fromSingle(float(i) / 3.0f)); break;
        }
    }
    return values;
}

// Aborts on a failed open or a short write, so no iteration is timed on a file that was not fully
// written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

void BM_TaggedValueFileRoundTrip(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.par"));
    const std::vector<kovar::Variant> values = sampleValues(int(state.range(0)));
    // Sized up front: readVariants fills this span in place, one slot per written value.
    std::vector<kovar::Variant> back(values.size());

    // The baseline: the encoded size, filled by one memcpy from a flat buffer and read back the same way.
    kovar::TaggedValueWriter sizing;
    // Encoded once outside the loop, only for its size and as the payload of the plain copy.
    sizing.writeVariants(std::span<const kovar::Variant>(values));
    const QByteArray flat = sizing.bytes();
    QByteArray plainOut(flat.size(), Qt::Uninitialized);
    QByteArray plainBack(flat.size(), Qt::Uninitialized);

    double codecSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kovar::TaggedValueWriter w;
        w.reserve(flat.size());
        w.writeVariants(std::span<const kovar::Variant>(values));
        writeFile(path, w.bytes());
        kovar::TaggedValueReader r(readFile(path));
        r.readVariants(std::span<kovar::Variant>(back));
        benchmark::DoNotOptimize(back.data());
        const auto t1 = Clock::now();

        // The plain path moves exactly the encoded bytes through the same file, so the two halves
        // differ only by encoding and decoding.
        std::memcpy(plainOut.data(), flat.constData(), size_t(flat.size()));
        writeFile(path, plainOut);
        const QByteArray read = readFile(path);
        std::memcpy(plainBack.data(), read.constData(), size_t(read.size()));
        benchmark::DoNotOptimize(plainBack.data());
        const auto t2 = Clock::now();

        const double codec = std::chrono::duration<double>(t1 - t0).count();
        codecSeconds += codec;
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        // With UseManualTime only the codec half is reported; the plain half feeds just the ratio.
        state.SetIterationTime(codec);
    }
    // Checked once after the loop, against the last iteration's decode.
    if (back != values)
        state.SkipWithError("values differ after the round trip");
    // Twice the encoded size per iteration: once written, once read.
    state.SetBytesProcessed(int64_t(state.iterations()) * flat.size() * 2);
    // Codec time over plain time, summed across iterations; 0 when no plain time was measured.
    state.counters["ratio_vs_plain"] = plainSeconds > 0 ? codecSeconds / plainSeconds : 0.0;
}

BENCHMARK(BM_TaggedValueFileRoundTrip)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
