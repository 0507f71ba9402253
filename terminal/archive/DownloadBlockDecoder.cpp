/*
 * Decodes the text blocks a controller sends in a quarter-hour download and writes them straight
 * into the open archive through a DownloadTarget. decode chooses by download phase between an init
 * block (channel count, units, names) and a record block (dated records of value fields). A Cursor
 * walks each block from its front, and wholeField and valueField turn its fields into numbers.
 * valueField tries an exact fast conversion and falls back to std::from_chars. Writes happen as
 * fields are read, so a fault partway through a block leaves the earlier writes in place.
 */
#include "archive/DownloadBlockDecoder.h"

#include "archive/OpenArchive.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace kovar {

namespace {

// Exact powers of ten in double precision.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The front of a block, read field by field.
class Cursor {
public:
    explicit Cursor(QByteArrayView text) : text_(text) {}

    // The next `width` characters (fewer, or none, at the end), and the cursor behind them.
    QByteArrayView take(qsizetype width)
    {
        // Clamping to what is left keeps pos_ within text_, so reading past the end yields short
        // or empty fields that the field parsers then reject.
        const qsizetype n = std::min(width, text_.size() - pos_);
        const QByteArrayView field = text_.sliced(pos_, n);
        pos_ += n;
        return field;
    }
    void skip(qsizetype width) { pos_ = std::min(pos_ + width, text_.size()); }
    qsizetype position() const { return pos_; }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
};

// The slow path of a number the fast one cannot convert exactly: the text as from_chars reads it.
std::optional<double> convertedByLibrary(bool negative, QByteArrayView digits, QByteArrayView fraction, long exponent,
                                         int integerDigits)
{
    // The German decimal comma becomes a dot, because from_chars reads only the dot form; for
    // example "12,5e3" is rebuilt as "12.5e3".
    std::string s;
    if (negative)
        s += '-';
    s.append(digits.data(), size_t(digits.size()));
    s += '.';
    s.append(fraction.data(), size_t(fraction.size()));
    s += 'e';
    s += std::to_string(exponent);
    double v = 0;
    const auto parsed = std::from_chars(s.data(), s.data() + s.size(), v);
    // When integerDigits + exponent > 0 the magnitude is at least 1, so the range error is an
    // overflow; otherwise it is an underflow and gives positive zero.
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large overflows; too small is 0.
        if (integerDigits + exponent > 0)
            return std::nullopt;
        return 0.0;
    }
    if (parsed.ec != std::errc() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

DownloadTarget DownloadTarget::of(OpenArchive& archive)
{
    DownloadTarget t;
    t.values = &archive.quarterHourArchive();
    t.units = &archive.channelUnits;
    t.names = &archive.channelNames;
    t.controllerChannelCount = &archive.controllerChannelCount;
    t.channelCount = archive.channelCount();
    t.archiveStartYear = archive.archiveStartYear.toInt(2000);
    return t;
}

// Blanks are trimmed from both ends only. Inner blanks, signs and other characters reject the
// field, so " 7" gives 7 and "1 2" gives nothing.
std::optional<int> DownloadBlockDecoder::wholeField(QByteArrayView field)
{
    qsizetype from = 0;
    qsizetype to = field.size();
    while (from < to && isBlank(field[from]))
        ++from;
    while (to > from && isBlank(field[to - 1]))
        --to;
    // The nine-digit cap keeps v below 10^9, so the accumulation cannot overflow int.
    if (from == to || to - from > 9)
        return std::nullopt;
    int v = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (!isDigit(field[i]))
            return std::nullopt;
        v = v * 10 + (field[i] - '0');
    }
    return v;
}

std::optional<float> DownloadBlockDecoder::valueField(QByteArrayView field)
{
    const char* const p = field.data();
    const qsizetype size = field.size();
    // A "***" run anywhere marks the value missing, before any number rule is applied.
    for (qsizetype i = 0; i + 2 < size; ++i) {
        if (p[i] == '*' && p[i + 1] == '*' && p[i + 2] == '*')
            return kTransferredMissing;
    }

    // The strict German rule: blanks around, a sign, digits with at most one decimal comma, an exponent.
    qsizetype i = 0;
    qsizetype to = size;
    while (i < to && isBlank(p[i]))
        ++i;
    while (to > i && isBlank(p[to - 1]))
        --to;
    bool negative = false;
    if (i < to && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    uint64_t mantissa = 0;
    int integerDigits = 0; // significant digits before the comma
    const qsizetype digitsFrom = i;
    while (i < to && isDigit(p[i])) {
        // Leading zeros do not count as integer digits, which keeps convertedByLibrary's overflow
        // test correct for text like "000123".
        if (integerDigits > 0 || p[i] != '0')
            ++integerDigits;
        // The mantissa can wrap after about 19 digits, but it is used only when there are at most
        // 15 digits.
        mantissa = mantissa * 10 + uint64_t(p[i] - '0');
        ++i;
    }
    const QByteArrayView digits = field.sliced(digitsFrom, i - digitsFrom);
    QByteArrayView fraction;
    if (i < to && p[i] == ',') {
        ++i;
        const qsizetype fractionFrom = i;
        while (i < to && isDigit(p[i])) {
            mantissa = mantissa * 10 + uint64_t(p[i] - '0');
            ++i;
        }
        fraction = field.sliced(fractionFrom, i - fractionFrom);
    }
    const qsizetype mantissaDigits = digits.size() + fraction.size();
    // A lone sign or comma fails here; ",5" passes with empty digits.
    if (mantissaDigits == 0)
        return std::nullopt;
    long exponent = 0;
    if (i < to && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < to && (p[i] == '+' || p[i] == '-')) {
            negativeExponent = p[i] == '-';
            ++i;
        }
        if (i >= to || !isDigit(p[i]))
            return std::nullopt;
        while (i < to && isDigit(p[i])) {
            // The clamp stops long from overflowing on long exponents; 100000 still overflows or
            // underflows any double, so from_chars reports it out of range.
            exponent = std::min(exponent * 10 + long(p[i] - '0'), 100000L);
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left after the exponent, such as a second comma or a grouping dot, rejects the
    // field.
    if (i != to)
        return std::nullopt;

    // Few digits and a small exponent: one exact operation gives the correctly rounded double, as from_chars does.
    double v = 0;
    // For "12,5e3": mantissa 125, one fraction digit, exponent 3, so decimalExponent 2 and v = 125
    // * 1e2 = 12500.
    const long decimalExponent = exponent - long(fraction.size());
    // Up to 15 digits fit exactly in a double's 53-bit significand, and 1e0 to 1e22 are exact, so
    // the single multiply or divide rounds once.
    if (mantissaDigits <= 15 && decimalExponent >= -22 && decimalExponent <= 22) {
        v = decimalExponent >= 0 ? double(mantissa) * kPowersOfTen[decimalExponent]
                                 : double(mantissa) / kPowersOfTen[-decimalExponent];
        if (negative)
            v = -v;
    } else {
        const std::optional<double> slow = convertedByLibrary(negative, digits, fraction, exponent, integerDigits);
        if (!slow)
            return std::nullopt;
        v = *slow;
    }
    // Finite values beyond float range are refused rather than becoming infinity.
    if (std::fabs(v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(v);
}

QString DownloadBlockDecoder::recordStatus(int day, int month, int year, int quarter)
{
    return QStringLiteral("Daten %1.%2.%3     %4.te 1/4h").arg(day).arg(month).arg(year).arg(quarter);
}

BlockResult DownloadBlockDecoder::decode(QByteArrayView block, int downloadPhase, int packetMode,
                                         int controllerChannelCount, DownloadTarget& target)
{
    BlockResult r;
    // Phase 1 means the date range is being sent, so the default result (Ignored, no answer) is
    // returned.
    if (downloadPhase == 1)
        return r;
    Cursor in(block);
    auto fail = [&r] {
        r.outcome = BlockOutcome::TransmissionError;
        r.answer = BlockAnswer::ER;
        return r;
    };

    if (downloadPhase >= 2) {
        r.status = QStringLiteral("Initialisierungsdaten");
        // The count width is 3 when characters 1..3 equal 4..6. "012012…" gives width 3; "1212mV…"
        // compares "121" with "2mV" and gives width 2. A block shorter than 6 still yields a
        // width, and then fails when the fields are read.
        const QByteArrayView first = block.first(std::min<qsizetype>(3, block.size()));
        const QByteArrayView second = block.sliced(first.size()).first(std::min<qsizetype>(3, block.size() - first.size()));
        const int c = first == second ? 3 : 2;
        const QByteArrayView count = in.take(c);
        if (count != in.take(c))
            return fail();
        const std::optional<int> n = wholeField(count);
        if (!n)
            return fail();
        // The count is checked before anything is written, so a refused block stores nothing.
        if (*n > target.channelCount) {
            r.outcome = BlockOutcome::TooManyChannels;
            return r;
        }
        *target.controllerChannelCount = Variant::fromInteger(int16_t(*n));
        for (int k = 1; k <= *n; ++k) {
            const QByteArrayView unit = in.take(5);
            if (unit != in.take(5))
                return fail();
            (*target.units)[std::size_t(k)] = Variant::fromBytes(unit.toByteArray());
        }
        for (int k = 1; k <= *n; ++k) {
            const QByteArrayView name = in.take(14);
            if (name != in.take(14))
                return fail();
            (*target.names)[std::size_t(k)] = Variant::fromBytes(name.toByteArray());
        }
        r.status = QStringLiteral("Sende OK");
        r.outcome = BlockOutcome::InitAccepted;
        r.answer = BlockAnswer::OK;
        // The position after the last name pair, 2c + 38n; for example c = 2 and n = 3 gives 118.
        r.consumed = in.position();
        return r;
    }

    const int n = controllerChannelCount;
    if (n < 0 || n > target.channelCount)
        return fail();
    // The status line shows the last record read; it is written once, when the block is done.
    bool recordRead = false;
    // The status is written only if some record head parsed, so a block that fails in its first
    // head leaves the status empty.
    auto done = [&](BlockResult& result) -> BlockResult& {
        if (recordRead)
            result.status = recordStatus(result.loopDay, result.loopMonth, target.archiveStartYear + result.loopYear,
                                         result.loopQuarter);
        return result;
    };
    const bool quarterHours = packetMode >= 1;
    const int records = quarterHours ? 1 : kRecordsPerFourHours;
    // The length includes the end marker; for example n = 3 gives 36 for a quarter-hour packet and
    // 516 for a four-hour packet.
    if (block.size() != (quarterHours ? quarterHourBlockLength(n) : fourHourBlockLength(n)))
        return fail();

    for (int record = 0; record < records; ++record) {
        const std::optional<int> day = wholeField(in.take(2));
        const std::optional<int> month = wholeField(in.take(2));
        const std::optional<int> yy = wholeField(in.take(2));
        const std::optional<int> quarter = wholeField(in.take(2));
        if (!day || !month || !yy || !quarter) {
            // fail() sets r's outcome and answer through the captured reference; its returned copy
            // is dropped so that done can add the status.
            fail();
            return done(r);
        }
        // For example, a two-digit year 23 with a start year of 2020 gives year index 3.
        const int yearIndex = *yy + 2000 - target.archiveStartYear;
        r.loopDay = *day;
        r.loopMonth = *month;
        r.loopYear = yearIndex;
        r.loopQuarter = *quarter;
        recordRead = true;
        const bool inRange = *day >= 1 && *day <= 31 && *month >= 1 && *month <= 12 && yearIndex >= 0
                             && yearIndex < kArchiveYears && *quarter >= 1 && *quarter <= 96;
        if (!inRange) {
            // A skipped record's value fields are jumped over unread, so bad values in it cause no
            // error.
            in.skip(qsizetype(kValueWidth) * n);
            continue;
        }
        // Channel k goes to slot[k], and slot[0] is left untouched. With no channels no slot is
        // looked up.
        float* slot = n > 0 ? target.values->record(yearIndex, *month, *day, *quarter) : nullptr;
        for (int k = 1; k <= n; ++k) {
            const std::optional<float> v = valueField(in.take(kValueWidth));
            if (!v) {
                fail();
                return done(r);
            }
            slot[k] = *v;
            // A record counts as stored as soon as its first channel is written, so one that fails
            // at a later channel still counts.
            if (k == 1)
                ++r.storedRecords;
        }
    }
    r.outcome = BlockOutcome::Records;
    r.answer = BlockAnswer::OK;
    return done(r);
}

} // namespace kovar
