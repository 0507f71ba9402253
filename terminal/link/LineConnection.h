#pragma once

#include "link/LinkSession.h"
#include "shared/ControllerOperationGate.h"
#include "shared/LinkLine.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kovar {

// The connection on one line, the serial port or the socket, with everything that belongs to it: its number (a new
// connection gets a new one), the call its modem carries, the dial's wait and age, its remote operation, the switch
// that keeps its text out of the terminal window after that remote operation, and what is armed for it. The link owns
// one per line for the program's whole run; what happens to a line's connection happens here, through the moves
// below, and nowhere else.
//
// States (each aspect has its own small machine):
//
//   Call (the modem on the serial port, the pool modem behind the socket; a line without a modem stays Idle but for a
//   hang-up):
//     Idle          the modem takes commands; no call
//     Dialling      a dial string went out; its CONNECT or failure is awaited (a dial of the phone book owns the line
//                   meanwhile through the hold kept here)
//     StoppingDial  the dial was given up before its answer (replaced, hung up, its connection ended): the modem may
//                   still be dialling, and what it says of that dial starts nothing (dialMayGoOn)
//     Online        the modem reported CONNECT and no hang-up has been confirmed since
//     HangingUp     a hang-up runs: the controller's end of remote operation that answers its "E"s belongs to it
//
//   Remote (its remote operation; Shown, BehindView and BehindLog are "running"):
//     None          no remote operation
//     Shown         it runs and its screen is on the remote display (the window's remoteActive)
//     BehindView    it runs; the view switch put it behind the terminal window
//     BehindLog     it runs; the opening of the LOG file put it behind the terminal window
//     JustEnded     the toolbar's end stopped it less than 8 s ago (remoteJustEnded): the controller's confirmation
//                   still ends the connection
//
//   Output: on, or off from the controller's end of its remote operation until Timer3 (terminalOutputOn).
//
//   Armed, one state per kind (Timer3's end, Timer4's start, Timer20, Timer31, the pool's dial watchdog Timer24):
//     Off           nothing armed
//     Armed         armed; its timer's tick takes it
//     Running       its run is not over (its question is open, or its start or hang-up waits for the line): a start
//                   made meanwhile asks nothing more
//     Dropped       (Timer4 only) running, but a hang-up of the connection was asked for: its answer starts nothing
//
//   Dialogue (the serial port's modem in command mode): None, Init, Search.
//
// Moves (a move that its state does not allow is refused and reported, see setIllegalMoveHandler):
//
//   begin()                    a new connection on the line (a dial, a hang-up, a connect): new number; what was armed
//                              goes (a run under way stays Running and finds its connection gone when it looks); the
//                              output on; the operations bound to the line end. Call, remote operation and dial age stay.
//   lineEnded()                the line itself ended (the port opened, closed, lost or searched; the socket closed or
//                              connected anew): begin(), the call Idle, the remote operation over
//   peerEnded()                the far end dropped the connection: the operations bound to it end, Timer4's start goes,
//                              the remote operation is over; the number stays, so that what is armed still closes what
//                              is left of it
//   dialSent(hold)             Idle, Dialling, StoppingDial -> Dialling (a phone book's dial keeps its hold until the
//                              answer)
//   dialAnswered(answer)       Dialling: CONNECT -> Online (counts), failure -> Idle; StoppingDial: CONNECT -> Online
//                              (starts nothing), any last word -> Idle; elsewhere CONNECT -> Online (counts)
//   dialGivenUp()              Dialling -> StoppingDial; gives the dial's hold to whoever replaces it
//   dialTimedOut()             Dialling, StoppingDial -> Idle
//   hangUpBegins()             any but HangingUp -> HangingUp
//   hangUpEnds(confirmed)      HangingUp -> Idle (confirmed: the call is gone, and its remote operation with it), or
//                              back to Online / StoppingDial / Idle as the modem was before
//   remoteStarts()             any -> Shown
//   remoteHidden(behind)       Shown -> BehindView or BehindLog
//   remoteBroughtBack()        BehindView, BehindLog -> Shown
//   remoteEndedByKey()         any -> JustEnded
//   justEndedExpires()         JustEnded -> None (nothing in any other state)
//   remoteEndedByController()  running -> None (JustEnded stays); the output off and Timer3's end armed, unless a
//                              hang-up runs (its own "E"s' answer arms nothing)
//   remoteSwitchedOff()        any -> None, without a word to the controller (Timer31)
//   outputBackOn()             output on (Timer3's tick, Timer31)
//   arm(kind)                  Off, Armed -> Armed; Running, Dropped stay
//   startRun(kind)             Off, Armed -> Running (its timer's tick, or a run that waited for the line goes on);
//                              false, nothing changed, where a run is under way
//   armDone(kind)              any -> Off
//   disarm(kind)               Armed -> Off; Running (Timer4) -> Dropped
//   dialled() / ageBy(ticks)   the dial's age: 0 at a dial, counted up to 1000 by Timer9
//   dialogueBegins(d) / dialogueEnds()   None -> Init or Search -> None
class LineConnection {
public:
    enum class Call : std::uint8_t { Idle, Dialling, StoppingDial, Online, HangingUp };
    enum class Remote : std::uint8_t { None, Shown, BehindView, BehindLog, JustEnded };
    enum class Armed : std::uint8_t {
        RemoteEnd,        // Timer3: the end of the connection after its remote operation
        RemoteStart,      // Timer4: the start of remote operation after its connect
        CollectionEnd,    // Timer20: the hang-up after a collected plant
        DownloadHangUp,   // Timer31: the hang-up after a download (watchdogHangUp while it runs)
        PoolDialWatchdog, // Timer24: the wait for the pool modem's CONNECT
    };
    static constexpr std::size_t ArmedKinds = 5;
    enum class ArmState : std::uint8_t { Off, Armed, Running, Dropped };
    enum class Dialogue : std::uint8_t { None, Init, Search };
    // What the modem said of a dial.
    enum class Answer : std::uint8_t {
        Connect,  // "CONNECT"
        Failure,  // "NO CARRIER", "BUSY", "NO DIALTONE", "ERROR"
        LastWord, // "OK" to the stop: the modem takes commands again
    };
    // What the controller's end of remote operation did.
    struct RemoteEnd {
        bool ended = false;       // a remote operation ran here, or was just ended by the key
        bool wasShown = false;    // its screen was on the remote display
        bool armsEnd = false;     // Timer3's end is armed and the output is off
    };

