// The simulated controller's data blocks for the visualisation, read back with the test's own reading of the records.
#include "support/WaitUntil.h"

#include "PlantClient.h"

#include "controller-sim/Simulator.h"
#include "controller-sim/VisBlocks.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

using kovartest::waitUntil;
using sim::VisSite;

namespace {

// Every analog record shown with 0 or 1 decimals whose value lies exactly halfway; empty when there is none.
QStringList halfwayValues(const QByteArray& block)
{
    // Lines of the block that fail the check are collected trimmed of their CR LF, so a failure
    // message shows each offending record.
    QStringList found;
    // A record is one of the listed names, two or three digits or spaces, a space, a single mode
    // digit, a space, two digits, then the signed value up to CR LF; capture 1 is the mode and
    // capture 2 the value.
    static const QRegularExpression analog(QStringLiteral("(?:AI|TH|GA|PKT|PT|DF|UDR|PDI|PBE|PBH|PBZ|PEI|AA|MS|HKT|BWT|GR)"
                                                          "[ 0-9]{2,3} ([0-9]) [0-9]{2}(-?[0-9]+)\\r\\n"));
    for (auto it = analog.globalMatch(QString::fromLatin1(block)); it.hasNext();) {
        const auto m = it.next();
        const int mode = m.captured(1).toInt();
        // The sign is dropped so that a negative value is judged by the same digits as a positive
        // one.
        const long long v = std::llabs(m.captured(2).toLongLong());
        // Mode 0 is halfway when the last two digits are 50, e.g. 150 or -350; mode 1 when the
        // last digit is 5, e.g. -25; records of any other mode are never reported.
        if ((mode == 0 && v % 100 == 50) || (mode == 1 && v % 10 == 5))
            found << m.captured(0).trimmed();
    }
    return found;
}

TEST(SimVisBlocks, BlocksChangeFromBlockToBlockAndHoldNoHalfwayValue)
{
    for (VisSite site : {VisSite::A, VisSite::B}) {
        QByteArray previous;
        // Sixty blocks per site, each compared only with the one just before it, so a block may
        // repeat an earlier, non-adjacent one.
        for (int n = 1; n <= 60; ++n) {
            const QByteArray block = sim::visBlock(site, n);
            EXPECT_TRUE(block.endsWith("\r\nVISEND"));
            EXPECT_NE(block, previous) << "block " << n;
            EXPECT_EQ(halfwayValues(block), QStringList()) << "block " << n;
            previous = block;
        }
    }
    const QByteArray a = sim::visBlock(VisSite::A, 1);
    EXPECT_TRUE(a.startsWith("STOE07Kesselst\x94rung   \r\nAI000 1 01"));
    EXPECT_EQ(a.count("\r\nAI"), 42) << "every analog input";
    EXPECT_EQ(a.count("\r\nZZ"), 57);
    EXPECT_TRUE(a.contains("\r\nGR 01 2 020000150\r\n"));
    // With the third argument true, block B ends with ESC ESC v instead of VISEND, as the last
    // check shows.
    const QByteArray b = sim::visBlock(VisSite::B, 1, true);
    EXPECT_TRUE(b.startsWith("STOE007Kesselst\x94rung   \r\nAI001 1 01"));
    EXPECT_TRUE(b.contains("\r\nBH033 0 0000006\r\n"));
    EXPECT_LT(b.indexOf("\r\nBI110"), b.indexOf("\r\nBH007"));
    EXPECT_LT(b.indexOf("\r\nBH037"), b.indexOf("\r\nZZ001"));
    EXPECT_TRUE(b.endsWith("\r\n\x1b\x1bv"));
}

struct VisOptionCase {
    const char* name;
    QStringList options;
    QByteArray ending; // empty: no answer
};

class SimVisOptions : public ::testing::TestWithParam<VisOptionCase> {};

TEST_P(SimVisOptions, EachBareVIsAnsweredAsTheOptionsSay)
{
    const VisOptionCase& c = GetParam();
    sim::Options options;
    // parseOptions returns false when the options are accepted and true when it refuses them, as
    // WrongValuesAreRefused relies on.
    ASSERT_FALSE(sim::parseOptions(QStringList{QStringLiteral("kovar-sim"), QStringLiteral("--plant"),
                                               QStringLiteral("0")}
                                       + c.options,
                                   options));
    sim::Simulator simulator(options);
    kovartest::PlantClient client(simulator);
    ASSERT_TRUE(client.connected);
    QTcpSocket& terminal = client.socket;
    QByteArray& received = client.received;

    terminal.write("v");
    // For the silent case the predicate never holds, so the wait always runs its full 300 ms
    // before checking that nothing arrived.
    if (c.ending.isEmpty()) {
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(received.isEmpty());
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return received.endsWith(c.ending); }));
    const QByteArray first = received;
    terminal.write("v");
    // The size check is needed because the first block already ends with the same ending, which
    // would satisfy the wait at once.
    ASSERT_TRUE(waitUntil([&] { return received.size() > first.size() && received.endsWith(c.ending); }));
    // Only the bytes after the first answer are compared with it.
    EXPECT_NE(received.mid(first.size()), first) << "the second block has other values";
}

INSTANTIATE_TEST_SUITE_P(
    Options, SimVisOptions,
    ::testing::Values(VisOptionCase{"SiteA", {QStringLiteral("--vis"), QStringLiteral("A")}, "\r\nVISEND"},
                      VisOptionCase{"SiteBEndingWithEscEscV",
                                    {QStringLiteral("--vis"), QStringLiteral("B"), QStringLiteral("--vis-end"),
                                     QStringLiteral("esc")},
                                    "\r\n\x1b\x1bv"},
                      VisOptionCase{"Silent", {QStringLiteral("--vis"), QStringLiteral("A"), QStringLiteral("--vis-silent")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimVisOptions, WrongValuesAreRefused)
{
    // An unknown site, --vis without a value, and an unsupported --vis-end value must each be
    // refused.
    for (const QStringList& wrong : {QStringList{QStringLiteral("--vis"), QStringLiteral("C")},
                                     QStringList{QStringLiteral("--vis")},
                                     QStringList{QStringLiteral("--vis-end"), QStringLiteral("crlf")}}) {
        sim::Options options;
        EXPECT_TRUE(sim::parseOptions(QStringList{QStringLiteral("kovar-sim"), QStringLiteral("--pty")} + wrong, options))
            << wrong.join(u' ').toStdString();
    }
}

} // namespace
