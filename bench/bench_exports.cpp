// The three exports of the evaluation window on a 150-channel archive, each against a baseline that writes the same
// bytes, already formatted in memory, through the same writer (temporary file, flush, replace) into the same folder:
//   - the view export of a year in quarter-hour rows with all 150 channels and the derived channels 0..3 shown;
//   - the project export of one year;
//   - the day CSV files of 150 channels (3,000 files).
// The first two run three times (medians and best), the CSV files once; the baselines write the bytes that a first
// run of each export wrote. Beside the wall time the CPU time of the
// thread, which shows the cost of the formatting when other processes share the machine. Then the value formatter against the format function over millions of
// singles of every magnitude: mismatches (must be 0) and the time per value of each.
#include "archive/ChannelDayCsv.h"
#include "archive/ExportFormat.h"
#include "archive/ExportWriter.h"
#include "archive/OpenArchive.h"
#include "archive/ProjectExport.h"
#include "archive/ViewExport.h"

#include "platform/Numbers.h"

#include "Timing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace {

using bench::best;
using bench::Clock;
using bench::median;
using bench::seconds;

// CPU time of this thread: what a run costs whatever else the machine is doing.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The baseline: bytes already formatted, through the same writer into the same folder.
bool writeFormatted(const QString& path, const QByteArray& bytes, std::size_t chunk = kovar::ExportWriter::kDefaultChunk)
{
    kovar::ExportWriter out(path, chunk);
    if (!out.open())
        return false;
    const char* p = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const std::size_t n = std::min(left, chunk);
        out.put(p, n);
        p += n;
        left -= n;
    }
    return out.commit();
}

// A 150-channel archive of 2014..2023 whose 2014 is full of values of every kind: plant-like numbers with two
// decimals, negative ones, a few large ones and now and then a missing value. Every channel is exported.
void fillArchive(kovar::OpenArchive& a)
{
    a.buildNew(150, 2014, QDate(2014, 1, 1));
    std::mt19937 random(26);
    std::uniform_real_distribution<float> plant(-40.0f, 400.0f);
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            for (int q = 1; q <= 96; ++q) {
                float* record = a.quarterHourArchive().record(0, m, d, q);
                for (int c = 1; c <= 150; ++c) {
                    const unsigned r = random();
                    record[c] = r % 97 == 0 ? -999.0f : r % 89 == 0 ? 123456.7f : plant(random);
                }
                float* derived = a.derivedChannelBuffer().record(0, m, d, q);
                for (int k = 0; k < 5; ++k)
                    derived[k] = plant(random);
            }
    for (int c = 0; c <= 150; ++c) {
        a.channelShown[std::size_t(c)] = kovar::Variant::fromBoolean(c > 0);
        a.channelNames[std::size_t(c)] = kovar::Variant::fromBytes("Kanal " + QByteArray::number(c).rightJustified(3, '0')
                                                                   + "     ");
        a.channelUnits[std::size_t(c)] = kovar::Variant::fromBytes("\xB0" "C   ");
    }
    for (int k = 0; k < 4; ++k)
        a.derivedShown[std::size_t(k)] = kovar::Variant::fromBoolean(true);
    a.controllerChannelCount = kovar::Variant::fromInteger(150);
}

struct Timings {
    std::vector<double> ours;
    std::vector<double> baseline;
    std::vector<double> oursCpu;
    std::vector<double> baselineCpu;

    // Times `export_` (wall and CPU), then `baseline_`; false when either failed.
    bool add(const std::function<bool()>& export_, const std::function<bool()>& baseline_)
    {
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        const bool exported = export_();
        const auto t1 = Clock::now();
        const double c1 = cpuSeconds();
        const bool based = baseline_();
        const double c2 = cpuSeconds();
        const auto t2 = Clock::now();
        ours.push_back(seconds(t0, t1));
        baseline.push_back(seconds(t1, t2));
        oursCpu.push_back(c1 - c0);
        baselineCpu.push_back(c2 - c1);
        return exported && based;
    }
};

void report(const char* what, const Timings& t, double megabytes, double files)
{
    const double ratio = median(t.ours) / median(t.baseline);
    bench::report("  %-8s %7.1f MB", what, megabytes);
    if (files > 1)
        bench::report(" in %.0f files", files);
    bench::report(": %.3f s (%.3f) = %.1f MB/s", median(t.ours), best(t.ours), megabytes / median(t.ours));
    if (files > 1)
        bench::report(", %.0f files/s", files / median(t.ours));
    bench::report("; pre-formatted %.3f s (%.3f) = %.1f MB/s; ratio %.2f (best %.2f)\n", median(t.baseline),
                  best(t.baseline), megabytes / median(t.baseline), ratio, best(t.ours) / best(t.baseline));
    bench::report("  %-8s CPU of this thread: %.3f s = %.0f MB/s; pre-formatted %.3f s; ratio %.2f\n", "",
                  median(t.oursCpu), megabytes / median(t.oursCpu), median(t.baselineCpu),
                  median(t.oursCpu) / median(t.baselineCpu));
}

// One export into `path` through its writer.
template <typename Export>
bool writeExport(const QString& path, const Export& e)
{
    kovar::ExportWriter out(path);
    if (!out.open())
        return false;
    e.write(out);
    return out.commit();
}

