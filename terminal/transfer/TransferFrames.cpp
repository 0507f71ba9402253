#include "transfer/TransferFrames.h"

namespace kovar::transfer {

QByteArray padded(std::uint64_t value, int width)
{
    return QByteArray::number(static_cast<qulonglong>(value)).rightJustified(width, '0');
}

std::uint64_t byteSum(const QByteArray& bytes)
{
    std::uint64_t sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    return sum;
}

int textFrameSize(TextLayout layout)
{
    return layout == TextLayout::New ? 985 : 992;
}

QByteArray textTrailer(TextLayout layout, bool last, std::uint64_t position, std::uint64_t frameSum)
{
    QByteArray t;
    t.append(Esc);
    t.append(last ? 'G' : Esc);
    if (layout == TextLayout::New)
        t.append(padded(position, 7));
    t.append(padded(frameSum, 6));
    return t;
}

int textPaddingZeros(TextLayout layout, int n, int extra)
{
    return textFrameSize(layout) - n + extra;
}

QByteArray textFrame(TextLayout layout, const QByteArray& data, std::uint64_t position, int extraZeros)
{
    const int n = static_cast<int>(data.size());
    const bool last = n < textFrameSize(layout);
    QByteArray frame = data + textTrailer(layout, last, position, byteSum(data));
    if (last)
        frame.append(QByteArray(textPaddingZeros(layout, n, extraZeros), '0'));
    return frame;
}

QByteArray encodePair(unsigned char b)
{
    QByteArray pair(2, '\0');
    if (b < 32) {
        pair[0] = 'A';
        pair[1] = static_cast<char>(b + 60);
    } else if (b > 200) {
        pair[0] = 'B';
        pair[1] = static_cast<char>(b - 150);
    } else if (b > 127) {
        pair[0] = 'C';
        pair[1] = static_cast<char>(b - 80);
    } else {
        pair[0] = 'y';
        pair[1] = static_cast<char>(b);
    }
    return pair;
}

QByteArray encodePairs(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        out.append(encodePair(static_cast<unsigned char>(c)));
    return out;
}

QByteArray binaryTrailer(bool last, std::uint64_t bytePosition, std::uint64_t frameSum)
{
    QByteArray t;
    t.append(Esc);
    t.append(last ? 'G' : Esc);
    t.append(padded(2 * bytePosition, 7));
    t.append(padded(frameSum, 6));
    t.append(' ');
    return t;
}

int binaryPaddingPairs(int n, int extra)
{
    return BinaryFrameBytes - n + extra;
}

QByteArray binaryFrame(const QByteArray& data, std::uint64_t bytePosition, int extraPairs)
{
    const int n = static_cast<int>(data.size());
    const bool last = n < BinaryFrameBytes;
    const QByteArray pairs = encodePairs(data);
    QByteArray frame = pairs + binaryTrailer(last, bytePosition, byteSum(pairs));
    if (last)
        frame.append(QByteArray(2 * binaryPaddingPairs(n, extraPairs), '0'));
    return frame;
}

QByteArray tyTrailer(std::uint64_t position, std::uint64_t runningSum, bool last)
{
    QByteArray t = padded(position, 7) + padded(runningSum, 9);
    t.append(Esc);
    t.append(last ? 'G' : 'W');
    t.append('\r');
    return t;
}

std::uint64_t tyLastFrameExtraSum(int frameSize, int n)
{
    return 27 + 70ull * static_cast<std::uint64_t>(frameSize - n);
}

TyFrame tyFrame(const QByteArray& data, int frameSize, std::uint64_t offset, std::uint64_t sumBefore)
{
    const int n = static_cast<int>(data.size());
    const bool last = n < frameSize;
    TyFrame f;
    f.sumAfter = sumBefore + byteSum(data);
    f.bytes = data;
    if (last) {
        f.bytes.append(Esc);
        f.bytes.append(QByteArray(frameSize - n, 'F'));
        f.sumAfter += tyLastFrameExtraSum(frameSize, n);
    }
    f.bytes.append(tyTrailer(offset + static_cast<std::uint64_t>(frameSize), f.sumAfter, last));
    return f;
}

int TyHandOver::put(bool inTail)
{
    ++unsent_;
    if (inTail && unsent_ == 1) {
        unsent_ = 0;
        return 1;
    }
    if (unsent_ == Group) {
        unsent_ = 0;
        return Group;
    }
    return 0;
}

int tyPaddingTail(int frameSize)
{
    return frameSize == TySlowFrameSize ? 127 : 128;
}

QList<int> tyHandOverSizes(int length, int tail)
{
    QList<int> sizes;
    TyHandOver h;
    for (int i = 1; i <= length; ++i)
        if (const int k = h.put(i > length - tail))
            sizes.append(k);
    return sizes;
}

} // namespace kovar::transfer
