/*
 * Builds the maintenance command sequences as step lists and runs them. The step helpers each fill
 * one SequenceStep, the builders chain those helpers, and CommandSequence walks a list, sending
 * through its SequenceHost on the line its gate hold belongs to. run takes the
 * controller-operation gate (or a share of a caller's hold), runs the steps and releases it;
 * acquire and runSteps split that apart for callers that run several lists under one hold. Before
 * each step the window must be alive, the sequence not stopped and its connection not ended; an
 * ended connection after something went out reports the unsent command lines. A port's speed error
 * is kept until the last step and shown once.
 */
#include "maintenance/CommandSequence.h"

#include "maintenance/MaintenancePanels.h"

#include "transfer/TransferSupport.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/Wait.h"

namespace kovar::maintenance {

namespace step {

namespace {

// Every helper starts here, so fields its kind does not use keep their defaults: zero ticks, empty
// text and question, no -X.
SequenceStep of(SequenceStep::Kind kind)
{
    SequenceStep s;
    s.kind = kind;
    return s;
}

} // namespace

SequenceStep ctrlA()
{
    return of(SequenceStep::CtrlA);
}

SequenceStep ctrlD()
{
    return of(SequenceStep::CtrlD);
}

SequenceStep wait(int ticks)
{
    SequenceStep s = of(SequenceStep::Wait);
    s.ticks = ticks;
    return s;
}

SequenceStep line(const QByteArray& text, bool minusX)
{
    SequenceStep s = of(SequenceStep::Line);
    s.text = text;
    s.minusX = minusX;
    return s;
}

SequenceStep question(const QString& text)
{
    SequenceStep s = of(SequenceStep::Question);
    s.question = text;
    return s;
}

SequenceStep switchPort(const QByteArray& speed)
{
    SequenceStep s = of(SequenceStep::SwitchPort);
    s.text = speed;
    return s;
}

} // namespace step

Sequence resetSequence(const QByteArray& command, int resetTicks)
{
    using namespace step;
    // Eleven steps, for example with "SYSTEM_RESET" and 50: Ctrl-A, 6, the command, 50, then
    // Ctrl-A, 6, "TERMINATE START", 6, Ctrl-A, 6, the last line; nothing waits after that last
    // line.
    return {ctrlA(), wait(6), line(command),
            wait(resetTicks),
            ctrlA(), wait(6), line("TERMINATE START"),
            wait(6),
            ctrlA(), wait(6), line("AFTER 60 MIN ACTIVATE RESET")};
}

Sequence commandSequence(const QString& question, const QByteArray& command, bool minusX)
{
    Sequence s;
    // An empty question adds no step, so the sequence opens with Ctrl-A.
    if (!question.isEmpty())
        s << step::question(question);
    s << step::ctrlA() << step::wait(10) << step::line(command, minusX);
    return s;
}

Sequence orvikBaudSequence(const QByteArray& speed)
{
    using namespace step;
    return {ctrlA(), wait(10), line("cp co /ty/PARA"), wait(10), line("BAUD=" + speed), wait(10),
            switchPort(speed), wait(10), ctrlD()};
}

Sequence setBaudSequence(const QByteArray& speed)
{
    using namespace step;
    return {ctrlA(), wait(10), line("SB /TYB/ " + speed), wait(10), switchPort(speed)};
}

QByteArray withMinusX(const QByteArray& command)
{
    static const QByteArray tool("rtflash ");
    // Only the first "rtflash " is changed: "rtflash app.bin" becomes "rtflash -X app.bin".
    const qsizetype at = command.indexOf(tool);
    if (at < 0)
        return command;
    QByteArray out = command;
    out.insert(at + tool.size(), "-X ");
    return out;
}

QString baudSwitchText(const QString& current, const QString& speed)
{
    // Everything before the first comma counts as the speed: "9600,n,8,1" with "19200" gives
    // "19200,n,8,1".
    const qsizetype comma = current.indexOf(QLatin1Char(','));
    if (comma < 0)
        return current;
    return speed + current.mid(comma);
}

QString switchPortSpeed(platform::SerialPort& port, const QByteArray& speed, const QString& commPort,
                        const std::function<void(const QString&)>& showSettings)
{
    QString error;
    const QString current = port.settings();
    const QString wanted = baudSwitchText(current, QString::fromLatin1(speed));
    // An unchanged text skips setSettings, but the settings are still shown.
    if (wanted != current) {
        try {
            port.setSettings(wanted);
        } catch (const platform::ControlError& e) {
            // The refusal is returned rather than shown, so the sequence can show it once at its
            // end.
            error = e.description();
        }
    }
    if (showSettings)
        showSettings(QStringLiteral("Einstellungen: Com") + commPort + QStringLiteral("  ")
                     + port.settings());
    return error;
}

// A host without a serial port switches nothing and reports no error.
QString SequenceHost::switchPort(const QByteArray&)
{
    return {};
}

void SequenceHost::sequenceBroken(const QString& text)
{
    // The terminal line is written only when the main window's services provide a writer.
    if (const auto& write = mainWindowServices().writeToTerminal)
        write(QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
    platform::msgBoxLater(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, {}, 0, {});
}

const QString& CommandSequence::BusyText = transfer::RefusalTexts::Busy;
const QString CommandSequence::BrokenText =
    QStringLiteral("Befehlsfolge abgebrochen, die Verbindung wurde beendet. Nicht gesendet: ");

CommandSequence::CommandSequence(SequenceHost& host, QString holder) : host_(host), holder_(std::move(holder)) {}

bool CommandSequence::acquire(const ControllerOperationGate::Hold* under)
{
    // A second acquire, as run makes after a caller's own acquire, keeps the hold already taken.
    if (admitted_)
        return true;
    // A held `under` is shared, so a sequence that is a step of a running operation is not refused
    // by that operation's own hold.
    hold_ = under && under->held() ? under->share(holder_) : ControllerOperationGate::instance().tryAcquire(holder_);
    if (!hold_) {
        transfer::showExclamation(BusyText);
        return false;
    }
    // The commands go to the controller on the connection in use, or on the line of the sequence this one is a step
    // of: they end with it.
    hold_.endsWithConnection(hold_.line().value_or(selectedLine()));
    admitted_ = true;
    return true;
}

LinkLine CommandSequence::line() const
{
    return hold_.line().value_or(selectedLine());
}

bool CommandSequence::connectionEnded() const
{
    // Before admission the hold is empty, so no connection can count as ended.
    return admitted_ && hold_.connectionEnded();
}

void CommandSequence::goesOnOverTheNextConnection()
{
    hold_.spansConnections();
}

ControllerOperationGate::Hold CommandSequence::takeHold()
{
    // What takes the hold over goes on over the next connection (a re-login reconnects).
    hold_.spansConnections();
    // Cleared so that a later acquire on this object takes a fresh hold instead of reusing the one
    // handed over.
    admitted_ = false;
    return std::move(hold_);
}

CommandSequence::Outcome CommandSequence::run(const Sequence& steps, const ControllerOperationGate::Hold* under)
{
    if (!acquire(under))
        return Outcome::Refused;
    const Outcome outcome = runSteps(steps);
    // The whole sequence has run: the next operation may start.
    hold_.release();
    // Cleared so that the same object can run again; the next run acquires anew.
    admitted_ = false;
    return outcome;
}

bool CommandSequence::wait(int ticks)
{
    if (!host_.alive())
        return false;
    // A wait that did not run out (its window went or stopped, or its ticker was stopped at the program's end) ends
    // the sequence.
    const bool ranOut =
        platform::waitTicks(host_.waitCounter(), ticks, platform::WaitKind::Pause, [this] { return goesOn(); });
    // Checked again after the wait ran out, so an end in its last tick still stops the sequence.
    return ranOut && goesOn();
}

bool CommandSequence::goesOn() const
{
    return host_.alive() && !stopped_ && !connectionEnded();
}

void CommandSequence::reportBroken(const Sequence& steps, qsizetype from)
{
    // Only an ended connection is reported; a sequence that sent nothing, was stopped, or lost its
    // window ends silently.
    if (!sent_ || !host_.alive() || stopped_ || !connectionEnded())
        return;
    QStringList unsent;
    // Only Line steps are listed, joined with ", "; Ctrl-A, waits and questions are not named.
    for (qsizetype i = from; i < steps.size(); ++i)
        if (steps[i].kind == SequenceStep::Line)
            unsent << QString::fromLatin1(steps[i].text);
    if (!unsent.isEmpty())
        host_.sequenceBroken(BrokenText + unsent.join(QStringLiteral(", ")));
}

CommandSequence::Outcome CommandSequence::runSteps(const Sequence& steps)
{
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const SequenceStep& s = steps[i];
        // Checked before every step, so a step is never begun once the window, the stop flag or
        // the connection says no.
        if (!goesOn()) {
            reportBroken(steps, i);
            return Outcome::Stopped;
        }
        switch (s.kind) {
        case SequenceStep::CtrlA:
            host_.send(line(), QByteArray(1, '\x01'));
            sent_ = true;
            break;
        case SequenceStep::CtrlD:
            host_.send(line(), QByteArray(1, '\x04'));
            sent_ = true;
            break;
        case SequenceStep::Wait:
            if (!wait(s.ticks)) {
                // From the step after the wait: the wait itself sent nothing, and the lines behind
                // it are the unsent ones.
                reportBroken(steps, i + 1);
                return Outcome::Stopped;
            }
            break;
        case SequenceStep::Line: {
            // The box is read as the line goes, that is after the pause before it.
            const QByteArray command = s.minusX && host_.checkMinusX() == 1 ? withMinusX(s.text) : s.text;
            host_.send(line(), command + '\r');
            sent_ = true;
            break;
        }
        case SequenceStep::Question: {
            // Between its command lines: the sequence keeps the line, so that nothing goes out in between.
            const ControllerOperationGate::KeptForAnswer kept;
            const platform::MsgResult answer = platform::msgBox(s.question, platform::MsgButtons::YesNo,
                                                                platform::MsgIcon::Question, QString(), 1);
            // Declined returns at once: no report, and no pending port error is shown.
            if (answer != platform::MsgResult::Yes)
                return Outcome::Declined;
            break;
        }
        case SequenceStep::SwitchPort: {
            const QString error = host_.switchPort(s.text);
            // Only the first refused speed is kept; later ones are dropped.
            if (pendingError_.isEmpty())
                pendingError_ = error;
            break;
        }
        }
    }
    // A window that went meanwhile gets no box.
    if (host_.alive())
        showPendingError();
    return Outcome::Completed;
}

void CommandSequence::showPendingError()
{
    if (pendingError_.isEmpty())
        return;
    const QString error = pendingError_;
    pendingError_.clear();
    transfer::showExclamation(error);
}

} // namespace kovar::maintenance
