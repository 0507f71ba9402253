#include "link/LineConnection.h"

#include "platform/FormTimer.h"
#include "shared/EntryProtocol.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace kovar {

namespace {

LineConnection::IllegalMoveHandler& illegalMoveHandler()
{
    static LineConnection::IllegalMoveHandler handler;
    return handler;
}

// A typed command line longer than this is no dial string worth waiting for.
constexpr qsizetype kTypedLineLimit = 80;

// Milliseconds of a steady clock, for the moments things were armed.
qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// `intervalMs` on the program's time scale have passed since `since`, or nearly: a timer's tick may come a little
// before the moment it was started for.
bool hasPassed(qint64 since, int intervalMs)
{
    const int scaled = platform::FormTimer::scaled(intervalMs);
    return steadyMs() - since >= scaled - std::max(1, scaled / 20);
}

} // namespace

LineConnection::LineConnection(LinkLine line) : line_(line) {}

LineConnection::~LineConnection()
{
    for (ArmedRun& run : armed_)
        cancelWait(run);
}

void LineConnection::setIllegalMoveHandler(IllegalMoveHandler handler)
{
    illegalMoveHandler() = std::move(handler);
}

void LineConnection::illegal(const char* move, const char* state) const
{
    if (const IllegalMoveHandler& handler = illegalMoveHandler()) {
        handler(move, state);
        return;
    }
    qWarning("LineConnection (%s): %s refused in state %s", line_ == LinkLine::Tcp ? "socket" : "serial port", move,
             state);
    Q_ASSERT_X(false, move, state);
}

const char* LineConnection::name(Call call)
{
    switch (call) {
    case Call::Idle:
        return "Idle";
    case Call::Dialling:
        return "Dialling";
    case Call::StoppingDial:
        return "StoppingDial";
    case Call::Online:
        return "Online";
    case Call::HangingUp:
        return "HangingUp";
    }
    return "?";
}

const char* LineConnection::name(Remote remote)
{
    switch (remote) {
    case Remote::None:
        return "None";
    case Remote::Shown:
        return "Shown";
    case Remote::BehindView:
        return "BehindView";
    case Remote::BehindLog:
        return "BehindLog";
    case Remote::JustEnded:
        return "JustEnded";
    }
    return "?";
}

const char* LineConnection::name(ArmState state)
{
    switch (state) {
    case ArmState::Off:
        return "Off";
    case ArmState::Armed:
        return "Armed";
    case ArmState::Waiting:
        return "Waiting";
    case ArmState::Running:
        return "Running";
    case ArmState::Dropped:
        return "Dropped";
    }
    return "?";
}

// --- the connection --------------------------------------------------------------------------------------------

void LineConnection::begin()
{
    ++number_;
    // Nothing armed for the old connection acts on this one, nor does its wait for the line. A run under way finishes
    // as it began; it finds its connection gone when it looks.
    for (ArmedRun& run : armed_) {
        if (run.state == ArmState::Armed || run.state == ArmState::Waiting) {
            cancelWait(run);
            run.state = ArmState::Off;
        }
    }
    if (armed_[index(Armed::RemoteStart)].state == ArmState::Running)
        armed_[index(Armed::RemoteStart)].state = ArmState::Dropped;
    outputOn_ = true;
    typedLine_.clear();
    // Last, because the operations' own ends may move this connection (a dial that waits is given up).
    ControllerOperationGate::instance().connectionEnded(line_);
}

void LineConnection::lineEnded()
{
    lineRenewed();
    purposeEnds();
}

void LineConnection::lineRenewed()
{
    const bool ran = remoteRunning();
    const bool shown = remoteShown();
    begin();
    enterIdle();
    remote_ = Remote::None;
    tellRemoteOver(ran, shown);
}

