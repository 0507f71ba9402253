// The BATRAM dump reception's own rules on the scan buffer: the pair decoding, one block per chunk, a second dump
// waiting for its own header, an end mark behind a refused block, a block cut short and a file that cannot be made.
// The dump from the simulated controller through the main window is shown by the end-to-end tests.
#include "link/BatramDumpReception.h"
#include "shared/ModuleState.h"

#include "support/FileChecks.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using kovar::BatramDumpReception;
using kovartest::fileBytes;

namespace {

const QByteArray kHeader = "\x1b\x1b" "b1";
const QByteArray kBlockEnd = "\x1b\x1b" "b2";
const QByteArray kEnd = "\x1b\x1b" "b3";

TEST(BatramPairs, DecodeByClassLetter)
{
    struct Row {
        const char* pair;
        std::optional<int> byte;
    };
    for (const Row& r : {Row{"A<", 0}, Row{"A[", 31}, Row{"Bi", 255}, Row{"B3", 201}, Row{"C0", 128},
                         Row{"Cx", 200}, Row{"y ", 32}, Row{"yA", 65}, Row{"DZ", 'Z'}, Row{"A;", std::nullopt},
                         Row{"Bj", std::nullopt}, Row{"C\xb0", std::nullopt}, Row{"C\xaf", 255}}) {
        SCOPED_TRACE(r.pair);
        const std::optional<uint8_t> b = BatramDumpReception::decodePair(r.pair[0], r.pair[1]);
        ASSERT_EQ(b.has_value(), r.byte.has_value());
        if (b) {
            EXPECT_EQ(int(*b), *r.byte);
        }
    }
}

// 100 pairs "y" + character: the bytes are the characters themselves.
QByteArray pairs(char fill)
{
    QByteArray p;
    for (int i = 0; i < 100; ++i)
        p += QByteArray("y") + fill;
    return p;
}

int sumOf(const QByteArray& bytes)
{
    int sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    return sum;
}

QByteArray block(const QByteArray& pairText, int position)
{
    return pairText + QByteArray::number(position).rightJustified(8, '0')
        + QByteArray::number(sumOf(pairText)).rightJustified(6, '0') + kBlockEnd;
}

class DumpTest : public ::testing::Test {
protected:
    DumpTest() : dump(buffer)
    {
        kovar::moduleState() = {};
        BatramDumpReception::Hooks& h = dump.hooks();
        h.send = [this](const QByteArray& text) { sent += text; };
        h.toTerminal = [this](const QString& text) { terminal += text; };
        h.showHint = [this](bool visible) { hint = visible; };
        h.report = [this](const QString& text) { reports << text; };
        dump.setEndedHook([this] { ++ended; });
        target = dir.filePath(QStringLiteral("sicherung.par"));
    }
    ~DumpTest() override { kovar::moduleState() = {}; }

    void feed(const QByteArray& chunk)
    {
        buffer.append(chunk);
        if (kovar::moduleState().batramDumpActive)
            dump.scan(buffer, kovar::LinkLine::Serial);
    }
    bool active() const { return kovar::moduleState().batramDumpActive; }

