#include "support/ConnectionMoves.h"
#include "LinkFixture.h"

#include "link/ReceiveDispatcher.h"

#include "platform/Dialogs.h"
#include "platform/FormTimer.h"
#include "platform/Text.h"
#include "platform/Wait.h"

#include "support/TimeScale.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

#include <optional>

using namespace kovartest;
using kovar::Transport;
using platform::MsgResult;

namespace {

class ArchiveBox : public kovar::CaptureReceiveBox {
public:
    void clearReceiveBox() override { text.clear(); }
    void appendToReceiveBox(const QByteArray& chunk) override { text.append(chunk); }
    QByteArray text;
};

// The LOG file holds the raw chunk (NUL removed, before the umlaut conversion) with time stamps off, and what the
// window shows with them on.
TEST_F(LinkTest, LogHoldsRawChunkWithoutStampsAndShownTextWithStamps)
{
    struct Row {
        bool stamps;
        QByteArray log;
    };
    for (const Row& row : {Row{false, bytes({'A', 'B', 129})}, Row{true, bytes({'A', 'B', 252})}}) {
        link.txtterm.clear();
        link.fields.timeStamps = row.stamps;
        const QString name = row.stamps ? QStringLiteral("on.log") : QStringLiteral("off.log");
        openLog(name);
        receive({bytes({'A', 0, 'B', 129})});
        link.log.mnuCloseLog_Click();
        EXPECT_EQ(fileBytes(name), row.log) << "time stamps " << row.stamps;
        EXPECT_EQ(link.txtterm.text(), QString::fromUtf8("ABü"));
    }
}

TEST_F(LinkTest, UmlautsConvertedOnlyForTheTableCodes)
{
    receive({bytes({132, 'x', 225, 154})});
    EXPECT_EQ(link.txtterm.text(), platform::fromCp1252(bytes({228, 'x', 225, 220})));
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).text(), bytes({228, 'x', 225, 220}));
}

TEST_F(LinkTest, CaptureTakesTheChunkAndNothingElseSeesIt)
{
    ArchiveBox box;
    box.text = "old block";
    link.setCaptureReceiveBox(&box);
    openLog();
    auto& ms = kovar::moduleState();
    ms.captureMode = true;
    ms.captureClearPending = true;
    ms.testWindowOn = true;

    receive({bytes({'C', 'O', 'N', 'N', 'E', 'C', 'T', 132})});
    EXPECT_EQ(box.text, bytes({'C', 'O', 'N', 'N', 'E', 'C', 'T', 228})) << "pending clear: the chunk replaces";
    EXPECT_FALSE(ms.captureClearPending);
    receive({"more"});
    EXPECT_EQ(box.text, bytes({'C', 'O', 'N', 'N', 'E', 'C', 'T', 228, 'm', 'o', 'r', 'e'}));

    EXPECT_TRUE(link.scanner.txtvergl(kovar::LinkLine::Serial).isEmpty());
    EXPECT_TRUE(link.txtterm.text().isEmpty());
    EXPECT_TRUE(fileBytes().isEmpty());
    EXPECT_TRUE(link.txttest10.text().startsWith(QString::fromUtf8("67 C\r\n"))) << "dumped after conversion";
    EXPECT_TRUE(link.txttest10.text().contains(QString::fromUtf8("228 ä\r\n")));
}

TEST_F(LinkTest, CaptureWithoutItsReceiveBoxEndsAndTheChunkTakesTheOrdinaryRoad)
{
    ArchiveBox box;
    link.setCaptureReceiveBox(&box);
    auto& ms = kovar::moduleState();
    ms.captureMode = true;
    receive({"block 1"});
    EXPECT_EQ(box.text, QByteArray("block 1"));

    // The archive window closed without clearing the flag: the next chunk is shown and scanned, not lost.
    link.setCaptureReceiveBox(nullptr);
    receive({"Kessel 1: 71,5"});
    EXPECT_FALSE(ms.captureMode);
    EXPECT_EQ(link.txtterm.text(), QStringLiteral("Kessel 1: 71,5"));
    EXPECT_TRUE(link.scanner.txtvergl(kovar::LinkLine::Serial).text().contains("Kessel 1: 71,5"));
    EXPECT_EQ(box.text, QByteArray("block 1"));
}

struct Route {
    const char* name;
    Transport transport;
    bool showTcpText;
    bool outputOn;
    bool remote;
    // Remote operation runs on the other line's connection.
    bool remoteOfOtherLine;
    bool visLink;
    bool stamps;
    bool shown;
    bool logged;
    bool fed;
    bool emulated;
};

class RouteTest : public LinkTest, public ::testing::WithParamInterface<Route> {};

