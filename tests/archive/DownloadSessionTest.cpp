// The download's exchange without its window: capture and markers, answers, the range sequencer, the watchdog and the
// ends of a download.
#include "DownloadTestSupport.h"

#include "archive/DownloadSession.h"

#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include "support/FileChecks.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "platform/Clock.h"
#include "platform/FormTimer.h"
#include "platform/Text.h"
#include "platform/Wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kovar::DownloadKind;
using kovar::DownloadSession;
using namespace downloadtest;

namespace {

// The window as the session sees it: everything it is asked to do is written down.
class FakeHost : public DownloadSession::Host {
public:
    FakeHost() { clock.start(); }

    void send(kovar::LinkLine, const QByteArray& text) override
    {
        sent.append(text);
        sentAt.append(clock.elapsed());
    }
    void setStatus(const QString& text) override { statuses.append(text); }
    bool waitTicks(int n, platform::WaitKind kind) override
    {
        if (duringWait)
            std::exchange(duringWait, {})();
        platform::waitTicks(counter, n, kind);
        return open;
    }
    bool alive() const override { return open; }
    kovar::DownloadTarget target() override { return archive.target; }
    void showCaptureBox(bool shown) override { captureBoxShown = shown; }
    void refreshChannels() override { ++refreshes; }
    void evaluateFormulas() override { calls += "evaluate "; }
    void restoreViewDate() override { calls += "restore "; }
    void normaliseViewDate() override { calls += "normalise "; }
    void writeToTerminal(const QByteArray& text) override { terminal += text; }
    void showWatchdog(const QString& seconds, const QString& fileNumber) override
    {
        watchdog = seconds + QStringLiteral(" | ") + fileNumber;
    }
    void tellTooManyChannels() override { calls += "box "; }
    void tellLineBusy() override { calls += "busy "; }
    bool hangUpWhenDone() const override { return hangUp; }
    void startHangUp(kovar::LinkLine line) override
    {
        calls += line == kovar::LinkLine::Tcp ? "Timer20 tcp " : "Timer20 ";
    }
    void startLateHangUp(kovar::LinkLine) override { calls += "Timer31 "; }
    void closeWindow() override
    {
        calls += "close ";
        open = false;
    }

    QByteArray allSent() const { return sent.join(); }
    QString status() const { return statuses.isEmpty() ? QString() : statuses.last(); }

    Target archive{2, true};
    QList<QByteArray> sent;
    QList<qint64> sentAt;
    QStringList statuses;
    QByteArray terminal;
    QString calls;
    QString watchdog;
    int refreshes = 0;
    bool open = true;
    bool hangUp = false;
    bool captureBoxShown = false;
    // Runs at the start of the next wait, inside it.
    std::function<void()> duringWait;
    QElapsedTimer clock;
    platform::FormTimer ticker{100, false};
    platform::WaitCounter counter{&ticker};
};

// A session on its own timers, with the clock at 15 March 2014, 06:15:02 and the run log in a temporary folder.
class DownloadSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kovar::moduleState() = {};
        kovar::settings() = {};
        kovar::phoneBookHooks() = {};
        platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
        kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(dir.filePath(QStringLiteral("lauf.txt")));
        QObject::connect(&watchdog, &platform::FormTimer::tick, [this] { session->watchdogTick(); });
        QObject::connect(&sequencer, &platform::FormTimer::tick, [this] { session->sequencerTick(); });
        fresh();
    }
    void TearDown() override
    {
        platform::Clock::reset();
        kovar::phoneBookHooks() = {};
        kovar::moduleState() = {};
    }

    // A new window and session; the download expects an init block, quarter-hour packets, n = 2.
    void fresh()
    {
        session.reset();
        host = std::make_unique<FakeHost>();
        fields = {};
        fields.downloadPhase = 2;
        host->archive.controllerChannelCount = kovar::Variant::fromInteger(2);
        session = std::make_unique<DownloadSession>(*host, fields, watchdog, sequencer);
        watchdog.setEnabled(false);
        sequencer.setEnabled(false);
    }

    // fresh(), for a plant of an automatic run that keeps its run log, which is empty so far.
    void freshWithRunLog()
    {
        fresh();
        QFile::remove(dir.filePath(QStringLiteral("lauf.txt")));
        kovar::moduleState().autoCollectLogOn = true;
    }

    void feed(const QByteArray& chunk)
    {
        session->appendCaptured(chunk);
        session->dispatch();
    }

    QByteArray runLog() const
    {
        const QString log = dir.filePath(QStringLiteral("lauf.txt"));
        return QFileInfo::exists(log) ? kovartest::fileBytes(log) : QByteArray();
    }

    // Starts a download of the kind (its requests are not looked at again) with the range of 5 and 6 March 2014.
    void start(DownloadKind kind)
    {
        kovartest::ScopedTimeScale fast(0.01);
        ASSERT_TRUE(session->requestDownload(kind, kRange));
        host->sent.clear();
        host->statuses.clear();
    }

    static inline const QByteArray kRange = "05050303201420140606030320142014";
    static inline const QByteArray kInit = "002002" "  bar  bar" "   kW   kW" "Druck Kessel  Druck Kessel  "
                                           "Leistung BHKW Leistung BHKW " + kD5;
    static QByteArray block(int quarter, const QByteArray& values = "    1,50     ***")
    {
        return "050314" + QByteArray::number(quarter).rightJustified(2, '0') + values + kD5;
    }

    QTemporaryDir dir;
    platform::FormTimer watchdog{1000, false};
    platform::FormTimer sequencer{500, false};
    kovar::DownloadFields fields;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<DownloadSession> session;
};

