/*
 * PrintTo overloads that googletest uses to show QString and QByteArray values quoted in its
 * failure messages.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable Qt strings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Bytes from space to '~' print as they are, any other as \x and two lowercase hex digits: a
// carriage return shows as \x0d.
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"';
    for (char c : b) {
        // The masks keep a negative char within one byte, so byte 0xE9 prints as \xe9.
        if (c >= ' ' && c < 127)
            *os << c;
        else
            *os << "\\x" << "0123456789abcdef"[(c >> 4) & 15] << "0123456789abcdef"[c & 15];
    }
    *os << '"';
}
