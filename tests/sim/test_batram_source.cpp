// The simulated controller's BATRAM dump: its encoding, the blocks as they go on the line, how the terminal's answers
// drive it, the faults it makes on demand, and the program's options for it.
#include "controller-sim/BatramDumpSource.h"
#include "controller-sim/Recorder.h"
#include "controller-sim/SimController.h"
#include "controller-sim/Simulator.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using kovartest::waitUntil;
using sim::BatramDumpSource;
using Fault = BatramDumpSource::Fault;

namespace {

// Both sides of each comparison go through Recorder::readable, so a failure prints the escape and
// control bytes in that form.
QString show(const QByteArray& bytes)
{
    return sim::Recorder::readable(bytes);
}

TEST(SimBatram, EachByteBecomesItsClassLetterAndValue)
{
    struct Row {
        int byte;
        QByteArray pair;
    };
    // Worked pairs: bytes 0..31 take letter A with values counting up from '<' (31 gives '[');
    // 32..127 take y with the byte itself; 128..200 take C with values from '0' (200 gives 'x');
    // 201..255 take B with values from '3' (255 gives 'i').
    for (const Row& r : {Row{0, "A<"}, Row{31, "A["}, Row{32, "y "}, Row{127, "y\x7f"}, Row{128, "C0"},
                         Row{200, "Cx"}, Row{201, "B3"}, Row{255, "Bi"}}) {
        SCOPED_TRACE(r.byte);
        EXPECT_EQ(BatramDumpSource::encode(QByteArray(1, char(r.byte))), r.pair);
    }
}

// A controller with its dump source, and what it sends, in pieces as they were sent.
struct DumpLine {
    // The source works through the controller it is given, and everything the controller sends to
    // the terminal is gathered in received.
    explicit DumpLine(const BatramDumpSource::Config& config) : source(controller, config)
    {
        QObject::connect(&controller, &sim::SimController::toTerminal,
                         [this](const QByteArray& b) { received += b; });
    }
    // What the controller sent since the last call, once it has sent something.
    QByteArray next()
    {
        // Waiting for idle output as well as non-empty data means a reply the controller sends in
        // several pieces is taken whole.
        EXPECT_TRUE(waitUntil([&] { return !received.isEmpty() && controller.output().idle(); }));
        const QByteArray got = received;
        received.clear();
        return got;
    }

