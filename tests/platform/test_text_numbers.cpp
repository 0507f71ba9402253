/*
 * Checks, table by table, the platform helpers that convert, round, parse and format numbers in
 * the German manner and move text between CP1252 bytes and Unicode. Each case holds a lambda that
 * runs one helper and turns its result into a QString, so one loop can compare every result with a
 * UTF-8 expectation and name the case that fails. Optional results show as "none" and strict
 * conversions as either their number or their error text, so values and failures go through the
 * same comparison. A separate test runs all 256 byte values through CP1252 and the umlaut
 * conversion to check round trips and that converting twice changes nothing more.
 */
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// An empty optional becomes the text "none", so a failed conversion can be expected in the same
// table as a number.
template <typename T>
QString text(const std::optional<T>& v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}

// Builds the raw bytes, converts them in place and decodes the result as CP1252, so a case can
// state its expectation as readable characters.
QString umlautsShown(std::initializer_list<unsigned char> codes)
{
    QByteArray bytes;
    for (unsigned char c : codes)
        bytes.append(char(c));
    convertUmlauts(bytes);
    return fromCp1252(bytes);
}

// Hour, minute and second each have a single digit, so padded and unpadded patterns give different
// results: "hh:mm:ss" yields 09:05:03, "h:m" yields 9:5.
const QDateTime kMoment(QDate(2024, 5, 17), QTime(9, 5, 3));

// The lambda defers each call until the loop runs it, and the name goes into the failure message.
struct Case {
    const char* name;
    std::function<QString()> actual;
    // Turned into a QString with fromUtf8 at comparison, so non-ASCII expectations can be written
    // directly.
    const char* expected; // UTF-8
};

} // namespace

