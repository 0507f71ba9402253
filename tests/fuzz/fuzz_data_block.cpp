// The data-block parser: any block, at either site, is read to its end without a fault, writes status arrays only
// within their bounds, and ends either with the quit word or with a finished fault list; site A's counters and their
// report, and site B's engine data, counters and boiler gas power take whatever the records hold.
#include "engine/DataBlockParser.h"

#include "siteA/SiteA.h"
#include "siteB/SiteB.h"

#include <cstdint>
#include <cstdlib>

namespace {

class CheckingSink : public vis::ParserSink {
public:
    CheckingSink(const vis::SiteConfig& site, bool b) : site_(site), b_(b) {}
    void caption(const vis::TagSpec& tag, int, const QString& text) override
    {
        if (tag.kind != vis::RecordKind::Analog || tag.target.isEmpty() || text.isEmpty())
            std::abort();
    }
    void status(const vis::TagSpec& tag, int index, bool) override
    {
        if (tag.kind != vis::RecordKind::Status || index < 0 || index > site_.statusUpperBounds.value(tag.target, -1))
            std::abort();
    }
    void generalFault(bool) override {}
    void faultList(const QString& text) override
    {
        if (!text.startsWith(QStringLiteral("anstehende St")) || !text.endsWith(QStringLiteral("keine weiteren Störungen")))
            std::abort();
        ++lists;
    }
    void closingSteps() override { ++closings; }
    // Site A keeps its counters; site B shows them, its engine data and its boiler's gas power.
    void counterRecord(const vis::RecordFields& r) override
    {
        if (!b_)
            vis::storeCounter(counters, r);
        else if (r.value && vis::counterCaption(r.index, *r.value).has_value() != (r.index >= 1 && r.index <= 10))
            std::abort();
    }
    void siteRecord(const vis::TagSpec&, const vis::RecordFields& r) override
    {
        if (!b_ || !r.value)
            return;
        const std::optional<QString> caption = vis::engineDataCaption(r.index, *r.value);
        if (caption && caption->isEmpty())
            std::abort();
    }
    void analogRecord(const vis::TagSpec& tag, const vis::RecordFields& r) override
    {
        if (b_ && tag.tag == "PDI" && r.value && r.index >= 14 && r.index <= 15)
            pdi[r.index - 14] = *r.value * 0.01;
    }
    void beforeEndMarks() override
    {
        if (b_ && !vis::boilerGasPower(pdi[1], pdi[0]).endsWith(QStringLiteral("kW")))
            std::abort();
    }
    int lists = 0;
    int closings = 0;
    vis::CounterValues counters{};
    double pdi[2] = {};

private:
    const vis::SiteConfig& site_;
    bool b_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vis::SiteConfig siteA = vis::siteAConfig();
    static const vis::SiteConfig siteB = vis::siteBConfig();
    static const vis::DataBlockParser parserA(siteA);
    static const vis::DataBlockParser parserB(siteB);
    if (size == 0)
        return 0;
    // The first byte chooses the site.
    const bool b = data[0] & 1;
    const QByteArray block(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    CheckingSink sink(b ? siteB : siteA, b);
    const vis::DataBlockParser::Outcome outcome = (b ? parserB : parserA).parse(block, sink);
    if (outcome.rest < 0 || outcome.rest > block.size())
        std::abort();
    if (outcome.quit ? (sink.lists != 0 || sink.closings != 0) : (sink.lists != 1 || sink.closings != 1))
        std::abort();
    if (outcome.endMarkSeen && outcome.rest != block.size())
        std::abort();
    // Whatever the counters hold, the report has its 22 lines.
    if (!b && sink.closings == 1) {
        static const QDateTime time(QDate(2024, 5, 17), QTime(14, 5));
        if (vis::counterReport(sink.counters, time).count(QStringLiteral("\r\n")) != 21)
            std::abort();
    }
    return 0;
}
