#pragma once

#include "shared/ControllerOperationGate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace platform {
class SerialPort;
class WaitCounter;
} // namespace platform

// The fixed command sequences of the maintenance panels: steps as data, run one after another on the window that
// started them, with that window's tick counter timing every pause.
namespace kovar::maintenance {

struct SequenceStep {
    enum Kind {
        CtrlA,      // Ctrl-A alone
        CtrlD,      // Ctrl-D alone
        Wait,       // a timed wait of `ticks`
        Line,       // `text` and CR in one send
        Question,   // `question` as a Yes/No box, No the default; anything but Yes ends the sequence, nothing more sent
        SwitchPort, // the serial port's speed becomes `text`; parity, data and stop bits stay
    };
    Kind kind = Wait;
    int ticks = 0;
    QByteArray text;
    QString question;
    // Line: "-X " goes after "rtflash " when the window's box " (-X)" reads 1 as the line goes.
    bool minusX = false;
};

using Sequence = QList<SequenceStep>;

namespace step {
SequenceStep ctrlA();
SequenceStep ctrlD();
SequenceStep wait(int ticks);
SequenceStep line(const QByteArray& text, bool minusX = false);
SequenceStep question(const QString& text);
SequenceStep switchPort(const QByteArray& speed);
} // namespace step

// Stops the controller's program and keeps it from starting again: Ctrl-A, 6 ticks, the reset command, `resetTicks`
// for the restart, then "TERMINATE START" and "AFTER 60 MIN ACTIVATE RESET", each behind Ctrl-A and 6 ticks.
Sequence resetSequence(const QByteArray& command, int resetTicks);
// One command of the controller's flash tools: the question first where there is one (empty: none), Ctrl-A, 1 s,
// the command; `minusX`: the command takes "-X" when the window's box says so after the pause.
Sequence commandSequence(const QString& question, const QByteArray& command, bool minusX = false);
// The Orvik controllers' speed: "cp co /ty/PARA" takes "BAUD=" and the speed, the port switches, and Ctrl-D ends
// the input at the new speed.
Sequence orvikBaudSequence(const QByteArray& speed);
// The Delsa and Quenta controllers' speed: "SB /TYB/ " and the speed, then the port switches.
Sequence setBaudSequence(const QByteArray& speed);

// `command` with "-X " right after "rtflash "; unchanged when it holds no "rtflash ".
QByteArray withMinusX(const QByteArray& command);
// A serial settings text with its speed replaced: `speed` followed by `current` from its first comma on, byte for
// byte; a text without a comma stays as it is.
QString baudSwitchText(const QString& current, const QString& speed);
// Switches an open (or closed) port to `speed` in place, without closing it, and shows the settings the port reports
// afterwards through `showSettings` (the status bar's "Settings" panel text). The port's error text when it refused
// the speed (it then keeps its old settings), else empty.
QString switchPortSpeed(platform::SerialPort& port, const QByteArray& speed, const QString& commPort,
                        const std::function<void(const QString&)>& showSettings);

// What a sequence needs of the window that runs it.
class SequenceHost {
public:
    virtual ~SequenceHost() = default;
    // The window's countdown (`waitTicks` with its `Timer5`).
    virtual platform::WaitCounter& waitCounter() = 0;
    // False once the window has gone or was stopped, or the program has ended: the running wait ends and nothing more
    // is sent.
    virtual bool alive() const = 0;
    // The sequence's bytes, on the line it runs on whatever line is in use meanwhile.
    virtual void send(LinkLine line, const QByteArray& bytes) = 0;
    // The window's box " (-X)": 1 checked, 0 not (windows without the box: 0).
    virtual int checkMinusX() const { return 0; }
    // Switches the serial port; the port's error text when it refused, else empty.
    virtual QString switchPort(const QByteArray& speed);
    // A sequence its connection ended before its last command: the user is told what did not go out (the
    // controller may be left stopped). By default a line in the terminal window and a box that holds up no wait.
    virtual void sequenceBroken(const QString& text);
};

// Runs the steps of one sequence. The run takes the controller-operation gate first (one operation at a time), before
// any question; a sequence that finds it taken is refused with a message and sends nothing. The hold stays with this
// object until it goes or the hold is taken over.
class CommandSequence {
public:
    enum class Outcome {
        Refused,   // another operation holds the gate: nothing asked, nothing sent
        Declined,  // the question was not answered Yes: nothing sent
        Completed, // every step ran
        Stopped,   // the window went or was stopped, the program ended, the connection ended, or stop() was called
    };

    // `holder`: the handler, by the name the gate shows.
    CommandSequence(SequenceHost& host, QString holder);
    CommandSequence(const CommandSequence&) = delete;
    CommandSequence& operator=(const CommandSequence&) = delete;

    // Takes the gate (or a share of `under`, the hold of a sequence this one is a step of), runs the steps and gives
    // the gate back. The sequence lives on the connection in use: once that has ended (a hang-up, the link closed)
    // it stops before its next step or at its running wait, and sends nothing more.
    Outcome run(const Sequence& steps, const ControllerOperationGate::Hold* under = nullptr);
    // Takes the gate; false (with the refusal shown) when another operation holds it.
    bool acquire(const ControllerOperationGate::Hold* under = nullptr);
    // Runs further steps under the gate this object already has.
    Outcome runSteps(const Sequence& steps);
    // A pause on the window's counter (the ticks between a command line's parts and after it; it judges no received
    // text); false when the window went or was stopped meanwhile.
    bool wait(int ticks);
    // The sequence itself ends the connection it runs on (a controller's restart drops it) and goes on over the next
    // one: from here on the end of the connection no longer stops it.
    void goesOnOverTheNextConnection();
    // Hands the gate to an object that outlives the handler (a re-login that goes on in a timer); the hold then spans
    // connections.
    ControllerOperationGate::Hold takeHold();
    // The connection the sequence runs on has ended since it took the gate.
    bool connectionEnded() const;
    // The line the sequence runs on.
    LinkLine line() const;
    // Ends the sequence at its running wait or before its next step; nothing more is sent.
    void stop() { stopped_ = true; }
    // A hang-up was asked for while the sequence goes on over the next connection: `asked` decides (the gate's
    // Hold::onHangUpAsked).
    void onHangUpAsked(std::function<void()> asked) { hold_.onHangUpAsked(std::move(asked)); }

    // The text of the refusal.
    static const QString& BusyText;
    // What a sequence its connection ended says, followed by the command lines that were not sent.
    static const QString BrokenText;

private:
    // Shows an error a step left for the end (a speed the port refused).
    void showPendingError();
    // The wait may go on: the window is there, the sequence was not stopped and its connection has not ended.
    bool goesOn() const;
    // The sequence ends at `from` because its connection ended: the lines from there on are reported when something
    // of it went out already.
    void reportBroken(const Sequence& steps, qsizetype from);

    SequenceHost& host_;
    QString holder_;
    ControllerOperationGate::Hold hold_;
    bool admitted_ = false;
    bool stopped_ = false;
    // Something of this sequence went out.
    bool sent_ = false;
    QString pendingError_;
};

} // namespace kovar::maintenance
