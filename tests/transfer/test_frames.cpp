// The frames of the acknowledged transfers, byte for byte, with every expected text written out here, and the turns
// the transfer engine hands them to the link in.
#include "transfer/TransferFrames.h"

#include <QStringList>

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

// Bytes 0, 7, 14 ... cycling below 256.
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

QByteArray textBytes(TextLayout layout, const QByteArray& data, std::uint64_t position, int extraZeros)
{
    return TransferFrame::text(layout, data, position, extraZeros).bytes();
}

QByteArray binaryBytes(const QByteArray& data, std::uint64_t bytePosition, int extraPairs)
{
    return TransferFrame::binary(data, bytePosition, extraPairs).bytes();
}

// The turns of a frame, part by part: the part, its paced turns, and the sizes of the texts handed over (runs of
// equal sizes as "count x size").
QString handOver(const TransferFrame& frame)
{
    struct Part {
        FramePart part;
        int paced = 0;
        QList<qsizetype> sizes;
    };
    QList<Part> parts;
    frame.handOver([&](const FrameTurn& t) {
        if (parts.isEmpty() || parts.last().part != t.part)
            parts.append({t.part, 0, {}});
        if (t.paced)
            ++parts.last().paced;
        if (!t.bytes.isEmpty())
            parts.last().sizes.append(t.bytes.size());
        return true;
    });
    static const char* const names[] = {"data", "end mark", "padding", "trailer"};
    QStringList out;
    for (const Part& p : parts) {
        QStringList runs;
        for (qsizetype i = 0; i < p.sizes.size();) {
            qsizetype j = i;
            while (j < p.sizes.size() && p.sizes[j] == p.sizes[i])
                ++j;
            runs << QStringLiteral("%1x%2").arg(j - i).arg(p.sizes[i]);
            i = j;
        }
        out << QStringLiteral("%1 %2p %3").arg(QLatin1String(names[int(p.part)])).arg(p.paced).arg(runs.join(u' '));
    }
    return out.join(QStringLiteral(" | "));
}

// What the turns hand over, joined.
QByteArray handedOver(const TransferFrame& frame)
{
    QByteArray all;
    frame.handOver([&](const FrameTurn& t) {
        all.append(t.bytes);
        return true;
    });
    return all;
}

} // namespace

TEST(TextFrames, EmptyFileOldAndNewLayoutWithBothPaddings)
{
    // New layout: ESC "G" position sum, then 985 zeros (986 for the callers that send one more).
    EXPECT_EQ(textBytes(TextLayout::New, {}, 0, 0), ESC + "G" + "0000000" + "000000" + zeros(985));
    EXPECT_EQ(textBytes(TextLayout::New, {}, 0, 1), ESC + "G" + "0000000" + "000000" + zeros(986));
    // Old layout: no position; 992 or 993 zeros.
    EXPECT_EQ(textBytes(TextLayout::Old, {}, 0, 0), ESC + "G" + "000000" + zeros(992));
    EXPECT_EQ(textBytes(TextLayout::Old, {}, 0, 1), ESC + "G" + "000000" + zeros(993));
}