void LineConnection::peerEnded()
{
    disarm(Armed::RemoteStart);
    const bool ran = remoteRunning();
    const bool shown = remoteShown();
    if (ran || remote_ == Remote::JustEnded)
        remote_ = Remote::None;
    ControllerOperationGate::instance().connectionEnded(line_);
    tellRemoteOver(ran, shown);
}

void LineConnection::tellRemoteOver(bool ran, bool wasShown) const
{
    if (ran && !remoteRunning() && remoteOver_)
        remoteOver_(line_, wasShown);
}

void LineConnection::endRemote(bool keepJustEnded)
{
    const bool ran = remoteRunning();
    const bool shown = remoteShown();
    if (!keepJustEnded || remote_ != Remote::JustEnded)
        remote_ = Remote::None;
    tellRemoteOver(ran, shown);
}

// --- what it was made for ---------------------------------------------------------------------------------------

void LineConnection::madeFor(const ConnectionPlant& plant, ConnectionWay way)
{
    plant_ = plant;
    way_ = way;
}

void LineConnection::plantNamed(const QString& name)
{
    if (hasPlant())
        plant_.name = name;
}

void LineConnection::purposeEnds()
{
    plant_ = {};
    way_ = ConnectionWay::None;
}

ConnectionPlant plantOf(const LineConnection& connection)
{
    if (!connection.hasPlant())
        return selectedPlant();
    ConnectionPlant plant = connection.plant();
    plant.protocolFileValid = EntryProtocol::isUsable(plant.protocolFile);
    return plant;
}

void LineConnection::enterIdle()
{
    call_ = Call::Idle;
    before_ = Call::Idle;
    typedLine_.clear();
    dialHold_.release();
}

// --- the call --------------------------------------------------------------------------------------------------

void LineConnection::dialSent(ControllerOperationGate::Hold hold)
{
    if (call_ == Call::Online || call_ == Call::HangingUp) {
        illegal("dialSent", name(call_));
        return;
    }
    call_ = Call::Dialling;
    typedLine_.clear();
    dialHold_ = std::move(hold);
    if (!dialHold_)
        return;
    dialHold_.brief();
    // A hang-up, the line closed or lost, or another dial's new connection on the line ends the wait.
    dialHold_.endsWithConnection(line_, [this] {
        if (call_ == Call::Dialling) {
            // Nobody takes the hold over: it goes.
            ControllerOperationGate::Hold given = dialGivenUp();
        }
    });
}

bool LineConnection::dialAnswered(Answer answer)
{
    switch (call_) {
    case Call::Dialling:
        if (answer == Answer::LastWord)
            return false;
        dialHold_.release();
        call_ = answer == Answer::Connect ? Call::Online : Call::Idle;
        return answer == Answer::Connect;
    case Call::StoppingDial:
        // The given-up dial's modem says its last word: online when the call got through before the stop reached it
        // (the next dial hangs it up first), else back in command mode. Either way it starts nothing.
        call_ = answer == Answer::Connect ? Call::Online : Call::Idle;
        typedLine_.clear();
        return false;
    case Call::HangingUp:
        // Nothing starts during a hang-up; a call that got through meanwhile is online if the hang-up fails.
        if (answer == Answer::Connect)
            before_ = Call::Online;
        return false;
    case Call::Idle:
    case Call::Online:
        if (answer == Answer::Connect)
            call_ = Call::Online;
        return answer == Answer::Connect;
    }
    return false;
}

ControllerOperationGate::Hold LineConnection::dialGivenUp()
{
    if (call_ != Call::Dialling) {
        illegal("dialGivenUp", name(call_));
        return {};
    }
    call_ = Call::StoppingDial;
    ControllerOperationGate::Hold hold = std::move(dialHold_);
    // Unbound: whatever takes it over sends on the line without the dial's end ending it.
    hold.sendsOn(line_);
    return hold;
}

void LineConnection::dialTimedOut()
{
    if (call_ != Call::Dialling && call_ != Call::StoppingDial) {
        illegal("dialTimedOut", name(call_));
        return;
    }
    enterIdle();
}

