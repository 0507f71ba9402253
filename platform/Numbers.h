#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// Rounding to a whole number with halves to the even number (12.5 -> 12, 13.5 -> 14), as the integer conversions of
// the stored programs do.
double roundHalfEven(double value);
// Rounding to `decimals` places (0 to 15) with a value exactly halfway going to the even neighbour: 2.5 -> 2, 0.125 to
// two places -> 0.12. Halfway is judged on the value's 15-digit decimal form, the number as the user reads it.
double roundHalfEven(double value, int decimals);
// roundHalfEven into a 16-bit integer; nothing when out of range (-32768..32767).
std::optional<int16_t> toInt16(double value);
// roundHalfEven into a 32-bit integer; nothing when out of range.
std::optional<int32_t> toInt32(double value);

// Number formatting with a pattern of '0' (digit always shown), '#' (digit when significant), one '.' for the decimal
// separator and ',' for thousands grouping, in the German locale: Format(0.5, "########0.00") = "0,50",
// Format(7, "00") = "07". Rounds halves away from zero, as the format function does.
QString formatNumber(double value, const QString& pattern);

// A number as text in its shortest form with up to `significantDigits` digits (15 for a double, 7 for a single), German
// decimal comma, no grouping, exponent form only for very large or small values: 3 -> "3", 2.5 -> "2,5",
// 1/3 -> "0,333333333333333". The conversion of a number to text wherever a number lands in a text field.
QString numberText(double value, int significantDigits = 15);
// A number as a print statement writes it: numberText with a blank in place of the plus sign in front and one blank
// behind: 6 -> " 6 ", -5 -> "-5 ", 2.5 -> " 2,5 ".
QString printForm(double value, int significantDigits = 15);

// Date/time formatting with the classic tokens: "hh:mm:ss", "dd.mm.yyyy", "yyyy", "mm" (month, or minutes after
// hh/before ss), "nn" (minutes), "d", "m".
QString formatDateTime(const QDateTime& t, const QString& pattern);
// The general "Now" text of the German locale: "dd.MM.yyyy hh:mm:ss".
QString nowText(const QDateTime& t);
// A date value in the general date format of the German locale: as nowText, but a moment at midnight shows as its
// date alone ("11.12.2024").
QString generalDateText(const QDateTime& t);

// German text to number: "0,75" -> 0.75; blanks around are ignored; "1.000,5" -> 1000.5. Nothing when the text is
// not a number.
std::optional<double> parseGermanNumber(const QString& text);
// German text to a 16-bit integer with the conversion's rounding and range check ("40000" -> nothing).
std::optional<int16_t> parseInt16(const QString& text);

// The two errors of converting a text to a number, numbered as the classic runtime numbers them.
enum class ConversionError { None = 0, Overflow = 6, TypeMismatch = 13 };
// The message the user is shown for it: "Überlauf", "Typen unverträglich"; empty for None.
QString conversionErrorText(ConversionError error);

// A converted number or the conversion's error.
template <typename T>
struct Conversion {
    T value{};
    ConversionError error = ConversionError::None;

    bool ok() const { return error == ConversionError::None; }
    QString errorText() const { return conversionErrorText(error); }
};

// The strict German rule for what a user types: blanks (spaces, tabs) around, an optional sign, digits with at most
// one decimal comma (",5" and "5," count), an optional exponent ("1,5e3"). No grouping ("1.000" and "0.75" are not
// numbers), no "inf"/"nan", nothing else. A text that does not follow the rule is TypeMismatch; a number beyond the
// target's range is Overflow (a value too small for a double reads as 0). Whole-number targets round halves to even
// ("2,5" -> 2, "2009,5" -> 2010).
Conversion<double> strictGermanDouble(const QString& text);
Conversion<float> strictGermanSingle(const QString& text);
Conversion<int16_t> strictGermanInt16(const QString& text);
Conversion<int32_t> strictGermanInt32(const QString& text);

// The leading number of a text, as Val does: digits with '.' as decimal point, stopping at the first other character;
// 0 when there is none.
double val(const QString& text);

} // namespace platform