void BM_Exports150(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("KOVAR_DRIVES", QFile::encodeName(dir.filePath(QStringLiteral("drives"))));
    kovar::OpenArchive archive;
    fillArchive(archive);
    const kovar::ChannelDayCsv csv(archive);
    const QString csvFolder = kovar::ChannelDayCsv::folder();
    QDir().mkpath(csvFolder);

    const QString viewPath = dir.filePath(QStringLiteral("ansicht.txt"));
    const QString projectPath = dir.filePath(QStringLiteral("projekt.txt"));
    const QString basePath = dir.filePath(QStringLiteral("basis.txt"));
    // The baselines' bytes: what the first run of each export wrote.
    const kovar::ViewExport viewExport(archive, {1, 1, 2014}, 4, true);
    const kovar::ProjectExport projectExport(archive, 612, {1, 1, 2014}, {31, 12, 2014});
    if (!writeExport(viewPath, viewExport) || !writeExport(projectPath, projectExport)
        || csv.writeAll().files != 3000) {
        state.SkipWithError("an export failed");
        return;
    }
    const QByteArray viewBytes = readAll(viewPath);
    const QByteArray projectBytes = readAll(projectPath);
    const QStringList names = QDir(csvFolder).entryList(QDir::Files, QDir::Name);
    std::vector<QByteArray> contents;
    double csvMb = 0;
    for (const QString& name : names) {
        contents.push_back(readAll(csvFolder + u'/' + name));
        csvMb += contents.back().size() / 1e6;
    }

    Timings view, project, days;
    for (auto _ : state) {
        bool ok = true;
        for (int run = 0; run < 3; ++run) {
            // A year of quarter-hour rows from 1 January 2014; the project file of 2014.
            ok = ok && view.add([&] { return writeExport(viewPath, viewExport); },
                                [&] { return writeFormatted(basePath, viewBytes); });
            ok = ok && project.add([&] { return writeExport(projectPath, projectExport); },
                                   [&] { return writeFormatted(basePath, projectBytes); });
        }
        // The day files of 150 channels, each replaced whole and flushed to disk: once.
        ok = ok && days.add([&] { return csv.writeAll().files == 3000; },
                            [&] {
                                bool all = names.size() == 3000;
                                for (int i = 0; i < names.size(); ++i)
                                    all = writeFormatted(csvFolder + u'/' + names[i], contents[std::size_t(i)],
                                                         std::size_t(64) << 10)
                                          && all;
                                return all;
                            });
        if (!ok) {
            state.SkipWithError("an export failed");
            return;
        }
    }
    const double viewMb = viewBytes.size() / 1e6;
    const double projectMb = projectBytes.size() / 1e6;

    // The formatter against the format function, over singles of every magnitude and over plant-like values.
    std::mt19937 random(7);
    std::vector<float> values;
    for (int i = 0; i < 1000000; ++i) {
        const float f = std::bit_cast<float>(uint32_t(random()));
        if (std::isfinite(f))
            values.push_back(f);
    }
    std::uniform_int_distribution<int> hundredths(-10000000, 10000000);
    for (int i = 0; i < 1000000; ++i)
        values.push_back(float(hundredths(random)) / 100.0f + (i % 2 ? 0.005f : 0.0f));
    long mismatches = 0;
    char text[kovar::kValueTextRoom];
    const QString pattern = QStringLiteral("########0.00");
    // Time per value of both, over singles of every magnitude [0] and over the plant-like ones [1].
    const std::size_t split = values.size() - 1000000;
    double oursNs[2] = {}, formatNs[2] = {};
    for (int part = 0; part < 2; ++part) {
        const float* first = values.data() + (part ? split : 0);
        const float* last = part ? values.data() + values.size() : values.data() + split;
        const double count = double(last - first);
        auto t0 = Clock::now();
        std::size_t total = 0;
        for (const float* v = first; v != last; ++v)
            total += kovar::formatTwoDecimals(*v, text);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(total);
        std::vector<QString> reference;
        reference.reserve(std::size_t(count));
        auto t2 = Clock::now();
        for (const float* v = first; v != last; ++v)
            reference.push_back(platform::formatNumber(*v, pattern));
        auto t3 = Clock::now();
        for (const float* v = first; v != last; ++v) {
            const std::size_t n = kovar::formatTwoDecimals(*v, text);
            if (QLatin1StringView(text, qsizetype(n)) != reference[std::size_t(v - first)])
                ++mismatches;
        }
        oursNs[part] = seconds(t0, t1) * 1e9 / count;
        formatNs[part] = seconds(t2, t3) * 1e9 / count;
    }

    state.counters["view_MBps"] = viewMb / median(view.ours);
    state.counters["view_ratio"] = median(view.ours) / median(view.baseline);
    state.counters["project_MBps"] = projectMb / median(project.ours);
    state.counters["project_ratio"] = median(project.ours) / median(project.baseline);
    state.counters["csv_files_per_s"] = 3000 / median(days.ours);
    state.counters["csv_ratio"] = median(days.ours) / median(days.baseline);
    state.counters["format_mismatches"] = double(mismatches);

    bench::report("\nexports, 150 channels; view and project 3 runs, csv 1 run; median (best)\n");
    report("view", view, viewMb, 1);
    report("project", project, projectMb, 1);
    report("csv", days, csvMb, 3000);
    bench::report("  formatter: %zu values, %ld differ from the format function; ns per value, ours / format function:"
                  " every magnitude %.1f / %.1f, plant-like %.1f / %.1f\n\n",
                  values.size(), mismatches, oursNs[0], formatNs[0], oursNs[1], formatNs[1]);
    qunsetenv("KOVAR_DRIVES");
}

BENCHMARK(BM_Exports150)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
