#include "engine/DataBlockParser.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <cstring>
#include <limits>
#include <vector>

namespace vis {

namespace {

constexpr qsizetype kNone = std::numeric_limits<qsizetype>::max();

const QByteArray kQuit("BEENDEN");
const QByteArray kEndMark("VISEND");
const QByteArray kEscEndMark("\x1b\x1bv");

// The first occurrence of `what` in block[from..), or kNone. The needles are a few bytes long and usually close by:
// a scan for the first byte with a comparison of the rest costs less per call than a general substring search.
qsizetype find(const QByteArray& block, qsizetype from, const QByteArray& what)
{
    const char* data = block.constData();
    const qsizetype n = what.size();
    const qsizetype last = block.size() - n; // the last position an occurrence can start at
    const char first = what[0];
    for (qsizetype p = from; p <= last;) {
        const void* hit = std::memchr(data + p, first, size_t(last - p + 1));
        if (!hit)
            return kNone;
        p = static_cast<const char*>(hit) - data;
        if (std::memcmp(data + p + 1, what.constData() + 1, size_t(n - 1)) == 0)
            return p;
        ++p;
    }
    return kNone;
}

// Characters [from, from + width) of the record at p, as far as the block reaches.
QByteArrayView field(const QByteArray& block, qsizetype p, int from, int width)
{
    const qsizetype start = p + from;
    if (width <= 0 || start >= block.size())
        return {};
    return QByteArrayView(block).sliced(start, std::min<qsizetype>(width, block.size() - start));
}

std::optional<int> intField(QByteArrayView f)
{
    const std::optional<qint64> n = fieldNumber(f);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// The caption's pattern for modes 0, 1 and 2: as many decimals as the mode says.
const QString& captionPattern(int mode)
{
    static const QString patterns[] = {QStringLiteral("###0"), QStringLiteral("##0.0"), QStringLiteral("#0.00")};
    return patterns[mode];
}

} // namespace

std::optional<qint64> fieldNumber(QByteArrayView f)
{
    qsizetype i = 0;
    qsizetype end = f.size();
    while (i < end && f[i] == ' ')
        ++i;
    while (end > i && f[end - 1] == ' ')
        --end;
    bool negative = false;
    if (i < end && (f[i] == '+' || f[i] == '-')) {
        negative = f[i] == '-';
        ++i;
    }
    if (i == end || end - i > 18)
        return std::nullopt;
    qint64 n = 0;
    for (; i < end; ++i) {
        if (f[i] < '0' || f[i] > '9')
            return std::nullopt;
        n = n * 10 + (f[i] - '0');
    }
    return negative ? -n : n;
}

DataBlockParser::DataBlockParser(const SiteConfig& site)
    : tags_(site.tags)
    , faultDigits_(site.faultDigits)
    , faultPattern_(QString(std::max(1, site.faultDigits), u'0'))
{
    for (const QByteArray& unit : site.unitTexts)
        unitTexts_.append(platform::fromCp1252(unit));
    for (const TagSpec& tag : tags_)
        statusBounds_.push_back(tag.kind == RecordKind::Status ? site.statusUpperBounds.value(tag.target, -1) : -1);
}

QString DataBlockParser::UnitText(int16_t code) const
{
    return code > 0 && code < unitTexts_.size() ? unitTexts_[code] : QString();
}

DataBlockParser::Outcome DataBlockParser::parse(const QByteArray& block, ParserSink& sink) const
{
    Outcome outcome;
    QString faults = platform::fromCp1252(kFaultListHead) + QStringLiteral("\r\n");

    // The working text is always block[cut..). Each tag keeps its next occurrence at or after the cut, so that every
    // tag's search moves forward through the block only once.
    qsizetype cut = 0;
    std::vector<qsizetype> next(size_t(tags_.size()), -1);

    for (;;) {
        int found = -1;
        for (int t = 0; t < tags_.size(); ++t) {
            if (next[t] < cut)
                next[t] = find(block, cut, tags_[t].tag);
            if (next[t] != kNone) {
                found = t;
                break;
            }
        }
        if (found < 0) {
            sink.beforeEndMarks();
            if (find(block, cut, kQuit) != kNone) {
                outcome.quit = true;
                outcome.rest = cut;
                return outcome;
            }
            if (find(block, cut, kEndMark) != kNone || find(block, cut, kEscEndMark) != kNone) {
                outcome.endMarkSeen = true;
                cut = block.size();
            }
            break;
        }

        const TagSpec& tag = tags_[found];
        const qsizetype p = next[found];
        // Whatever the record holds, the working text goes on behind its position 3.
        cut = std::min(p + 4, block.size());

        // Only the fields a record uses are read. A record whose index is no number is dropped.
        auto readIndex = [&]() { return intField(field(block, p, tag.indexFrom, 5 - tag.indexFrom)); };
        auto readRecord = [&]() -> std::optional<RecordFields> {
            const std::optional<int> index = readIndex();
            if (!index)
                return std::nullopt;
            RecordFields r;
            r.record = QByteArrayView(block).sliced(p);
            r.index = *index;
            r.mode = intField(field(block, p, 6, 1));
            r.unit = intField(field(block, p, 8, 2));
            if (const auto v = fieldNumber(field(block, p, 10, tag.valueWidth)))
                r.value = double(*v);
            return r;
        };

        switch (tag.kind) {
        case RecordKind::Fault: {
            const std::optional<int> number = intField(field(block, p, 4, faultDigits_));
            if (!number)
                break;
            QByteArray text = field(block, p, 4 + faultDigits_, 16).toByteArray();
            platform::convertUmlauts(text);
            faults += QStringLiteral("\r\n") + platform::formatNumber(*number, faultPattern_) + u' '
                + platform::fromCp1252(text);
            break;
        }
        case RecordKind::Analog: {
            const std::optional<RecordFields> record = readRecord();
            if (!record || !record->mode || !record->value)
                break;
            const RecordFields& r = *record;
            sink.analogRecord(tag, r);
            if (*r.mode < 0 || *r.mode > 2)
                break;
            const double value = platform::roundHalfEven(*r.value * 0.01, *r.mode);
            const QString unit = r.unit && *r.unit >= 0 && *r.unit <= 32767 ? UnitText(int16_t(*r.unit)) : QString();
            sink.caption(tag, r.index, platform::formatNumber(value, captionPattern(*r.mode)) + unit);
            break;
        }
        case RecordKind::Status: {
            const std::optional<int> index = readIndex();
            const std::optional<int> state = intField(field(block, p, 10, 1));
            if (!index || !state)
                break;
            if (*index >= 0 && *index <= statusBounds_[size_t(found)])
                sink.status(tag, *index, *state == 1);
            break;
        }
        case RecordKind::GeneralFault: {
            if (const std::optional<int> state = intField(field(block, p, 10, 1)))
                sink.generalFault(*state == 1);
            break;
        }
        case RecordKind::Counter:
        case RecordKind::SiteRecord: {
            const std::optional<RecordFields> record = readRecord();
            if (record && tag.kind == RecordKind::Counter)
                sink.counterRecord(*record);
            else if (record)
                sink.siteRecord(tag, *record);
            break;
        }
        }
    }

    outcome.rest = cut;
    faults += QStringLiteral("\r\n") + platform::fromCp1252(kFaultListTail);
    sink.faultList(faults);
    sink.closingSteps();
    return outcome;
}

} // namespace vis
