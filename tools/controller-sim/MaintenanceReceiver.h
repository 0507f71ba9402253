#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <functional>

namespace sim {

class SimController;

// The controller's side of the maintenance panels' commands, read with this side's own parsing:
// - every command line is noted with its time (ms and ticks of `tickMs`) and the line's speed as its CR came;
// - "cp co /ty/PARA" copies the lines that follow (each ended by CR) into the parameter file until Ctrl-D; each line
//   and the Ctrl-D are noted with their time and the speed they came at;
// - "SB /TYB/ <speed>" sets the controller's line speed: the speed of the next byte that comes is noted;
// - a reset command ("SYSTEM_RESET", "TERMINATE Watch -- PREVENT WATCHDOG") restarts the controller: with
//   `resetDropMs` set, the session ends that long after the command (a TCP/IP link drops).
// The speed is read from the line when each byte arrives (a pty: what the terminal set on its end); 0 when unknown.
class MaintenanceReceiver : public QObject {
    Q_OBJECT
public:
    struct Line {
        QByteArray text;
        qint64 ms = 0;
        double tick = 0;
        int speed = 0;
    };
    struct ParaInput {
        Line command;
        QList<Line> lines;
        bool ended = false; // Ctrl-D came
        Line end;           // the Ctrl-D
    };
    struct SpeedCommand {
        Line command;
        QByteArray speed;      // the speed asked for
        bool nextByte = false; // a byte came after the command
        Line next;             // that byte's time and speed
    };
    using SpeedSource = std::function<int()>;

    explicit MaintenanceReceiver(SimController& controller, SpeedSource speed = {}, QObject* parent = nullptr);

    // The length of the terminal's tick, for the tick times.
    double tickMs;
    // A reset command ends the session this many ms later; below 0: never.
    int resetDropMs = -1;

    const QList<Line>& lines() const { return lines_; }
    const QList<ParaInput>& paraInputs() const { return para_; }
    const QList<SpeedCommand>& speedCommands() const { return speeds_; }
    int resets() const { return resets_; }
    void clear();

    static bool isResetCommand(const QByteArray& line);

Q_SIGNALS:
    void paraInputEnded();
    void speedNoted();
    // A reset command came (before any drop).
    void reset();

private:
    void commandLine(const QByteArray& line);
    bool take(char byte);
    Line stamp(const QByteArray& text) const;
    int speed() const { return speed_ ? speed_() : 0; }

    SimController& controller_;
    SpeedSource speed_;
    QElapsedTimer clock_;
    QList<Line> lines_;
    QList<ParaInput> para_;
    QList<SpeedCommand> speeds_;
    bool inPara_ = false;
    QByteArray paraLine_;
    bool awaitingNextByte_ = false;
    // The speed of the last byte that came.
    int lastSpeed_ = 0;
    int resets_ = 0;
};

} // namespace sim