TEST(NumbersAndText, LegacyConversionsAndFormats)
{
    // Conversions to whole numbers round halves to even: 12.5 gives 12, 13.5 gives 14, -2.5 gives
    // -2, while formatNumber gives -3 for -2.5 and 2,68 for 2.675. Out-of-range values give none.
    // "0.75" is rejected as a German number because the dot is taken as grouping. A "#" pattern
    // shows no digit for zero, so "####" formats 0 as empty text. val reads up to the first
    // character that cannot continue a number and ignores spaces inside it: " -3 4x" gives -34,
    // and "1,5" stops at the comma and gives 1.
    const Case cases[] = {
        {"12.5 to whole", [] { return text(toInt16(12.5)); }, "12"},
        {"13.5 to whole", [] { return text(toInt16(13.5)); }, "14"},
        {"-2.5 to whole", [] { return QString::number(roundHalfEven(-2.5)); }, "-2"},
        {"12.5 * 1 cell width", [] { return text(toInt32(10 * 1.25)); }, "12"},
        {"40000 as 16-bit", [] { return text(toInt16(40000)); }, "none"},
        {"\"40000\" as 16-bit", [] { return text(parseInt16(QStringLiteral("40000"))); }, "none"},
        {"\"2,5\" as 16-bit", [] { return text(parseInt16(QStringLiteral("2,5"))); }, "2"},
        {"3e9 as 32-bit", [] { return text(toInt32(3e9)); }, "none"},
        {"\"0,75\"", [] { return text(parseGermanNumber(QStringLiteral("0,75"))); }, "0.75"},
        {"\" 1.000,5 \"", [] { return text(parseGermanNumber(QStringLiteral(" 1.000,5 "))); }, "1000.5"},
        {"\"0.75\" is no German number", [] { return text(parseGermanNumber(QStringLiteral("0.75"))); }, "none"},
        {"\"---\"", [] { return text(parseGermanNumber(QStringLiteral("---"))); }, "none"},
        {"Format(7, \"00\")", [] { return formatNumber(7, QStringLiteral("00")); }, "07"},
        {"Format(124, \"00\")", [] { return formatNumber(124, QStringLiteral("00")); }, "124"},
        {"Format(9, \"0000\")", [] { return formatNumber(9, QStringLiteral("0000")); }, "0009"},
        {"Format(0.5, \"########0.00\")", [] { return formatNumber(0.5, QStringLiteral("########0.00")); }, "0,50"},
        {"Format(240, \"########0.0\")", [] { return formatNumber(240, QStringLiteral("########0.0")); }, "240,0"},
        {"Format(2.675, \"0.00\")", [] { return formatNumber(2.675, QStringLiteral("0.00")); }, "2,68"},
        {"Format(-2.5, \"0\")", [] { return formatNumber(-2.5, QStringLiteral("0")); }, "-3"},
        {"Format(99.96, \"#0.0\")", [] { return formatNumber(99.96, QStringLiteral("#0.0")); }, "100,0"},
        {"Format(-0.004, \"0.00\")", [] { return formatNumber(-0.004, QStringLiteral("0.00")); }, "0,00"},
        {"Format(0.5, \"##.0\")", [] { return formatNumber(0.5, QStringLiteral("##.0")); }, ",5"},
        {"Format(3.14159265, \"##.00000\")", [] { return formatNumber(3.14159265, QStringLiteral("##.00000")); },
         "3,14159"},
        {"Format(1.234, \"#########.00\")", [] { return formatNumber(1.234, QStringLiteral("#########.00")); },
         "1,23"},
        {"Format(0.123456, \"########0.0000\")",
         [] { return formatNumber(0.123456, QStringLiteral("########0.0000")); }, "0,1235"},
        {"Format(1234567.891, \"#,##0.00\")", [] { return formatNumber(1234567.891, QStringLiteral("#,##0.00")); },
         "1.234.567,89"},
        {"Format(0, \"####\") shows nothing", [] { return formatNumber(0, QStringLiteral("####")); }, ""},
        {"Format(120, \"###\")", [] { return formatNumber(120, QStringLiteral("###")); }, "120"},
        {"Format(12345678, \"000000000\")", [] { return formatNumber(12345678, QStringLiteral("000000000")); },
         "012345678"},
        {"number text of 3", [] { return numberText(3); }, "3"},
        {"number text of 1/3", [] { return numberText(1.0 / 3); }, "0,333333333333333"},
        {"number text of 1234567.5, no grouping", [] { return numberText(1234567.5); }, "1234567,5"},
        {"number text of a single", [] { return numberText(double(0.1f), 7); }, "0,1"},
        {"print form of 6", [] { return printForm(6); }, " 6 "},
        {"print form of -5", [] { return printForm(-5); }, "-5 "},
        {"print form of 2.5", [] { return printForm(2.5); }, " 2,5 "},
        {"Format(Now, \"hh:mm:ss\")", [] { return formatDateTime(kMoment, QStringLiteral("hh:mm:ss")); },
         "09:05:03"},
        {"Format(Now, \"dd.mm.yyyy\")", [] { return formatDateTime(kMoment, QStringLiteral("dd.mm.yyyy")); },
         "17.05.2024"},
        {"Format(elapsed, \"hh:nn:ss\")",
         [] { return formatDateTime(QDateTime(QDate(1899, 12, 30), QTime(1, 2, 3)), QStringLiteral("hh:nn:ss")); },
         "01:02:03"},
        {"Format(Now, \"d.m.yy h:m\")", [] { return formatDateTime(kMoment, QStringLiteral("d.m.yy h:m")); },
         "17.5.24 9:5"},
        {"Now as text", [] { return nowText(kMoment); }, "17.05.2024 09:05:03"},
        {"Val(\"12.5abc\")", [] { return QString::number(val(QStringLiteral("12.5abc"))); }, "12.5"},
        {"Val(\" -3 4x\")", [] { return QString::number(val(QStringLiteral(" -3 4x"))); }, "-34"},
        {"Val(\"1e3\")", [] { return QString::number(val(QStringLiteral("1e3"))); }, "1000"},
        {"Val(\"1,5\")", [] { return QString::number(val(QStringLiteral("1,5"))); }, "1"},
        {"Val(\"abc\")", [] { return QString::number(val(QStringLiteral("abc"))); }, "0"},
        {"controller umlauts", [] { return umlautsShown({132, 148, 129, 142, 153, 154}); }, "äöüÄÖÜ"},
        {"CP437 sharp s stays", [] { return umlautsShown({225}); }, "á"},
        {"cp1252 euro and quotes", [] { return fromCp1252(QByteArray("\x80\x84\x93")); }, "€„“"},
        {"to cp1252", [] { return QString::fromLatin1(toCp1252(QStringLiteral("€ä✓😀")).toHex()); }, "80e43f3f"},
    };
    // Every case runs even after one fails, and each failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual(), QString::fromUtf8(c.expected)) << c.name;
}

TEST(NumbersAndText, EveryByteSurvivesCp1252AndUmlautConversionIsStable)
{
    // All 256 byte values, in order, so a byte's position equals its value.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Every byte must survive decoding and encoding back.
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
    // A code with no CP1252 character decodes to the Unicode character with the same number.
    EXPECT_EQ(fromCp1252('\x81'), QChar(0x81)) << "unassigned codes keep their C1 code";

    QByteArray once = all;
    // The conversion works in place and must keep the length, so position b still holds the
    // converted byte b.
    convertUmlauts(once);
    QByteArray twice = once;
    convertUmlauts(twice);
    EXPECT_EQ(once.size(), all.size());
    // A second pass must change nothing, so already converted text can be converted again.
    EXPECT_EQ(twice, once);
    int changed = 0;
    for (int b = 0; b < 256; ++b)
        changed += once[b] != all[b];
    // Exactly six byte values are changed, the same six codes the controller umlaut case expects.
    EXPECT_EQ(changed, 6);
}

