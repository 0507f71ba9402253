// Memory over many hang-up-and-dial cycles of the running terminal program with both lines up: kovarv72 (with a driver
// that plays the user, kovarv72_hang_up_cycles) has COM1 on a controller that writes a line every 0.3 s, and dials a
// plant through the operator's modem pool on TCP/IP: "Telefonnummer wählen...", the plant, "Wählen", remote operation
// on the connection, "Telefon auflegen". The simulator runs in this process. 50 cycles, the first 10 of them the
// warm-up. The terminal window starts as full as it is kept (its text at its limit, as after a night beside the
// controller), so that what the cycles add to it is let go again at that limit and the figures show what the cycles
// themselves keep. Printed on standard error: the resident memory and the heap in use after every 10th cycle, their
// growth per 10 cycles after the warm-up, and whether the growth stays below 512 KiB per 10 cycles.
//
// KOVAR_TIME_SCALE     the program's time scale (default 0.2)
// KOVAR_BENCH_PREFILL  the characters shown in the terminal window before the first cycle (default 549000; 0 starts
//                      with an empty window, whose kept text then grows with every line the controller writes)
// KOVAR_BENCH_CYCLES   another number of cycles (at least 20; default 50), e.g. to compare two heap profiles
// KOVAR_BENCH_WRAP     a command put in front of the program, e.g. "heaptrack -o /tmp/cycles"; with KOVAR_CYCLE_EXIT
//                      set as well, the profile lists everything the program holds after its last cycle as not freed
#include "ControllerText.h"
#include "SimChild.h"
#include "Timing.h"

#include "controller-sim/Simulator.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kWarmUp = 10;
constexpr int kStep = 10;
constexpr qint64 kGoalKib = 512;
// Just below the terminal window's limit (550000 characters): the first cycles fill it up to there.
constexpr int kPrefill = 549000;
constexpr const char* kTimeScale = "0.2";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// The program's standard error, without the offscreen platform's note on every window it shows.
void forwardErrors(const QByteArray& bytes)
{
    static QByteArray pending;
    pending += bytes;
    qsizetype nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(nl);
        pending.remove(0, nl + 1);
        if (!line.contains("does not support propagateSizeHints"))
            bench::report("%s\n", line.constData());
    }
}

struct Figures {
    qint64 rssKib = 0;
    qint64 heapKib = 0;
};

int cycleCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KOVAR_BENCH_CYCLES", &ok);
    return ok && n >= kWarmUp + kStep ? n : 50;
}

int prefill()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KOVAR_BENCH_PREFILL", &ok);
    return ok && n >= 0 ? n : kPrefill;
}

