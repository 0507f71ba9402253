// The connection of one line as a state machine: what each move leads to from the state it meets, and the moves its
// state does not allow, which are refused and reported.
#include "link/LineConnection.h"

#include "shared/ControllerOperationGate.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using kovar::LineConnection;
using kovar::LinkLine;
using Call = LineConnection::Call;
using Remote = LineConnection::Remote;
using Armed = LineConnection::Armed;
using ArmState = LineConnection::ArmState;
using Answer = LineConnection::Answer;

// What a case looks at after its move.
struct State {
    // The defaults describe a connection at rest: a case whose expected state is {} wants the call
    // idle, no remote operation, output on, nothing armed, the same connection number, no way and
    // no plant.
    Call call = Call::Idle;
    Remote remote = Remote::None;
    bool outputOn = true;
    // Read from armState(Armed::RemoteEnd), as remoteStart is from Armed::RemoteStart; PrintTo
    // labels them Timer3 and Timer4.
    ArmState remoteEnd = ArmState::Off;
    ArmState remoteStart = ArmState::Off;
    // The connection's number went up (a new connection on the line).
    bool newConnection = false;
    // What it was made for (`plant` the entry, -1 none).
    kovar::ConnectionWay way = kovar::ConnectionWay::None;
    int plant = -1;

    // The defaulted comparison takes every field, so EXPECT_EQ fails on any one that differs;
    // PrintTo lets googletest print both states in full on a mismatch.
    friend bool operator==(const State&, const State&) = default;
    friend void PrintTo(const State& s, std::ostream* os)
    {
        *os << "{call " << LineConnection::name(s.call) << ", remote " << LineConnection::name(s.remote) << ", output "
            << (s.outputOn ? "on" : "off") << ", Timer3 " << LineConnection::name(s.remoteEnd) << ", Timer4 "
            << LineConnection::name(s.remoteStart) << (s.newConnection ? ", new connection" : "") << ", way "
            << int(s.way) << ", plant " << s.plant << "}";
    }
};

