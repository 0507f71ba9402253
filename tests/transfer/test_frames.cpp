// The frames of the acknowledged transfers, byte for byte, with every expected text written out here.
#include "transfer/TransferFrames.h"

#include <gtest/gtest.h>

using namespace kovar::transfer;

namespace {

const QByteArray ESC(1, 27);

QByteArray zeros(int n)
{
    return QByteArray(n, '0');
}

QByteArray repeated(char c, int n)
{
    return QByteArray(n, c);
}

// Bytes 0, 1, 2 ... cycling below 256.
QByteArray pattern(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 7 % 256));
    return b;
}

QByteArray sum6(const QByteArray& data)
{
    qint64 s = 0;
    for (char c : data)
        s += static_cast<unsigned char>(c);
    return QByteArray::number(s).rightJustified(6, '0');
}

} // namespace

TEST(TextFrames, EmptyFileOldAndNewLayoutWithBothPaddings)
{
    // New layout: ESC "G" position sum, then 985 zeros (986 for the callers that send one more).
    EXPECT_EQ(textFrame(TextLayout::New, {}, 0, 0), ESC + "G" + "0000000" + "000000" + zeros(985));
    EXPECT_EQ(textFrame(TextLayout::New, {}, 0, 1), ESC + "G" + "0000000" + "000000" + zeros(986));
    // Old layout: no position; 992 or 993 zeros.
    EXPECT_EQ(textFrame(TextLayout::Old, {}, 0, 0), ESC + "G" + "000000" + zeros(992));
    EXPECT_EQ(textFrame(TextLayout::Old, {}, 0, 1), ESC + "G" + "000000" + zeros(993));
}

TEST(TextFrames, FilesOf984And985And1970Bytes)
{
    const QByteArray file = pattern(1970);

    // 984 bytes: one last frame, one zero (two with the extra one).
    const QByteArray d984 = file.left(984);
    EXPECT_EQ(textFrame(TextLayout::New, d984, 984, 0), d984 + ESC + "G" + "0000984" + sum6(d984) + "0");
    EXPECT_EQ(textFrame(TextLayout::New, d984, 984, 1), d984 + ESC + "G" + "0000984" + sum6(d984) + "00");

    // 985 bytes: a full frame and an empty last frame.
    const QByteArray d985 = file.left(985);
    EXPECT_EQ(textFrame(TextLayout::New, d985, 985, 0), d985 + ESC + ESC + "0000985" + sum6(d985));
    EXPECT_EQ(textFrame(TextLayout::New, {}, 985, 0), ESC + "G" + "0000985" + "000000" + zeros(985));

    // 1970 bytes: two full frames (positions 985, 1970), then an empty last frame at 1970.
    const QByteArray second = file.mid(985, 985);
    EXPECT_EQ(textFrame(TextLayout::New, second, 1970, 0), second + ESC + ESC + "0001970" + sum6(second));
    EXPECT_EQ(textFrame(TextLayout::New, {}, 1970, 0), ESC + "G" + "0001970" + "000000" + zeros(985));

    // Every frame is 1000 characters, a last frame with the extra zero 1001.
    EXPECT_EQ(textFrame(TextLayout::New, d985, 985, 0).size(), 1000);
    EXPECT_EQ(textFrame(TextLayout::New, d984, 984, 0).size(), 1000);
    EXPECT_EQ(textFrame(TextLayout::New, d984, 984, 1).size(), 1001);
    EXPECT_EQ(textFrame(TextLayout::Old, file.left(992), 992, 0).size(), 1000);
    EXPECT_EQ(textFrame(TextLayout::Old, file.left(991), 991, 0), file.left(991) + ESC + "G" + sum6(file.left(991)) + "0");
}

TEST(TextFrames, FileBytesGoUnchangedAndSumsHaveNoModulo)
{
    const QByteArray data = QByteArray(984, char(255));
    // 984 x 255 = 250920.
    EXPECT_EQ(textTrailer(TextLayout::New, true, 984, byteSum(data)), ESC + "G" + "0000984" + "250920");
    const QByteArray withEsc = ESC + ESC + "G";
    EXPECT_TRUE(textFrame(TextLayout::New, withEsc, 3, 0).startsWith(withEsc + ESC + "G" + "0000003" + "000125"));
}

