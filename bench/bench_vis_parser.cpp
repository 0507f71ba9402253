// The visualisation's data-block parser: the site A block as the simulated controller sends it, into a sink that
// keeps the captions, compared with one memmem pass per tag over the same bytes; and a large adversarial block at
// 1 MB and 4 MB, whose times should grow in proportion.

#include "controller-sim/VisBlocks.h"
#include "engine/DataBlockParser.h"
#include "siteA/SiteA.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMap>

#include <cstring>

namespace {

class CaptionSink : public vis::ParserSink {
public:
    void caption(const vis::TagSpec& tag, int index, const QString& text) override { captions[&tag][index] = text; }
    void status(const vis::TagSpec&, int, bool) override { ++states; }
    void generalFault(bool on) override { fault = on; }
    void faultList(const QString& text) override { faults = text; }

    QHash<const vis::TagSpec*, QMap<int, QString>> captions;
    QString faults;
    int states = 0;
    bool fault = false;
};

const vis::SiteConfig& siteA()
{
    static const vis::SiteConfig site = vis::siteAConfig();
    return site;
}

const QByteArray& recipeBlock()
{
    static const QByteArray block = sim::visBlock(sim::VisSite::A, 1) + "17";
    return block;
}

// Records of every tag in reverse priority order, with fault texts full of the controller's umlauts, over and over,
// and no end mark: every record but the highest-priority ones is lost, and every tag is searched again and again.
QByteArray adversarialBlock(qsizetype size)
{
    QByteArray unit;
    const QList<vis::TagSpec> tags = siteA().tags;
    for (qsizetype t = tags.size() - 1; t >= 0; --t)
        unit += tags[t].tag + "001 1 010002150\r\n";
    unit += "STOE07\x81\x84\x8e\x94\x99\x9a\x81\x84\x8e\x94\x99\x9a\x81\x84\x8e\x94\r\n";
    QByteArray block;
    block.reserve(size + unit.size());
    while (block.size() < size)
        block += unit;
    block.truncate(size);
    return block;
}

// Seconds for one memmem pass per tag (and per end mark) over the block, counting every occurrence.
double memmemSeconds(const QByteArray& block, int rounds)
{
    QList<QByteArray> needles;
    for (const vis::TagSpec& t : siteA().tags)
        needles.append(t.tag);
    needles << "BEENDEN" << "VISEND" << "\x1b\x1bv";
    QElapsedTimer t;
    t.start();
    size_t found = 0;
    for (int r = 0; r < rounds; ++r)
        for (const QByteArray& n : needles) {
            const char* p = block.constData();
            const char* end = p + block.size();
            while (const void* hit = ::memmem(p, size_t(end - p), n.constData(), size_t(n.size()))) {
                ++found;
                p = static_cast<const char*>(hit) + 1;
            }
        }
    benchmark::DoNotOptimize(found);
    return t.nsecsElapsed() / 1e9;
}

void BM_VisParserRecipeBlock(benchmark::State& state)
{
    const vis::DataBlockParser parser(siteA());
    const QByteArray& block = recipeBlock();
    double seconds = 0;
    for (auto _ : state) {
        CaptionSink sink;
        QElapsedTimer t;
        t.start();
        const auto outcome = parser.parse(block, sink);
        seconds += t.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(outcome);
    }
    const double perBlock = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * block.size());
    state.counters["blocks/s"] = 1.0 / perBlock;
    const int rounds = 2000;
    state.counters["ratio_to_memmem"] = perBlock / (memmemSeconds(block, rounds) / rounds);
}
BENCHMARK(BM_VisParserRecipeBlock)->UseRealTime();

// Argument: the block's size in MB.
void BM_VisParserAdversarial(benchmark::State& state)
{
    const vis::DataBlockParser parser(siteA());
    const QByteArray block = adversarialBlock(qsizetype(state.range(0)) * 1024 * 1024);
    for (auto _ : state) {
        CaptionSink sink;
        benchmark::DoNotOptimize(parser.parse(block, sink));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * block.size());
}
BENCHMARK(BM_VisParserAdversarial)->ArgName("MB")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