TEST(TextFrames, FilesOf984And985And1970Bytes)
{
    const QByteArray file = pattern(1970);

    // 984 bytes: one last frame, one zero (two with the extra one).
    const QByteArray d984 = file.left(984);
    EXPECT_EQ(textBytes(TextLayout::New, d984, 984, 0), d984 + ESC + "G" + "0000984" + sum6(d984) + "0");
    EXPECT_EQ(textBytes(TextLayout::New, d984, 984, 1), d984 + ESC + "G" + "0000984" + sum6(d984) + "00");

    // 985 bytes: a full frame and an empty last frame.
    const QByteArray d985 = file.left(985);
    EXPECT_EQ(textBytes(TextLayout::New, d985, 985, 0), d985 + ESC + ESC + "0000985" + sum6(d985));
    EXPECT_EQ(textBytes(TextLayout::New, {}, 985, 0), ESC + "G" + "0000985" + "000000" + zeros(985));

    // 1970 bytes: two full frames (positions 985, 1970), then an empty last frame at 1970.
    const QByteArray second = file.mid(985, 985);
    EXPECT_EQ(textBytes(TextLayout::New, second, 1970, 0), second + ESC + ESC + "0001970" + sum6(second));
    EXPECT_EQ(textBytes(TextLayout::New, {}, 1970, 0), ESC + "G" + "0001970" + "000000" + zeros(985));

    // Every frame is 1000 characters, a last frame with the extra zero 1001.
    EXPECT_EQ(textBytes(TextLayout::New, d985, 985, 0).size(), 1000);
    EXPECT_EQ(textBytes(TextLayout::New, d984, 984, 0).size(), 1000);
    EXPECT_EQ(textBytes(TextLayout::New, d984, 984, 1).size(), 1001);
    EXPECT_EQ(textBytes(TextLayout::Old, file.left(992), 992, 0).size(), 1000);
    EXPECT_EQ(textBytes(TextLayout::Old, file.left(991), 991, 0), file.left(991) + ESC + "G" + sum6(file.left(991)) + "0");
    EXPECT_FALSE(TransferFrame::text(TextLayout::New, d985, 985, 0).last());
    EXPECT_TRUE(TransferFrame::text(TextLayout::New, d984, 984, 0).last());
}

TEST(TextFrames, FileBytesGoUnchangedAndSumsHaveNoModulo)
{
    // 984 x 255 = 250920.
    const TransferFrame full = TransferFrame::text(TextLayout::New, QByteArray(984, char(255)), 984, 0);
    EXPECT_EQ(full.bytes().mid(984), ESC + "G" + "0000984" + "250920" + "0");
    EXPECT_EQ(full.dataSum(), 250920u);
    const QByteArray withEsc = ESC + ESC + "G";
    EXPECT_TRUE(textBytes(TextLayout::New, withEsc, 3, 0).startsWith(withEsc + ESC + "G" + "0000003" + "000125"));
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
    EXPECT_EQ(binaryBytes(file.left(492), 492, 0), p1 + ESC + ESC + "0000984" + sum6(p1) + " ");
    EXPECT_EQ(binaryBytes(file.mid(492, 492), 984, 0), p2 + ESC + ESC + "0001968" + sum6(p2) + " ");
    EXPECT_EQ(binaryBytes(file.mid(984), 1000, 0), p3 + ESC + "G" + "0002000" + sum6(p3) + " " + zeros(952));
    EXPECT_EQ(binaryBytes(file.mid(984), 1000, 1), p3 + ESC + "G" + "0002000" + sum6(p3) + " " + zeros(954));

    // An empty file: ESC "G", seven zeros, six zeros, a blank, then 984 zeros (986 with the extra pair).
    EXPECT_EQ(binaryBytes({}, 0, 0), ESC + "G" + "0000000" + "000000" + " " + zeros(984));
    EXPECT_EQ(binaryBytes({}, 0, 1), ESC + "G" + "0000000" + "000000" + " " + zeros(986));
    // Exactly 492 bytes: the empty last frame also says 984.
    EXPECT_EQ(binaryBytes({}, 492, 0), ESC + "G" + "0000984" + "000000" + " " + zeros(984));
    // The pair "A<" adds 65 + 60.
    EXPECT_EQ(TransferFrame::binary(QByteArray(1, '\0'), 1, 0).dataSum(), 125u);
    EXPECT_EQ(binaryBytes(file.left(492), 492, 0).size(), 1000);
}

