#pragma once

#include "link/LinkSession.h"
#include "shared/ConnectionPlant.h"
#include "shared/ControllerOperationGate.h"
#include "shared/LinkLine.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kovar {

// The connection on one line, the serial port or the socket, with everything that belongs to it: its number (a new
// connection gets a new one), what it was made for (its plant and its way), the call its modem carries, the dial's
// wait and age, its remote operation, the switch that keeps its text out of the terminal window after that remote
// operation, and what is armed for it. The link owns one per line for the program's whole run; what happens to a
// line's connection happens here, through the moves below, and nowhere else.
//
// States (each aspect has its own small machine):
//
//   Purpose: the plant (the phone-book entry: its name, its protocol file) and the way (a modem call, the pool modem, a
//   direct host) that a dial or a connect of the phone book made it for (madeFor). It lasts as long as the connection:
//   the end of the call (a confirmed hang-up, a dropped call) or of the line ends it; a dial that fails or runs out of
//   time does not (its modem may still report on it), nor the peer's close (what is armed still closes the rest). A
//   connection without one (a controller straight on COM1, a call typed by hand) has the way None.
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
//     Shown         it runs and its screen is on the remote display
//     BehindView    it runs; the view switch put it behind the terminal window
//     BehindLog     it runs; the opening of the LOG file put it behind the terminal window
//     JustEnded     the toolbar's end stopped it less than 8 s ago: the controller's confirmation still ends the
//                   connection
//
//   Output: on, or off from the controller's end of its remote operation until Timer3's interval has passed
//   (outputDue).
//
//   Armed, one state per kind (Timer3's end, Timer4's start, Timer20, Timer31, the pool's dial watchdog Timer24), with
//   the moment it was armed (its timer's interval after it, it is due):
//     Off           nothing armed
//     Armed         armed; its timer's first tick at which it is due takes it
//     Waiting       its run waits for the line (an operation owns it); it goes on once the line is free, as long as
//                   the connection lasts
//     Running       its run is not over (its question is open, or its hang-up runs): a start made meanwhile asks
//                   nothing more
//     Dropped       (Timer4 only) running, but a hang-up of the connection was asked for: its answer starts nothing
//
//   Dialogue (the serial port's modem in command mode): None, Init, Search.
//
// Moves (a move that its state does not allow is refused and reported, see setIllegalMoveHandler). The moves that end
// a running remote operation (lineEnded, lineRenewed, peerEnded, a confirmed hangUpEnds, callDropped,
// remoteSwitchedOff) say so to the handler of setRemoteOverHandler as their last step:
//
//   begin()                    a new connection on the line (a dial, a hang-up, a connect): new number; what was armed
//                              or waits for the line goes (a run under way stays Running and finds its connection gone
//                              when it looks); the output on; the operations bound to the line end. Purpose, call,
//                              remote operation and dial age stay.
//   madeFor(plant, way)        a dial or connect of the phone book: the purpose from now on
//   plantNamed(name)           the controller's header row names the plant: the name the status bar shows
//   lineEnded()                the line itself ended (the port opened, closed, lost or searched; the socket closed):
//                              begin(), the call Idle, the remote operation over, the purpose gone
//   lineRenewed()              the socket closed to connect anew, or connected anew, for the purpose it has: as
//                              lineEnded, the purpose stays
//   peerEnded()                the far end dropped the connection: the operations bound to it end, Timer4's start
//                              goes, the remote operation is over; the number and the purpose stay, so that what is
//                              armed still closes what is left of it
//   dialSent(hold)             Idle, Dialling, StoppingDial -> Dialling (a phone book's dial keeps its hold until the
//                              answer)
//   dialAnswered(answer)       Dialling: CONNECT -> Online (counts), failure -> Idle; StoppingDial: CONNECT -> Online
//                              (starts nothing), any last word -> Idle; elsewhere CONNECT -> Online (counts)
//   dialGivenUp()              Dialling -> StoppingDial; gives the dial's hold to whoever replaces it
//   dialTimedOut()             Dialling, StoppingDial -> Idle
//   callDropped()              Online -> Idle: the modem reported "NO CARRIER"; begin(), the remote operation over
//                              (a JustEnded one keeps its 8 s), the purpose gone
//   hangUpBegins()             any but HangingUp -> HangingUp
//   hangUpEnds(confirmed)      HangingUp -> Idle when confirmed: the call is gone, and with it its purpose and the
//                              remote operation that ran over it (a JustEnded one keeps its 8 s); unconfirmed, back to
//                              Online / StoppingDial / Idle as the modem was before
//   remoteStarts()             any -> Shown
//   remoteHidden(behind)       Shown -> BehindView or BehindLog
//   remoteBroughtBack()        BehindView, BehindLog -> Shown
//   remoteEndedByKey()         any -> JustEnded
//   justEndedExpires()         JustEnded -> None (nothing in any other state)
//   remoteEndedByController()  running -> None, JustEnded stays: the output off and Timer3's end armed, unless a
//                              hang-up runs (its own "E"s' answer arms nothing); true when it armed
//   remoteSwitchedOff()        any -> None, without a word to the controller (Timer31, the other line's start)
//   outputBackOn()             output on (Timer3's tick once its interval has passed, Timer31)
//   arm(kind)                  Off -> Armed (now); Armed keeps its moment; Waiting, Running, Dropped stay
//   waitForLine(kind, id)      Armed, Running -> Waiting, with the number of its wait at the gate
//   startRun(kind)             Off, Armed, Waiting -> Running (its timer's tick, or a run that waited for the line goes
//                              on); false, nothing changed, where a run is under way
//   armDone(kind)              any -> Off (a wait for the line is cancelled)
//   disarm(kind)               Armed, Waiting -> Off; Running (Timer4) -> Dropped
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
    enum class ArmState : std::uint8_t { Off, Armed, Waiting, Running, Dropped };
    enum class Dialogue : std::uint8_t { None, Init, Search };
    // What the modem said of a dial.
    enum class Answer : std::uint8_t {
        Connect,  // "CONNECT"
        Failure,  // "NO CARRIER", "BUSY", "NO DIALTONE", "ERROR"
        LastWord, // "OK" to the stop: the modem takes commands again
    };

    // A dial counts as recent for this many ticks of Timer9 (about 62 s): its CONNECT may start remote operation.
    static constexpr int16_t RemoteStartDialAge = 31;
    static constexpr int16_t DialAgeLimit = 1000;

    explicit LineConnection(LinkLine line);
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // An illegal move is refused (the state stays) and reported here with the move's name and the state it met. By
    // default a debug build stops at it and a release build writes a warning; tests replace it (an empty function
    // puts the default back).
    using IllegalMoveHandler = std::function<void(const char* move, const char* state)>;
    static void setIllegalMoveHandler(IllegalMoveHandler handler);
    // A move ended the remote operation that ran over this connection: `wasShown`, its screen was on the remote
    // display. Called as the move's last step.
    using RemoteOverHandler = std::function<void(LinkLine line, bool wasShown)>;
    void setRemoteOverHandler(RemoteOverHandler handler) { remoteOver_ = std::move(handler); }

    LinkLine line() const { return line_; }
    LinkSession session() const { return {line_ == LinkLine::Tcp, number_}; }

    // --- the connection ----------------------------------------------------------------------------------------
    void begin();
    void lineEnded();
    void lineRenewed();
    void peerEnded();

    // --- what it was made for -----------------------------------------------------------------------------------
    void madeFor(const ConnectionPlant& plant, ConnectionWay way);
    void plantNamed(const QString& name);
    ConnectionWay way() const { return way_; }
    // A dial or connect of the phone book made it: plant() is its entry.
    bool hasPlant() const { return plant_.entry >= 0; }
    const ConnectionPlant& plant() const { return plant_; }

    // --- the call ----------------------------------------------------------------------------------------------
    Call call() const { return call_; }
    // A dial waits for its modem's answer (Dialling).
    bool dialAwaited() const { return call_ == Call::Dialling; }
    // The modem may still dial a call that was given up: a dial stops it before its own dial string.
    bool dialMayGoOn() const { return call_ == Call::StoppingDial; }
    // The modem reported CONNECT and no hang-up has been confirmed since.
    bool modemOnline() const { return call_ == Call::Online || (call_ == Call::HangingUp && before_ == Call::Online); }
    bool hangingUp() const { return call_ == Call::HangingUp; }
    void dialSent(ControllerOperationGate::Hold hold = {});
    // True when a CONNECT counts: Chr(17), the collection's or the remote start, the protocol line.
    bool dialAnswered(Answer answer);
    ControllerOperationGate::Hold dialGivenUp();
    void dialTimedOut();
    void callDropped();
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
    bool remoteEndedByController();
    // True when it ran.
    bool remoteSwitchedOff();

    // --- the output switch --------------------------------------------------------------------------------------
    bool outputOn() const { return outputOn_; }
    // The output is off and has been for `intervalMs` (Timer3's interval, on the program's time scale) or nearly.
    bool outputDue(int intervalMs) const;
    void outputBackOn() { outputOn_ = true; }

    // --- what is armed -------------------------------------------------------------------------------------------
    ArmState armState(Armed kind) const { return armed_[index(kind)].state; }
    bool armed(Armed kind) const { return armState(kind) == ArmState::Armed; }
    // Armed, and `intervalMs` (its timer's interval, on the program's time scale) have passed since, or nearly: a tick
    // of its timer takes it.
    bool due(Armed kind, int intervalMs) const;
    // It waits for the line.
    bool waiting(Armed kind) const { return armState(kind) == ArmState::Waiting; }
    // Its run is not over (Running or Dropped).
    bool running(Armed kind) const
    {
        return armState(kind) == ArmState::Running || armState(kind) == ArmState::Dropped;
    }
    void arm(Armed kind);
    void waitForLine(Armed kind, int waitId);
    bool startRun(Armed kind);
    void armDone(Armed kind);
    void disarm(Armed kind);

    // --- the modem dialogue -------------------------------------------------------------------------------------
    Dialogue dialogue() const { return dialogue_; }
    void dialogueBegins(Dialogue dialogue);
    void dialogueEnds() { dialogue_ = Dialogue::None; }

    static const char* name(Call call);
    static const char* name(Remote remote);
    static const char* name(ArmState state);

private:
    struct ArmedRun {
        ArmState state = ArmState::Off;
        // When it was armed, or its output switched off (milliseconds of a steady clock).
        qint64 since = 0;
        // Its wait at the gate while Waiting; 0 none.
        int waitId = 0;
    };
    static std::size_t index(Armed kind) { return std::size_t(kind); }
    void illegal(const char* move, const char* state) const;
    void enterIdle();
    void purposeEnds();
    // Ends the remote operation (a JustEnded one keeps its 8 s when `keepJustEnded`) and says so when it ran.
    void endRemote(bool keepJustEnded);
    void cancelWait(ArmedRun& run);
    void tellRemoteOver(bool ran, bool wasShown) const;

    const LinkLine line_;
    quint64 number_ = 0;
    ConnectionPlant plant_;
    ConnectionWay way_ = ConnectionWay::None;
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
    qint64 outputOffSince_ = 0;
    std::array<ArmedRun, ArmedKinds> armed_{};
    Dialogue dialogue_ = Dialogue::None;
    RemoteOverHandler remoteOver_;
};

// The plant the connection was made for; for one that no dial of the phone book made, the phone book's selection
// (selectedPlant). Its protocol file's validity is taken now.
ConnectionPlant plantOf(const LineConnection& connection);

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
