/*
 * Converts numbers and dates in German conventions: comma decimal point, dot grouping, and German
 * day and month names. It rounds half to even or half away from zero on a value's 15-digit decimal
 * form, formats numbers and dates from patterns, and parses either leniently (val,
 * parseGermanNumber) or strictly with an error code (the strictGerman functions). formatNumber
 * takes its digits from roundedDigits, which answers from the binary value where that is safe and
 * from decimalDigits otherwise. The strict whole-number parsers build on strictGermanDouble and
 * the range checks of toInt16 and toInt32.
 */
#include "platform/Numbers.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace platform {

namespace {

// Built once on first use and shared; numberText copies it before changing its options.
const QLocale& german()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

// Rounds |value| to `decimals` places, halves away from zero, on its 15-digit decimal form (so that 2.675 counts as
// the 2.675 the user sees, not as the binary 2.67499...). Returns the digits and the number of integer digits.
std::pair<std::string, int> decimalDigits(double value, int decimals)
{
    char buf[40];
    // "%.14e" gives one digit, a point, 14 digits and the exponent: 2.675 yields
    // "2.67500000000000e+00", so the digits are "267500000000000" and the exponent is 0.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 14);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);

    // keep counts the digits left of the rounding place: 2.675 to 2 places gives 0+1+2 = 3, so
    // "267" stays and digits[3] = '5' rounds it up to "268", with 1 integer digit.
    const int keep = exponent + 1 + decimals;
    // Here the value lies more than one place below the last kept place and rounds to nothing;
    // callers read the empty digits as zeros.
    if (keep < 0) {
        digits.clear();
    } else if (keep < int(digits.size())) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        // A carry turns trailing nines to zeros; past the first digit it adds a leading 1 and one
        // more integer digit. 9.996 to 2 places gives "999" plus a carry, so "1000" with 2 integer
        // digits, shown as 10,00.
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[i] == '9'; --i)
                digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    return {digits, exponent + 1};
}

// The rounded integer count of 10^-decimals units in |value|, straight from the binary value, when that cannot differ
// from rounding its 15-digit decimal form: the value is not close to halfway between two units. Nothing otherwise.
std::optional<double> plainUnits(double value, int decimals)
{
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // Only 0 to 9 decimals have a power here; the others go the decimal way.
    if (decimals < 0 || decimals > 9)
        return std::nullopt;
    const double scaled = std::fabs(value) * kPowers[decimals];
    // From 1e15 units up the fraction is too coarse to judge; NaN and infinity also fail this
    // test.
    if (!(scaled < 1e15))
        return std::nullopt;
    double whole = 0;
    const double fraction = std::modf(scaled, &whole);
    // The tolerance grows with the size: 2.675 × 100 is 267.4999…, within 1e-9 × 267 of a half, so
    // it goes to decimalDigits and rounds up.
    if (std::fabs(fraction - 0.5) <= 1e-9 * std::max(1.0, scaled))
        return std::nullopt;
    return fraction > 0.5 ? whole + 1 : whole;
}

// decimalDigits, quickly where plainUnits may answer.
std::pair<std::string, int> roundedDigits(double value, int decimals)
{
    if (const std::optional<double> units = plainUnits(value, decimals)) {
        char buf[24];
        // Below 1e15 + 1 the unit count fits an unsigned long long exactly.
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(*units)).ptr;
        const std::string digits(buf, end);
        // The last `decimals` digits lie behind the point. 1234.5678 to 2 places gives 123457
        // units and 4 integer digits; 0.05 gives "5" and -1, so the fraction reads "05".
        return {digits, int(digits.size()) - decimals};
    }
    return decimalDigits(value, decimals);
}

} // namespace

double roundHalfEven(double value)
{
    // Infinities and NaN pass through unchanged.
    if (!std::isfinite(value))
        return value;
    double whole = std::floor(value);
    const double rest = value - whole;
    // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor -3 is
    // odd, so the result is -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    return whole;
}