TEST(TyFrames, ThreeBytesInBothFrameSizes)
{
    const TransferFrame slow = TransferFrame::ty("abc", TySlowFrameSize, 0, 0);
    EXPECT_EQ(slow.bytes(), QByteArray("abc") + ESC + repeated('F', 8189) + "0008192" + "000573551" + ESC + "G\r");
    EXPECT_EQ(slow.trailerSum(), 573551u);
    const TransferFrame big = TransferFrame::ty("abc", TyFrameSize, 0, 0);
    EXPECT_EQ(big.bytes(), QByteArray("abc") + ESC + repeated('F', 65533) + "0065536" + "004587631" + ESC + "G\r");
    EXPECT_EQ(padded(big.trailerSum(), 8), "04587631");
    EXPECT_EQ(big.dataSum(), 294u);
}

TEST(TyFrames, EmptyTwoFullFramesAndOneShort)
{
    const int N = TyFrameSize;
    // Empty file: ESC, N "F", position N, sum 27 + 70 N.
    EXPECT_EQ(TransferFrame::ty({}, N, 0, 0).bytes(), ESC + repeated('F', N) + "0065536" + "004587547" + ESC + "G\r");

    // 2N bytes: two full frames marked "W", then an empty last frame at 3N.
    const QByteArray file = pattern(2 * N);
    const TransferFrame f1 = TransferFrame::ty(file.left(N), N, 0, 0);
    const TransferFrame f2 = TransferFrame::ty(file.mid(N), N, N, f1.trailerSum());
    const TransferFrame f3 = TransferFrame::ty({}, N, 2 * N, f2.trailerSum());
    EXPECT_EQ(f1.bytes(), file.left(N) + "0065536" + padded(byteSum(file.left(N)), 9) + ESC + "W\r");
    EXPECT_EQ(f1.bytes().size(), N + 19);
    EXPECT_FALSE(f1.last());
    EXPECT_EQ(f2.bytes(), file.mid(N) + "0131072" + padded(byteSum(file), 9) + ESC + "W\r");
    EXPECT_EQ(f3.bytes(), ESC + repeated('F', N) + "0196608" + padded(byteSum(file) + 27 + 70ull * N, 9) + ESC + "G\r");
    EXPECT_EQ(f3.bytes().size(), N + 20);
    EXPECT_TRUE(f3.last());

    // N - 1 bytes: one last frame with a single "F".
    const TransferFrame short1 = TransferFrame::ty(file.left(N - 1), N, 0, 0);
    EXPECT_EQ(short1.bytes().left(N - 1), file.left(N - 1));
    EXPECT_EQ(short1.bytes().mid(N - 1, 2), ESC + "F");
    EXPECT_TRUE(short1.bytes().endsWith(ESC + "G\r"));
}

TEST(NumberFields, WidenNeverCut)
{
    EXPECT_EQ(padded(10000000, 7), "10000000");
    const QByteArray full(985, char(254));
    EXPECT_EQ(textBytes(TextLayout::New, full, 10000000, 0).mid(985), ESC + ESC + "10000000" + "250190");
    // Binary: 5,000,000 bytes are 10,000,000 characters.
    const QByteArray pairs(492, 'a');
    EXPECT_EQ(binaryBytes(pairs, 5000000, 0).mid(984), ESC + ESC + "10000000" + sum6(encodePairs(pairs)) + " ");
    // TY: a sum of a thousand million takes ten digits.
    const QByteArray tyData(TyFrameSize, '\0');
    EXPECT_EQ(TransferFrame::ty(tyData, TyFrameSize, 10027008 - TyFrameSize, 1000000000ull).bytes().mid(TyFrameSize),
              QByteArray("10027008") + "1000000000" + ESC + "W\r");
    // 64-bit sums stay whole.
    EXPECT_EQ(padded(255ull * 3000000000ull, 8), "765000000000");
}

