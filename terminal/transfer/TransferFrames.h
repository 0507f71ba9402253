#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <cstdint>
#include <functional>

// The frames of the acknowledged transfers, byte for byte, and the pieces they are handed to the link in. Positions
// and sums are 64-bit; number fields are written with leading zeros to their width and keep every digit of a larger
// number (they widen, never cut).
namespace kovar::transfer {

inline constexpr char Esc = 27;

// `value` in decimal, with leading zeros to at least `width` digits.
QByteArray padded(std::uint64_t value, int width);
// The sum of the byte values (0 to 255).
std::uint64_t byteSum(const QByteArray& bytes);

// Text frames, new layout: up to 985 data bytes; old layout: up to 992. The last frame is the first with fewer data
// bytes than the layout's size.
enum class TextLayout { New, Old };
int textFrameSize(TextLayout layout);

// Binary frames carry up to 492 bytes, each as a class letter and a value character, all between 32 and 127:
// 0..31 "A" b+60; 32..127 "y" b; 128..200 "C" b-80; 201..255 "B" b-150.
inline constexpr int BinaryFrameBytes = 492;
QByteArray encodePair(unsigned char byte);
QByteArray encodePairs(const QByteArray& bytes);

// TY frames: 65536 data bytes, or 8192 in the slow variant.
inline constexpr int TyFrameSize = 65536;
inline constexpr int TySlowFrameSize = 8192;

enum class FramePart { Data, EndMark, Padding, Trailer };

// One turn of handing a frame to the link: the output-buffer wait first when `paced`, then `bytes` as one text unless
// it is empty (a TY character held back for its group).
struct FrameTurn {
    FramePart part = FramePart::Data;
    int unit = 0; // 1-based: the character (text, TY) or byte pair (binary) within its part
    bool paced = false;
    QByteArrayView bytes;
};

// A frame as it goes on the line. The engine hands exactly these bytes to the link, in the turns of handOver().
//
// Text: the data bytes (one a turn, paced), ESC, ESC or "G" in the last frame, the position = file bytes through this
//       frame (7 digits, new layout only), the frame sum (6 digits) in one unpaced turn; after a last frame of n bytes
//       N - n zeros and `extraZeros` more, one a turn, paced.
// Binary: the byte pairs (one pair a turn, paced), then ESC, ESC or "G", twice the byte position (7 digits), the sum
//       of the pair characters (6 digits), a blank in one turn; after a last frame of n bytes 492 - n zero pairs and
//       `extraPairs` more, each a paced "0" and an unpaced "0".
// TY:   the data bytes; in the last frame (fewer than N bytes) ESC alone, unpaced, and "F" up to N + 1 characters;
//       then the position (offset + N, 7 digits), the running sum (9 digits), ESC, "W" or "G" in the last frame, CR,
//       unpaced. Data and padding are paced a character, and leave in texts of 128 until their tail, whose characters
//       go one a turn: the tail is the last 128 data positions, and the last 128 padding positions (127 for N = 8192).
//       The running sum counts every character once: the data, and for the last frame its ESC and its "F"s.
class TransferFrame {
public:
    // `position`: file bytes through this frame.
    static TransferFrame text(TextLayout layout, const QByteArray& data, std::uint64_t position, int extraZeros);
    // `bytePosition`: file bytes through this frame.
    static TransferFrame binary(const QByteArray& data, std::uint64_t bytePosition, int extraPairs);
    // `offset`: file bytes before this frame; `sumBefore`: the running sum of the frames before.
    static TransferFrame ty(const QByteArray& data, int frameSize, std::uint64_t offset, std::uint64_t sumBefore);

    const QByteArray& bytes() const { return bytes_; }
    bool last() const { return last_; }
    // The sum of the data field's characters (binary: of its pair characters).
    std::uint64_t dataSum() const { return dataSum_; }
    // The sum the trailer carries: the data sum; for TY the running sum after this frame.
    std::uint64_t trailerSum() const { return trailerSum_; }

    // Calls `turn` for every turn in sending order; stops and returns false as soon as `turn` returns false.
    bool handOver(const std::function<bool(const FrameTurn&)>& turn) const;

private:
    struct Segment {
        FramePart part;
        qsizetype length;
        int paceUnit;  // characters per paced turn; 0: the whole segment in one unpaced turn
        int sendUnit;  // characters per text within a paced unit
        int groupTail; // above 0: grouped hand-over with a tail of this many positions
    };
    void append(FramePart part, const QByteArray& chars, int paceUnit, int sendUnit, int groupTail = 0);

    QByteArray bytes_;
    QVarLengthArray<Segment, 4> segments_;
    bool last_ = false;
    std::uint64_t dataSum_ = 0;
    std::uint64_t trailerSum_ = 0;
};

} // namespace kovar::transfer