void LineConnection::callDropped()
{
    if (call_ != Call::Online) {
        illegal("callDropped", name(call_));
        return;
    }
    // The call is gone as at a confirmed hang-up: nothing armed for it acts any more, the operations on it end, and so
    // does the remote operation that ran over it.
    begin();
    enterIdle();
    purposeEnds();
    endRemote(true);
}

void LineConnection::hangUpBegins()
{
    if (call_ == Call::HangingUp) {
        illegal("hangUpBegins", name(call_));
        return;
    }
    before_ = call_;
    call_ = Call::HangingUp;
    typedLine_.clear();
    dialHold_.release();
}

void LineConnection::hangUpEnds(bool confirmed)
{
    if (call_ != Call::HangingUp) {
        illegal("hangUpEnds", name(call_));
        return;
    }
    if (confirmed) {
        enterIdle();
        purposeEnds();
        // The call is gone, and the remote operation that ran over it with it; the toolbar's end keeps its 8 s.
        endRemote(true);
        return;
    }
    switch (before_) {
    case Call::Online:
        call_ = Call::Online;
        break;
    case Call::Dialling:
    case Call::StoppingDial:
        call_ = Call::StoppingDial;
        break;
    default:
        call_ = Call::Idle;
        break;
    }
    before_ = Call::Idle;
}

void LineConnection::sent(const QByteArray& bytes)
{
    if (call_ != Call::StoppingDial)
        return;
    for (char c : bytes) {
        if (c != '\r') {
            if (typedLine_.size() < kTypedLineLimit)
                typedLine_.append(c);
            continue;
        }
        const QByteArray command = typedLine_.trimmed().toUpper();
        typedLine_.clear();
        // "ATD..." in any case: the stopped modem dials the number typed, and its answers are this dial's.
        if (command.startsWith("ATD")) {
            call_ = Call::Dialling;
            return;
        }
    }
}

// --- the dial's age --------------------------------------------------------------------------------------------

void LineConnection::ageBy(int ticks)
{
    dialAge_ = int16_t(std::clamp<int>(dialAge_ + std::max(ticks, 0), 0, DialAgeLimit));
    // A dial whose CONNECT could no longer start remote operation waits no longer: a modem has given up by then, and
    // the line is free again. The same for a stop that was never answered.
    if (!dialRecent() && (call_ == Call::Dialling || call_ == Call::StoppingDial))
        dialTimedOut();
}

// --- its remote operation -----------------------------------------------------------------------------------------

void LineConnection::remoteStarts()
{
    remote_ = Remote::Shown;
}

void LineConnection::remoteHidden(Remote behind)
{
    if (remote_ != Remote::Shown || (behind != Remote::BehindView && behind != Remote::BehindLog)) {
        illegal("remoteHidden", name(remote_));
        return;
    }
    remote_ = behind;
}

void LineConnection::remoteBroughtBack()
{
    if (remote_ != Remote::BehindView && remote_ != Remote::BehindLog) {
        illegal("remoteBroughtBack", name(remote_));
        return;
    }
    remote_ = Remote::Shown;
}

void LineConnection::remoteEndedByKey()
{
    remote_ = Remote::JustEnded;
}

void LineConnection::justEndedExpires()
{
    if (remote_ == Remote::JustEnded)
        remote_ = Remote::None;
}

bool LineConnection::remoteEndedByController()
{
    if (!remoteRunning() && remote_ != Remote::JustEnded)
        return false;
    // The confirmation of the toolbar's end leaves its 8 s to run (Timer30).
    if (remote_ != Remote::JustEnded)
        remote_ = Remote::None;
    // The answer to a hang-up's own "E"s belongs to that hang-up: it arms nothing.
    if (call_ == Call::HangingUp)
        return false;
    outputOn_ = false;
    outputOffSince_ = steadyMs();
    arm(Armed::RemoteEnd);
    return true;
}