double roundHalfEven(double value, int decimals)
{
    // Zero keeps its sign.
    if (!std::isfinite(value) || value == 0)
        return value;
    // Past 9 decimals plainUnits declines, so the decimal form decides.
    decimals = std::clamp(decimals, 0, 15);
    if (const std::optional<double> units = plainUnits(value, decimals)) {
        static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double rounded = *units / kPowers[decimals];
        return value < 0 ? -rounded : rounded;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 14);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // Digits digits[0..keep) stay; the one at `keep` and those behind it decide.
    const int keep = exponent + 1 + decimals;
    // No digit at or behind the rounding place among the 15: the value already has at most
    // `decimals` places and comes back unchanged.
    if (keep >= int(digits.size()))
        return value;
    // The value lies more than one place below the last kept place and rounds to a zero of its own
    // sign.
    if (keep < 0)
        return value < 0 ? -0.0 : 0.0;
    const std::string rest = digits.substr(size_t(keep));
    // Above half when the first deciding digit exceeds 5, or is 5 followed by any nonzero digit;
    // exactly half only when zeros follow the 5 in the 15-digit form.
    const bool above = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !above;
    std::string kept = digits.substr(0, size_t(keep));
    const bool odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    // A half rounds up only from an odd last kept digit: 0.015 keeps "1", so 2 units give 0.02;
    // 0.025 keeps "2" and stays at 0.02. With keep 0 nothing is kept, so 0.005 rounds to 0.
    const bool up = above || (half && odd);
    // The kept digits as an integer number of units of 10^-decimals.
    double units = kept.empty() ? 0 : std::strtod(kept.c_str(), nullptr);
    if (up)
        units += 1;
    char text[64];
    // The text has no decimal point, so the process locale cannot change how strtod reads it;
    // strtod gives the double nearest to units × 10^-decimals.
    std::snprintf(text, sizeof text, "%.0fe-%d", units, decimals);
    const double rounded = std::strtod(text, nullptr);
    return value < 0 ? -rounded : rounded;
}

std::optional<int16_t> toInt16(double value)
{
    // Rounds half to even before the range check: 32767.5 becomes 32768 and fails, while 32766.5
    // becomes 32766.
    const double r = roundHalfEven(value);
    if (!std::isfinite(r) || r < -32768 || r > 32767)
        return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<int32_t> toInt32(double value)
{
    const double r = roundHalfEven(value);
    if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0)
        return std::nullopt;
    return static_cast<int32_t>(r);
}

QString numberText(double value, int significantDigits)
{
    // The option goes on a copy, so the shared locale stays unchanged for the other functions.
    QLocale locale = german();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', std::clamp(significantDigits, 1, 17));
}

QString printForm(double value, int significantDigits)
{
    const QString text = numberText(value, significantDigits);
    // A leading space stands where a minus would go, and a space follows: 12.5 gives " 12,5 " and
    // -12.5 gives "-12,5 ".
    return (text.startsWith(u'-') ? text : QLatin1Char(' ') + text) + QLatin1Char(' ');
}