TEST(NumbersAndText, StrictGermanNumbersGiveTheConversionErrors)
{
    // For each input, the expected text of the double, 16-bit and single conversions, each either
    // a number or an error text.
    struct StrictCase {
        const char* text; // UTF-8
        const char* asDouble;
        const char* asInt16;
        const char* asSingle;
    };
    // Doubles and whole numbers with 15 digits, singles with the 9 that tell them apart.
    auto shown = [](const auto& conversion, int digits = 15) {
        return conversion.ok() ? QString::number(double(conversion.value), 'g', digits) : conversion.errorText();
    };
    // Error texts are compared in German, exactly as the conversions return them.
    const char* mismatch = "Typen unverträglich";
    const char* overflow = "Überlauf";
    // 16-bit results round halves to even, so 2,5 gives 2, 3,5 gives 4 and 2009,5 gives 2010;
    // 32767,4 still fits, but 32767,5 rounds to 32768 and overflows. 1e39 fits a double but not a
    // single, and 1e-400 becomes 0 without error. Grouping dots, a dot as decimal mark, a lone
    // sign or comma, "inf", "nan" and trailing text are all mismatches.
    const StrictCase cases[] = {
        {"0,75", "0.75", "1", "0.75"},
        {" -9\t", "-9", "-9", "-9"},
        {"+7", "7", "7", "7"},
        {"2,5", "2.5", "2", "2.5"},
        {"3,5", "3.5", "4", "3.5"},
        {"2009,5", "2009.5", "2010", "2009.5"},
        {",5", "0.5", "0", "0.5"},
        {"5,", "5", "5", "5"},
        {"1,5e3", "1500", "1500", "1500"},
        {"1E-2", "0.01", "0", "0.00999999978"},
        {"1e-400", "0", "0", "0"},
        {"32767,4", "32767.4", "32767", "32767.4004"},
        {"32767,5", "32767.5", overflow, "32767.5"},
        {"-32768", "-32768", "-32768", "-32768"},
        {"40000", "40000", overflow, "40000"},
        {"1e39", "1e+39", overflow, overflow},
        {"1e400", overflow, overflow, overflow},
        {"", mismatch, mismatch, mismatch},
        {"  ", mismatch, mismatch, mismatch},
        {"abc", mismatch, mismatch, mismatch},
        {"0.75", mismatch, mismatch, mismatch},
        {"1.000,5", mismatch, mismatch, mismatch},
        {"2.009", mismatch, mismatch, mismatch},
        {"1,2,3", mismatch, mismatch, mismatch},
        {"12 3", mismatch, mismatch, mismatch},
        {"1e", mismatch, mismatch, mismatch},
        {"e5", mismatch, mismatch, mismatch},
        {",", mismatch, mismatch, mismatch},
        {"-", mismatch, mismatch, mismatch},
        {"inf", mismatch, mismatch, mismatch},
        {"nan", mismatch, mismatch, mismatch},
        {"5x", mismatch, mismatch, mismatch},
        {"--5", mismatch, mismatch, mismatch},
    };
    for (const StrictCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The trace names the input, since one input is checked by three conversions.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(strictGermanDouble(text)), QString::fromUtf8(c.asDouble));
        EXPECT_EQ(shown(strictGermanInt16(text)), QString::fromUtf8(c.asInt16));
        EXPECT_EQ(shown(strictGermanSingle(text), 9), QString::fromUtf8(c.asSingle));
    }
    EXPECT_EQ(strictGermanInt32(QStringLiteral("3e9")).errorText(), QString::fromUtf8(overflow));
    // Written as -2147483647 - 1 because 2147483648 does not fit an int, so the smallest 32-bit
    // value cannot be written as a plain negative literal.
    EXPECT_EQ(strictGermanInt32(QStringLiteral("-2147483648")).value, -2147483647 - 1);
    // A mismatch has error number 13 and an overflow error number 6.
    EXPECT_EQ(int(strictGermanInt16(QStringLiteral("x")).error), 13);
    EXPECT_EQ(int(strictGermanInt16(QStringLiteral("1e6")).error), 6);
}