// Every chunk that is not captured is scanned; exactly one of window, feed and emulator gets it.
TEST_P(RouteTest, ChunkGoesWhereTheFlagsSay)
{
    const Route& r = GetParam();
    QByteArray fed, emulated;
    Transport emulatedFrom = r.transport == Transport::Tcp ? Transport::Serial : Transport::Tcp;
    kovar::ControllerLink::Hooks hooks;
    hooks.FeedVisualisation = [&](const QByteArray& c) { fed += c; };
    hooks.EmulateRemoteDisplay = [&](const QByteArray& c, Transport t, qint64) { emulated += c; emulatedFrom = t; };
    link.setHooks(hooks);
    openLog(); // before remote operation is switched on, which the opening would suspend
    kovar::moduleState().showTcpText = r.showTcpText;
    const Transport other = r.transport == Transport::Tcp ? Transport::Serial : Transport::Tcp;
    // The chunk's line's switch decides; the other line's is set the other way.
    kovartest::switchOutputOff(link.fields.lines.on(r.outputOn ? other : r.transport));
    if (r.remote)
        link.fields.lines.startRemote(r.remoteOfOtherLine ? other : r.transport);
    link.fields.visLinkActive = r.visLink;
    link.fields.timeStamps = r.stamps;

    receive({"data\r"}, r.transport);

    EXPECT_EQ(link.scanner.txtvergl(r.transport).text(), QByteArray("data\r"));
    EXPECT_EQ(link.txtterm.text().startsWith(QLatin1String("data")), r.shown);
    EXPECT_EQ(!fileBytes().isEmpty(), r.logged);
    EXPECT_EQ(fed == "data\r", r.fed);
    EXPECT_EQ(emulated == "data\r", r.emulated);
    EXPECT_TRUE(fed.isEmpty() || emulated.isEmpty());
    if (r.emulated) {
        EXPECT_EQ(emulatedFrom, r.transport);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, RouteTest,
    ::testing::Values(
        //    name, transport, tcpTxt, outOn, remote, otherLine, vis, stamps, shown, logged, fed, emul
        Route{"SerialAlwaysShown", Transport::Serial, false, true, false, false, false,
              false, true, true, false, false},
        Route{"TcpShownWithTcpText", Transport::Tcp, true, true, false, false, false, false, true, true, false, false},
        Route{"TcpHiddenScannedLogged", Transport::Tcp, false, true, false, false, false,
              false, false, true, false, false},
        Route{"TcpHiddenStampsNoLog", Transport::Tcp, false, true, false, false, false,
              true, false, false, false, false},
        Route{"OutputOffNotShown", Transport::Serial, false, false, false, false, false,
              false, false, true, false, false},
        Route{"OutputOffStampsLogged", Transport::Serial, false, false, false, false, false,
              true, false, true, false, false},
        Route{"RemoteWithFeed", Transport::Serial, true, true, true, false, true, false, false, true, true, false},
        Route{"RemoteEmulatedTcp", Transport::Tcp, true, true, true, false, false, false, false, true, false, true},
        Route{"RemoteEmulatedStampsNoLog", Transport::Serial, true, true, true, false, false,
              true, false, false, false, true},
        Route{"OtherLinesFeedLeavesSerialShown", Transport::Serial, false, true, true, true, true,
              false, true, true, false, false},
        Route{"OtherLinesDisplayLeavesTcpHidden", Transport::Tcp, false, true, true, true, false,
              false, false, true, false, false},
        Route{"OtherLinesDisplayLeavesTcpShown", Transport::Tcp, true, true, true, true, false,
              true, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ScanBufferDropsNulsAndKeepsItsCap)
{
    receive({bytes({0, 0, 0})});
    EXPECT_TRUE(link.scanner.txtvergl(kovar::LinkLine::Serial).isEmpty()) << "a chunk of NULs adds nothing";
    receive({bytes({'a', 0, 'b'})});
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).text(), QByteArray("ab"));

    link.scanner.txtvergl(kovar::LinkLine::Serial).setText(QByteArray(50000, 'x'));
    receive({"yz"});
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).size(), 50002) << "exactly 50000 loses nothing";
    QByteArray full(50001, 'x');
    full[499] = 'K';
    link.scanner.txtvergl(kovar::LinkLine::Serial).setText(full);
    receive({"yz"});
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).size(), 50001 - 499 + 2);
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).text().front(), 'K');
}

