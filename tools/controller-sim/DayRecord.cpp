/*
 * Renders a day record into a fixed-width line of 14+5+2+2+2+4 text columns, three 6-column scales
 * and 96 seven-column values, 719 in all. Every field is written even after one fails. refuse()
 * keeps only the first error text, and any failure makes the result empty.
 */
#include "controller-sim/DayRecord.h"

#include <cmath>

namespace sim {

std::array<double, DayRecord::kValues> DayRecord::filled(double value)
{
    std::array<double, kValues> v;
    v.fill(value);
    return v;
}

std::optional<QByteArray> DayRecord::bytes(QString* error) const
{
    QByteArray out;
    out.reserve(kLength);
    bool fits = true;
    auto refuse = [&](const QString& what) {
        if (fits && error)
            *error = what;
        fits = false;
    };
    // Texts longer than their width are cut to it, so the total length stays 719 while the field
    // is reported.
    auto text = [&](const char* field, const QByteArray& value, int width) {
        if (value.size() > width)
            refuse(QStringLiteral("%1 \"%2\" is wider than %3 columns").arg(field, QString::fromLatin1(value)).arg(width));
        out += value.leftJustified(width, ' ', true);
    };
    auto number = [&](const QString& field, double value, double factor, int width) {
        // Numbers are scaled and rounded to whole numbers: a value of 12.34 becomes 1234 and is
        // written as "   1234", and kMissing becomes -99900.
        const QByteArray digits = QByteArray::number(std::llround(value * factor));
        if (digits.size() > width)
            refuse(QStringLiteral("%1 (%2) is wider than %3 columns").arg(field, QString::fromLatin1(digits)).arg(width));
        out += digits.rightJustified(width, ' ', true);
    };
    text("name", name, 14);
    text("unit", unit, 5);
    text("weekday", weekday, 2);
    text("day", day, 2);
    text("month", month, 2);
    text("year", year, 4);
    number(QStringLiteral("scale minimum"), scaleMin, 10, 6);
    number(QStringLiteral("scale maximum"), scaleMax, 10, 6);
    number(QStringLiteral("scale step"), scaleStep, 10, 6);
    for (int i = 0; i < kValues; ++i)
        number(QStringLiteral("value %1").arg(i + 1), values[std::size_t(i)], 100, 7);
    if (!fits)
        return std::nullopt;
    return out;
}

} // namespace sim
