#include "archive/ExportFormat.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovar {

namespace {

// The rounded digits of |value| to two places and the count of its integer digits (may be 0 or negative: the digits
// then start behind the comma), from the value's 15-digit decimal form with halves away from zero: the format
// function's way for values close to halfway between two hundredths and for very large ones.
struct Digits {
    char text[24];
    int size = 0;
    int intDigits = 0;
};

void roundedDigits(double value, Digits& d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    d.text[0] = buf[0];
    std::memcpy(d.text + 1, buf + 2, 14);
    d.size = 15;
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    const int keep = exponent + 1 + 2;
    if (keep < 0) {
        d.size = 0;
    } else if (keep < d.size) {
        const bool up = d.text[keep] >= '5';
        d.size = keep;
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && d.text[i] == '9'; --i)
                d.text[i] = '0';
            if (i >= 0) {
                ++d.text[i];
            } else {
                std::memmove(d.text + 1, d.text, std::size_t(d.size));
                d.text[0] = '1';
                ++d.size;
                ++exponent;
            }
        }
    }
    d.intDigits = exponent + 1;
}

} // namespace

std::size_t formatTwoDecimals(double value, char* out)
{
    if (!std::isfinite(value)) {
        const QByteArray text = platform::formatNumber(value, QStringLiteral("0.00")).toLatin1();
        std::memcpy(out, text.constData(), std::size_t(text.size()));
        return std::size_t(text.size());
    }
    // The common case, straight from the binary value: a count of hundredths that fits a whole number exactly and
    // lies clearly off the halfway point between two of them.
    const double scaled = std::fabs(value) * 100.0;
    if (scaled < 1e15) {
        // The whole part by conversion (exact below 2^63, the same as modf without its call).
        const auto truncated = static_cast<unsigned long long>(scaled);
        const double fraction = scaled - double(truncated);
        if (std::fabs(fraction - 0.5) > 1e-9 * std::max(1.0, scaled)) {
            const unsigned long long units = fraction > 0.5 ? truncated + 1 : truncated;
            char* p = out;
            if (value < 0 && units != 0)
                *p++ = '-';
            p = std::to_chars(p, p + 24, units / 100).ptr;
            const unsigned cents = unsigned(units % 100);
            p[0] = ',';
            p[1] = char('0' + cents / 10);
            p[2] = char('0' + cents % 10);
            return std::size_t(p + 3 - out);
        }
    }
    Digits d;
    roundedDigits(value, d);
    auto digitAt = [&](int i) { return i >= 0 && i < d.size ? d.text[i] : '0'; };

    char* p = out;
    bool nonZero = false;
    for (int i = 0; i < d.size && !nonZero; ++i)
        nonZero = d.text[i] != '0';
    if (value < 0 && nonZero)
        *p++ = '-';
    const char* wholeStart = p;
    for (int i = 0; i < d.intDigits; ++i) {
        const char c = digitAt(i);
        if (p != wholeStart || c != '0')
            *p++ = c;
    }
    if (p == wholeStart)
        *p++ = '0';
    *p++ = ',';
    *p++ = digitAt(d.intDigits);
    *p++ = digitAt(d.intDigits + 1);
    return std::size_t(p - out);
}

std::size_t formatWhole(int value, char* out)
{
    return std::size_t(std::to_chars(out, out + 12, value).ptr - out);
}

} // namespace kovar