// A modal window opened inside the chain still gets the next chunk, which runs completely before the outer handling
// goes on; the outer handling keeps its own chunk.
TEST_F(LinkTest, ChunkArrivingDuringModalRunsNestedFirst)
{
    QStringList order;
    kovar::ControllerLink::Hooks hooks;
    hooks.EmulateRemoteDisplay = [&](const QByteArray& chunk, Transport, qint64 chunkAt) {
        order << QStringLiteral("start %1 at %2").arg(QString::fromLatin1(chunk)).arg(chunkAt);
        if (chunk == "outer") {
            link.dispatcher.post("inner", Transport::Serial);
            dialogs->expectMessage(QStringLiteral("modal"), MsgResult::OK, [&] { return order.size() >= 3; });
            platform::msgBox(QStringLiteral("modal"));
        }
        order << QStringLiteral("end ") + QString::fromLatin1(chunk);
    };
    link.setHooks(hooks);
    link.fields.lines.startRemote(kovar::LinkLine::Serial);

    receive({"outer"});

    // Each handling hands its own chunk's place in the line's text on, the nested one too.
    EXPECT_EQ(order, (QStringList{"start outer at 0", "start inner at 5", "end inner", "end outer"}));
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).text(), QByteArray("outerinner"));
}

// A device whose first writes fail.
class FailingFile : public QFile {
public:
    FailingFile(const QString& name, int failures) : QFile(name), failures_(failures) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (failures_ > 0) {
            --failures_;
            setErrorString(QStringLiteral("Datenträger voll"));
            return -1;
        }
        return QFile::writeData(data, len);
    }

private:
    int failures_;
};

class WriteErrorTest : public LinkTest, public ::testing::WithParamInterface<MsgResult> {};

// While the write-error question is open, arriving chunks wait; they run after the answer, one at a time.
TEST_P(WriteErrorTest, ChunksWaitForTheAnswer)
{
    const MsgResult answer = GetParam();
    link.log.setDeviceFactory([](const QString& p) -> std::unique_ptr<QIODevice> {
        auto f = std::make_unique<FailingFile>(p, 1);
        f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        return f;
    });
    QList<bool> states;
    kovar::TerminalLog::Hooks hooks;
    hooks.menuState = [&](bool open) { states << open; };
    link.log.setHooks(hooks);
    openLog();

    bool posted = false;
    QByteArray bufferWhenAnswered;
    dialogs->expectMessage(QStringLiteral("Datenträger voll"), answer, [&] {
        if (!posted) {
            link.dispatcher.post("B", Transport::Serial);
            link.dispatcher.post("C", Transport::Serial);
            posted = true;
            return false;
        }
        QCoreApplication::processEvents();
        bufferWhenAnswered = link.scanner.txtvergl(kovar::LinkLine::Serial).text();
        return true;
    });

    receive({"A"});

    ASSERT_EQ(dialogs->shown().size(), 2);
    EXPECT_EQ(dialogs->shown().back().buttons, platform::MsgButtons::RetryCancel);
    EXPECT_EQ(dialogs->shown().back().icon, platform::MsgIcon::Critical);
    EXPECT_EQ(bufferWhenAnswered, QByteArray()) << "no other chunk was scanned while the question was open";
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).text(), QByteArray("ABC"));
    EXPECT_EQ(link.txtterm.text(), QStringLiteral("ABC"));
    if (answer == MsgResult::Retry) {
        EXPECT_EQ(fileBytes(), QByteArray("ABC"));
        EXPECT_EQ(states, (QList<bool>{true}));
    } else {
        EXPECT_EQ(fileBytes(), QByteArray());
        EXPECT_FALSE(link.log.isOpen());
        EXPECT_EQ(states, (QList<bool>{true, false}));
    }
}

