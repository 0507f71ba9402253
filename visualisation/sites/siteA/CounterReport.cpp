// Site A's counters: the counter records and the report of the counter window.
#include "siteA/SiteA.h"

#include "platform/Numbers.h"

namespace vis {

namespace {

// One line of the report. The label is padded to 24 characters so the first column starts at the
// same place in every row. The counter number picks the row's three columns, and the 4-character
// unit follows each column.
struct ReportRow {
    const char* label; // 24 characters
    int counter;
    const char* unit;  // 4 characters
};

// In the order the report lists them; the last two (operating hours) stand after an empty line.
constexpr ReportRow kRows[] = {
    {"Wärme BHKW:             ", 1, " kWh"},
    {"Wärme Kessel:           ", 2, " kWh"},
    {"Wärme HK1 Turnhalle:    ", 3, " kWh"},
    {"Wärme HK2 Umkleiden:    ", 4, " kWh"},
    {"Wärme HK3 Schule:       ", 5, " kWh"},
    {"Wärme HK4 Mensa:        ", 6, " kWh"},
    {"Wärme WW Ladung:        ", 7, " kWh"},
    {"Wärme WW Verbrauch:     ", 8, " kWh"},
    {"Wärme WW Zirkulation:   ", 9, " kWh"},
    {"Gaszähler gesamt:       ", 11, " m^3"},
    {"Gaszähler BHKW:         ", 12, " m^3"},
    {"Wel Bedarf:             ", 10, " kWh"},
    {"Wel Bezug:              ", 18, " kWh"},
    {"Wel Einspeisung:        ", 19, " kWh"},
    {"Wel BHKW Erz. (Soft):   ", 13, " kWh"},
    {"Wel BHKW Erz. (Imp):    ", 14, " kWh"},
    {"Wel BHKW Erz. (100%):   ", 15, " kWh"},
    {"BHKW Betrieb:           ", 16, " Bh "},
    {"Kessel Betrieb:         ", 17, " Bh "},
};
// The loop counts rows from 0, so this test first matches at the 18th row, "BHKW Betrieb". The
// empty line therefore falls before the last two of the 19 rows.
constexpr int kRowsBeforeTheEmptyLine = 17;

} // namespace

void storeCounter(CounterValues& counterValues, const RecordFields& record)
{
    if (!record.mode || !record.value || record.index < 0 || record.index >= int(counterValues.size()))
        return;
    const double x = *record.value;
    double value = 0;
    // Scaled step by step as written, so that a value halfway stays halfway and goes to the even neighbour.
    switch (*record.mode) {
    // For a value field of 1234, mode 0 gives 123, mode 1 gives 123.4, mode 2 gives 12.34 and mode
    // 3 gives 1.234. Mode n keeps n decimals, and modes 0 and 1 both divide by ten.
    case 0:
        value = platform::roundHalfEven(x * 0.1, 0);
        break;
    case 1:
        value = platform::roundHalfEven(x * 0.1, 1);
        break;
    case 2:
        value = platform::roundHalfEven(x * 0.1 * 0.1, 2);
        break;
    case 3:
        value = platform::roundHalfEven(x * 0.1 * 0.01, 3);
        break;
    // Any other mode stores a tenth of the value without rounding.
    default:
        value = x * 0.1;
        break;
    }
    // Only this index is overwritten; every other counter keeps the value from an earlier block.
    counterValues[size_t(record.index)] = value;
}

void PadCounterColumn(QString& textzaehl, const CounterValues& counterValues, int i)
{
    double c = counterValues[size_t(i)];
    // A value below 1, a negative one included, is padded like 1. For example, 12345.6 passes the
    // test four times (12345.6, 123456, 1234560, 12345600) and stops at 123456000, so it gets four
    // blanks.
    if (c < 1)
        c = 1;
    while (c < 99999999) {
        textzaehl += u' ';
        c = c * 10;
    }
}

QString counterReport(const CounterValues& counterValues, const QDateTime& time)
{
    static const QString kPattern = QStringLiteral("########0.0");
    QString report = QStringLiteral("Zähler:  Halvoria Brennig  ") + platform::nowText(time) + QStringLiteral("\r\n");
    report += QString(29, u' ') + QStringLiteral("akt. Stand") + QString(3, u' ') + QStringLiteral("akt. Jahressume")
        + QString(4, u' ') + QStringLiteral("Vorjahressumme") + QString(2, u' ');
    int row = 0;
    for (const ReportRow& r : kRows) {
        if (row++ == kRowsBeforeTheEmptyLine)
            report += QStringLiteral("\r\n");
        report += QStringLiteral("\r\n") + QString::fromUtf8(r.label);
        for (int column = 0; column < 3; ++column) {
            // The three columns read counters 30 apart: the current reading at the row's counter,
            // the current year 30 above it and the previous year 60 above it. For the total gas
            // meter these are 11, 41 and 71.
            const int i = r.counter + 30 * column;
            if (column > 0)
                report += QStringLiteral("   ");
            PadCounterColumn(report, counterValues, i);
            report += platform::formatNumber(counterValues[size_t(i)], kPattern) + QString::fromLatin1(r.unit);
        }
    }
    return report;
}

} // namespace vis
