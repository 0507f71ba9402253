#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

namespace sim {

class SimController;

// The controller's commands that read their input from the terminal line /TYB/, read here with this side's own
// parsing of the command lines:
// - "LOAD /TYB/" and "LOAD PRIO 5 AD 1FFF0 /TYB/" take every byte until the line has been idle for `idleMs`, as
//   nothing ends these loads;
// - "LOAD PRIO 1 /TYB/", "rtflash ... -T <address> -R /TYB/", "flload BANK <n> OFFS 0 /TYB/" and
//   "... COPY PRIO <p> /TYB/ > <file>" take every byte until Ctrl-D.
// Each stream is kept under its target: the file ("/ed/test", "/h0/test"), the flash bank ("bank 3"), the flash
// address ("20140000"), the load address ("1FFF0") or "program". Right after a stream that Ctrl-D ended, a command line
// may come without its Ctrl-A ("SD /TY/ 33"); it is taken as a command line. Every command line is recorded with its
// time, and every byte that is neither in a command line nor in a stream is reported as stray.
class StreamReceiver : public QObject {
    Q_OBJECT
public:
    enum class End { Open, CtrlD, Idle, Session /* the session ended first */ };

    struct Stream {
        QByteArray command;
        QByteArray target;
        QByteArray data;
        End end = End::Open;
        qint64 commandMs = 0;   // times in ms since the receiver's start
        qint64 firstByteMs = -1;
        qint64 lastByteMs = -1;
        qint64 endMs = -1;
    };
    struct Line {
        QByteArray text;
        qint64 ms = 0;
        double tick = 0; // ms in ticks of `tickMs`
        bool bare = false; // came without Ctrl-A
    };

    explicit StreamReceiver(SimController& controller, QObject* parent = nullptr);

    // A load that nothing ends is over after this much silence on the line.
    int idleMs;
    // The length of the terminal's tick, for the lines' tick times.
    double tickMs;

    const QList<Stream>& streams() const { return streams_; }
    // The newest stream; nullptr before the first.
    const Stream* last() const { return streams_.isEmpty() ? nullptr : &streams_.last(); }
    bool active() const { return active_; }
    // What the newest stream into `target` stored; empty when none went there.
    QByteArray stored(const QByteArray& target) const;
    const QList<Line>& lines() const { return lines_; }
    QByteArray strays() const { return strays_; }
    void clear();

    // The target and the way a command line's stream ends; nothing for a command that reads no stream.
    struct Reading {
        QByteArray target;
        End end = End::CtrlD;
    };
    static bool readsStream(const QByteArray& commandLine, Reading& reading);

Q_SIGNALS:
    void streamEnded();
    void stray(char byte);

private:
    void commandLine(const QByteArray& line);
    bool take(char byte);
    void finish(End how);
    qint64 now() const { return clock_.elapsed(); }

    SimController& controller_;
    QElapsedTimer clock_;
    QTimer idle_;
    QList<Stream> streams_;
    QList<Line> lines_;
    QByteArray strays_;
    bool active_ = false;
    bool idleEnds_ = false;
    bool bareAllowed_ = false;
    bool bareLine_ = false;
    bool inBare_ = false;
    QByteArray bare_;
};

} // namespace sim
