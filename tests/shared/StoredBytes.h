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
    StoredBytes& empty() { return bytes({0, 0}); }
    StoredBytes& integer(int16_t v) { return bytes({2, 0}).raw16(v); }
    StoredBytes& boolean(bool v) { return bytes({11, 0}).raw16(v ? -1 : 0); }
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
    StoredBytes& empties(int count)
    {
        for (int i = 0; i < count; ++i)
            empty();
        return *this;
    }
    const QByteArray& data() const { return b_; }

private:
    QByteArray b_;
};