    QTemporaryDir dir;
    QString target;
    kovar::ScanBuffer buffer;
    BatramDumpReception dump;
    QByteArray sent;
    QString terminal;
    bool hint = false;
    QStringList reports;
    int ended = 0;
};

// Two blocks in one chunk: the second waits for the next chunk.
TEST_F(DumpTest, OneBlockPerChunk)
{
    ASSERT_TRUE(dump.start(target, kovar::LinkLine::Serial));
    EXPECT_TRUE(hint);
    feed("SENDBATB2BIN\r\n" + kHeader + block(pairs('a'), 200) + block(pairs('b'), 400));
    EXPECT_EQ(sent, QByteArray("OKK\r"));
    feed(block(pairs('c'), 600) + kEnd);
    EXPECT_EQ(sent, QByteArray("OKK\rOKK\r"));
    feed(QByteArray());
    EXPECT_EQ(sent, QByteArray("OKK\rOKK\rOKK\r"));
    EXPECT_FALSE(active());
    EXPECT_FALSE(hint);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(fileBytes(target), QByteArray(100, 'a') + QByteArray(100, 'b') + QByteArray(100, 'c'));
    const int total = sumOf(pairs('a')) + sumOf(pairs('b')) + sumOf(pairs('c'));
    EXPECT_EQ(terminal, QStringLiteral("OKKOKKOKK\r\nPC gesCHKSum:  %1\r\nPC gesZeichen: 00000600\r\n")
                            .arg(total, 8, 10, QLatin1Char('0')));
}

// A dump runs on one line: a whole dump's worth of blocks on the other line is neither answered nor written, and stays
// in that line's buffer; its own line's blocks are.
TEST_F(DumpTest, ReadsItsOwnLinesTextOnly)
{
    using kovar::LinkLine;
    kovar::ScanBuffer com1;
    kovar::ScanBuffer socket;
    BatramDumpReception byLine(std::array{&com1, &socket});
    byLine.hooks() = dump.hooks();
    const auto scan = [&](kovar::ScanBuffer& buffer, LinkLine line, const QByteArray& chunk) {
        buffer.append(chunk);
        byLine.scan(buffer, line);
    };
    ASSERT_TRUE(byLine.start(target, LinkLine::Tcp));
    EXPECT_EQ(byLine.line(), LinkLine::Tcp);

    const QByteArray others = kHeader + block(pairs('x'), 200) + kEnd;
    scan(com1, LinkLine::Serial, others);
    EXPECT_EQ(sent, QByteArray());
    EXPECT_FALSE(byLine.batramHeaderSeen);
    EXPECT_EQ(com1.text(), others);
    EXPECT_TRUE(active());

    scan(socket, LinkLine::Tcp, kHeader + block(pairs('a'), 200));
    scan(com1, LinkLine::Serial, block(pairs('y'), 400));
    scan(socket, LinkLine::Tcp, block(pairs('b'), 400) + kEnd);
    EXPECT_EQ(sent, QByteArray("OKK\rOKK\r"));
    EXPECT_FALSE(active());
    EXPECT_EQ(fileBytes(target), QByteArray(100, 'a') + QByteArray(100, 'b'));
}

// A second dump in the same run waits for its own header: a block left over from before it is not taken.
TEST_F(DumpTest, SecondDumpWaitsForItsOwnHeader)
{
    ASSERT_TRUE(dump.start(target, kovar::LinkLine::Serial));
    feed(kHeader + block(pairs('a'), 200) + kEnd);
    ASSERT_FALSE(active());
    ASSERT_TRUE(dump.start(target, kovar::LinkLine::Serial));
    sent.clear();
    feed(block(pairs('x'), 200));
    EXPECT_EQ(sent, QByteArray());
    EXPECT_FALSE(dump.batramHeaderSeen);
    feed(kHeader + block(pairs('b'), 200) + kEnd);
    EXPECT_EQ(sent, QByteArray("OKK\r"));
    EXPECT_EQ(fileBytes(target), QByteArray(100, 'b'));
}

// The end mark written right behind a block that is refused belongs to that block: the dump goes on, and the block
// sent again (with its mark) completes it. Also when the mark comes in a chunk of its own.
TEST_F(DumpTest, EndMarkBehindARefusedBlockDoesNotEndTheDump)
{
    for (bool markApart : {false, true}) {
        SCOPED_TRACE(markApart);
        sent.clear();
        terminal.clear();
        ASSERT_TRUE(dump.start(target, kovar::LinkLine::Serial));
        feed(kHeader + block(pairs('a'), 200));
        QByteArray spoilt = block(pairs('b'), 400);
        spoilt[5] = 'c'; // the sum no longer fits
        if (markApart) {
            feed(spoilt);
            feed(kEnd);
        } else {
            feed(spoilt + kEnd);
        }
        EXPECT_TRUE(active());
        feed(block(pairs('b'), 400) + kEnd);
        EXPECT_FALSE(active());
        EXPECT_EQ(sent, QByteArray("OKK\rERR\rOKK\r"));
        EXPECT_TRUE(terminal.startsWith(QStringLiteral("OKKERR2OKK\r\nPC gesCHKSum:  ")));
        EXPECT_EQ(fileBytes(target), QByteArray(100, 'a') + QByteArray(100, 'b'));
    }
}

// A block whose end comes before its fields are complete is refused like a block with a bad field.
TEST_F(DumpTest, BlockCutShortIsRefused)
{
    ASSERT_TRUE(dump.start(target, kovar::LinkLine::Serial));
    const QByteArray whole = block(pairs('a'), 200);
    feed(kHeader + whole.left(150) + kBlockEnd);
    feed(whole);
    EXPECT_EQ(sent, QByteArray("ERR\rOKK\r"));
    EXPECT_EQ(terminal, QStringLiteral("ERR2OKK"));
}

// A file that cannot be made starts nothing and says why; a running dump stays as it is.
TEST_F(DumpTest, StartThatCannotMakeItsFileChangesNothing)
{
    ASSERT_TRUE(dump.start(target, kovar::LinkLine::Serial));
    feed(kHeader + block(pairs('a'), 200));
    QString error;
    EXPECT_FALSE(dump.start(dir.filePath(QStringLiteral("fehlt/sicherung.par")), kovar::LinkLine::Serial, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(active());
    EXPECT_EQ(dump.batramTotalChars, 200);
    EXPECT_EQ(ended, 0);
    feed(block(pairs('b'), 400) + kEnd);
    EXPECT_EQ(fileBytes(target), QByteArray(100, 'a') + QByteArray(100, 'b'));
}

} // namespace
