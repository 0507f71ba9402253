#include "platform/Text.h"

#include <array>

namespace platform {

namespace {

// 0x80..0x9F of code page 1252. The five unassigned codes keep their C1 control code, as the Windows conversion does,
// so that any byte survives a round trip through text.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178,
};

char toByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

// The controller's DOS code for an umlaut and the code this program shows it with. No code on the right appears on
// the left, which makes the conversion idempotent.
constexpr std::array<std::pair<unsigned char, unsigned char>, 6> kUmlauts = {{
    {129, 252}, // ü
    {132, 228}, // ä
    {142, 196}, // Ä
    {148, 246}, // ö
    {153, 214}, // Ö
    {154, 220}, // Ü
}};

} // namespace

QChar fromCp1252(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80 && b < 0xA0)
        return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(b));
}

QString fromCp1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char b : bytes)
        *out++ = fromCp1252(b);
    return text;
}

bool isCp1252(const QString& text)
{
    return fromCp1252(toCp1252(text)) == text;
}

QByteArray toCp1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane is one character, not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes.append('?');
            ++i;
            continue;
        }
        bytes.append(toByte(c.unicode()));
    }
    return bytes;
}

void convertUmlauts(QByteArray& bytes)
{
    for (char& b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u < 129 || u > 154)
            continue;
        for (const auto& [from, to] : kUmlauts)
            if (u == from) {
                b = static_cast<char>(to);
                break;
            }
    }
}

} // namespace platform