QString formatNumber(double value, const QString& pattern)
{
    const qsizetype point = pattern.indexOf(u'.');
    const qsizetype intEnd = point < 0 ? pattern.size() : point;

    // Infinite or NaN values, and patterns with neither a point nor any '0' or '#', fall back to
    // up to 15 significant digits.
    if (!std::isfinite(value) || (point < 0 && !std::any_of(pattern.begin(), pattern.end(), isPlaceholder)))
        return german().toString(value, 'g', 15);

    int minInt = 0;
    bool zeroSeen = false;
    bool grouping = false;
    // Placeholders from the first '0' on set the minimum integer digits, so "#0" gives 1 and "00"
    // gives 2; any ',' before the point turns on grouping by threes.
    for (qsizetype i = 0; i < intEnd; ++i) {
        const QChar c = pattern[i];
        zeroSeen = zeroSeen || c == u'0';
        if (zeroSeen && isPlaceholder(c))
            ++minInt;
        grouping = grouping || c == u',';
    }
    int fracTotal = 0;
    int fracMin = 0;
    // Each fraction placeholder adds a place to round to, and the last '0' sets how many always
    // show: "0.0##" rounds to 3 places and keeps at least 1.
    for (qsizetype i = point + 1; point >= 0 && i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (isPlaceholder(c))
            ++fracTotal;
        if (c == u'0')
            fracMin = fracTotal;
    }

    // Named, not bound: a lambda may not capture a structured binding with every compiler.
    const std::pair<std::string, int> rounded = roundedDigits(value, fracTotal);
    const std::string& digits = rounded.first;
    const int intDigits = rounded.second;
    auto digitAt = [&](int i) { return i >= 0 && i < int(digits.size()) ? digits[i] : '0'; };

    std::string whole;
    // Leading zeros are dropped, so 0.5 with "#.0" gives ",5" and with "0.0" gives "0,5".
    for (int i = 0; i < intDigits; ++i)
        if (!whole.empty() || digitAt(i) != '0')
            whole += digitAt(i);
    if (int(whole.size()) < minInt)
        whole.insert(0, size_t(minInt) - whole.size(), '0');

    std::string fraction;
    for (int j = 0; j < fracTotal; ++j)
        fraction += digitAt(intDigits + j);
    // Trailing zeros beyond fracMin go: 2.5 with "0.0##" gives "2,5".
    while (int(fraction.size()) > fracMin && fraction.back() == '0')
        fraction.pop_back();

    // A value that rounds to zero is shown without a sign.
    const bool nonZero = std::any_of(digits.begin(), digits.end(), [](char c) { return c != '0'; });
    QString text;
    text.reserve(qsizetype(whole.size() + fraction.size()) + 8);
    // -0.001 with "0.00" has only zero digits and shows "0,00".
    if (value < 0 && nonZero)
        text += u'-';
    if (grouping) {
        static const QString separator = german().groupSeparator();
        // A separator goes before each digit that starts a group of three counted from the right:
        // "1234567" becomes 1.234.567.
        for (size_t i = 0; i < whole.size(); ++i) {
            if (i > 0 && (whole.size() - i) % 3 == 0)
                text += separator;
            text += QLatin1Char(whole[i]);
        }
    } else {
        text += QLatin1StringView(whole.data(), qsizetype(whole.size()));
    }
    // A pattern with a point always shows the comma, even with no fraction digits left: 3 with
    // "0.##" gives "3,".
    if (point >= 0) {
        static const QString decimalPoint = german().decimalPoint();
        text += decimalPoint;
        text += QLatin1StringView(fraction.data(), qsizetype(fraction.size()));
    }
    return text;
}

namespace {

enum class Part { Literal, Hour, Minute, Second, Day, Month, Year };

struct Token {
    Part part;
    int length;
    QString literal;
};

// Splits the pattern into runs of one character, ignoring case: "dd.MM.yyyy" gives Day 2, ".",
// Month 2, ".", Year 4. Characters other than h, n, s, d, m and y stay as literal runs with their
// original text.
QList<Token> tokenize(const QString& pattern)
{
    QList<Token> tokens;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toLower();
        qsizetype j = i + 1;
        while (j < pattern.size() && pattern.at(j).toLower() == c)
            ++j;
        const int length = int(j - i);
        Part part = Part::Literal;
        switch (c.unicode()) {
        case u'h': part = Part::Hour; break;
        case u'n': part = Part::Minute; break;
        case u's': part = Part::Second; break;
        case u'd': part = Part::Day; break;
        case u'm': part = Part::Month; break;
        case u'y': part = Part::Year; break;
        default: break;
        }
        tokens.append({part, length, part == Part::Literal ? pattern.mid(i, length) : QString()});
        i = j;
    }
    // "m" and "mm" mean minutes right after an hour or right before a second, as the classic format reads them.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // Runs of three or more m stay months and are shown as names.
        if (tokens[i].part != Part::Month || tokens[i].length > 2)
            continue;
        qsizetype before = i - 1;
        // Literal runs in between are skipped, so both "hh:mm" and "mm:ss" find their neighbour.
        while (before >= 0 && tokens[before].part == Part::Literal)
            --before;
        qsizetype after = i + 1;
        while (after < tokens.size() && tokens[after].part == Part::Literal)
            ++after;
        if ((before >= 0 && tokens[before].part == Part::Hour)
            || (after < tokens.size() && tokens[after].part == Part::Second))
            tokens[i].part = Part::Minute;
    }
    return tokens;
}