// A controller that goes on sending while the question stays open: what waits is bounded; the text that came first is
// kept, and what the bound drops is handed on as one gap in its place, after the kept text and before what comes once
// the question is answered. The holder hears when the gate closes and opens.
TEST(ReceiveDispatcherTest, WhatWaitsBehindTheGateIsBoundedAndItsGapIsHandedOnInPlace)
{
    kovar::ReceiveDispatcher dispatcher;
    dispatcher.setHeldLimit(10);
    QList<QByteArray> handled;
    QList<bool> gate;
    dispatcher.setChain([&](const QByteArray& chunk, Transport) { handled.append(chunk); });
    dispatcher.setGapHandler([&](qint64 dropped) { handled.append("<gap " + QByteArray::number(dropped) + ">"); });
    dispatcher.setIntakeChanged([&](bool stop) { gate.append(stop); });
    {
        const kovar::ReceiveDispatcher::Hold hold(&dispatcher);
        {
            const kovar::ReceiveDispatcher::Hold nested(&dispatcher);
            for (const QByteArray chunk : {"abcd", "efgh", "ijkl"})
                dispatcher.post(chunk, Transport::Serial);
        }
        // Once the gap is open, no later chunk is kept before it, not even one that would fit.
        dispatcher.post("mnopqrst", Transport::Tcp);
        dispatcher.post("u", Transport::Serial);
        EXPECT_EQ(dispatcher.pendingBytes(), 10);
        EXPECT_EQ(dispatcher.droppedBytes(), 11);
        EXPECT_EQ(gate, (QList<bool>{true}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(handled.isEmpty());
    }
    EXPECT_EQ(gate, (QList<bool>{true, false}));
    dispatcher.post("vw", Transport::Serial);
    dispatcher.drain();
    EXPECT_EQ(handled, (QList<QByteArray>{"abcd", "efgh", "ij", "<gap 11>", "vw"}));
    EXPECT_EQ(dispatcher.pendingBytes(), 0);
    EXPECT_EQ(dispatcher.droppedBytes(), 0);

    // Without the gate nothing is dropped, however much comes.
    handled.clear();
    for (int k = 0; k < 5; ++k)
        dispatcher.post("0123456789", Transport::Serial);
    dispatcher.drain();
    EXPECT_EQ(handled.size(), 5);
    EXPECT_EQ(gate.size(), 2);
}

// The intake of a transport that can make its peer wait stops once the chunks waiting to be handled reach the backlog
// bound, also with no question open, and goes on once they are handled: a chain slower than the plant never lets
// what waits grow without bound, so what comes behind a question never meets the held bound. A question that comes
// and goes meanwhile does not start the intake again.
TEST(ReceiveDispatcherTest, TheIntakeStopsAtTheBacklogBoundAndGoesOnOnceItIsHandled)
{
    kovar::ReceiveDispatcher dispatcher;
    dispatcher.setBacklogLimit(10);
    QList<QByteArray> handled;
    QList<bool> intake;
    dispatcher.setChain([&](const QByteArray& chunk, Transport) { handled.append(chunk); });
    dispatcher.setIntakeChanged([&](bool stop) { intake.append(stop); });
    dispatcher.post("abcd", Transport::Tcp);
    dispatcher.post("efgh", Transport::Tcp);
    EXPECT_TRUE(intake.isEmpty());
    dispatcher.post("ij", Transport::Tcp);
    EXPECT_EQ(intake, (QList<bool>{true}));
    { const kovar::ReceiveDispatcher::Hold question(&dispatcher); }
    EXPECT_EQ(intake, (QList<bool>{true}));

    dispatcher.drain();
    EXPECT_EQ(handled, (QList<QByteArray>{"abcd", "efgh", "ij"}));
    EXPECT_EQ(intake, (QList<bool>{true, false}));
}

INSTANTIATE_TEST_SUITE_P(Answers, WriteErrorTest, ::testing::Values(MsgResult::Retry, MsgResult::Cancel),
                         [](const auto& info) { return info.param == MsgResult::Retry ? "Retry" : "Cancel"; });

} // namespace

// While the gate is held the counts of the waits for an answer stand still, and stay so until the chunks held behind
// the gate have been taken: a wait whose answer lies in them reads it before its count goes on. The hold ends as the
// last of them is taken, before its chain runs, so that a step of that chain that waits for an answer by its count
// ends on it (the chain runs at once: no tick comes before the chunk is read).
TEST(ReceiveDispatcherTest, WaitsCountAgainOnceTheLastChunkHeldBackIsTaken)
{
    kovartest::ScopedTimeScale scale(0.02);
    platform::FormTimer ticker(100, false);
    platform::WaitCounter counter(&ticker);
    // A count that never ran would hang the test: the deadline ends the wait as a failure instead.
    QDeadlineTimer deadline(10000);
    QTimer wake;
    wake.start(50);
    std::optional<bool> stepRanOut;
    kovar::ReceiveDispatcher dispatcher;
    QList<bool> countsStoodWhileHandled;
    dispatcher.setChain([&](const QByteArray& chunk, Transport) {
        countsStoodWhileHandled.append(platform::ReceivedTextHeld::active());
        if (chunk == "\r\n")
            stepRanOut = platform::waitTicks(counter, 3, platform::WaitKind::Answer,
                                             [&] { return !deadline.hasExpired(); });
    });
    {
        const kovar::ReceiveDispatcher::Hold hold(&dispatcher);
        EXPECT_TRUE(platform::ReceivedTextHeld::active());
        dispatcher.post("OK", Transport::Serial);
        dispatcher.post("\r\n", Transport::Serial);
    }
    EXPECT_TRUE(platform::ReceivedTextHeld::active()) << "the text held back has not been read yet";
    dispatcher.drain();
    EXPECT_FALSE(platform::ReceivedTextHeld::active());
    ASSERT_TRUE(stepRanOut.has_value());
    EXPECT_TRUE(*stepRanOut) << "the wait in the last held-back chunk's chain ran out on its count";
    EXPECT_FALSE(deadline.hasExpired());
    dispatcher.post("weiter", Transport::Serial);
    dispatcher.drain();
    EXPECT_EQ(countsStoodWhileHandled, (QList<bool>{true, false, false}));
}