TEST(FrameHandOver, EveryFrameGoesOutWholeInItsTurns)
{
    const int N = TyFrameSize;
    const struct {
        const char* name;
        TransferFrame frame;
        QString turns;
    } rows[] = {
        // Text: a character a paced turn, the trailer in one, the zeros a paced turn each.
        {"text, last of 984", TransferFrame::text(TextLayout::New, pattern(984), 984, 1),
         QStringLiteral("data 984p 984x1 | trailer 0p 1x15 | padding 2p 2x1")},
        {"text, full", TransferFrame::text(TextLayout::New, pattern(985), 985, 1),
         QStringLiteral("data 985p 985x1 | trailer 0p 1x15")},
        {"text, empty, old layout", TransferFrame::text(TextLayout::Old, {}, 0, 0),
         QStringLiteral("trailer 0p 1x8 | padding 992p 992x1")},
        // Binary: a pair a paced turn; each zero pair paced once and sent as two characters.
        {"binary, last of 3", TransferFrame::binary(pattern(3), 3, 0),
         QStringLiteral("data 3p 3x2 | trailer 0p 1x16 | padding 489p 978x1")},
        {"binary, full", TransferFrame::binary(pattern(492), 492, 0), QStringLiteral("data 492p 492x2 | trailer 0p 1x16")},
        // TY: every character paced; texts of 128 until the tail, then single characters; ESC alone.
        {"ty, full", TransferFrame::ty(pattern(N), N, 0, 0), QStringLiteral("data 65536p 511x128 128x1 | trailer 0p 1x19")},
        {"ty, last of 1000", TransferFrame::ty(pattern(1000), N, 0, 0),
         QStringLiteral("data 1000p 7x128 104x1 | end mark 0p 1x1 | padding 64536p 504x128 24x1 | trailer 0p 1x19")},
        {"ty, last of 5", TransferFrame::ty(pattern(5), N, 0, 0),
         QStringLiteral("data 5p 5x1 | end mark 0p 1x1 | padding 65531p 511x128 123x1 | trailer 0p 1x19")},
        // A padding group that ends in the tail still goes whole.
        {"ty, padding of 200", TransferFrame::ty(pattern(N - 200), N, 0, 0),
         QStringLiteral("data 65336p 510x128 56x1 | end mark 0p 1x1 | padding 200p 1x128 72x1 | trailer 0p 1x19")},
        {"ty, empty", TransferFrame::ty({}, N, 0, 0),
         QStringLiteral("end mark 0p 1x1 | padding 65536p 511x128 128x1 | trailer 0p 1x19")},
        // The slow frames' padding tail is 127: a padding of a multiple of 128 goes entirely in texts of 128.
        {"ty slow, padding of 62 x 128", TransferFrame::ty(pattern(256), TySlowFrameSize, 0, 0),
         QStringLiteral("data 256p 1x128 128x1 | end mark 0p 1x1 | padding 7936p 62x128 | trailer 0p 1x19")},
        {"ty slow, last of 3", TransferFrame::ty(pattern(3), TySlowFrameSize, 0, 0),
         QStringLiteral("data 3p 3x1 | end mark 0p 1x1 | padding 8189p 63x128 125x1 | trailer 0p 1x19")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(handOver(r.frame).toStdString(), r.turns.toStdString());
        EXPECT_TRUE(handedOver(r.frame) == r.frame.bytes()) << "the turns hand over the frame, in order";
    }
}

TEST(FrameHandOver, StopsAtTheTurnThatSaysSo)
{
    const TransferFrame frame = TransferFrame::text(TextLayout::New, pattern(10), 10, 0);
    int turns = 0;
    EXPECT_FALSE(frame.handOver([&](const FrameTurn& t) { return ++turns < 3 && t.part == FramePart::Data; }));
    EXPECT_EQ(turns, 3);
    // The units count the data's characters from 1, or its pairs.
    QList<int> units;
    TransferFrame::binary(pattern(3), 3, 0).handOver([&](const FrameTurn& t) {
        if (t.part == FramePart::Data)
            units << t.unit;
        return true;
    });
    EXPECT_EQ(units, QList<int>({1, 2, 3}));
}
