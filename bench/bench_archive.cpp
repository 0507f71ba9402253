// The largest archive (150 channels, 251.8 MB), each heavy path against a plain baseline in the same run:
//   - save (SaveArchive: temporary file, flush to disk, replace) against one raw write of the same bytes to a new file
//     in the same folder with the same flush to disk;
//   - load (ReadArchive) against one raw read of the file into a preallocated buffer;
//   - the new-archive fill (buildNew: allocation and every slot written once) against one std::fill of the same
//     buffers.
// Medians over the iterations; the ratios are ours / baseline. Then the peak resident memory (VmHWM) of a load and of a
// save, each in a fresh process (kovar_archive_phase), beside the archive's own size.
#include "Timing.h"

#include "archive/ArchiveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using bench::best;
using bench::Clock;
using bench::median;
using bench::seconds;

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// The baseline save: the same bytes, written to a new file and flushed to disk.
bool rawWrite(const QString& path, const kovar::OpenArchive& a, const QByteArray& header, const QByteArray& tail)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, a.quarterHourArchive().data(), std::size_t(a.quarterHourArchive().byteSize()))
                    && writeAll(fd, header.constData(), std::size_t(header.size()))
                    && writeAll(fd, a.derivedChannelBuffer().data(), std::size_t(a.derivedChannelBuffer().byteSize()))
                    && writeAll(fd, tail.constData(), std::size_t(tail.size())) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The baseline load: the whole file with one read into a buffer that is already there.
bool rawRead(const QString& path, char* buffer, std::size_t size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    return done == size;
}

// Memory as the archive gets it (2 MiB aligned, huge pages asked for), not yet touched.
struct FreshMemory {
    explicit FreshMemory(std::size_t size)
        : bytes((size + kHuge - 1) / kHuge * kHuge), data(static_cast<char*>(std::aligned_alloc(kHuge, bytes)))
    {
        madvise(data, bytes, MADV_HUGEPAGE);
    }
    ~FreshMemory() { std::free(data); }
    static constexpr std::size_t kHuge = std::size_t(2) << 20;
    std::size_t bytes;
    char* data;
};