// Runs the program through the cycles; the figures after each cycle, by its number.
std::map<int, Figures> runCycles()
{
    QTemporaryDir home;
    if (!home.isValid())
        throw std::runtime_error("no temporary folder");

    // The plant: a telephone number, reached through the pool.
    auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
    auto records = std::make_unique<kovar::PhoneBookArray>();
    kovar::PhoneBookRecord& plant = (*records)[1];
    plant.Name = kovar::Variant::fromBytes("Anlage Pool");
    plant.Number = kovar::Variant::fromBytes("0531 222");
    kovar::NetworkSettings network;
    network.useOperatorTelnet = kovar::Variant::fromInteger(1);
    if (!writeFile(home.filePath(QStringLiteral("telefon.par")), kovar::encodePhoneBook(*legacy, *records))
        || !writeFile(home.filePath(QStringLiteral("lan.par")), kovar::encodeNetworkSettings(network)))
        throw std::runtime_error("cannot write the program's files");

    // COM1: the controller right on the line, writing a line every 0.3 s. TCP/IP: two pool modems.
    sim::Options options;
    options.pty = true;
    options.ptyModem = false;
    options.poolPorts = {0, 0};
    options.modem.connectDelayMs = 50;
    options.modem.guardBeforeMs = options.modem.guardAfterMs = 20;
    sim::Simulator simulator(options);
    sim::Chatter chatter(*simulator.ptyController(), *simulator.pty(), 300, "Vorlauf 55,5 Grad\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAR_HOME"), home.path());
    env.insert(QStringLiteral("KOVAR_DRIVES"), home.filePath(QStringLiteral("drives")));
    env.insert(QStringLiteral("KOVAR_COM1"), simulator.pty()->slavePath());
    env.insert(QStringLiteral("KOVAR_POOL_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("KOVAR_TCP23"), QString::number(simulator.pool()->port(0)));
    env.insert(QStringLiteral("KOVAR_TCP24"), QString::number(simulator.pool()->port(1)));
    if (!env.contains(QStringLiteral("KOVAR_TIME_SCALE")))
        env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QString::fromLatin1(kTimeScale));
    env.insert(QStringLiteral("KOVAR_CYCLES"), QString::number(cycleCount()));
    env.insert(QStringLiteral("KOVAR_CYCLE_ENTRY"), QStringLiteral("1"));
    env.insert(QStringLiteral("KOVAR_CYCLE_PREFILL"), QString::number(prefill()));

    QProcess program;
    program.setProcessEnvironment(env);
    QStringList command = qEnvironmentVariable("KOVAR_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
    command << QCoreApplication::applicationDirPath() + QStringLiteral("/kovarv72_hang_up_cycles");
    program.start(command.takeFirst(), command);
    if (!program.waitForStarted(10000))
        throw std::runtime_error("the program does not start");

    std::map<int, Figures> figures;
    QByteArray out;
    bool done = false;
    QString failure;
    // The simulator lives in this process: events run while the program works.
    bench::waitFor(
        [&] {
            out += program.readAllStandardOutput();
            forwardErrors(program.readAllStandardError());
            qsizetype nl;
            while ((nl = out.indexOf('\n')) >= 0) {
                const QByteArray line = out.left(nl).trimmed();
                out.remove(0, nl + 1);
                const QList<QByteArray> f = line.split(' ');
                if (line == "done")
                    done = true;
                else if (f.size() == 6 && f[0] == "cycle")
                    figures[f[1].toInt()] = {f[3].toLongLong(), f[5].toLongLong()};
                else if (line.startsWith("box: ") || line.startsWith("stalled "))
                    failure = QString::fromLatin1(line);
                else if (!line.isEmpty())
                    bench::report("%s\n", line.constData());
            }
            return done || !failure.isEmpty() || program.state() == QProcess::NotRunning;
        },
        30 * 60 * 1000);
    // After its last cycle the program closes itself.
    const bool ended = bench::waitFor(
        [&] {
            forwardErrors(program.readAllStandardError());
            return program.state() == QProcess::NotRunning;
        },
        done ? 60000 : 0);
    if (!ended)
        program.terminate();
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    if (!failure.isEmpty())
        throw std::runtime_error("the program stopped: " + failure.toStdString());
    if (!done)
        throw std::runtime_error("the cycles did not all end (" + std::to_string(figures.size()) + " did)");
    return figures;
}

void BM_HangUpDialCycles(benchmark::State& state)
{
    bench::ensureApplication();
    qint64 worst = 0;
    const int cycles = cycleCount();
    for (auto _ : state) {
        std::map<int, Figures> figures;
        try {
            figures = runCycles();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        bench::report("hang-up-and-dial cycles, both lines up (time scale %s, %d characters in the terminal window "
                      "at the start):\n",
                      qPrintable(qEnvironmentVariable("KOVAR_TIME_SCALE", QString::fromLatin1(kTimeScale))), prefill());
        for (int n = kWarmUp; n <= cycles; n += kStep) {
            const Figures& f = figures.at(n);
            bench::report("  after %2d cycles: RSS %6lld KiB, heap %6lld KiB", n, static_cast<long long>(f.rssKib),
                          static_cast<long long>(f.heapKib));
            if (n > kWarmUp) {
                const Figures& before = figures.at(n - kStep);
                const qint64 growth = f.rssKib - before.rssKib;
                worst = std::max(worst, growth);
                bench::report("   (+%lld KiB RSS, %+lld KiB heap in the last %d)", static_cast<long long>(growth),
                              static_cast<long long>(f.heapKib - before.heapKib), kStep);
            }
            bench::report("\n");
        }
        bench::report("  goal: less than %lld KiB more RSS per %d cycles after the warm-up: %s (worst %+lld KiB)\n",
                      static_cast<long long>(kGoalKib), kStep, worst < kGoalKib ? "met" : "NOT MET",
                      static_cast<long long>(worst));
        state.counters["rss_warm_KiB"] = double(figures.at(kWarmUp).rssKib);
        state.counters["rss_end_KiB"] = double(figures.at(cycles / kStep * kStep).rssKib);
        state.counters["worst_growth_per_10_KiB"] = double(worst);
    }
}

BENCHMARK(BM_HangUpDialCycles)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