    // A dial counts as recent for this many ticks of Timer9 (about 62 s): its CONNECT may start remote operation.
    static constexpr int16_t RemoteStartDialAge = 31;
    static constexpr int16_t DialAgeLimit = 1000;

    explicit LineConnection(LinkLine line);
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // An illegal move is refused (the state stays) and reported here with the move's name and the state it met. By
    // default a debug build stops at it and a release build writes a warning; tests replace it (an empty function
    // puts the default back).
    using IllegalMoveHandler = std::function<void(const char* move, const char* state)>;
    static void setIllegalMoveHandler(IllegalMoveHandler handler);

    LinkLine line() const { return line_; }
    LinkSession session() const { return {line_ == LinkLine::Tcp, number_}; }

    // --- the connection ----------------------------------------------------------------------------------------
    void begin();
    void lineEnded();
    void peerEnded();

    // --- the call ----------------------------------------------------------------------------------------------
    Call call() const { return call_; }
    // A dial waits for its modem's answer (Dialling).
    bool dialAwaited() const { return call_ == Call::Dialling; }
    // The modem may still dial a call that was given up: a dial stops it before its own dial string.
    bool dialMayGoOn() const { return call_ == Call::StoppingDial; }
    // The modem reported CONNECT and no hang-up has been confirmed since (modemOnline).
    bool modemOnline() const { return call_ == Call::Online || (call_ == Call::HangingUp && before_ == Call::Online); }
    bool hangingUp() const { return call_ == Call::HangingUp; }
    void dialSent(ControllerOperationGate::Hold hold = {});
    // True when a CONNECT counts: Chr(17), the collection's or the remote start, the protocol line.
    bool dialAnswered(Answer answer);
    ControllerOperationGate::Hold dialGivenUp();
    void dialTimedOut();
    void hangUpBegins();
    void hangUpEnds(bool confirmed);
    // Bytes the terminal sent on the line: a dial string typed by hand ends the stop of a dial that was given up (the
    // modem takes commands again and dials it).
    void sent(const QByteArray& bytes);

    // --- the dial's age ---------------------------------------------------------------------------------------
    int16_t dialAgeTicks() const { return dialAge_; }
    bool dialRecent() const { return dialAge_ < RemoteStartDialAge; }
    void dialled() { dialAge_ = 0; }
    void ageBy(int ticks);