TEST(BytePairs, ClassBoundaries)
{
    const struct {
        int byte;
        QByteArray pair;
    } rows[] = {
        {0, "A<"},   {27, "AW"},  {31, "A["},  {32, "y "}, {127, QByteArray("y") + char(127)},
        {128, "C0"}, {200, "Cx"}, {201, "B3"}, {255, "Bi"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(encodePair(static_cast<unsigned char>(r.byte)), r.pair) << r.byte;
    // No pair carries a character below 32 or above 127.
    for (int b = 0; b < 256; ++b) {
        const QByteArray p = encodePair(static_cast<unsigned char>(b));
        for (char c : p)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127) << b;
    }
}

TEST(BinaryFrames, ThousandBytesEmptyFileAndFullFrame)
{
    const QByteArray file = pattern(1000);
    const QByteArray p1 = encodePairs(file.left(492));
    const QByteArray p2 = encodePairs(file.mid(492, 492));
    const QByteArray p3 = encodePairs(file.mid(984));
    EXPECT_EQ(binaryFrame(file.left(492), 492, 0), p1 + ESC + ESC + "0000984" + sum6(p1) + " ");
    EXPECT_EQ(binaryFrame(file.mid(492, 492), 984, 0), p2 + ESC + ESC + "0001968" + sum6(p2) + " ");
    EXPECT_EQ(binaryFrame(file.mid(984), 1000, 0), p3 + ESC + "G" + "0002000" + sum6(p3) + " " + zeros(952));
    EXPECT_EQ(binaryFrame(file.mid(984), 1000, 1), p3 + ESC + "G" + "0002000" + sum6(p3) + " " + zeros(954));

    // An empty file: ESC "G", seven zeros, six zeros, a blank, then 984 zeros (986 with the extra pair).
    EXPECT_EQ(binaryFrame({}, 0, 0), ESC + "G" + "0000000" + "000000" + " " + zeros(984));
    EXPECT_EQ(binaryFrame({}, 0, 1), ESC + "G" + "0000000" + "000000" + " " + zeros(986));
    // Exactly 492 bytes: the empty last frame also says 984.
    EXPECT_EQ(binaryFrame({}, 492, 0), ESC + "G" + "0000984" + "000000" + " " + zeros(984));
    // The pair "A<" adds 65 + 60.
    EXPECT_EQ(byteSum(encodePair(0)), 125u);
    EXPECT_EQ(binaryFrame(file.left(492), 492, 0).size(), 1000);
}

TEST(TyFrames, ThreeBytesInBothFrameSizes)
{
    const TyFrame slow = tyFrame("abc", TySlowFrameSize, 0, 0);
    EXPECT_EQ(slow.bytes, QByteArray("abc") + ESC + repeated('F', 8189) + "0008192" + "000573551" + ESC + "G\r");
    EXPECT_EQ(slow.sumAfter, 573551u);
    const TyFrame big = tyFrame("abc", TyFrameSize, 0, 0);
    EXPECT_EQ(big.bytes, QByteArray("abc") + ESC + repeated('F', 65533) + "0065536" + "004587631" + ESC + "G\r");
    EXPECT_EQ(padded(big.sumAfter, 8), "04587631");
}

TEST(TyFrames, EmptyTwoFullFramesAndOneShort)
{
    const int N = TyFrameSize;
    // Empty file: ESC, N "F", position N, sum 27 + 70 N.
    EXPECT_EQ(tyFrame({}, N, 0, 0).bytes, ESC + repeated('F', N) + "0065536" + "004587547" + ESC + "G\r");

    // 2N bytes: two full frames marked "W", then an empty last frame at 3N.
    const QByteArray file = pattern(2 * N);
    const TyFrame f1 = tyFrame(file.left(N), N, 0, 0);
    const TyFrame f2 = tyFrame(file.mid(N), N, N, f1.sumAfter);
    const TyFrame f3 = tyFrame({}, N, 2 * N, f2.sumAfter);
    EXPECT_EQ(f1.bytes, file.left(N) + "0065536" + padded(byteSum(file.left(N)), 9) + ESC + "W\r");
    EXPECT_EQ(f1.bytes.size(), N + 19);
    EXPECT_EQ(f2.bytes, file.mid(N) + "0131072" + padded(byteSum(file), 9) + ESC + "W\r");
    EXPECT_EQ(f3.bytes, ESC + repeated('F', N) + "0196608" + padded(byteSum(file) + 27 + 70ull * N, 9) + ESC + "G\r");
    EXPECT_EQ(f3.bytes.size(), N + 20);

    // N - 1 bytes: one last frame with a single "F".
    const TyFrame short1 = tyFrame(file.left(N - 1), N, 0, 0);
    EXPECT_EQ(short1.bytes.left(N - 1), file.left(N - 1));
    EXPECT_EQ(short1.bytes.mid(N - 1, 2), ESC + "F");
    EXPECT_TRUE(short1.bytes.endsWith(ESC + "G\r"));
}

TEST(NumberFields, WidenNeverCut)
{
    EXPECT_EQ(padded(10000000, 7), "10000000");
    EXPECT_EQ(textTrailer(TextLayout::New, false, 10000000, 251000), ESC + ESC + "10000000" + "251000");
    // Binary: 5,000,000 bytes are 10,000,000 characters.
    EXPECT_EQ(binaryTrailer(false, 5000000, 123), ESC + ESC + "10000000" + "000123" + " ");
    // TY: a sum of a thousand million takes ten digits.
    EXPECT_EQ(tyTrailer(10027008, 1000000000ull, false), QByteArray("10027008") + "1000000000" + ESC + "W\r");
    // 64-bit sums stay whole.
    EXPECT_EQ(padded(255ull * 3000000000ull, 8), "765000000000");
}

TEST(TyHandOver, WriteBoundaries)
{
    // L = 65536: 511 writes of 128, then 128 single characters.
    QList<int> expected(511, 128);
    expected.append(QList<int>(128, 1));
    EXPECT_EQ(tyHandOverSizes(65536, 128), expected);
    // L = 1000: 7 writes of 128, then 104 singles.
    expected = QList<int>(7, 128) + QList<int>(104, 1);
    EXPECT_EQ(tyHandOverSizes(1000, 128), expected);
    // A run within the tail goes out one by one; an empty run hands over nothing.
    EXPECT_EQ(tyHandOverSizes(5, 128), QList<int>(5, 1));
    EXPECT_TRUE(tyHandOverSizes(0, 128).isEmpty());
    // The slow frames' padding tail of 127: a padding of a multiple of 128 goes entirely in texts of 128.
    EXPECT_EQ(tyHandOverSizes(62 * 128, tyPaddingTail(TySlowFrameSize)).count(1), 0);
    EXPECT_EQ(tyHandOverSizes(256, 127), QList<int>(2, 128));
    // The big frames' padding tail of 128: a group ending in the tail still goes whole, then singles.
    EXPECT_EQ(tyHandOverSizes(200, 128), QList<int>({128}) + QList<int>(72, 1));
}
