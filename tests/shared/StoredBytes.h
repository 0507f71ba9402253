#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <initializer_list>

// Builds expected file contents byte by byte, independently of the writer under test.
class StoredBytes {
public:
    StoredBytes& bytes(std::initializer_list<int> values)
    {
        for (int v : values)
            b_.append(char(v & 0xFF));
        return *this;
    }
    StoredBytes& raw16(int16_t v) { return bytes({v & 0xFF, (v >> 8) & 0xFF}); }
    StoredBytes& raw32(uint32_t v)
    {
        return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    }
    StoredBytes& raw64(uint64_t v) { return raw32(uint32_t(v)).raw32(uint32_t(v >> 32)); }
    // A raw 8-byte IEEE double (also a raw date).
    StoredBytes& rawDouble(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return raw64(bits);
    }
    StoredBytes& empty() { return bytes({0, 0}); }
    StoredBytes& date(double days) { return bytes({7, 0}).rawDouble(days); }
    // A value with a type code the files never hold, followed by two bytes.
    StoredBytes& unknownType(int code) { return bytes({code & 0xFF, (code >> 8) & 0xFF, 0, 0}); }
    StoredBytes& integer(int16_t v) { return bytes({2, 0}).raw16(v); }
    StoredBytes& boolean(bool v) { return bytes({11, 0}).raw16(v ? -1 : 0); }
    StoredBytes& longValue(int32_t v) { return bytes({3, 0}).raw32(uint32_t(v)); }
    StoredBytes& null() { return bytes({1, 0}); }
    StoredBytes& byteValue(uint8_t v) { return bytes({17, 0, v}); }
    // Currency: the value times 10000 as a 64-bit integer.
    StoredBytes& currencyUnits(int64_t units) { return bytes({6, 0}).raw64(uint64_t(units)); }
    // Single, Date (days since 30.12.1899) and Double variants from their IEEE bit patterns.
    StoredBytes& singleValueBits(uint32_t bits) { return bytes({4, 0}).raw32(bits); }
    StoredBytes& dateBits(uint64_t bits) { return bytes({7, 0}).raw64(bits); }
    // A Double variant from its IEEE bit pattern, written out little endian.
    StoredBytes& doubleBits(uint64_t bits)
    {
        bytes({5, 0});
        for (int i = 0; i < 8; ++i)
            b_.append(char((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    StoredBytes& string(const QByteArray& text)
    {
        bytes({8, 0}).raw16(int16_t(text.size()));
        b_.append(text);
        return *this;
    }
    StoredBytes& strings(int count, const QByteArray& text)
    {
        for (int i = 0; i < count; ++i)
            string(text);
        return *this;
    }
    StoredBytes& longs(int count, int32_t v)
    {
        for (int i = 0; i < count; ++i)
            longValue(v);
        return *this;
    }
    StoredBytes& booleans(int count, bool v)
    {
        for (int i = 0; i < count; ++i)
            boolean(v);
        return *this;
    }
    StoredBytes& integers(int count, int16_t v)
    {
        for (int i = 0; i < count; ++i)
            integer(v);
        return *this;
    }
    StoredBytes& empties(int count)
    {
        for (int i = 0; i < count; ++i)
            empty();
        return *this;
    }
    StoredBytes& append(const QByteArray& raw)
    {
        b_.append(raw);
        return *this;
    }
    const QByteArray& data() const { return b_; }
    qsizetype size() const { return b_.size(); }

private:
    QByteArray b_;
};
