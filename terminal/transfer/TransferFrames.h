#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The frames of the acknowledged transfers, byte for byte. Positions and sums are 64-bit; number fields are written
// with leading zeros to their width and keep every digit of a larger number (they widen, never cut).
namespace kovar::transfer {

inline constexpr char Esc = 27;

// `value` in decimal, with leading zeros to at least `width` digits.
QByteArray padded(std::uint64_t value, int width);
// The sum of the byte values (0 to 255).
std::uint64_t byteSum(const QByteArray& bytes);

// --- text frames ------------------------------------------------------------------------------------------------
// New layout: up to 985 data bytes, ESC, ESC (or "G" in the last frame), the position (7 digits), the frame sum
// (6 digits). Old layout: up to 992 data bytes and no position. The last frame is the first with fewer data bytes
// than the layout's size; it is followed by zeros.
enum class TextLayout { New, Old };

int textFrameSize(TextLayout layout);
// ESC, ESC or "G", the position (new layout), the frame sum.
QByteArray textTrailer(TextLayout layout, bool last, std::uint64_t position, std::uint64_t frameSum);
// Zeros after a last frame of n data bytes: N - n, and `extra` more for callers that send one beyond.
int textPaddingZeros(TextLayout layout, int n, int extra);
// A whole frame as it goes on the line: its data, its trailer, and for a last frame its zeros. `position` is the
// number of file bytes through this frame.
QByteArray textFrame(TextLayout layout, const QByteArray& data, std::uint64_t position, int extraZeros);

// --- byte pairs and binary frames ---------------------------------------------------------------------------------
// Each byte travels as a class letter and a value character, all between 32 and 127: 0..31 "A" b+60; 32..127 "y" b;
// 128..200 "C" b-80; 201..255 "B" b-150.
inline constexpr int BinaryFrameBytes = 492;

QByteArray encodePair(unsigned char byte);
QByteArray encodePairs(const QByteArray& bytes);
// ESC, ESC or "G", twice the byte position (7 digits), the sum of the pair characters (6 digits), a blank.
QByteArray binaryTrailer(bool last, std::uint64_t bytePosition, std::uint64_t frameSum);
// Zero pairs after a last frame of n bytes: 492 - n, and `extra` more.
int binaryPaddingPairs(int n, int extra);
// A whole binary frame: the pairs of `data`, the trailer, and for a last frame two zeros per padding pair.
QByteArray binaryFrame(const QByteArray& data, std::uint64_t bytePosition, int extraPairs);

// --- TY frames ------------------------------------------------------------------------------------------------------
// Full frame: N data bytes, the position (offset of the frame's first byte + N, 7 digits), the running sum (9 digits),
// ESC, "W", CR. Last frame (fewer than N data bytes): the data, ESC, "F" up to N + 1 characters, then the trailer with
// "G". The running sum counts every frame character once: data, and for the last frame its ESC and its "F"s.
inline constexpr int TyFrameSize = 65536;
inline constexpr int TySlowFrameSize = 8192;

QByteArray tyTrailer(std::uint64_t position, std::uint64_t runningSum, bool last);
// What the last frame of n data bytes adds to the running sum beyond its data: its ESC and its padding.
std::uint64_t tyLastFrameExtraSum(int frameSize, int n);

struct TyFrame {
    QByteArray bytes;
    std::uint64_t sumAfter = 0;
};
// A whole TY frame from its data; `offset` is the number of file bytes before it, `sumBefore` the running sum so far.
TyFrame tyFrame(const QByteArray& data, int frameSize, std::uint64_t offset, std::uint64_t sumBefore);

// How the characters of a TY frame are handed to the link: put in one position at a time and counted as unsent; a
// character in the tail of the run that is the only unsent one goes alone, and otherwise 128 unsent characters go
// together. A run of L characters thus leaves in texts of 128 followed by 1 to 128 single characters.
class TyHandOver {
public:
    static constexpr int Group = 128;

    // Puts one character in; returns how many characters (ending with this one) to hand over now: 0, 1 or 128.
    int put(bool inTail);
    void reset() { unsent_ = 0; }

private:
    int unsent_ = 0;
};
// The tail of the data part is its last 128 positions; of the padding its last 128 (frame size 65536) or 127 (8192).
int tyPaddingTail(int frameSize);
// The sizes of the texts a run of `length` characters with a tail of `tail` positions is handed over in.
QList<int> tyHandOverSizes(int length, int tail);

} // namespace kovar::transfer