// Peak resident memory in MB of one phase run in a fresh process; -1 when it failed.
double phasePeakMb(const QString& mode, const QString& file)
{
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return -1;
    const QString program = QFileInfo(QString::fromLocal8Bit(exe, int(n))).dir().filePath(
        QStringLiteral("kovar_archive_phase"));
    QProcess p;
    p.start(program, {mode, file});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void BM_Archive150(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath(QStringLiteral("anlage.dat"));
    const QString rawPath = dir.filePath(QStringLiteral("roh.dat"));
    const kovar::ArchiveWindowState saving{archivePath, true, 1, 1, 2024};

    std::vector<double> fill, stdFill, save, write, load, read, freshRead, allocate;
    std::vector<char> readBuffer;
    kovar::OpenArchive archive;
    for (auto _ : state) {
        // New archive: from an empty object, as every creation runs.
        archive.clear();
        auto t0 = Clock::now();
        archive.buildNew(150, 2020, QDate(2024, 1, 1));
        auto t1 = Clock::now();
        kovar::SlotArray& values = archive.quarterHourArchive();
        kovar::SlotArray& derived = archive.derivedChannelBuffer();
        std::fill(values.data(), values.data() + values.size(), -997.0f);
        std::fill(derived.data(), derived.data() + derived.size(), -997.0f);
        benchmark::DoNotOptimize(values.data());
        auto t2 = Clock::now();
        fill.push_back(seconds(t0, t1));
        stdFill.push_back(seconds(t1, t2));
        archive.buildNew(150, 2020, QDate(2024, 1, 1));

        // Save against the raw write; the raw file is new each time.
        const QByteArray header = kovar::encodeArchiveHeader(archive);
        const QByteArray tail = kovar::encodeDerivedMetadata(archive);
        QFile::remove(rawPath);
        t0 = Clock::now();
        if (kovar::SaveArchive(archive, saving) != kovar::ArchiveSaveOutcome::Saved) {
            state.SkipWithError("save failed");
            return;
        }
        t1 = Clock::now();
        if (!rawWrite(rawPath, archive, header, tail)) {
            state.SkipWithError("raw write failed");
            return;
        }
        t2 = Clock::now();
        save.push_back(seconds(t0, t1));
        write.push_back(seconds(t1, t2));

        // Load against the raw read, all from the page cache: into a buffer that is there and touched (the
        // baseline), and into fresh memory, which pays the system's first touch of every page as the load does.
        const std::size_t fileSize = std::size_t(QFileInfo(archivePath).size());
        readBuffer.resize(fileSize, 1);
        kovar::ArchiveWindowState loading{archivePath, false, 0, 0, 0};
        archive.clear();
        t0 = Clock::now();
        if (!kovar::ReadArchive(archive, loading).ok()) {
            state.SkipWithError("load failed");
            return;
        }
        t1 = Clock::now();
        if (!rawRead(archivePath, readBuffer.data(), fileSize)) {
            state.SkipWithError("raw read failed");
            return;
        }
        t2 = Clock::now();
        {
            FreshMemory fresh(fileSize);
            const auto t3 = Clock::now();
            rawRead(archivePath, fresh.data, fileSize);
            freshRead.push_back(seconds(t3, Clock::now()));
        }
        load.push_back(seconds(t0, t1));
        read.push_back(seconds(t1, t2));

        // What a load spends on getting its memory: both arrays allocated and mapped, nothing written.
        archive.clear();
        t0 = Clock::now();
        {
            const kovar::SlotArray v = kovar::SlotArray::allocate(151);
            const kovar::SlotArray d = kovar::SlotArray::allocate(kovar::OpenArchive::kDerivedChannels);
            benchmark::DoNotOptimize(v.data());
            benchmark::DoNotOptimize(d.data());
            t1 = Clock::now();
        }
        allocate.push_back(seconds(t0, t1));
    }
    archive.clear();

    const double archiveMb = double(QFileInfo(archivePath).size()) / (1024.0 * 1024.0);
    const double idlePeak = phasePeakMb(QStringLiteral("idle"), {});
    const double loadPeak = phasePeakMb(QStringLiteral("load"), archivePath);
    const double savePeak = phasePeakMb(QStringLiteral("save"), dir.filePath(QStringLiteral("neu.dat")));

    const double ratioSave = median(save) / median(write);
    const double ratioLoad = median(load) / median(read);
    const double ratioFill = median(fill) / median(stdFill);
    state.counters["save_s"] = median(save);
    state.counters["raw_write_s"] = median(write);
    state.counters["save_ratio"] = ratioSave;
    state.counters["load_s"] = median(load);
    state.counters["raw_read_s"] = median(read);
    state.counters["load_ratio"] = ratioLoad;
    state.counters["raw_read_fresh_s"] = median(freshRead);
    state.counters["fill_s"] = median(fill);
    state.counters["std_fill_s"] = median(stdFill);
    state.counters["fill_ratio"] = ratioFill;
    state.counters["load_peak_MB"] = loadPeak;
    state.counters["save_peak_MB"] = savePeak;

    bench::report("\narchive 150 channels: %.1f MB file (%.1f MiB), %zu runs; median (best)\n",
                  double(QFileInfo(archivePath).size()) / 1e6, archiveMb, save.size());
    const auto line = [](const char* what, const std::vector<double>& ours, const char* base,
                         const std::vector<double>& raw, const char* goal) {
        bench::report("  %-5s %.3f s (%.3f)   %-16s %.3f s (%.3f)   ratio %.2f (%.2f)   goal %s\n", what,
                      median(ours), best(ours), base, median(raw), best(raw), median(ours) / median(raw),
                      best(ours) / best(raw), goal);
    };
    line("save", save, "raw write+fsync", write, "<= 1.5");
    line("load", load, "raw read", read, "<= 1.5");
    line("fill", fill, "std::fill", stdFill, "<= 2");
    bench::report("  load: of which getting its memory (allocation, pages mapped) %.3f s (%.3f);"
                  " raw read into fresh memory %.3f s (%.3f)\n",
                  median(allocate), best(allocate), median(freshRead), best(freshRead));
    bench::report("  peak resident (fresh process): idle %.1f MiB, load %.1f MiB, save %.1f MiB; archive %.1f MiB,"
                  " load goal < %.1f MiB\n\n",
                  idlePeak, loadPeak, savePeak, archiveMb, archiveMb + 32);
}

BENCHMARK(BM_Archive150)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
