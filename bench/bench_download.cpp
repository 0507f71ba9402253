// A quarter-hour download through the download session into an archive in memory, in 512-byte chunks as a line
// delivers them: one year of four-hour blocks of 150 channels (about 42 MB) and one year of quarter-hour blocks of 30
// channels (about 8.8 MB), each block answered "OK". The baseline is memchr for the marker's first byte over the same
// chunks, the least any reader of the stream must do.

#include "archive/DownloadSession.h"
#include "archive/OpenArchive.h"

#include "controller-sim/DownloadPlayer.h"
#include "shared/ModuleState.h"

#include "platform/FormTimer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstring>
#include <memory>

namespace {

constexpr qsizetype kChunk = 512;

// A session's window that answers nothing back and never waits.
class BenchHost : public kovar::DownloadSession::Host {
public:
    explicit BenchHost(kovar::OpenArchive& archive) : archive_(archive) {}
    void send(kovar::LinkLine, const QByteArray& text) override { answers += text.size(); }
    void setStatus(const QString& text) override { status = text; }
    bool waitTicks(int, platform::WaitKind) override { return true; }
    bool alive() const override { return true; }
    kovar::DownloadTarget target() override { return kovar::DownloadTarget::of(archive_); }
    void showCaptureBox(bool) override {}
    void refreshChannels() override {}
    void evaluateFormulas() override {}
    void restoreViewDate() override {}
    void normaliseViewDate() override {}
    void writeToTerminal(const QByteArray&) override {}
    void showWatchdog(const QString&, const QString&) override {}
    void tellTooManyChannels() override {}
    void tellLineBusy() override {}
    bool hangUpWhenDone() const override { return false; }
    void startHangUp(kovar::LinkLine) override {}
    void startLateHangUp(kovar::LinkLine) override {}
    void closeWindow() override {}

    qsizetype answers = 0;
    QString status;

private:
    kovar::OpenArchive& archive_;
};

struct Year {
    int channels;
    bool quarterHours;
    QByteArray stream; // ESC ESC "D6", every block of 2014, ESC ESC "D4"
    std::unique_ptr<kovar::OpenArchive> archive;
};

Year& year(int which)
{
    static Year years[2] = {{150, false, {}, {}}, {30, true, {}, {}}};
    Year& y = years[which];
    if (y.stream.isEmpty()) {
        sim::DownloadPlant plant;
        plant.channels = y.channels;
        plant.missing = true;
        y.stream = sim::DownloadPlant::marker('6');
        const int perBlock = y.quarterHours ? 1 : 16;
        for (QDate day(2014, 1, 1); day.year() == 2014; day = day.addDays(1)) {
            for (int q = 1; q <= 96; q += perBlock) {
                for (int r = 0; r < perBlock; ++r)
                    y.stream += plant.record(day, q + r);
                y.stream += sim::DownloadPlant::marker('5');
            }
        }
        y.stream += sim::DownloadPlant::marker('4');
        y.archive = std::make_unique<kovar::OpenArchive>();
        y.archive->buildNew(y.channels, 2014, QDate(2014, 1, 1));
        y.archive->controllerChannelCount = kovar::Variant::fromInteger(int16_t(y.channels));
    }
    return y;
}

// Seconds for the whole stream through a session.
double sessionSeconds(Year& y)
{
    kovar::moduleState() = {};
    BenchHost host(*y.archive);
    kovar::DownloadFields fields;
    fields.downloadPhase = 1;
    fields.packetMode = y.quarterHours ? 1 : 0;
    platform::FormTimer watchdog(1000, false);
    platform::FormTimer sequencer(500, false);
    kovar::DownloadSession session(host, fields, watchdog, sequencer);
    const QByteArray& s = y.stream;
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < s.size(); at += kChunk) {
        session.appendCaptured(QByteArray(s.constData() + at, std::min(kChunk, s.size() - at)));
        session.dispatch();
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    if (fields.newRecordCount != 365 * 96 || host.status != QStringLiteral("Übertragung fertig!"))
        std::abort();
    return seconds;
}

double memchrSeconds(const Year& y)
{
    const QByteArray& s = y.stream;
    volatile qsizetype hits = 0;
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < s.size(); at += kChunk) {
        const QByteArray chunk(s.constData() + at, std::min(kChunk, s.size() - at));
        const char* p = chunk.constData();
        const char* end = p + chunk.size();
        while (const void* hit = std::memchr(p, '\x1b', size_t(end - p))) {
            hits = hits + 1;
            p = static_cast<const char*>(hit) + 1;
        }
    }
    return t.nsecsElapsed() / 1e9;
}

void BM_Download(benchmark::State& state)
{
    Year& y = year(int(state.range(0)));
    const double megabytes = y.stream.size() / 1e6;
    double seconds = 0;
    for (auto _ : state) {
        const double s = sessionSeconds(y);
        state.SetIterationTime(s);
        seconds += s;
    }
    seconds /= double(state.iterations());
    double baseline = memchrSeconds(y);
    for (int i = 0; i < 4; ++i)
        baseline = std::min(baseline, memchrSeconds(y));
    state.SetBytesProcessed(int64_t(state.iterations() * y.stream.size()));
    state.counters["MB"] = megabytes;
    state.counters["MB/s"] = megabytes / seconds;
    state.counters["memchr_MB/s"] = megabytes / baseline;
    state.counters["ratio_to_memchr"] = seconds / baseline;
}

BENCHMARK(BM_Download)
    ->ArgName("year") // 0 four-hour blocks of 150 channels, 1 quarter-hour blocks of 30 channels
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
