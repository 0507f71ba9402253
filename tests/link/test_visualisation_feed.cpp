// Collecting the controller's data blocks for the visualisation, and the item that hands them over.
#include "LinkFixture.h"

#include "support/DdeNamespace.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include "link/VisualisationBridge.h"

#include "platform/DdeFrames.h"

using namespace kovartest;

namespace {

// Fixture that feeds chunks to a VisualisationBridge on the shared link and records every text
// assigned to the link's txttovis item, in order.
class FeedTest : public LinkTest {
protected:
    FeedTest()
    {
        // Every assignment of the item, as the visualisation's link would see it.
        const auto serve = link.txttovis.changed;
        // The earlier change handler is copied into `serve` before it is replaced, so the new
        // handler can record the text and then still run the link's own handling. Capturing
        // `link.txttovis.changed` directly would make the handler call itself.
        link.txttovis.changed = [this, serve](const QByteArray& text) {
            assignments.append(text);
            serve(text);
        };
    }
    // Each chunk goes to FeedVisualisation as its own arrival, which is how the tests split an end
    // mark across calls.
    void feed(const QList<QByteArray>& chunks)
    {
        for (const QByteArray& c : chunks)
            bridge.FeedVisualisation(c);
    }

    ScopedDdeNamespace ns;
    // Declared before `bridge`, which is built with a reference to it; members are initialised in
    // declaration order, so this exists first.
    int16_t visAliveCountdown = 0;
    kovar::VisualisationBridge bridge{link, visAliveCountdown};
    QList<QByteArray> assignments;
};

TEST_F(FeedTest, BlocksAreNumberedFromOneAndWrapAfter30001To20001)
{
    feed({"AI001 1 010002150\r\nVISEND"});
    EXPECT_EQ(link.txttovis.text(), QByteArray("AI001 1 010002150\r\nVISEND1"));
    // After one block the counter is 1. Set to 30000, the next block is numbered 30001, and the
    // counter then reads 20000 rather than 30001, so the block after that gets 20001.
    bridge.visBlockCounter = 30000;
    feed({"VISEND"});
    EXPECT_EQ(link.txttovis.text(), QByteArray("VISEND30001"));
    EXPECT_EQ(bridge.visBlockCounter, 20000);
    feed({"VISEND"});
    EXPECT_EQ(link.txttovis.text(), QByteArray("VISEND20001"));
}

TEST_F(FeedTest, EndMarkSplitAcrossChunksEndsTheBlockWhenItCompletes)
{
    struct Row {
        QList<QByteArray> chunks;
        QByteArray block;
    };
    // All rows share one bridge, so block numbers run on from 1 to 4. The rows also show that
    // "\x1b\x1bv" ends a block like VISEND, even when split over two chunks.
    const QList<Row> rows = {
        {{"AI001", " 1 0100VIS", "END"}, "AI001 1 0100VISEND1"},
        {{"ab", "V", "I", "S", "E", "N", "D"}, "abVISEND2"},
        {{"x\x1b", "\x1bv"}, "x\x1b\x1bv3"},
        {{"\x1b\x1bv"}, "\x1b\x1bv4"},
    };
    for (const Row& row : rows) {
        assignments.clear();
        feed(row.chunks);
        EXPECT_EQ(assignments, (QList<QByteArray>{row.block})) << "one assignment per block";
        // txttovis2 holds what is being collected; it is empty once a block has been handed over.
        EXPECT_TRUE(bridge.txttovis2.isEmpty());
    }
}

TEST_F(FeedTest, TextBehindTheEndMarkInTheSameChunkStaysInTheBlock)
{
    feed({"earlier text ", "xyVISENDzw"});
    EXPECT_EQ(link.txttovis.text(), QByteArray("earlier text xyVISENDzw1"));
    EXPECT_TRUE(bridge.txttovis2.isEmpty());
    feed({"next"});
    // The chunk after a completed block starts a new collection, with no number appended yet.
    EXPECT_EQ(bridge.txttovis2, QByteArray("next"));
}

TEST_F(FeedTest, WithoutAnEndMarkEverythingKeepsCollecting)
{
    const QByteArray part(40000, 'x');
    feed({part, part, "VISEN"});
    EXPECT_TRUE(assignments.isEmpty());
    // 40000 + 40000 + 5 bytes of "VISEN" gives 80005. Adding "D" and the block number "1" gives
    // 80007.
    EXPECT_EQ(bridge.txttovis2.size(), 80005);
    feed({"D"});
    ASSERT_EQ(assignments.size(), 1);
    EXPECT_EQ(assignments[0].size(), 80007) << "blocks are bytes of any length";
}

TEST_F(FeedTest, AnEndlessBlockIsDroppedBeforeTheLinkCouldNotCarryIt)
{
    // A controller that sends on and on without an end mark: what is collected stays below what one frame of the
    // link carries, and a block that ends later is handed over with its end.
    const QByteArray part(1024 * 1024, 'x');
    // 40 chunks of 1 MiB with no end mark: after each one, the collected bytes must stay below one
    // DDE frame's kMaxData.
    for (int k = 0; k < 40; ++k) {
        feed({part});
        ASSERT_LT(bridge.txttovis2.size(), platform::dde::FrameReader::kMaxData);
    }
    feed({"VISE", "ND"});
    ASSERT_EQ(assignments.size(), 1);
    EXPECT_LT(assignments[0].size(), platform::dde::FrameReader::kMaxData);
    EXPECT_TRUE(assignments[0].endsWith("xVISEND1"));
    EXPECT_TRUE(bridge.txttovis2.isEmpty());
}

TEST_F(FeedTest, EndingTheFeedSaysBeendenOnce)
{
    link.fields.visLinkActive = true;
    kovar::EndVisualisationFeed(link);
    // The second call assigns nothing, because the first call cleared visLinkActive.
    kovar::EndVisualisationFeed(link);
    EXPECT_EQ(assignments, (QList<QByteArray>{"BEENDEN"}));
    EXPECT_FALSE(link.fields.visLinkActive);
}

TEST_F(FeedTest, TheItemIsServedToAFollowingVisualisation)
{
    ASSERT_EQ(bridge.serve(), platform::dde::Server::ListenResult::Listening);
    platform::dde::Link follower(QStringLiteral("kovar"), "frmTerminal", "txttovis");
    QList<QByteArray> seen;
    QObject::connect(&follower, &platform::dde::Link::changed, [&](const QByteArray& t) { seen.append(t); });
    follower.open();
    // The block is fed only once the follower's link is Open, so the follower sees both
    // assignments.
    ASSERT_TRUE(waitUntil([&] { return follower.state() == platform::dde::Link::State::Open; }));
    feed({"A VISEND"});
    link.fields.visLinkActive = true;
    kovar::EndVisualisationFeed(link);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<QByteArray>{"A VISEND1", "BEENDEN"}));

    // A second terminal finds the name served.
    kovar::ControllerLink otherLink;
    int16_t otherCountdown = 0;
    kovar::VisualisationBridge other(otherLink, otherCountdown);
    // The second bridge's serve reports the name as taken by the first bridge's server.
    EXPECT_EQ(other.serve(), platform::dde::Server::ListenResult::NameInUse);
}

} // namespace
