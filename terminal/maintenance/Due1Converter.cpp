/*
 * Turns a DUE1 listing into a BATRAM image: `convert` finds the marker, then reads fixed 8-byte
 * records, parsing each 6-byte field with `parseField` and writing its value as two bytes. Fields
 * that fail repeat the previous value and are counted, and skipped byte pairs that are not CR LF
 * are counted too. `echo` and `warnings` then turn a `Result` into the terminal's lines and the
 * warning text.
 */
#include "maintenance/Due1Converter.h"

namespace kovar::maintenance {

namespace {

const QByteArray kMarker("-31111");
constexpr int kFieldSize = 6;
constexpr int kRecordSize = 8;

} // namespace

bool Due1Converter::parseField(const QByteArray& field, int16_t& value)
{
    qsizetype begin = 0;
    qsizetype end = field.size();
    // Only spaces are trimmed, on both ends; a blank between the minus sign and the digits is no
    // digit and fails the parse.
    while (begin < end && field[begin] == ' ')
        ++begin;
    while (end > begin && field[end - 1] == ' ')
        --end;
    bool negative = false;
    if (begin < end && field[begin] == '-') {
        negative = true;
        ++begin;
    }
    // An empty or all-blank field, or a lone "-", has no digits and is refused.
    if (begin == end)
        return false;
    int64_t n = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
        // Stopping past 32768 keeps n small for any field length, and 32768 itself must pass here
        // so that "-32768" can still be read.
        if (n > 32768)
            return false;
    }
    if (negative)
        n = -n;
    // "-32768" passes; " 32768" is refused here, since only the negative sign brings it into
    // range.
    if (n < -32768 || n > 32767)
        return false;
    value = int16_t(n);
    return true;
}

Due1Converter::Result Due1Converter::convert(const QByteArray& listing)
{
    Result r;
    const qsizetype marker = listing.indexOf(kMarker);
    // Without the marker the result is empty, with all counters at zero and no warnings.
    if (marker < 0)
        return r;
    auto checkLineEnd = [&](qsizetype at) {
        // A pair that would run past the listing's end is neither checked nor counted.
        if (at + 2 > listing.size())
            return;
        if (listing[at] == '\r' && listing[at + 1] == '\n')
            return;
        if (r.oddLineEnds++ == 0)
            r.firstOddLineEnd = at;
    };
    qsizetype pos = marker + kMarker.size();
    checkLineEnd(pos);
    // The two bytes after the marker are skipped whether or not they are CR LF.
    pos += 2;
    int16_t previous = 0;
    // A trailing piece shorter than a record is dropped: with 20 bytes left after the marker's
    // pair, two records are read and 4 bytes ignored.
    while (listing.size() - pos >= kRecordSize) {
        int16_t value = previous;
        if (!parseField(listing.mid(pos, kFieldSize), value)) {
            value = previous;
            if (r.unconvertible++ == 0)
                r.firstUnconvertible = int(r.values.size()) + 1;
        }
        checkLineEnd(pos + kFieldSize);
        const auto word = uint16_t(value);
        // High byte first: -2 is 0xFFFE, written as FF then FE.
        r.words.append(char(word >> 8));
        r.words.append(char(word & 0xff));
        r.values.append(value);
        previous = value;
        pos += kRecordSize;
    }
    return r;
}

QString Due1Converter::echo(const Result& result)
{
    QString text;
    // Eight characters per value cover the longest, "-32768", plus CR LF.
    text.reserve(result.values.size() * 8);
    for (int16_t v : result.values) {
        text += QString::number(v);
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString Due1Converter::warnings(const Result& result)
{
    QStringList lines;
    if (result.unconvertible > 0)
        lines << QStringLiteral("%1 Werte nicht umwandelbar, der vorige Wert wurde geschrieben (erster: Datensatz %2)")
                     .arg(result.unconvertible)
                     .arg(result.firstUnconvertible);
    if (result.oddLineEnds > 0)
        lines << QStringLiteral("%1 Zeilenenden nicht CR LF (erstes bei Byte %2), die Liste ist vielleicht falsch gelesen")
                     .arg(result.oddLineEnds)
                     .arg(result.firstOddLineEnd);
    // With neither counter set the list is empty and so is the joined text.
    return lines.join(QLatin1Char('\n'));
}

} // namespace kovar::maintenance