// One row of the table: before runs on a fresh serial connection, move is the single step under
// test, and after is compared field by field with what the connection then shows.
struct MoveCase {
    const char* name;
    // Brings a new connection to the state the move meets, through moves.
    std::function<void(LineConnection&)> before;
    // A move may also check its own return value, as the cases on dialAnswered,
    // remoteEndedByController and startRun do.
    std::function<void(LineConnection&)> move;
    State after;
    // The move was refused and reported.
    bool illegal = false;
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

// Helpers that reach a state by legal moves only: dialling leaves Call::Dialling, online ends at
// Online, stopping at StoppingDial, and shown starts the remote operation as Remote::Shown.
void dialling(LineConnection& c) { c.dialSent(); }
void online(LineConnection& c)
{
    c.dialSent();
    c.dialAnswered(Answer::Connect);
}
void stopping(LineConnection& c)
{
    c.dialSent();
    c.dialGivenUp();
}
void shown(LineConnection& c) { c.remoteStarts(); }
void nothing(LineConnection&) {}
// A modem call of the phone book's entry 7, online.
void plantOnline(LineConnection& c)
{
    // The entry and the way are recorded before the dial, so the cases can see which moves keep
    // them (plant 7, kModem) and which put them back to None and -1.
    kovar::ConnectionPlant plant;
    plant.entry = 7;
    c.madeFor(plant, kovar::ConnectionWay::ModemCall);
    online(c);
}
constexpr kovar::ConnectionWay kModem = kovar::ConnectionWay::ModemCall;

// Each row becomes its own test; in every row marked illegal the expected state equals the state
// before the move, so a refused move must change nothing.
const MoveCase kMoves[] = {
    // --- the call ---
    {"ADialStringMakesTheModemDial", nothing, dialling, {.call = Call::Dialling}},
    {"ConnectAnswersTheDial", dialling, [](LineConnection& c) { EXPECT_TRUE(c.dialAnswered(Answer::Connect)); },
     {.call = Call::Online}},
    {"AFailureEndsTheDial", dialling, [](LineConnection& c) { c.dialAnswered(Answer::Failure); }, {}},
    {"OkIsNoAnswerToADial", dialling, [](LineConnection& c) { c.dialAnswered(Answer::LastWord); },
     {.call = Call::Dialling}},
    {"ADialGivenUpMayStillGoOn", dialling, [](LineConnection& c) { c.dialGivenUp(); }, {.call = Call::StoppingDial}},
    {"TheModemsLastWordEndsTheStop", stopping,
     [](LineConnection& c) { EXPECT_FALSE(c.dialAnswered(Answer::LastWord)); }, {}},
    {"TheConnectOfAGivenUpDialCountsNot", stopping,
     [](LineConnection& c) { EXPECT_FALSE(c.dialAnswered(Answer::Connect)); }, {.call = Call::Online}},
    {"ADialStringTypedByHandEndsTheStop", stopping, [](LineConnection& c) {
         // The dial string comes in two sends; only after both is the call expected to be Dialling
         // again.
         c.sent("a");
         c.sent("td 0531222\r");
     },
     {.call = Call::Dialling}},
    {"OtherTypedCommandsLeaveTheStop", stopping, [](LineConnection& c) { c.sent("AT&F\r"); },
     {.call = Call::StoppingDial}},
    {"AConnectWithoutADialCounts", nothing, [](LineConnection& c) { EXPECT_TRUE(c.dialAnswered(Answer::Connect)); },
     {.call = Call::Online}},
    {"TheWatchdogEndsTheDial", dialling, [](LineConnection& c) { c.ageBy(LineConnection::RemoteStartDialAge); }, {}},
    {"TheWatchdogEndsAStopNeverAnswered", stopping,
     [](LineConnection& c) { c.ageBy(LineConnection::RemoteStartDialAge); }, {}},
    {"AHangUpRuns", online, [](LineConnection& c) { c.hangUpBegins(); }, {.call = Call::HangingUp}},
    {"AConfirmedHangUpEndsTheCallAndItsRemoteOperation",
     [](LineConnection& c) {
         // The remote operation runs on the online call, so the expected {} shows that a confirmed
         // hang-up ends it as well.
         online(c);
         c.remoteStarts();
         c.hangUpBegins();
     },
     [](LineConnection& c) { c.hangUpEnds(true); }, {}},
    {"AnUnconfirmedHangUpLeavesTheCall",
     [](LineConnection& c) {
         online(c);
         c.hangUpBegins();
     },
     [](LineConnection& c) { c.hangUpEnds(false); }, {.call = Call::Online}},
    {"NothingStartsDuringAHangUp",
     [](LineConnection& c) {
         // A hang-up begun from StoppingDial: the late Connect returns false without being
         // refused, and the call stays HangingUp.
         stopping(c);
         c.hangUpBegins();
     },
     [](LineConnection& c) { EXPECT_FALSE(c.dialAnswered(Answer::Connect)); }, {.call = Call::HangingUp}},

    // --- the remote operation and the output switch ---
    {"TheViewSwitchPutsItBehindTheTerminalWindow", shown,
     [](LineConnection& c) { c.remoteHidden(Remote::BehindView); }, {.remote = Remote::BehindView}},
    {"TheLogPutsItBehindTheTerminalWindow", shown, [](LineConnection& c) { c.remoteHidden(Remote::BehindLog); },
     {.remote = Remote::BehindLog}},
    {"ItComesBack",
     [](LineConnection& c) {
         shown(c);
         c.remoteHidden(Remote::BehindLog);
     },
     [](LineConnection& c) { c.remoteBroughtBack(); }, {.remote = Remote::Shown}},
    {"TheControllersEndArmsTimer3AndKeepsTheTextOut",
     [](LineConnection& c) {
         // With the remote operation behind the view, the controller's end returns true, turns the
         // output off, arms RemoteEnd and leaves the remote state at None.
         shown(c);
         c.remoteHidden(Remote::BehindView);
     },
     [](LineConnection& c) { EXPECT_TRUE(c.remoteEndedByController()); },
     {.outputOn = false, .remoteEnd = ArmState::Armed}},
    {"TheAnswerToAHangUpsOwnEArmsNothing",
     [](LineConnection& c) {
         // The same end during a hang-up returns false, leaves the output on and nothing armed,
         // and the remote state is still expected at None.
         online(c);
         shown(c);
         c.hangUpBegins();
     },
     [](LineConnection& c) { EXPECT_FALSE(c.remoteEndedByController()); }, {.call = Call::HangingUp}},
    {"TheConfirmationOfTheKeysEndKeepsItsEightSeconds",
     [](LineConnection& c) { c.remoteEndedByKey(); },
     [](LineConnection& c) { c.remoteEndedByController(); },
     {.remote = Remote::JustEnded, .outputOn = false, .remoteEnd = ArmState::Armed}},
    {"AnEndWithoutRemoteOperationArmsNothing", nothing, [](LineConnection& c) { c.remoteEndedByController(); }, {}},
    {"TheEightSecondsRunOut", [](LineConnection& c) { c.remoteEndedByKey(); },
     [](LineConnection& c) { c.justEndedExpires(); }, {}},

    // --- what is armed, and the connection's ends ---
    {"ANewConnectionDropsWhatWasArmedAndLetsTheTextIn",
     [](LineConnection& c) {
         // Output off, RemoteEnd armed by the controller's end and RemoteStart armed too; begin()
         // must put both to Off, turn the output on and change the connection number while the
         // call stays Online.
         online(c);
         shown(c);
         c.remoteEndedByController();
         c.arm(Armed::RemoteStart);
     },
     [](LineConnection& c) { c.begin(); }, {.call = Call::Online, .newConnection = true}},
    {"ARunUnderWayOutlivesANewConnectionButItsStartIsDropped",
     [](LineConnection& c) {
         // Both are armed and running before begin(): the RemoteEnd run is expected to go on, the
         // RemoteStart run to become Dropped.
         c.arm(Armed::RemoteEnd);
         c.startRun(Armed::RemoteEnd);
         c.arm(Armed::RemoteStart);
         c.startRun(Armed::RemoteStart);
     },
     [](LineConnection& c) { c.begin(); },
     {.remoteEnd = ArmState::Running, .remoteStart = ArmState::Dropped, .newConnection = true}},
    {"ARunUnderWayAbsorbsASecondArming",
     [](LineConnection& c) {
         c.arm(Armed::RemoteEnd);
         c.startRun(Armed::RemoteEnd);
     },
     [](LineConnection& c) {
         // Arming again while RemoteEnd runs starts no second run: startRun returns false and the
         // state stays Running.
         c.arm(Armed::RemoteEnd);
         EXPECT_FALSE(c.startRun(Armed::RemoteEnd));
     },
     {.remoteEnd = ArmState::Running}},
    {"TheLineEndedEndsCallAndRemoteOperation",
     [](LineConnection& c) {
         online(c);
         shown(c);
     },
     [](LineConnection& c) { c.lineEnded(); }, {.newConnection = true}},
    {"ThePeerGoneEndsTheRemoteOperationAndItsStartNotWhatClosesTheRest",
     [](LineConnection& c) {
         // peerEnded is expected to end the remote operation and put RemoteStart to Off, while
         // RemoteEnd stays Armed.
         shown(c);
         c.arm(Armed::RemoteStart);
         c.arm(Armed::RemoteEnd);
     },
     [](LineConnection& c) { c.peerEnded(); }, {.remoteEnd = ArmState::Armed}},

    // --- what it was made for, and the ways it ends ---
    {"AModemsNoCarrierDropsTheCallAndAllThatRanOverIt",
     [](LineConnection& c) {
         // Entry and way are set here, so the expected {} shows callDropped clearing them with the
         // call, the remote operation and RemoteStart.
         plantOnline(c);
         shown(c);
         c.arm(Armed::RemoteStart);
     },
     [](LineConnection& c) { c.callDropped(); }, {.newConnection = true}},
    {"ADroppedCallLeavesTheKeysEndItsEightSeconds",
     [](LineConnection& c) {
         // The key's end leaves JustEnded, which survives callDropped while the call, way and
         // plant are cleared.
         plantOnline(c);
         c.remoteEndedByKey();
     },
     [](LineConnection& c) { c.callDropped(); }, {.remote = Remote::JustEnded, .newConnection = true}},
    {"AConfirmedHangUpEndsWhatItWasMadeFor",
     [](LineConnection& c) {
         plantOnline(c);
         c.hangUpBegins();
     },
     [](LineConnection& c) { c.hangUpEnds(true); }, {}},
    {"AnUnconfirmedHangUpKeepsIt",
     [](LineConnection& c) {
         plantOnline(c);
         c.hangUpBegins();
     },
     [](LineConnection& c) { c.hangUpEnds(false); }, {.call = Call::Online, .way = kModem, .plant = 7}},
    {"ANewConnectionOnTheLineKeepsIt", plantOnline, [](LineConnection& c) { c.begin(); },
     {.call = Call::Online, .newConnection = true, .way = kModem, .plant = 7}},
    {"ADialThatFailsKeepsIt",
     [](LineConnection& c) {
         // madeFor comes before the dial, as in plantOnline, but the dial fails; entry and way are
         // expected to survive with the call Idle.
         kovar::ConnectionPlant plant;
         plant.entry = 7;
         c.madeFor(plant, kModem);
         dialling(c);
     },
     [](LineConnection& c) { c.dialAnswered(Answer::Failure); }, {.way = kModem, .plant = 7}},
    {"TheLineEndedEndsIt", plantOnline, [](LineConnection& c) { c.lineEnded(); }, {.newConnection = true}},
    {"TheLineRenewedForItKeepsIt", plantOnline, [](LineConnection& c) { c.lineRenewed(); },
     {.newConnection = true, .way = kModem, .plant = 7}},
    {"ThePeerGoneKeepsItForWhatClosesTheRest", plantOnline, [](LineConnection& c) { c.peerEnded(); },
     {.call = Call::Online, .way = kModem, .plant = 7}},
    {"ARunWaitsForTheLine", [](LineConnection& c) { c.arm(Armed::RemoteEnd); },
     [](LineConnection& c) { c.waitForLine(Armed::RemoteEnd, 0); }, {.remoteEnd = ArmState::Waiting}},
    {"TheWaitGoesOnAsTheRun",
     [](LineConnection& c) {
         // A run waiting for the line becomes Running on startRun, which returns true for it.
         c.arm(Armed::RemoteEnd);
         c.waitForLine(Armed::RemoteEnd, 0);
     },
     [](LineConnection& c) { EXPECT_TRUE(c.startRun(Armed::RemoteEnd)); }, {.remoteEnd = ArmState::Running}},
    {"ANewConnectionEndsAWaitForTheLine",
     [](LineConnection& c) {
         // begin() is expected to put a waiting RemoteStart back to Off.
         c.arm(Armed::RemoteStart);
         c.waitForLine(Armed::RemoteStart, 0);
     },
     [](LineConnection& c) { c.begin(); }, {.newConnection = true}},

    // --- refused ---
    {"NoDropWithoutACall", dialling, [](LineConnection& c) { c.callDropped(); }, {.call = Call::Dialling}, true},
    {"NothingWaitsThatWasNotArmed", nothing, [](LineConnection& c) { c.waitForLine(Armed::CollectionEnd, 0); }, {},
     true},
    {"NoDialStringIntoACall", online, [](LineConnection& c) { c.dialSent(); }, {.call = Call::Online}, true},
    {"AHangUpGoesOutOnce", [](LineConnection& c) { c.hangUpBegins(); },
     [](LineConnection& c) { c.hangUpBegins(); }, {.call = Call::HangingUp}, true},
    {"NoHangUpEndsThatDidNotBegin", online, [](LineConnection& c) { c.hangUpEnds(true); }, {.call = Call::Online},
     true},
    {"NoDialToGiveUp", nothing, [](LineConnection& c) { c.dialGivenUp(); }, {}, true},
    {"NothingToHide", nothing, [](LineConnection& c) { c.remoteHidden(Remote::BehindView); }, {}, true},
    {"NothingToBringBack", shown, [](LineConnection& c) { c.remoteBroughtBack(); }, {.remote = Remote::Shown}, true},
};

// SetUp installs the illegal-move handler on the class, not on one connection; its lambda holds
// this, so TearDown must clear it before the fixture is destroyed.
class ConnectionMove : public ::testing::TestWithParam<MoveCase> {
protected:
    void SetUp() override
    {
        LineConnection::setIllegalMoveHandler([this](const char* move, const char* state) {
            refused += std::string(move) + " in " + state + "; ";
        });
    }
    void TearDown() override { LineConnection::setIllegalMoveHandler({}); }

