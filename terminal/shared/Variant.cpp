/*
 * Implements Variant: each factory sets the type code and one payload field, through ofInt,
 * ofFloat or the byte array, and leaves the others at 0 or empty. number() turns every type into
 * an optional double, and the integer, boolean and comparison helpers all build on it. toBytes()
 * renders display text in German notation, and toString() decodes that text from code page 1252.
 * Date values pass through toOleDate and fromOleDate, which count days from kDateZero.
 */
#include "shared/Variant.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <QDate>
#include <QTime>

#include <bit>
#include <cmath>

namespace kovar {

namespace {

// Day 0 of Date values; 0.0 is this date at midnight.
const QDate kDateZero(1899, 12, 30);

// Formats ten-thousandth units with a decimal comma and drops trailing zeros of the fraction. For
// 125000 the whole part is 12 and the fraction 5000 becomes "5", giving "12,5"; -10000 gives "-1".
QString currencyText(int64_t units)
{
    const bool negative = units < 0;
    // Through unsigned so that the most negative value does not overflow.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    QString text = QString::number(magnitude / 10000);
    if (const uint64_t fraction = magnitude % 10000) {
        // Padding to four digits keeps leading zeros, so a fraction of 50 becomes "0050" and then
        // "005".
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char(',') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// Whether there is a date comes from the integer part of the stored days, not from the calendar
// date, so day 0 never shows a date. 0.5 gives "12:00:00" and 45000.0 gives only the date. A
// fraction that fromOleDate rounds up to midnight counts as no time.
QString dateText(double days)
{
    const QDateTime t = fromOleDate(days);
    const bool hasDate = std::trunc(days) != 0.0;
    const bool hasTime = t.time() != QTime(0, 0);
    if (hasDate && !hasTime)
        return t.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (!hasDate && hasTime)
        return t.time().toString(QStringLiteral("HH:mm:ss"));
    // Reached when the integer part is 0 and the time rounds to midnight, for example 0.0.
    if (!hasDate)
        return QStringLiteral("00:00:00");
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

// The accepted codes are exactly the VarType enumerators.
bool isKnownVarType(uint16_t code)
{
    switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 17:
        return true;
    default:
        return false;
    }
}

// Only int_ is set, so operator== still compares the untouched float_ and bytes_ as 0 and empty.
Variant Variant::ofInt(VarType type, int64_t value)
{
    Variant v;
    v.type_ = type;
    v.int_ = value;
    return v;
}

Variant Variant::ofFloat(VarType type, double value)
{
    Variant v;
    v.type_ = type;
    v.float_ = value;
    return v;
}

Variant Variant::null()
{
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

Variant Variant::fromInteger(int16_t value)
{
    return ofInt(VarType::Integer, value);
}

Variant Variant::fromLong(int32_t value)
{
    return ofInt(VarType::Long, value);
}

Variant Variant::fromSingle(float value)
{
    return ofFloat(VarType::Single, value);
}

Variant Variant::fromDouble(double value)
{
    return ofFloat(VarType::Double, value);
}

Variant Variant::fromCurrencyUnits(int64_t units)
{
    return ofInt(VarType::Currency, units);
}

Variant Variant::fromDate(double days)
{
    return ofFloat(VarType::Date, days);
}

Variant Variant::fromBytes(const QByteArray& bytes)
{
    Variant v;
    v.type_ = VarType::String;
    v.bytes_ = bytes;
    return v;
}

Variant Variant::fromText(const QString& text)
{
    return fromBytes(platform::toCp1252(text));
}

Variant Variant::fromBoolean(bool value)
{
    // True is stored as -1, so number() gives -1 and toBytes() gives "Wahr".
    return ofInt(VarType::Boolean, value ? -1 : 0);
}

Variant Variant::fromByte(uint8_t value)
{
    return ofInt(VarType::Byte, value);
}

// Each case reads only the payload field that its factory set. The String case gives nothing when
// platform::parseGermanNumber rejects the text, and the return after the switch is reached only
// for a type_ outside the enumerators.
std::optional<double> Variant::number() const
{
    switch (type_) {
    case VarType::Empty:
        return 0.0;
    case VarType::Null:
        return std::nullopt;
    case VarType::Integer:
    case VarType::Long:
    case VarType::Boolean:
    case VarType::Byte:
        return double(int_);
    case VarType::Currency:
        // Units back to the value: 125000 gives 12.5.
        return double(int_) / 10000.0;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        return float_;
    case VarType::String:
        return platform::parseGermanNumber(platform::fromCp1252(bytes_));
    }
    return std::nullopt;
}

double Variant::toDouble() const
{
    return number().value_or(0.0);
}

// Null gives nothing before any conversion; rounding and range are left to platform::toInt32.
std::optional<int32_t> Variant::toInt32() const
{
    const auto n = number();
    if (!n)
        return std::nullopt;
    return platform::toInt32(*n);
}

std::optional<int16_t> Variant::toInt16() const
{
    const auto n = number();
    if (!n)
        return std::nullopt;
    return platform::toInt16(*n);
}

int Variant::toInt(int fallback) const
{
    return toInt32().value_or(fallback);
}

// Null and unparsable text give false; a Boolean's -1 and any other non-zero number give true.
bool Variant::toBool() const
{
    const auto n = number();
    return n && *n != 0.0;
}

bool Variant::isBelow(double limit) const
{
    const auto n = number();
    return n && *n < limit;
}

bool Variant::isAbove(double limit) const
{
    const auto n = number();
    return n && *n > limit;
}

QByteArray Variant::toBytes() const
{
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return {};
    case VarType::String:
        return bytes_;
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
        return QByteArray::number(qlonglong(int_));
    case VarType::Boolean:
        return int_ ? QByteArrayLiteral("Wahr") : QByteArrayLiteral("Falsch");
    case VarType::Currency:
        return currencyText(int_).toLatin1();
    case VarType::Single:
        // Single and Double are formatted with 7 and 15 significant digits respectively.
        return platform::numberText(float_, 7).toLatin1();
    case VarType::Double:
        return platform::numberText(float_, 15).toLatin1();
    case VarType::Date:
        return dateText(float_).toLatin1();
    }
    return {};
}

QString Variant::toString() const
{
    return platform::fromCp1252(toBytes());
}

// The floating payload is compared bit for bit, so 0.0 and -0.0 differ while two NaNs with the
// same bits are equal.
bool operator==(const Variant& a, const Variant& b)
{
    return a.type_ == b.type_ && a.int_ == b.int_
        && std::bit_cast<uint64_t>(a.float_) == std::bit_cast<uint64_t>(b.float_) && a.bytes_ == b.bytes_;
}

// The time of day always counts forward from midnight. One day before kDateZero at 06:00 gives
// days -1 and a fraction of 0.25, so the result is -1.25.
double toOleDate(const QDateTime& t)
{
    const double days = double(kDateZero.daysTo(t.date()));
    const double fraction = double(t.time().msecsSinceStartOfDay()) / 86400000.0;
    // Before the zero day the fraction still counts forward from midnight, so it is subtracted.
    return days < 0 ? days - fraction : days + fraction;
}

// Only the magnitude of the fraction is used, rounded to whole seconds, so milliseconds are lost.
// -1.25 gives whole -1 and 21600 seconds, which is 29.12.1899 06:00.
QDateTime fromOleDate(double days)
{
    const double whole = std::trunc(days);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    qint64 dayCount = qint64(whole);
    // For example 0.99999999 rounds to 86400 seconds and becomes day 1 at 00:00.
    if (seconds >= 86400) {
        // A time of day that rounds up to midnight is the start of the next calendar day.
        seconds -= 86400;
        dayCount += 1;
    }
    return QDateTime(kDateZero.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)));
}

} // namespace kovar