bool LineConnection::remoteSwitchedOff()
{
    const bool ran = remoteRunning();
    endRemote(false);
    return ran;
}

bool LineConnection::outputDue(int intervalMs) const
{
    return !outputOn_ && hasPassed(outputOffSince_, intervalMs);
}

// --- what is armed -------------------------------------------------------------------------------------------------

void LineConnection::cancelWait(ArmedRun& run)
{
    if (run.waitId != 0)
        ControllerOperationGate::instance().cancelWaiting(std::exchange(run.waitId, 0));
}

void LineConnection::arm(Armed kind)
{
    ArmedRun& run = armed_[index(kind)];
    if (run.state != ArmState::Off)
        return;
    run.state = ArmState::Armed;
    run.since = steadyMs();
}

bool LineConnection::due(Armed kind, int intervalMs) const
{
    const ArmedRun& run = armed_[index(kind)];
    return run.state == ArmState::Armed && hasPassed(run.since, intervalMs);
}

void LineConnection::waitForLine(Armed kind, int waitId)
{
    ArmedRun& run = armed_[index(kind)];
    if (run.state != ArmState::Armed && run.state != ArmState::Running) {
        illegal("waitForLine", name(run.state));
        ControllerOperationGate::instance().cancelWaiting(waitId);
        return;
    }
    cancelWait(run);
    run.state = ArmState::Waiting;
    run.waitId = waitId;
}

bool LineConnection::startRun(Armed kind)
{
    ArmedRun& run = armed_[index(kind)];
    if (run.state == ArmState::Running || run.state == ArmState::Dropped)
        return false;
    cancelWait(run);
    run.state = ArmState::Running;
    return true;
}

void LineConnection::armDone(Armed kind)
{
    ArmedRun& run = armed_[index(kind)];
    cancelWait(run);
    run.state = ArmState::Off;
}

void LineConnection::disarm(Armed kind)
{
    ArmedRun& run = armed_[index(kind)];
    if (run.state == ArmState::Armed || run.state == ArmState::Waiting) {
        cancelWait(run);
        run.state = ArmState::Off;
    } else if (run.state == ArmState::Running && kind == Armed::RemoteStart) {
        run.state = ArmState::Dropped;
    }
}

// --- the modem dialogue -------------------------------------------------------------------------------------------

void LineConnection::dialogueBegins(Dialogue dialogue)
{
    if (dialogue_ != Dialogue::None || dialogue == Dialogue::None) {
        illegal("dialogueBegins", dialogue_ == Dialogue::Init ? "Init" : dialogue_ == Dialogue::Search ? "Search" : "None");
        return;
    }
    dialogue_ = dialogue;
}

// --- both lines ------------------------------------------------------------------------------------------------

std::optional<LinkLine> LineConnections::shownLine() const
{
    if (serial_.remoteShown())
        return LinkLine::Serial;
    if (tcp_.remoteShown())
        return LinkLine::Tcp;
    return std::nullopt;
}

std::optional<LinkLine> LineConnections::runningLine() const
{
    if (serial_.remoteRunning())
        return LinkLine::Serial;
    if (tcp_.remoteRunning())
        return LinkLine::Tcp;
    return std::nullopt;
}

void LineConnections::startRemote(LinkLine line)
{
    // One remote operation at a time: one the other line still counts as running (its connection ended without a
    // word) is over.
    other(line).remoteSwitchedOff();
    on(line).remoteStarts();
}

std::optional<LinkLine> LineConnections::remoteLine() const
{
    if (const std::optional<LinkLine> line = runningLine())
        return line;
    return justEndedLine();
}

std::optional<LinkLine> LineConnections::justEndedLine() const
{
    if (serial_.remoteJustEnded())
        return LinkLine::Serial;
    if (tcp_.remoteJustEnded())
        return LinkLine::Tcp;
    return std::nullopt;
}

} // namespace kovar