    // --- its remote operation -----------------------------------------------------------------------------------
    Remote remote() const { return remote_; }
    bool remoteRunning() const
    {
        return remote_ == Remote::Shown || remote_ == Remote::BehindView || remote_ == Remote::BehindLog;
    }
    bool remoteShown() const { return remote_ == Remote::Shown; }
    bool remoteJustEnded() const { return remote_ == Remote::JustEnded; }
    void remoteStarts();
    void remoteHidden(Remote behind);
    void remoteBroughtBack();
    void remoteEndedByKey();
    void justEndedExpires();
    RemoteEnd remoteEndedByController();
    // True when it ran.
    bool remoteSwitchedOff();

    // --- the output switch --------------------------------------------------------------------------------------
    bool outputOn() const { return outputOn_; }
    void outputBackOn() { outputOn_ = true; }

    // --- what is armed -------------------------------------------------------------------------------------------
    ArmState armState(Armed kind) const { return armed_[index(kind)]; }
    bool armed(Armed kind) const { return armState(kind) == ArmState::Armed; }
    // Its run is not over (Running or Dropped).
    bool running(Armed kind) const
    {
        return armState(kind) == ArmState::Running || armState(kind) == ArmState::Dropped;
    }
    void arm(Armed kind);
    bool startRun(Armed kind);

    void armDone(Armed kind) { armed_[index(kind)] = ArmState::Off; }
    void disarm(Armed kind);

    // --- the modem dialogue -------------------------------------------------------------------------------------
    Dialogue dialogue() const { return dialogue_; }
    void dialogueBegins(Dialogue dialogue);
    void dialogueEnds() { dialogue_ = Dialogue::None; }

    static const char* name(Call call);
    static const char* name(Remote remote);
    static const char* name(ArmState state);

private:
    static std::size_t index(Armed kind) { return std::size_t(kind); }
    void illegal(const char* move, const char* state) const;
    void enterIdle();

    const LinkLine line_;
    quint64 number_ = 0;
    Call call_ = Call::Idle;
    // The call before a running hang-up, for a hang-up the modem does not confirm.
    Call before_ = Call::Idle;
    // The hold of the phone book's dial that waits for its answer.
    ControllerOperationGate::Hold dialHold_;
    // What was typed since the last CR while a given-up dial may go on (a dial string typed by hand ends the stop).
    QByteArray typedLine_;
    int16_t dialAge_ = 0;
    Remote remote_ = Remote::None;
    bool outputOn_ = true;
    std::array<ArmState, ArmedKinds> armed_{};
    Dialogue dialogue_ = Dialogue::None;
};

// Both lines' connections, and what only the two together tell.
class LineConnections {
public:
    LineConnection& on(LinkLine line) { return line == LinkLine::Tcp ? tcp_ : serial_; }
    const LineConnection& on(LinkLine line) const { return line == LinkLine::Tcp ? tcp_ : serial_; }
    LineConnection& other(LinkLine line) { return on(line == LinkLine::Tcp ? LinkLine::Serial : LinkLine::Tcp); }
    const LineConnection& other(LinkLine line) const
    {
        return on(line == LinkLine::Tcp ? LinkLine::Serial : LinkLine::Tcp);
    }

    // A remote operation's screen is on the remote display (remoteActive); the line of that remote operation.
    bool remoteActive() const { return serial_.remoteShown() || tcp_.remoteShown(); }
    std::optional<LinkLine> shownLine() const;
    // The line whose remote operation runs, shown or behind the terminal window.
    std::optional<LinkLine> runningLine() const;
    // The line whose remote operation the toolbar's end stopped less than 8 s ago.
    std::optional<LinkLine> justEndedLine() const;
    // The line of the remote operation that is shown, runs or was just ended by the key (remoteLine).
    std::optional<LinkLine> remoteLine() const;
    bool remoteJustEnded() const { return justEndedLine().has_value(); }
    // Remote operation starts for the connection of `line` (remoteStarts): one remote operation at a time, so a remote
    // operation the other line still counts as running (its connection ended without a word) is over.
    void startRemote(LinkLine line);

private:
    LineConnection serial_{LinkLine::Serial};
    LineConnection tcp_{LinkLine::Tcp};
};

} // namespace kovar
