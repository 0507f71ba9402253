#pragma once

#include "shared/Variant.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

// The one binary encoding of the settings files, the phone-book and snapshot files and the quarter-hour archives:
// values one after another, little endian, no header, no counts, no padding. Fixed numeric values are written raw;
// a variant is its 16-bit type code and its payload; a fixed array is its elements in index order; a record is its
// fields in order, composed by the caller field by field with the calls below.
namespace kovar {

// A stored variant with a type code outside the known table (the rest of the file cannot be read), or a string
// too long for its 16-bit count.
class TaggedValueError : public std::runtime_error {
public:
    explicit TaggedValueError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

class TaggedValueWriter {
public:
    TaggedValueWriter() = default;

    // Raw fixed types, without type code.
    void writeInt16(int16_t value);
    void writeInt32(int32_t value);
    void writeSingle(float value);
    void writeDouble(double value);
    void writeDate(double days);
    // 0 false, -1 true, as a 16-bit integer.
    void writeBoolean(bool value);
    void writeByte(uint8_t value);

    // Type code and payload. A String longer than 65535 bytes throws TaggedValueError (its count would not fit);
    // nothing is written then.
    void writeVariant(const Variant& value);
    // A fixed array of variants: every element with its own code, no count.
    void writeVariants(std::span<const Variant> values);
    template <std::size_t N> void writeVariants(const std::array<Variant, N>& values)
    {
        writeVariants(std::span<const Variant>(values));
    }

    const QByteArray& bytes() const { return bytes_; }
    QByteArray take() { return std::move(bytes_); }
    void reserve(qsizetype n) { bytes_.reserve(n); }

private:
    QByteArray bytes_;
};

// Reads what the writer wrote, in the same order. Reading beyond the end is no error: every byte past the end reads
// as 0, so a whole variant there is Empty and a whole raw number 0. A value cut by the end takes the bytes that are
// there as its low bytes, the missing high bytes as 0; a String cut by the end keeps only the characters that are
// there (none are invented).
class TaggedValueReader {
public:
    explicit TaggedValueReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    int16_t readInt16();
    int32_t readInt32();
    float readSingle();
    double readDouble();
    double readDate();
    // Not 0 is true.
    bool readBoolean();
    uint8_t readByte();

    // Whatever type the stored code names. A code outside the table throws TaggedValueError (the reader's position is
    // then undefined).
    Variant readVariant();
    void readVariants(std::span<Variant> values);
    template <std::size_t N> void readVariants(std::array<Variant, N>& values)
    {
        readVariants(std::span<Variant>(values));
    }

    qsizetype position() const { return pos_; }
    qsizetype size() const { return bytes_.size(); }
    bool atEnd() const { return pos_ >= bytes_.size(); }

private:
    // n bytes (n <= 8) little endian, zero past the end.
    uint64_t readLittle(int n);

    QByteArray bytes_;
    qsizetype pos_ = 0;
};

} // namespace kovar