QString number(int value, int length)
{
    // Lengths of two or more pad to two digits, so 5 gives "05"; length one gives "5".
    return length >= 2 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value);
}

} // namespace

QString formatDateTime(const QDateTime& t, const QString& pattern)
{
    const QDate date = t.date();
    const QTime time = t.time();
    QString text;
    for (const Token& token : tokenize(pattern)) {
        switch (token.part) {
        case Part::Literal: text += token.literal; break;
        case Part::Hour: text += number(time.hour(), token.length); break;
        case Part::Minute: text += number(time.minute(), token.length); break;
        case Part::Second: text += number(time.second(), token.length); break;
        case Part::Day:
            // "d" and "dd" give the day of the month, "ddd" the short German weekday name, and
            // longer runs the long name.
            if (token.length <= 2)
                text += number(date.day(), token.length);
            else
                text += german().dayName(date.dayOfWeek(), token.length == 3 ? QLocale::ShortFormat
                                                                              : QLocale::LongFormat);
            break;
        case Part::Month:
            if (token.length <= 2)
                text += number(date.month(), token.length);
            else
                text += german().monthName(date.month(), token.length == 3 ? QLocale::ShortFormat
                                                                            : QLocale::LongFormat);
            break;
        case Part::Year:
            // "y" alone gives the day of the year, "yy" the last two digits of the year, and
            // longer runs the year padded to four digits.
            if (token.length == 1)
                text += QString::number(date.dayOfYear());
            else if (token.length == 2)
                text += number(date.year() % 100, 2);
            else
                text += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        }
    }
    return text;
}