// The download owns the line from before its Ctrl-A to its end (the end marker, the panel closed, the watchdog's
// time-out): nothing of the terminal's own goes into its exchange meanwhile. By hand, a timed-out download listens on
// with the panel left open, the line free: the next operation to take the line ends the listening, capture and all.
// Another operation that owns the line keeps it: a start then sends nothing; by hand the user is told, at the
// controller's request the window closes. The collection's download runs under a share of its run's hold, which keeps
// the line owned to the download's end also when the run is stopped first.
TEST_F(DownloadSessionTest, TheDownloadOwnsTheLineFromItsStartToItsEnd)
{
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    QString heldInTheWait;
    host->duringWait = [&] { heldInTheWait = gate.holder(); };
    start(DownloadKind::ByHand);
    EXPECT_EQ(heldInTheWait, DownloadSession::kHolder) << "before the first wait, behind the Ctrl-A";
    feed(kD4);
    EXPECT_FALSE(gate.busy());

    fresh();
    start(DownloadKind::ByHand);
    for (int second = 0; second <= DownloadSession::kIdleSecondsAllowed; ++second)
        session->watchdogTick();
    EXPECT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
    EXPECT_TRUE(host->open) << "the panel stays";
    EXPECT_FALSE(gate.busy()) << "the timed-out download gives the line free at once";
    EXPECT_TRUE(kovar::moduleState().captureMode) << "and listens on";

    kovar::ControllerOperationGate::Hold other = gate.tryAcquire(QStringLiteral("frmdelsat.Command3_Click"));
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(kovar::moduleState().captureMode) << "the next owner's answers are its own";
    EXPECT_FALSE(host->captureBoxShown);
    for (const DownloadKind kind : {DownloadKind::ByHand, DownloadKind::Requested}) {
        SCOPED_TRACE(kind == DownloadKind::ByHand ? "by hand" : "at the controller's request");
        fresh();
        kovartest::ScopedTimeScale fast(0.01);
        if (kind == DownloadKind::ByHand) {
            EXPECT_TRUE(session->requestDownload(kind, kRange));
        } else {
            session->requestAtControllersCall(kRange);
        }
        EXPECT_TRUE(host->sent.isEmpty());
        EXPECT_EQ(host->calls, kind == DownloadKind::ByHand ? QStringLiteral("busy ") : QStringLiteral("close "));
        EXPECT_FALSE(kovar::moduleState().captureMode);
        EXPECT_TRUE(other.held());
    }

    for (const bool runStopped : {false, true}) {
        SCOPED_TRACE(runStopped ? "the run stopped during the download" : "the run going on");
        fresh();
        {
            kovartest::ScopedTimeScale fast(0.01);
            ASSERT_TRUE(session->requestDownload(DownloadKind::Automatic, kRange, &other));
        }
        EXPECT_EQ(host->allSent(), QByteArray("\x01" "DUE3\r"));
        EXPECT_TRUE(kovar::moduleState().captureMode);
        if (runStopped)
            other.release();
        EXPECT_TRUE(gate.busy());
        EXPECT_FALSE(gate.tryAcquire(QStringLiteral("frmTerminal.Timer11_Timer")).held());
        feed(kD4);
        EXPECT_EQ(other.held(), !runStopped) << "the run's hold stays with the run";
        EXPECT_EQ(gate.busy(), !runStopped) << "the line is free once the download has ended too";
    }
}

// A download by hand whose controller sends again after the time-out takes the line back and goes on: the block is
// stored and answered, the watchdog watches anew, and ESC ESC "D4" ends it with Chr(8). A listening download ends
// with its connection too.
TEST_F(DownloadSessionTest, ATimedOutDownloadByHandGoesOnWhenItsControllerSendsAgain)
{
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    start(DownloadKind::ByHand);
    feed(kInit);
    // The sequencer's ticks: the buffer emptied, then the range sent.
    session->sequencerTick();
    session->sequencerTick();
    feed(kD6);
    feed(block(37));
    const int stored = fields.newRecordCount;
    for (int second = 0; second <= DownloadSession::kIdleSecondsAllowed; ++second)
        session->watchdogTick();
    ASSERT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
    ASSERT_FALSE(gate.busy());
    host->sent.clear();

    feed(block(38));
    EXPECT_TRUE(gate.busy()) << "the download owns the line again";
    EXPECT_EQ(gate.holder(), DownloadSession::kHolder);
    EXPECT_TRUE(watchdog.enabled());
    EXPECT_EQ(fields.newRecordCount, stored + 1);
    EXPECT_EQ(host->allSent(), QByteArray("OK"));
    feed(kD4);
    EXPECT_EQ(host->allSent(), QByteArray("OK\x08"));
    EXPECT_EQ(host->status(), QStringLiteral("Übertragung fertig!"));
    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(kovar::moduleState().captureMode);

    fresh();
    start(DownloadKind::ByHand);
    for (int second = 0; second <= DownloadSession::kIdleSecondsAllowed; ++second)
        session->watchdogTick();
    ASSERT_TRUE(kovar::moduleState().captureMode);
    gate.connectionEnded(kovar::LinkLine::Serial);
    EXPECT_FALSE(kovar::moduleState().captureMode);
    EXPECT_FALSE(gate.connectionBound(kovar::LinkLine::Serial));
    EXPECT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
}

