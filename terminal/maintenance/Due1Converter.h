#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// A DUE1 listing turned into a BATRAM image. The listing's bytes up to its first "-31111" are ignored, and so are the
// two bytes after it; then each record is a 6-character value field and 2 more bytes (the line end), taken while at
// least 8 bytes are left. Each value becomes a 16-bit two's-complement word, high byte first.
namespace kovar::maintenance {

class Due1Converter {
public:
    struct Result {
        QByteArray words;          // the image: two bytes per record
        QList<int16_t> values;     // the value of each record, as written
        // Fields that are no whole number from -32768 to 32767: the previous record's value (0 for the first) was
        // written in their place.
        int unconvertible = 0;
        int firstUnconvertible = 0; // record number, from 1; 0 when none
        // Skipped byte pairs (after the marker and after each field) that are not CR LF: the listing's lines do not
        // fall on the 8-byte records.
        int oddLineEnds = 0;
        qint64 firstOddLineEnd = -1; // offset of the pair's first byte in the listing, from 0; -1 when none
    };

    static Result convert(const QByteArray& listing);
    // A value field as a 16-bit value: blanks around an optional minus sign and decimal digits; nothing else.
    static bool parseField(const QByteArray& field, int16_t& value);

    // The terminal's lines: each value in decimal with CR LF.
    static QString echo(const Result& result);
    // The warnings a conversion needs, one per line; empty when the listing converted cleanly.
    static QString warnings(const Result& result);
};

} // namespace kovar::maintenance
