/*
 * Writes and reads values as little-endian binary, where each variant is a 16-bit type code
 * followed by its payload, and a string's payload is a 16-bit length followed by its raw bytes.
 * The writer appends to its byte array. The reader moves a position through its byte array and
 * reads zeros past the end instead of failing. It throws TaggedValueError only for a type code
 * outside the switch. The array forms handle each element in order.
 */
#include "shared/TaggedValue.h"

#include <QtEndian>

#include <bit>

namespace kovar {

namespace {

// qToLittleEndian fixes the byte order whatever the host uses; for example, int16_t -2 appends
// 0xFE then 0xFF.
template <typename T> void appendLittle(QByteArray& out, T value)
{
    char buffer[sizeof(T)];
    qToLittleEndian(value, buffer);
    out.append(buffer, qsizetype(sizeof(T)));
}

} // namespace

void TaggedValueWriter::writeInt16(int16_t value)
{
    appendLittle(bytes_, value);
}

void TaggedValueWriter::writeInt32(int32_t value)
{
    appendLittle(bytes_, value);
}

void TaggedValueWriter::writeSingle(float value)
{
    // bit_cast keeps the exact IEEE bits of the float, including NaN payloads and negative zero.
    appendLittle(bytes_, std::bit_cast<uint32_t>(value));
}

void TaggedValueWriter::writeDouble(double value)
{
    appendLittle(bytes_, std::bit_cast<uint64_t>(value));
}

void TaggedValueWriter::writeDate(double days)
{
    writeDouble(days);
}

void TaggedValueWriter::writeBoolean(bool value)
{
    // True is stored with every bit set (-1), and false as 0.
    writeInt16(value ? -1 : 0);
}

void TaggedValueWriter::writeByte(uint8_t value)
{
    bytes_.append(char(value));
}

void TaggedValueWriter::writeVariant(const Variant& value)
{
    // The length field has 16 bits, so a longer string is refused before its type code is
    // appended.
    if (value.type() == VarType::String && value.rawBytes().size() > 0xFFFF)
        throw TaggedValueError(QStringLiteral("Text zu lang zum Speichern (%1 Zeichen, höchstens 65535)")
                                   .arg(value.rawBytes().size()));
    writeInt16(int16_t(value.typeCode()));
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        break;
    case VarType::Integer:
        writeInt16(int16_t(value.rawInt()));
        break;
    case VarType::Boolean:
        writeInt16(int16_t(value.rawInt()));
        break;
    case VarType::Long:
        writeInt32(int32_t(value.rawInt()));
        break;
    case VarType::Single:
        writeSingle(float(value.rawFloat()));
        break;
    case VarType::Double:
    case VarType::Date:
        writeDouble(value.rawFloat());
        break;
    case VarType::Currency:
        appendLittle(bytes_, int64_t(value.rawInt()));
        break;
    case VarType::String:
        // The length passes through uint16_t; for example, 40000 bytes is stored as 0x9C40, and
        // readVariant reads it back unsigned.
        writeInt16(int16_t(uint16_t(value.rawBytes().size())));
        bytes_.append(value.rawBytes());
        break;
    case VarType::Byte:
        writeByte(uint8_t(value.rawInt()));
        break;
    }
}

void TaggedValueWriter::writeVariants(std::span<const Variant> values)
{
    // Check every string first so that a failing array leaves nothing half written.
    for (const Variant& v : values) {
        if (v.type() == VarType::String && v.rawBytes().size() > 0xFFFF)
            throw TaggedValueError(QStringLiteral("Text zu lang zum Speichern (%1 Zeichen, höchstens 65535)")
                                       .arg(v.rawBytes().size()));
    }
    // Once the strings have been checked, writeVariant throws nothing more, so the whole array is
    // appended.
    for (const Variant& v : values)
        writeVariant(v);
}

uint64_t TaggedValueReader::readLittle(int n)
{
    uint64_t value = 0;
    // Bytes past the end count as zero, but pos_ still advances; for example, a single remaining
    // byte 0x34 read as two bytes gives 0x0034.
    for (int i = 0; i < n; ++i, ++pos_) {
        if (pos_ < bytes_.size())
            value |= uint64_t(uint8_t(bytes_[pos_])) << (8 * i);
    }
    return value;
}

int16_t TaggedValueReader::readInt16()
{
    return int16_t(uint16_t(readLittle(2)));
}

int32_t TaggedValueReader::readInt32()
{
    return int32_t(uint32_t(readLittle(4)));
}

float TaggedValueReader::readSingle()
{
    return std::bit_cast<float>(uint32_t(readLittle(4)));
}

double TaggedValueReader::readDouble()
{
    return std::bit_cast<double>(readLittle(8));
}

double TaggedValueReader::readDate()
{
    return readDouble();
}

bool TaggedValueReader::readBoolean()
{
    return readInt16() != 0;
}

uint8_t TaggedValueReader::readByte()
{
    return uint8_t(readLittle(1));
}

Variant TaggedValueReader::readVariant()
{
    const qsizetype start = pos_;
    // Read unsigned, so any code outside the cases falls through to the throw below, which names
    // the offset of the code.
    const uint16_t code = uint16_t(readLittle(2));
    switch (static_cast<VarType>(code)) {
    case VarType::Empty:
        return {};
    case VarType::Null:
        return Variant::null();
    case VarType::Integer:
        return Variant::fromInteger(readInt16());
    case VarType::Long:
        return Variant::fromLong(readInt32());
    case VarType::Single:
        return Variant::fromSingle(readSingle());
    case VarType::Double:
        return Variant::fromDouble(readDouble());
    case VarType::Currency:
        return Variant::fromCurrencyUnits(int64_t(readLittle(8)));
    case VarType::Date:
        return Variant::fromDate(readDouble());
    case VarType::String: {
        const qsizetype count = qsizetype(readLittle(2));
        // Only the bytes that remain are taken, yet pos_ advances by the full count; for example,
        // a count of 10 with 4 bytes left yields 4 bytes, and every later read sees zeros.
        const qsizetype available = qBound(qsizetype(0), bytes_.size() - pos_, count);
        const QByteArray text = bytes_.mid(pos_, available);
        pos_ += count;
        return Variant::fromBytes(text);
    }
    case VarType::Boolean: {
        // Kept as stored, so that an unusual true value (not -1) is written back unchanged.
        Variant v;
        // These fields are set directly rather than through a factory, so the stored int16 stays
        // exactly as read.
        v.type_ = VarType::Boolean;
        v.int_ = readInt16();
        return v;
    }
    case VarType::Byte:
        return Variant::fromByte(readByte());
    }
    throw TaggedValueError(QStringLiteral("Unbekannter Datentyp %1 an Position %2").arg(code).arg(start));
}

void TaggedValueReader::readVariants(std::span<Variant> values)
{
    // If an element throws, the earlier elements are already replaced and the later ones keep
    // their values.
    for (Variant& v : values)
        v = readVariant();
}

} // namespace kovar