// The connection a download runs on ends (a hang-up, the socket or the port closed): the download ends at once as a
// time-out would, with a status of its own, its capture over, and gives the line back; a connection that ends in the
// wait behind its Ctrl-A gets no request.
TEST_F(DownloadSessionTest, ADownloadEndsWithItsConnection)
{
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    struct Case {
        DownloadKind kind;
        QString status;
        QString calls;
        QByteArray terminal;
    };
    const Case cases[] = {
        {DownloadKind::ByHand, DownloadSession::kConnectionEnded, QString(), QByteArray()},
        {DownloadKind::Automatic, DownloadSession::kConnectionEnded, QStringLiteral("restore Timer20 close "),
         "\r06:15:02 ABBRUCH (Timeout)\r"},
        {DownloadKind::Requested, DownloadSession::kConnectionEnded, QStringLiteral("close "), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        fresh();
        if (c.kind == DownloadKind::Requested) {
            kovartest::ScopedTimeScale fast(0.01);
            ASSERT_TRUE(session->requestAtControllersCall(kRange));
            host->sent.clear();
        } else {
            start(c.kind);
        }
        feed(kInit);
        gate.connectionEnded(kovar::LinkLine::Serial);
        EXPECT_EQ(host->status(), c.status);
        EXPECT_EQ(host->calls, c.calls);
        EXPECT_EQ(host->terminal, c.terminal);
        EXPECT_FALSE(watchdog.enabled());
        EXPECT_FALSE(sequencer.enabled()) << "no range goes out after the end";
        EXPECT_FALSE(gate.busy());
        if (c.kind == DownloadKind::ByHand) {
            EXPECT_FALSE(kovar::moduleState().captureMode);
        }
    }

    fresh();
    host->duringWait = [&] { gate.connectionEnded(kovar::LinkLine::Serial); };
    {
        kovartest::ScopedTimeScale fast(0.01);
        EXPECT_TRUE(session->requestDownload(DownloadKind::ByHand, kRange));
    }
    EXPECT_EQ(host->allSent(), QByteArray("\x01"));
    EXPECT_FALSE(watchdog.enabled());
    EXPECT_FALSE(gate.busy());
}

TEST_F(DownloadSessionTest, CutsAtEveryOffsetGiveTheSameResults)
{
    kovartest::ScopedTimeScale fast(0.01);
    const QByteArray stream = "DUE3\r\n" + kInit + kD6 + block(37) + "   " + block(38, "   -2,25    7,00") + kD4;
    struct Result {
        QList<QByteArray> sent;
        float values[4];
        int records;
        QByteArray unit2;
        bool operator==(const Result& o) const
        {
            return sent == o.sent && std::equal(values, values + 4, o.values) && records == o.records
                   && unit2 == o.unit2;
        }
    };
    auto result = [this] {
        const Target& a = host->archive;
        return Result{host->sent,
                      {a.value(0, 3, 5, 37, 1), a.value(0, 3, 5, 37, 2), a.value(0, 3, 5, 38, 1), a.value(0, 3, 5, 38, 2)},
                      fields.newRecordCount,
                      a.units[2].toBytes()};
    };
    // The echo before the init block makes it no init block; the three blanks make the second block no block.
    const QList<QByteArray> expectedSent = {"ER", "OK", "ER", "\x08"};

    feed(stream);
    const Result whole = result();
    EXPECT_EQ(whole.sent, expectedSent);
    EXPECT_EQ(whole.records, 1);
    EXPECT_EQ(whole.values[0], 1.5f);
    EXPECT_EQ(whole.values[1], -999.0f);
    EXPECT_EQ(host->status(), QStringLiteral("Übertragung fertig!"));

    // Every cut into two chunks, and byte by byte.
    for (qsizetype at = 1; at < stream.size(); ++at) {
        SCOPED_TRACE(at);
        fresh();
        feed(stream.left(at));
        feed(stream.mid(at));
        ASSERT_TRUE(result() == whole);
    }
    fresh();
    for (char c : stream)
        feed(QByteArray(1, c));
    EXPECT_TRUE(result() == whole);

    // The same with a clean init block.
    fresh();
    const QByteArray clean = kInit + kD6 + block(37) + block(38, "   -2,25    7,00") + kD4;
    feed(clean);
    const Result good = result();
    EXPECT_EQ(good.sent, (QList<QByteArray>{"OK", "OK", "OK", "\x08"}));
    EXPECT_EQ(good.unit2, QByteArray("   kW"));
    EXPECT_EQ(good.records, 2);
    for (qsizetype at = 1; at < clean.size(); ++at) {
        SCOPED_TRACE(at);
        fresh();
        feed(clean.left(at));
        feed(clean.mid(at));
        ASSERT_TRUE(result() == good);
    }
}

TEST_F(DownloadSessionTest, TheRangeGoesOutOneSecondAfterTheOkAndHalfASecondAfterEachD7)
{
    const QList<QByteArray> range = {"05", "05", "03", "03", "2014", "2014", "06", "06", "03", "03", "2014", "2014"};
    start(DownloadKind::ByHand);
    watchdog.setEnabled(false);
    feed(kInit);
    ASSERT_EQ(host->sent, QList<QByteArray>{"OK"});
    EXPECT_EQ(host->statuses, QStringList{QStringLiteral("Sende OK")});
    EXPECT_TRUE(sequencer.enabled());
    EXPECT_EQ(sequencer.interval(), 500);
    EXPECT_EQ(session->sequencerTicks(), 4);

    // 0.5 s: the block buffer is emptied; 1.0 s: the range.
    session->sequencerTick();
    EXPECT_EQ(host->status(), QStringLiteral("lösche Textfeld"));
    EXPECT_EQ(fields.downloadPhase, 1);
    EXPECT_TRUE(session->blockBuffer().isEmpty());
    EXPECT_EQ(host->sent.size(), 1);
    session->sequencerTick();
    EXPECT_EQ(host->status(), QStringLiteral("sende Zeitraum"));
    EXPECT_EQ(host->sent.mid(1), range);
    EXPECT_EQ(host->allSent(), "OK" + kRange);
    EXPECT_FALSE(sequencer.enabled());
    EXPECT_EQ(host->refreshes, 1);

    // Each D7: the range again at the next tick; nothing is answered in phase 1.
    for (int i = 0; i < 2; ++i) {
        host->sent.clear();
        feed(kD7);
        EXPECT_TRUE(host->sent.isEmpty());
        EXPECT_TRUE(sequencer.enabled());
        session->sequencerTick();
        EXPECT_EQ(host->sent, range);
        EXPECT_FALSE(sequencer.enabled());
    }

    // With the timers running: at least two ticks of 500 ms after the "OK", and one after a D7.
    kovartest::ScopedTimeScale scale(0.05);
    fresh();
    fields.downloadPhase = 2;
    session->requestDownload(DownloadKind::ByHand, kRange);
    watchdog.setEnabled(false);
    host->sent.clear();
    host->sentAt.clear();
    feed(kInit);
    ASSERT_TRUE(kovartest::waitUntil([&] { return host->sent.size() == 13; }));
    EXPECT_GE(host->sentAt[1] - host->sentAt[0], qint64(2 * 500 * 0.05 * 0.9));
    const qint64 d7 = host->clock.elapsed();
    feed(kD7);
    ASSERT_TRUE(kovartest::waitUntil([&] { return host->sent.size() == 25; }));
    EXPECT_GE(host->sentAt[13] - d7, qint64(500 * 0.05 * 0.9));
    EXPECT_EQ(host->allSent(), "OK" + kRange + kRange);
}

TEST_F(DownloadSessionTest, MarkersAreHandledInTheOrderTheyStand)
{
    start(DownloadKind::ByHand);
    fields.downloadPhase = 1;
    // The go-ahead and the start of the first block in one chunk: the start is kept.
    const QByteArray first = block(37);
    feed(kD6 + first.left(9));
    EXPECT_EQ(fields.downloadPhase, 0);
    EXPECT_TRUE(host->sent.isEmpty());
    feed(first.mid(9));
    EXPECT_EQ(host->sent, QList<QByteArray>{"OK"});
    EXPECT_EQ(host->archive.value(0, 3, 5, 37, 1), 1.5f);

    // The last block and the end in one chunk: answered, and the download ends at once.
    feed(block(38) + kD4 + "text after the end");
    EXPECT_EQ(host->sent, (QList<QByteArray>{"OK", "OK", "\x08"}));
    EXPECT_EQ(host->status(), QStringLiteral("Übertragung fertig!"));
    EXPECT_FALSE(kovar::moduleState().captureMode);
    EXPECT_FALSE(watchdog.enabled());
    EXPECT_EQ(fields.newRecordCount, 2);

    // Kept: a D7 answers the stale block buffer ("ER" in phase 0), and a block while the range is pending is
    // dropped unanswered, after which an init block is awaited.
    fresh();
    start(DownloadKind::ByHand);
    fields.downloadPhase = 0;
    feed(kD7);
    EXPECT_EQ(host->sent, QList<QByteArray>{"ER"});
    EXPECT_EQ(fields.downloadPhase, 1);
    EXPECT_TRUE(sequencer.enabled());
    feed(block(37));
    EXPECT_EQ(host->sent, QList<QByteArray>{"ER"});
    EXPECT_EQ(fields.downloadPhase, 2);
    EXPECT_FALSE(sequencer.enabled());
}

TEST_F(DownloadSessionTest, AChunkDuringTheWaitBeforeAnErIsHandledAfterIt)
{
    start(DownloadKind::ByHand);
    fields.downloadPhase = 0;
    kovartest::ScopedTimeScale fast(0.05);
    host->duringWait = [this] {
        feed(block(38));
        EXPECT_TRUE(host->sent.isEmpty()) << "nothing answered inside the wait";
    };
    feed(block(37, "    1,50        "));
    EXPECT_EQ(host->sent, (QList<QByteArray>{"ER", "OK"}));
    EXPECT_EQ(host->archive.value(0, 3, 5, 38, 1), 1.5f);
    EXPECT_EQ(host->archive.value(0, 3, 5, 37, 1), 1.5f) << "the channel before the fault stays";
    EXPECT_EQ(fields.newRecordCount, 2);
}

// A megabyte without a marker is held to the capture's bound as it comes, and the block it ends reads as it would
// whole: a record block by its wrong length, an init block by its front.
TEST_F(DownloadSessionTest, TextWithoutAMarkerIsHeldToABoundAndReadsAsItWouldWhole)
{
    kovartest::ScopedTimeScale fast(0.01);
    QByteArray digits(4000, '0');
    for (qsizetype i = 0; i < digits.size(); ++i)
        digits[i] = char('0' + i % 10);
    struct Case {
        const char* label;
        int16_t phase;
        QByteArray front; // in front of the megabyte
        QList<QByteArray> answers;
    };
    const Case cases[] = {
        {"record blocks", 0, block(37).chopped(4), {"ER", "OK"}},
        {"an init block", 2, kInit.chopped(4), {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        start(DownloadKind::ByHand);
        fields.downloadPhase = c.phase;
        feed(c.front);
        qsizetype largest = 0;
        for (int i = 0; i < 250; ++i) {
            feed(digits);
            largest = std::max(largest, session->capture().size());
        }
        EXPECT_LE(largest, DownloadSession::kCaptureLimit + digits.size());
        EXPECT_TRUE(session->capture().startsWith(c.front));
        feed(kD5);
        if (c.phase == 0)
            feed(block(38));
        EXPECT_EQ(host->sent, c.answers);
        if (c.phase == 0) {
            EXPECT_EQ(host->archive.value(0, 3, 5, 37, 1), kovar::kNotTransferred);
            EXPECT_EQ(host->archive.value(0, 3, 5, 38, 1), 1.5f);
            EXPECT_EQ(fields.newRecordCount, 1);
        } else {
            EXPECT_EQ(host->archive.units[2].toBytes(), QByteArray("   kW"));
            EXPECT_EQ(host->archive.names[2].toBytes(), QByteArray("Leistung BHKW "));
        }
    }
}

TEST_F(DownloadSessionTest, TheRequestFollowsThePacketSizeUnlessThePhoneBookAsksForQuarterHours)
{
    kovartest::ScopedTimeScale fast(0.01);
    struct Case {
        int16_t packetMode;
        bool viertelcheck;
        QByteArray request;
    };
    for (const Case& c : {Case{0, false, "DUE4\r"}, Case{0, true, "DUE3\r"}, Case{1, false, "DUE3\r"}}) {
        SCOPED_TRACE(c.request.constData());
        fresh();
        kovar::phoneBookHooks().viertelcheck = [&c] { return c.viertelcheck; };
        fields.packetMode = c.packetMode;
        fields.idleSeconds = 7;
        kovar::moduleState().captureClearPending = false;
        ASSERT_TRUE(session->requestDownload(DownloadKind::ByHand, kRange));
        EXPECT_EQ(host->sent, (QList<QByteArray>{"\x01", c.request}));
        EXPECT_EQ(fields.packetMode, c.request == "DUE3\r" ? 1 : 0);
        EXPECT_EQ(fields.downloadPhase, 2);
        EXPECT_EQ(host->status(), QStringLiteral("warte auf Rückmeldung"));
        EXPECT_TRUE(kovar::moduleState().captureMode);
        EXPECT_TRUE(kovar::moduleState().captureClearPending);
        EXPECT_TRUE(host->captureBoxShown);
        EXPECT_TRUE(watchdog.enabled());
        EXPECT_EQ(fields.idleSeconds, 0);
    }
    // At the controller's call: record blocks at once.
    fresh();
    ASSERT_TRUE(session->requestAtControllersCall(kRange));
    EXPECT_EQ(host->sent, (QList<QByteArray>{"\x01", "DUE5\r"}));
    EXPECT_EQ(fields.downloadPhase, 0);
    EXPECT_EQ(session->kind(), DownloadKind::Requested);
}

// A controller quicker than the wait after the request, whose answer ends the download inside that wait: the end
// stands, and no watchdog is started after it to report a time-out.
TEST_F(DownloadSessionTest, ADownloadEndedInTheWaitAfterItsRequestStartsNoWatchdog)
{
    kovartest::ScopedTimeScale fast(0.01);
    struct Case {
        const char* label;
        QByteArray chunk;
        QString status;
    };
    const Case cases[] = {
        {"an init block of too many channels", "003003" + QByteArray(30, 'u') + QByteArray(84, 'n') + kD5,
         QStringLiteral("ÜBERTRAGUNGSFEHLER")},
        {"the end marker", kD4, QStringLiteral("Übertragung fertig!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        // The first wait follows the Ctrl-A, the second the request.
        host->duringWait = [this, &c] { host->duringWait = [this, &c] { feed(c.chunk); }; };
        ASSERT_TRUE(session->requestDownload(DownloadKind::ByHand, kRange));
        EXPECT_EQ(host->status(), c.status);
        EXPECT_FALSE(kovar::moduleState().captureMode);
        EXPECT_FALSE(watchdog.enabled());
    }
}

TEST_F(DownloadSessionTest, TheWatchdogEndsTheDownloadAfter16SecondsWithoutText)
{
    struct Case {
        DownloadKind kind;
        QString calls;
        QByteArray terminal;
        QByteArray log;
        bool capturing;
    };
    const Case cases[] = {
        {DownloadKind::ByHand, QString(), QByteArray(), QByteArray(), true},
        {DownloadKind::Automatic, QStringLiteral("restore Timer20 close "), "\r06:15:02 ABBRUCH (Timeout)\r",
         "06:15:02 ABBRUCH (Timeout)   1\r\n\r\n\r\n", false},
        {DownloadKind::Requested, QStringLiteral("close "), QByteArray(), QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        freshWithRunLog();
        kovar::moduleState().sharedFileNumber = kovar::Variant::fromInteger(1);
        start(c.kind);
        feed("etwas Text");
        for (int s = 1; s <= 15; ++s)
            session->watchdogTick();
        EXPECT_TRUE(watchdog.enabled());
        EXPECT_TRUE(host->calls.isEmpty());
        session->watchdogTick();
        EXPECT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
        EXPECT_FALSE(watchdog.enabled());
        EXPECT_EQ(host->calls, c.calls);
        EXPECT_EQ(host->terminal, c.terminal);
        EXPECT_EQ(runLog(), c.log);
        EXPECT_EQ(kovar::moduleState().captureMode, c.capturing);
        if (c.kind == DownloadKind::Automatic) {
            EXPECT_EQ(host->watchdog, QStringLiteral("16  Timeout 16s | Dateinr. 1"));
            EXPECT_EQ(kovar::moduleState().shownFileNumber.toInt(), 1);
        } else {
            EXPECT_TRUE(host->watchdog.isEmpty());
        }
    }
    // Text resets the idle count; the download's own seconds go on, past 16 bits.
    fresh();
    start(DownloadKind::ByHand);
    fields.downloadSeconds = 40000;
    for (int s = 0; s < 10; ++s)
        session->watchdogTick();
    feed("x");
    for (int s = 0; s < 10; ++s)
        session->watchdogTick();
    EXPECT_TRUE(watchdog.enabled());
    EXPECT_EQ(fields.idleSeconds, 10);
    EXPECT_EQ(fields.downloadSeconds, 40020);
}

TEST_F(DownloadSessionTest, TheEndOfADownload)
{
    struct Case {
        const char* label;
        DownloadKind kind;
        int records;
        bool hangUp;
        QString calls;
        QByteArray terminal;
        QByteArray log;
    };
    const Case cases[] = {
        {"collection, no record", DownloadKind::Automatic, 0, false, QStringLiteral("restore evaluate Timer20 close "),
         "\r06:15:02 FERTIG! 0!!!!!!!!!! neue 1/4h-Daten \r", "06:15:02 FERTIG! 0 neue 1/4h-Daten   3\r\n\r\n\r\n"},
        {"collection, one record", DownloadKind::Automatic, 1, false, QStringLiteral("restore evaluate Timer20 close "),
         "\r06:15:02 FERTIG! 1!!!!!!!!!! neue 1/4h-Daten \r", "06:15:02 FERTIG! 1 neue 1/4h-Daten   3\r\n\r\n\r\n"},
        {"collection, two records", DownloadKind::Automatic, 2, false, QStringLiteral("restore evaluate Timer20 close "),
         "\r06:15:02 FERTIG! 2 neue 1/4h-Daten \r", "06:15:02 FERTIG! 2 neue 1/4h-Daten   3\r\n\r\n\r\n"},
        {"by hand", DownloadKind::ByHand, 2, false, QString(), {}, {}},
        {"by hand, hang up when done", DownloadKind::ByHand, 2, true,
         QStringLiteral("Timer31 normalise evaluate close "), {}, {}},
        {"the controller's request", DownloadKind::Requested, 2, true, QStringLiteral("evaluate close "), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshWithRunLog();
        kovar::moduleState().shownFileNumber = kovar::Variant::fromInteger(3);
        host->hangUp = c.hangUp;
        start(c.kind);
        fields.downloadPhase = 0;
        fields.newRecordCount = 0;
        for (int q = 1; q <= c.records; ++q)
            feed(block(q));
        sequencer.setEnabled(true);
        feed(kD4);
        EXPECT_EQ(host->sent.last(), QByteArray("\x08"));
        EXPECT_EQ(host->status(), QStringLiteral("Übertragung fertig!"));
        EXPECT_FALSE(host->captureBoxShown);
        EXPECT_FALSE(kovar::moduleState().captureMode);
        EXPECT_FALSE(watchdog.enabled());
        EXPECT_FALSE(sequencer.enabled()) << "no range after the end";
        EXPECT_EQ(host->calls, c.calls);
        EXPECT_EQ(host->terminal, c.terminal);
        EXPECT_EQ(runLog(), c.log);
    }
}

// Ten "ER" in a row for one block end the download as the watchdog would.
TEST_F(DownloadSessionTest, TenErrorsInARowEndTheDownloadAsATimeOut)
{
    kovartest::ScopedTimeScale fast(0.01);
    kovar::moduleState().autoCollectLogOn = true;
    // The watchdog shows the file number, and keeps it for the log.
    kovar::moduleState().sharedFileNumber = kovar::Variant::fromInteger(2);
    start(DownloadKind::Automatic);
    session->watchdogTick();
    fields.downloadPhase = 0;
    const QByteArray tooLong = "05031437" "    1,50" "    2,50 " + kD5;
    for (int i = 0; i < 9; ++i)
        feed(tooLong);
    feed(block(37));
    EXPECT_EQ(session->errorsInARow(), 0) << "an OK starts the count again";
    for (int i = 0; i < 9; ++i)
        feed(tooLong);
    EXPECT_TRUE(host->calls.isEmpty());
    feed(tooLong);
    EXPECT_EQ(host->sent.count("ER"), 19);
    EXPECT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
    EXPECT_EQ(host->calls, QStringLiteral("restore Timer20 close "));
    EXPECT_EQ(host->terminal, QByteArray("\r06:15:02 ABBRUCH (Timeout)\r"));
    EXPECT_EQ(runLog(), QByteArray("06:15:02 ABBRUCH (Timeout)   2\r\n\r\n\r\n"));

    // By hand nothing more is answered, and the line is given back.
    fresh();
    start(DownloadKind::ByHand);
    fields.downloadPhase = 0;
    for (int i = 0; i < 12; ++i)
        feed(tooLong);
    EXPECT_EQ(host->sent.count("ER"), 10);
    EXPECT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
    EXPECT_FALSE(kovar::moduleState().captureMode);
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

// A controller that refuses every range with ESC ESC "D7": the range goes out again kRangeRepeats times in a row, the
// next "D7" ends the download as the watchdog's time-out does. A stored record starts the count anew.
TEST_F(DownloadSessionTest, AControllerRefusingEveryRangeEndsTheDownloadAsATimeOut)
{
    const int repeats = DownloadSession::kRangeRepeats;
    ASSERT_GE(repeats, 3);
    ASSERT_LE(repeats, 10);
    struct Case {
        DownloadKind kind;
        QString calls;
        QByteArray terminal;
        QByteArray log;
    };
    const Case cases[] = {
        {DownloadKind::Automatic, QStringLiteral("restore Timer20 close "), "\r06:15:02 ABBRUCH (Timeout)\r",
         "06:15:02 ABBRUCH (Timeout)   5\r\n\r\n\r\n"},
        {DownloadKind::ByHand, QString(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        freshWithRunLog();
        kovar::moduleState().sharedFileNumber = kovar::Variant::fromInteger(5);
        start(c.kind);
        session->watchdogTick();
        // The first range after the init block, then one record stored after a refusal: the count starts anew.
        feed(kInit);
        session->sequencerTick();
        session->sequencerTick();
        feed(kD7);
        session->sequencerTick();
        feed(kD6 + block(1));
        feed(kD7);
        session->sequencerTick();
        int ranges = 0;
        while (host->open && ranges < 20) {
            feed(kD7);
            if (!sequencer.enabled())
                break;
            session->sequencerTick();
            ++ranges;
        }
        // With the refusal before the record: `repeats` ranges in a row after it, counting the one that followed it.
        EXPECT_EQ(ranges, repeats - 1);
        EXPECT_EQ(host->allSent().count(kRange), 3 + repeats - 1);
        EXPECT_EQ(host->status(), QStringLiteral("Timeout (keine Reaktion)"));
        EXPECT_FALSE(watchdog.enabled());
        EXPECT_EQ(host->calls, c.calls);
        EXPECT_EQ(host->terminal, c.terminal);
        EXPECT_EQ(runLog(), c.log);
        // By hand the capture ends with the line, and no further range goes out.
        if (c.kind == DownloadKind::ByHand) {
            EXPECT_FALSE(kovar::moduleState().captureMode);
            feed(kD7);
            EXPECT_FALSE(sequencer.enabled());
        }
    }
}

// An automatic download whose range starts after its stop (the archive holds every day up to the stop) asks for
// nothing and ends as a finished download with no new records.
TEST_F(DownloadSessionTest, ARangeStartingAfterItsStopEndsTheCollectionsDownloadWithNothingNew)
{
    struct Case {
        QByteArray range;
        bool afterStop;
    };
    const Case cases[] = {
        {kRange, false},
        {"05050303201420140505030320142014", false},
        {"15151212202620261414121220262026", true},
        {"01010101201520153131121220142014", true},
        {"01010404201420143131030320142014", true},
        {"31310303201420140101040420142014", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadSession::startsAfterStop(c.range), c.afterStop) << c.range.toStdString();

    // The plant's connection is the one its entry was dialled on, also with no download begun: the hang-up goes there.
    for (const kovar::LinkLine line : {kovar::LinkLine::Tcp, kovar::LinkLine::Serial}) {
        SCOPED_TRACE(line == kovar::LinkLine::Tcp ? "dialled over TCP/IP" : "dialled through the modem");
        freshWithRunLog();
        kovar::phoneBookHooks().collectionEntryLine = [line] { return std::optional(line); };
        kovar::moduleState().shownFileNumber = kovar::Variant::fromInteger(9);
        kovar::moduleState().sharedFileNumber = kovar::Variant::fromInteger(4);
        session->endWithNothingNew();
        EXPECT_TRUE(host->sent.isEmpty());
        EXPECT_EQ(host->status(), DownloadSession::kStartAfterStop);
        EXPECT_FALSE(kovar::moduleState().captureMode);
        EXPECT_FALSE(watchdog.enabled());
        EXPECT_EQ(host->calls, line == kovar::LinkLine::Tcp ? QStringLiteral("restore evaluate Timer20 tcp close ")
                                                            : QStringLiteral("restore evaluate Timer20 close "));
        EXPECT_EQ(host->terminal, QByteArray("\r06:15:02 FERTIG! 0!!!!!!!!!! neue 1/4h-Daten \r"));
        EXPECT_EQ(runLog(), QByteArray("06:15:02 FERTIG! 0 neue 1/4h-Daten   4\r\n\r\n\r\n"));
    }
}

TEST_F(DownloadSessionTest, AControllerWithMoreChannelsThanTheArchiveIsRefused)
{
    const QByteArray init = "003003" + QByteArray(30, 'u') + QByteArray(84, 'n') + kD5;
    struct Case {
        DownloadKind kind;
        QString calls;
        QByteArray terminal;
        QByteArray log;
    };
    const QByteArray text = platform::toCp1252(DownloadSession::kTooManyChannels);
    const Case cases[] = {
        {DownloadKind::ByHand, QStringLiteral("box "), {}, {}},
        {DownloadKind::Automatic, QStringLiteral("restore Timer20 close "), "\r06:15:02 " + text + '\r',
         "06:15:02 " + text + "   4\r\n\r\n\r\n"},
        {DownloadKind::Requested, QStringLiteral("close "), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        freshWithRunLog();
        // The init block comes before the watchdog's first second: the number it last showed is an earlier plant's.
        kovar::moduleState().shownFileNumber = kovar::Variant::fromInteger(9);
        kovar::moduleState().sharedFileNumber = kovar::Variant::fromInteger(4);
        start(c.kind);
        feed(init);
        EXPECT_TRUE(host->sent.isEmpty()) << "no answer";
        EXPECT_EQ(host->status(), QStringLiteral("ÜBERTRAGUNGSFEHLER"));
        EXPECT_FALSE(kovar::moduleState().captureMode);
        EXPECT_FALSE(watchdog.enabled());
        EXPECT_EQ(host->archive.controllerChannelCount.toInt(), 2);
        EXPECT_EQ(host->calls, c.calls);
        EXPECT_EQ(host->terminal, c.terminal);
        EXPECT_EQ(runLog(), c.log);
    }
    EXPECT_EQ(DownloadSession::kTooManyChannels, QStringLiteral("Der Regler meldet mehr Kanäle als die Datei hat."));
}

TEST_F(DownloadSessionTest, TheDateRangeTakesDigitsWithinTheirRangesOnly)
{
    struct Case {
        QStringList boxes;
        QByteArray range;
    };
    const Case cases[] = {
        {{"5", "3", "2014", "6", "3", "2014"}, kRange},
        {{"05", " 3 ", "2014", "31", "12", "2099"}, "05050303201420143131121220992099"},
        {{"1", "1", "2000", "1", "1", "2000"}, "01010101200020000101010120002000"},
        {{"0", "3", "2014", "6", "3", "2014"}, {}},
        {{"32", "3", "2014", "6", "3", "2014"}, {}},
        {{"5", "13", "2014", "6", "3", "2014"}, {}},
        {{"5", "3", "1999", "6", "3", "2014"}, {}},
        {{"5", "3", "2014", "6", "3", "2100"}, {}},
        {{"5", "3", "14", "6", "3", "2014"}, {}},
        {{"5,0", "3", "2014", "6", "3", "2014"}, {}},
        {{"-5", "3", "2014", "6", "3", "2014"}, {}},
        {{"5", "", "2014", "6", "3", "2014"}, {}},
        {{"5", "3", "2014", "6", "3", "\x01" "2014"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes.join(u'|').toStdString());
        const std::optional<QByteArray> range =
            DownloadSession::dateRange(c.boxes[0], c.boxes[1], c.boxes[2], c.boxes[3], c.boxes[4], c.boxes[5]);
        EXPECT_EQ(range.value_or(QByteArray()), c.range);
    }
}

} // namespace