    // Each refused move adds "move in state; ", so an empty string means nothing was refused.
    std::string refused;
};

TEST_P(ConnectionMove, LeadsWhereItsStateAllows)
{
    const MoveCase& c = GetParam();
    LineConnection connection(LinkLine::Serial);
    c.before(connection);
    // The before moves must all be legal, or the case would start from a state other than the one
    // it names.
    ASSERT_EQ(refused, "") << "the state before";
    // Taken before the move so that newConnection records only whether the move itself changed the
    // number.
    const quint64 number = connection.session().number;

    c.move(connection);

    // Positional initialisation: the values must stay in the order of State's fields.
    const State after{connection.call(),
                      connection.remote(),
                      connection.outputOn(),
                      connection.armState(Armed::RemoteEnd),
                      connection.armState(Armed::RemoteStart),
                      connection.session().number != number,
                      connection.way(),
                      connection.plant().entry};
    EXPECT_EQ(after, c.after);
    // On a mismatch the refused text shows which move was refused in which state.
    EXPECT_EQ(!refused.empty(), c.illegal) << refused;
}

// googletest uses these as test names, so each case name must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Moves, ConnectionMove, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// Every move that ends a running remote operation says so, once, with whether its screen was shown; the controller's
// own end and the toolbar's, and moves that leave it running, say nothing.
TEST(ConnectionRemoteOver, IsToldByEveryMoveThatEndsIt)
{
    // told says whether the move must report the remote operation's end, exactly once.
    struct Case {
        const char* name;
        std::function<void(LineConnection&)> move;
        bool told;
    };
    const Case cases[] = {
        {"the line ended", [](LineConnection& c) { c.lineEnded(); }, true},
        {"the line renewed", [](LineConnection& c) { c.lineRenewed(); }, true},
        {"the peer gone", [](LineConnection& c) { c.peerEnded(); }, true},
        {"a confirmed hang-up",
         [](LineConnection& c) {
             c.hangUpBegins();
             c.hangUpEnds(true);
         },
         true},
        {"the call dropped", [](LineConnection& c) { c.callDropped(); }, true},
        {"switched off", [](LineConnection& c) { c.remoteSwitchedOff(); }, true},
        {"an unconfirmed hang-up",
         [](LineConnection& c) {
             c.hangUpBegins();
             c.hangUpEnds(false);
         },
         false},
        {"a new connection", [](LineConnection& c) { c.begin(); }, false},
        {"the controller's end", [](LineConnection& c) { c.remoteEndedByController(); }, false},
        {"the toolbar's end", [](LineConnection& c) { c.remoteEndedByKey(); }, false},
    };
    for (const Case& c : cases) {
        // Each move runs with the remote operation shown and with it behind the LOG, so the
        // handler's wasShown flag is checked both ways.
        for (const bool behind : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (behind ? ", behind the LOG" : ", shown"));
            LineConnection connection(LinkLine::Tcp);
            QStringList told;
            // Each report adds one entry, so a second report would lengthen the list and fail the
            // comparison.
            connection.setRemoteOverHandler([&told](LinkLine line, bool wasShown) {
                told << QStringLiteral("%1 %2").arg(line == LinkLine::Tcp ? "tcp" : "serial", wasShown ? "shown" : "behind");
            });
            // Online with a running remote operation, so that the hang-ups and the dropped call
            // are legal moves in every case.
            online(connection);
            connection.remoteStarts();
            if (behind)
                connection.remoteHidden(Remote::BehindLog);
            c.move(connection);
            EXPECT_EQ(told, c.told ? QStringList{behind ? "tcp behind" : "tcp shown"} : QStringList{});
        }
    }
}

