/*
 * Builds the exact bytes of text, binary and TY frames together with their sums, and records each
 * part as a segment that says how it is paced and split. Each factory fills `bytes_` and
 * `segments_` in step through append, so the segments, taken in order, cover `bytes_` from start
 * to end. handOver walks those segments with a moving pointer and calls the caller's callback once
 * per turn, stopping when the callback refuses.
 */
#include "transfer/TransferFrames.h"

namespace kovar::transfer {

namespace {

// Characters handed to the link together outside a tail.
constexpr int kGroup = 128;

} // namespace

QByteArray padded(std::uint64_t value, int width)
{
    // Example: padded(42, 7) gives "0000042".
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

QByteArray encodePair(unsigned char b)
{
    QByteArray pair(2, '\0');
    // The b > 200 test comes before b > 127, so 201..255 take "B". Examples: 10 gives "A" and 70;
    // 150 gives "C" and 70; 255 gives "B" and 105.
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

// Adds the characters and their segment together; handOver depends on the segments' lengths
// matching `bytes_` in order.
void TransferFrame::append(FramePart part, const QByteArray& chars, int paceUnit, int sendUnit, int groupTail)
{
    bytes_.append(chars);
    segments_.append({part, chars.size(), paceUnit, sendUnit, groupTail});
}

TransferFrame TransferFrame::text(TextLayout layout, const QByteArray& data, std::uint64_t position, int extraZeros)
{
    const int n = static_cast<int>(data.size());
    TransferFrame f;
    // A frame is last only when short, so a full frame is never last and an empty `data` gives a
    // last frame with padding only.
    f.last_ = n < textFrameSize(layout);
    f.dataSum_ = f.trailerSum_ = byteSum(data);
    QByteArray trailer;
    trailer.append(Esc);
    trailer.append(f.last_ ? 'G' : Esc);
    if (layout == TextLayout::New)
        trailer.append(padded(position, 7));
    trailer.append(padded(f.trailerSum_, 6));

    f.bytes_.reserve(n + trailer.size() + (f.last_ ? textFrameSize(layout) - n + extraZeros : 0));
    f.append(FramePart::Data, data, 1, 1);
    f.append(FramePart::Trailer, trailer, 0, 0);
    if (f.last_)
        f.append(FramePart::Padding, QByteArray(textFrameSize(layout) - n + extraZeros, '0'), 1, 1);
    return f;
}

TransferFrame TransferFrame::binary(const QByteArray& data, std::uint64_t bytePosition, int extraPairs)
{
    const int n = static_cast<int>(data.size());
    const QByteArray pairs = encodePairs(data);
    TransferFrame f;
    f.last_ = n < BinaryFrameBytes;
    // The sum covers the encoded pair characters, not the raw bytes.
    f.dataSum_ = f.trailerSum_ = byteSum(pairs);
    QByteArray trailer;
    trailer.append(Esc);
    trailer.append(f.last_ ? 'G' : Esc);
    // Doubled because every byte becomes two characters; 492 bytes give "0000984".
    trailer.append(padded(2 * bytePosition, 7));
    trailer.append(padded(f.trailerSum_, 6));
    trailer.append(' ');

    f.append(FramePart::Data, pairs, 2, 2);
    f.append(FramePart::Trailer, trailer, 0, 0);
    if (f.last_)
        f.append(FramePart::Padding, QByteArray(2 * (BinaryFrameBytes - n + extraPairs), '0'), 2, 1);
    return f;
}

TransferFrame TransferFrame::ty(const QByteArray& data, int frameSize, std::uint64_t offset, std::uint64_t sumBefore)
{
    const int n = static_cast<int>(data.size());
    TransferFrame f;
    f.last_ = n < frameSize;
    f.dataSum_ = byteSum(data);
    f.trailerSum_ = sumBefore + f.dataSum_;
    f.bytes_.reserve(frameSize + 20);
    f.append(FramePart::Data, data, 1, 1, kGroup);
    if (f.last_) {
        const int count = frameSize - n;
        // 27 is the ESC and 70 is each "F". Example: frame size 8192 with 8000 bytes gives 192
        // "F"s and adds 27 + 13440.
        f.trailerSum_ += 27 + 70ull * static_cast<std::uint64_t>(count);
        f.append(FramePart::EndMark, QByteArray(1, Esc), 0, 0);
        f.append(FramePart::Padding, QByteArray(count, 'F'), 1, 1, frameSize == TySlowFrameSize ? kGroup - 1 : kGroup);
    }
    // The position is offset plus the full frame size even for a short last frame: offset 0 with
    // 100 bytes gives "0065536".
    QByteArray trailer = padded(offset + static_cast<std::uint64_t>(frameSize), 7) + padded(f.trailerSum_, 9);
    trailer.append(Esc);
    trailer.append(f.last_ ? 'G' : 'W');
    trailer.append('\r');
    f.append(FramePart::Trailer, trailer, 0, 0);
    return f;
}

bool TransferFrame::handOver(const std::function<bool(const FrameTurn&)>& turn) const
{
    const char* at = bytes_.constData();
    for (const Segment& s : segments_) {
        if (s.paceUnit == 0) {
            if (!turn({s.part, 1, false, QByteArrayView(at, s.length)}))
                return false;
        } else if (s.groupTail > 0) {
            // A character is held as unsent; the only unsent one in the tail goes alone, otherwise 128 unsent go
            // together.
            int unsent = 0;
            for (qsizetype i = 1; i <= s.length; ++i) {
                ++unsent;
                int k = 0;
                // Every character gets its own paced turn, and a held one gets an empty view.
                // Example: length 130, tail 128: characters 1..128 leave together at turn 128,
                // then 129 and 130 go alone.
                if ((i > s.length - s.groupTail && unsent == 1) || unsent == kGroup) {
                    k = unsent;
                    unsent = 0;
                }
                if (!turn({s.part, static_cast<int>(i), true, QByteArrayView(at + i - k, k)}))
                    return false;
            }
        } else {
            // Integer division drops any remainder; only the first send of each unit is paced.
            const qsizetype units = s.length / s.paceUnit;
            for (qsizetype u = 0; u < units; ++u)
                for (int j = 0; j < s.paceUnit; j += s.sendUnit)
                    if (!turn({s.part, static_cast<int>(u + 1), j == 0,
                               QByteArrayView(at + u * s.paceUnit + j, s.sendUnit)}))
                        return false;
        }
        at += s.length;
    }
    return true;
}

} // namespace kovar::transfer