    sim::SimController controller;
    BatramDumpSource source;
    QByteArray received;
};

QByteArray bytesOf(char fill, int n = 100)
{
    return QByteArray(n, fill);
}

// "OKK" brings the next block, "ERR" the same block again (right, when its first sending was spoilt); the end mark
// follows the last block in its write, or comes after its answer.
TEST(SimBatram, AnswersDriveTheBlocks)
{
    for (bool late : {false, true}) {
        SCOPED_TRACE(late);
        BatramDumpSource::Config config;
        // 100 + 100 + 40 bytes make three blocks; the third is filled to 100 bytes with 60 zeros.
        config.image = bytesOf('a') + bytesOf('b') + bytesOf('c', 40); // the last block is padded with zeros
        // BadSum spoils block 2, counting from 1.
        config.faults = {{Fault::BadSum, 2}};
        config.endAfterAnswer = late;
        DumpLine line(config);
        const QByteArray a = BatramDumpSource::encode(bytesOf('a'));
        const QByteArray b = BatramDumpSource::encode(bytesOf('b'));
        const QByteArray c = BatramDumpSource::encode(bytesOf('c', 40) + QByteArray(60, '\0'));
        // A block is its 200 encoded characters, then the 8-digit position (200, then 400 and
        // 600), then six more characters, then the escape pair and "b2".
        EXPECT_EQ(BatramDumpSource::block(a, 200), a + "00000200" + "021800" + "\x1b\x1b" "b2");

        // With echo on, the command text and "\r\n" come back first, then the start mark
        // "\x1b\x1bb1" and block 1.
        line.controller.fromTerminal("\x01" "SENDBATB2BIN\r");
        EXPECT_EQ(show(line.next()), show("SENDBATB2BIN\r\n\x1b\x1b" "b1" + BatramDumpSource::block(a, 200)));
        line.controller.fromTerminal("OKK\r");
        QByteArray spoilt = BatramDumpSource::block(b, 400);
        // The six characters BadSum changes sit at 208, just after the 200 pairs and the 8
        // position digits.
        spoilt.replace(208, 6, "021901");
        EXPECT_EQ(show(line.next()), show(spoilt));
        line.controller.fromTerminal("ERR\r");
        EXPECT_EQ(show(line.next()), show(BatramDumpSource::block(b, 400)));
        line.controller.fromTerminal("OKK\r");
        const QByteArray last = BatramDumpSource::block(c, 600);
        // Without endAfterAnswer, the end mark "\x1b\x1bb3" goes out in the same write as the last
        // block; with it, the end mark waits for the answer.
        EXPECT_EQ(show(line.next()), show(late ? last : last + "\x1b\x1b" "b3"));
        EXPECT_TRUE(line.source.running());
        line.controller.fromTerminal("OKK\r");
        // The answer to the last block ends the run, even when the end mark has still to be sent.
        EXPECT_FALSE(line.source.running());
        if (late) {
            EXPECT_EQ(show(line.next()), show("\x1b\x1b" "b3"));
        }
        // Answers are recorded without their "\r", in the order given.
        EXPECT_EQ(line.source.answers(), (QList<QByteArray>{"OKK", "ERR", "OKK", "OKK"}));
        // Four sendings: block a, the spoilt b, b again, and c.
        EXPECT_EQ(line.source.blocksSent(), 4);
    }
}

// Each fault spoils the first sending of its block only, as it says.
TEST(SimBatram, FaultsSpoilTheFirstSendingOnly)
{
    const QByteArray pairs = BatramDumpSource::encode(bytesOf('a'));
    const QByteArray right = BatramDumpSource::block(pairs, 200);
    struct Row {
        Fault fault;
        QByteArray first;
    };
    // OutOfRange puts "A0" as the first pair; '0' lies below '<', the lowest value for letter A.
    QByteArray outOfRange = pairs;
    outOfRange.replace(0, 2, "A0");
    QByteArray nonDigit = right;
    // Character 203 lies inside the position digits, which run from 200 to 207.
    nonDigit[203] = 'x';
    QByteArray position = right;
    // WrongPosition gives 400 in place of the block's 200.
    position.replace(200, 8, "00000400");
    for (const Row& r : {Row{Fault::OutOfRange, BatramDumpSource::block(outOfRange, 200)}, Row{Fault::NonDigit, nonDigit},
                         Row{Fault::WrongPosition, position}}) {
        SCOPED_TRACE(int(r.fault));
        BatramDumpSource::Config config;
        config.image = bytesOf('a');
        config.faults = {{r.fault, 1}};
        DumpLine line(config);
        // With echo off, the reply starts directly with the start mark.
        line.controller.setEcho(false);
        line.controller.fromTerminal("\x01" "SENDBIN\r");
        // The image holds one block, so the end mark follows it in the same write.
        EXPECT_EQ(show(line.next()), show("\x1b\x1b" "b1" + r.first + "\x1b\x1b" "b3"));
        line.controller.fromTerminal("ERR\r");
        // After "ERR" the unspoilt block is sent, again with its end mark.
        EXPECT_EQ(show(line.next()), show(right + "\x1b\x1b" "b3"));
    }

    // A duplicate comes after the block's "OKK", once.
    BatramDumpSource::Config config;
    config.image = bytesOf('a') + bytesOf('b');
    config.faults = {{Fault::Duplicate, 1}};
    DumpLine line(config);
    line.controller.setEcho(false);
    line.controller.fromTerminal("\x01" "SENDBIN\r");
    EXPECT_EQ(show(line.next()), show("\x1b\x1b" "b1" + right));
    line.controller.fromTerminal("OKK\r");
    // Duplicate sends block 1 once more after its "OKK", unchanged.
    EXPECT_EQ(show(line.next()), show(right));
    line.controller.fromTerminal("OKK\r");
    // The next "OKK" moves on to block b, whose pairs open the reply with no start mark.
    EXPECT_TRUE(line.next().startsWith(BatramDumpSource::encode(bytesOf('b'))));
}

TEST(SimBatram, ProgramOptions)
{
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("bat.bin"));
    QFile image(imagePath);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(bytesOf('z', 300));
    image.close();

    sim::Options options;
    // parseOptions returns false when the options are accepted and true when it refuses them.
    ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--pty"), QStringLiteral("--batram-image"),
                                    imagePath, QStringLiteral("--batram-fault"), QStringLiteral("sum:2"),
                                    QStringLiteral("--batram-fault"), QStringLiteral("duplicate:3"),
                                    QStringLiteral("--batram-end-late")},
                                   options));
    // The image option reads the named file in full.
    EXPECT_EQ(options.answers.batram.image, bytesOf('z', 300));
    ASSERT_EQ(options.answers.batram.faults.size(), 2);
    EXPECT_EQ(options.answers.batram.faults[0].fault, Fault::BadSum);
    EXPECT_EQ(options.answers.batram.faults[0].block, 2);
    EXPECT_EQ(options.answers.batram.faults[1].fault, Fault::Duplicate);
    EXPECT_TRUE(options.answers.batram.endAfterAnswer);

    // Refused: an image file that does not exist, a fault without a block number, an unknown fault
    // name, and block 0.
    for (const QStringList& wrong : {QStringList{QStringLiteral("--batram-image"), dir.filePath(QStringLiteral("fehlt"))},
                                     QStringList{QStringLiteral("--batram-fault"), QStringLiteral("sum")},
                                     QStringList{QStringLiteral("--batram-fault"), QStringLiteral("crc:1")},
                                     QStringList{QStringLiteral("--batram-fault"), QStringLiteral("sum:0")}}) {
        sim::Options o;
        EXPECT_TRUE(sim::parseOptions(QStringList{QStringLiteral("kovar-sim"), QStringLiteral("--pty")} + wrong, o))
            << wrong.join(u' ').toStdString();
    }
}

} // namespace