QString nowText(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString generalDateText(const QDateTime& t)
{
    const QTime time = t.time();
    // Milliseconds are not looked at; a time exactly on midnight to the second shows the date
    // alone.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return t.toString(QStringLiteral("dd.MM.yyyy"));
    return nowText(t);
}

std::optional<double> parseGermanNumber(const QString& text)
{
    bool ok = false;
    // The German locale reads the comma as the decimal point; a failed or infinite result gives
    // nothing.
    const double v = german().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int16_t> parseInt16(const QString& text)
{
    const auto v = parseGermanNumber(text);
    // The parsed value is rounded half to even: "2,5" gives 2 and "40000" gives nothing.
    return v ? toInt16(*v) : std::nullopt;
}

QString conversionErrorText(ConversionError error)
{
    switch (error) {
    case ConversionError::None:
        return {};
    case ConversionError::Overflow:
        return QStringLiteral("Überlauf");
    case ConversionError::TypeMismatch:
        return QStringLiteral("Typen unverträglich");
    }
    return {};
}

Conversion<double> strictGermanDouble(const QString& text)
{
    Conversion<double> result;
    // Only spaces and tabs are trimmed, at either end.
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;

    // The number in the form from_chars reads ('.' as decimal point), checked character by character.
    std::string s;
    s.reserve(size_t(to - from));
    qsizetype i = from;
    // Past `to` this gives 0, which no test matches, so every scan stops there.
    auto at = [&](qsizetype k) { return k < to ? text.at(k).unicode() : char16_t(0); };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // At most one sign; a '+' is not copied.
    if (at(i) == u'+' || at(i) == u'-') {
        if (at(i) == u'-')
            s += '-';
        ++i;
    }
    int mantissaDigits = 0;
    int integerDigits = 0; // significant digits before the comma
    bool leading = true;
    while (isDigit(at(i))) {
        // Leading zeros do not count: "00012,5" has 3 integer digits.
        if (at(i) != u'0' || !leading) {
            leading = false;
            ++integerDigits;
        }
        s += char(at(i++));
        ++mantissaDigits;
    }
    // The comma is the only decimal point; a '.' is left over and makes a mismatch.
    if (at(i) == u',') {
        s += '.';
        ++i;
        while (isDigit(at(i))) {
            s += char(at(i++));
            ++mantissaDigits;
        }
    }
    long exponent = 0;
    // An exponent is read only after a mantissa digit, and it needs a digit after its optional
    // sign, so "1e" and "1e+" fail.
    if (mantissaDigits > 0 && (at(i) == u'e' || at(i) == u'E')) {
        s += 'e';
        ++i;
        bool negative = false;
        if (at(i) == u'+' || at(i) == u'-') {
            negative = at(i) == u'-';
            s += char(at(i++));
        }
        if (!isDigit(at(i))) {
            result.error = ConversionError::TypeMismatch;
            return result;
        }
        while (isDigit(at(i))) {
            // The magnitude is capped at 100000 so it cannot overflow; it only feeds the size test
            // below.
            exponent = std::min(exponent * 10 + long(at(i) - u'0'), 100000L);
            s += char(at(i++));
        }
        if (negative)
            exponent = -exponent;
    }
    // No mantissa digit ("", "-", ",", "e5") or anything left over is a mismatch.
    if (mantissaDigits == 0 || i != to) {
        result.error = ConversionError::TypeMismatch;
        return result;
    }

    double v = 0;
    const auto parsed = std::from_chars(s.data(), s.data() + s.size(), v);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large overflows; too small is 0.
        if (integerDigits + exponent > 0)
            result.error = ConversionError::Overflow;
        return result;
    }
    if (parsed.ec != std::errc() || !std::isfinite(v)) {
        result.error = ConversionError::Overflow;
        return result;
    }
    result.value = v;
    return result;
}

Conversion<float> strictGermanSingle(const QString& text)
{
    const Conversion<double> d = strictGermanDouble(text);
    if (!d.ok())
        return {0, d.error};
    // Magnitudes above the largest float overflow; smaller ones become the nearest float.
    if (std::fabs(d.value) > double(std::numeric_limits<float>::max()))
        return {0, ConversionError::Overflow};
    return {float(d.value), ConversionError::None};
}

namespace {

// The strict number rounded to a whole number by `toWhole`, which gives nothing beyond its range.
template <typename T>
Conversion<T> strictWholeNumber(const QString& text, std::optional<T> (*toWhole)(double))
{
    const Conversion<double> d = strictGermanDouble(text);
    if (!d.ok())
        return {0, d.error};
    // The rounding is half to even: "-32768,4" gives -32768 and "32767,5" overflows.
    const std::optional<T> v = toWhole(d.value);
    if (!v)
        return {0, ConversionError::Overflow};
    return {*v, ConversionError::None};
}

} // namespace

Conversion<int16_t> strictGermanInt16(const QString& text)
{
    return strictWholeNumber<int16_t>(text, toInt16);
}

Conversion<int32_t> strictGermanInt32(const QString& text)
{
    return strictWholeNumber<int32_t>(text, toInt32);
}

double val(const QString& text)
{
    // Blanks, tabs and line feeds are skipped anywhere in the number, as Val does.
    std::string s;
    bool digitSeen = false;
    bool pointSeen = false;
    bool exponentSeen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        const char last = s.empty() ? '\0' : s.back();
        // Only ASCII digits count; other digits end the number.
        if (c.isDigit() && c.unicode() < 128) {
            digitSeen = true;
            s += char(c.unicode());
        } else if ((c == u'+' || c == u'-') && (s.empty() || last == 'e')) {
            s += char(c.unicode());
        } else if (c == u'.' && !pointSeen && !exponentSeen) {
            pointSeen = true;
            s += '.';
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && digitSeen && !exponentSeen) {
            exponentSeen = true;
            s += 'e';
        } else {
            // Any other character ends the number, and the text read so far is used.
            break;
        }
    }
    // With no digit, as in "abc" or ".", the result is 0.
    if (!digitSeen)
        return 0;
    // A dangling exponent or sign ("1e", "1e-") adds nothing.
    while (!s.empty() && (s.back() == 'e' || s.back() == '+' || s.back() == '-'))
        s.pop_back();
    // from_chars, unlike strtod, ignores the process locale (which may use a decimal comma).
    double v = 0;
    const char* begin = s.c_str();
    // from_chars does not accept a leading '+'.
    if (*begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, s.c_str() + s.size(), v);
    // A magnitude beyond a double, as in "1e400", gives 0.
    return result.ec == std::errc() && std::isfinite(v) ? v : 0;
}

} // namespace platform