// A phone book's dial owns its line from its dial string to its modem's answer; the connection's end gives the dial up
// (its modem may still dial, and its CONNECT starts nothing), and the line is free again.
TEST(ConnectionDial, OwnsTheLineToItsAnswerOrItsConnectionsEnd)
{
    // The gate is one shared instance, so each pass must leave it free for the next pass's
    // tryAcquire.
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "its connection ended");
        LineConnection connection(LinkLine::Tcp);
        // The gate's acquisition is handed to the dial, so the gate stays busy while the dial
        // waits for its answer.
        connection.dialSent(gate.tryAcquire(QStringLiteral("frmtelefon.Command1_Click")));
        ASSERT_TRUE(gate.busy());
        if (answered) {
            EXPECT_TRUE(connection.dialAnswered(Answer::Connect));
            EXPECT_EQ(connection.call(), Call::Online);
        } else {
            // begin() during the dial gives it up into StoppingDial; that alone must free the
            // gate, before any answer comes.
            connection.begin();
            EXPECT_EQ(connection.call(), Call::StoppingDial);
            EXPECT_FALSE(connection.dialAnswered(Answer::Connect)) << "the given-up dial's CONNECT starts nothing";
        }
        EXPECT_FALSE(gate.busy());
    }
}

} // namespace
