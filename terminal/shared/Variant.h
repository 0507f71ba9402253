#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kovar {

class TaggedValueReader;

// Type codes of a stored variant value (the OLE Automation numbering the files use).
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,  // 16-bit signed
    Long = 3,     // 32-bit signed
    Single = 4,   // IEEE 754 single
    Double = 5,   // IEEE 754 double
    Currency = 6, // 64-bit signed, the value times 10000
    Date = 7,     // double: days since 30.12.1899, time of day as the fraction
    String = 8,   // bytes in code page 1252
    Boolean = 11, // 0 false, -1 true
    Byte = 17,    // 8-bit unsigned
};

// True for the codes above; any other code cannot be read from a file.
bool isKnownVarType(uint16_t code);

// A value whose type travels with it, as the settings, phone-book and archive files hold it. It keeps its type code and
// payload exactly, so that values the program never interprets (spare fields, whole stored arrays) are written back
// byte for byte as they were read. A default-constructed Variant is Empty.
class Variant {
public:
    Variant() = default;

    static Variant null();
    static Variant fromInteger(int16_t value);
    static Variant fromLong(int32_t value);
    static Variant fromSingle(float value);
    static Variant fromDouble(double value);
    // The stored 64-bit count of ten-thousandths (12.5 is 125000).
    static Variant fromCurrencyUnits(int64_t units);
    // Days since 30.12.1899, time of day as the fraction.
    static Variant fromDate(double days);
    // A string of code-page-1252 bytes, taken as they are.
    static Variant fromBytes(const QByteArray& bytes);
    // A string from display text; characters outside code page 1252 become '?'.
    static Variant fromText(const QString& text);
    static Variant fromBoolean(bool value);
    static Variant fromByte(uint8_t value);

    VarType type() const { return type_; }
    uint16_t typeCode() const { return static_cast<uint16_t>(type_); }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isString() const { return type_ == VarType::String; }

    // Payload as stored: the whole-number payload of Integer, Long, Currency (units), Boolean (0 / -1) and Byte; the
    // floating payload of Single, Double and Date; the bytes of String. Each is 0 / empty for the other types.
    int64_t rawInt() const { return int_; }
    double rawFloat() const { return float_; }
    const QByteArray& rawBytes() const { return bytes_; }

    // The value as a number, the way the programs compare and calculate with settings: Empty counts as 0, a Boolean as
    // 0 or -1, Currency as its units / 10000, a Date as its day count, a String that reads as a number (German
    // notation, "0,87", blanks around ignored) as that number. Null and any other text give nothing.
    std::optional<double> number() const;
    // number(), nothing read as 0.
    double toDouble() const;
    // number() rounded to a whole number, halves to the even one; nothing when it is not a number or out of range.
    std::optional<int32_t> toInt32() const;
    std::optional<int16_t> toInt16() const;
    // toInt32() with a fallback.
    int toInt(int fallback = 0) const;
    // Not 0 (number() present and not 0).
    bool toBool() const;

    // Numeric comparisons with Empty as 0 and numeric texts as their number. A value that is not a number (Null, other
    // text) is neither above nor below anything, so the test does not hold.
    bool isBelow(double limit) const;
    bool isAbove(double limit) const;

    // Display text as code-page-1252 bytes: a String as it is; numbers in the German notation without grouping
    // (0,87; 14; 1,25); a Boolean as "Wahr" / "Falsch"; a Date as "dd.MM.yyyy hh:mm:ss" (only the date when it has no
    // time of day, only the time when it has no date); Empty and Null as an empty text.
    QByteArray toBytes() const;
    // toBytes() decoded from code page 1252 for widgets and dialogs.
    QString toString() const;

    // Same type code and same payload.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    friend class TaggedValueReader;

    static Variant ofInt(VarType type, int64_t value);
    static Variant ofFloat(VarType type, double value);

    VarType type_ = VarType::Empty;
    int64_t int_ = 0;
    double float_ = 0.0;
    QByteArray bytes_;
};

// Date values: days since 30.12.1899 with the time of day as the fraction (negative days keep a positive fraction).
double toOleDate(const QDateTime& t);
QDateTime fromOleDate(double days);

} // namespace kovar
