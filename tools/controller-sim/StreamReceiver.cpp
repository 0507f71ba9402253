/*
 * Records what the controller's commands read from /TYB/. Command lines pass through commandLine,
 * which uses readsStream to decide whether a stream starts and how it ends. take then gets the
 * controller's raw bytes and stores them until Ctrl-D or the idle timer, and finish stamps the
 * end. After a stream that Ctrl-D ended, take may gather a line without Ctrl-A up to CR. It hands
 * that line back through takeLine and marks it bare while doing so.
 */
#include "controller-sim/StreamReceiver.h"

#include "controller-sim/OutputScript.h"
#include "controller-sim/SimController.h"

namespace sim {

namespace {

// simplified trims and collapses whitespace runs, so splitting on single spaces leaves only the
// empty piece of empty text, which is filtered out.
QList<QByteArray> words(const QByteArray& text)
{
    QList<QByteArray> out;
    for (const QByteArray& w : text.simplified().split(' '))
        if (!w.isEmpty())
            out << w;
    return out;
}

// The word after `key` (compared without regard to case); empty when there is none.
QByteArray after(const QList<QByteArray>& w, const char* key)
{
    // The last word can't be a key because nothing follows it. For example, "AD" in "LOAD PRIO 5
    // AD 1FFF0 /TYB/" gives "1FFF0".
    for (qsizetype i = 0; i + 1 < w.size(); ++i)
        if (w[i].toUpper() == QByteArray(key).toUpper())
            return w[i + 1];
    return {};
}

bool hasWord(const QList<QByteArray>& w, const char* word)
{
    for (const QByteArray& x : w)
        if (x.toUpper() == QByteArray(word).toUpper())
            return true;
    return false;
}

} // namespace

StreamReceiver::StreamReceiver(SimController& controller, QObject* parent)
    : QObject(parent)
    , idleMs(scaledMs(1000))
    , tickMs(std::max(1, scaledMs(100)))
    , controller_(controller)
{
    clock_.start();
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] {
        // The timer ends only a stream that is still open; one that Ctrl-D or a restart already
        // ended is left alone.
        if (active_ && streams_.last().end == End::Open)
            finish(End::Idle);
    });
    connect(&controller_, &SimController::commandLine, this, &StreamReceiver::commandLine);
    // A restart ends any open stream as Session and drops a half-gathered bare line, so nothing
    // carries into the next session.
    connect(&controller_, &SimController::restarted, this, [this] {
        if (active_)
            finish(End::Session);
        bareAllowed_ = false;
        inBare_ = false;
        bare_.clear();
    });
    connect(&controller_, &SimController::keyPressed, this, [this](char byte) {
        strays_.append(byte);
        Q_EMIT stray(byte);
    });
    // take's result tells the controller whether the byte was taken here; false leaves the byte to
    // the controller's own handling.
    controller_.addRawReceiver([this](SimController&, char byte) { return take(byte); });
}

bool StreamReceiver::readsStream(const QByteArray& commandLine, Reading& reading)
{
    // "SD /TY/ 0B -- COPY ..." runs two commands; the one that reads the line is the last.
    QByteArray last = commandLine;
    // For example, "SD /TY/ 0B -- COPY PRIO 5 /TYB/ > /ed/test" leaves "COPY PRIO 5 /TYB/ >
    // /ed/test", with target "/ed/test".
    const qsizetype join = commandLine.lastIndexOf(" -- ");
    if (join >= 0)
        last = commandLine.mid(join + 4);
    const QList<QByteArray> w = words(last);
    if (w.isEmpty() || !hasWord(w, "/TYB/"))
        return false;
    const QByteArray verb = w.first().toUpper();
    if (verb == "LOAD") {
        const QByteArray address = after(w, "AD");
        reading.target = address.isEmpty() ? QByteArray("program") : address;
        // Only the plain load at priority 1 is ended by Ctrl-D.
        const bool prio1 = w.size() == 4 && w[1].toUpper() == "PRIO" && w[2] == "1";
        reading.end = prio1 ? End::CtrlD : End::Idle;
        return true;
    }
    if (verb == "RTFLASH") {
        reading.target = after(w, "-T");
        reading.end = End::CtrlD;
        return !reading.target.isEmpty() && after(w, "-R").toUpper() == "/TYB/";
    }
    if (verb == "FLLOAD") {
        // With no BANK word the target is "bank " with nothing after it, and the command still
        // counts.
        reading.target = "bank " + after(w, "BANK");
        reading.end = End::CtrlD;
        return true;
    }
    if (verb == "COPY") {
        reading.target = after(w, ">");
        reading.end = End::CtrlD;
        return !reading.target.isEmpty();
    }
    return false;
}

void StreamReceiver::commandLine(const QByteArray& line)
{
    Line l;
    l.text = line;
    l.ms = now();
    // tickMs is a double, so ticks can be fractional: 250 ms with 100 ms ticks gives 2.5.
    l.tick = l.ms / tickMs;
    l.bare = bareLine_;
    lines_.append(l);

    Reading reading;
    if (!readsStream(line, reading))
        return;
    Stream s;
    s.command = line;
    s.target = reading.target;
    s.commandMs = l.ms;
    streams_.append(s);
    active_ = true;
    // A new stream cancels any pending permission for a bare line.
    bareAllowed_ = false;
    idleEnds_ = reading.end == End::Idle;
    if (idleEnds_)
        idle_.start(idleMs);
}

bool StreamReceiver::take(char byte)
{
    if (active_) {
        Stream& s = streams_.last();
        // Ctrl-D ends only streams that aren't idle-ended; in an idle-ended load, 0x04 is stored
        // as data.
        if (!idleEnds_ && byte == '\x04') {
            finish(End::CtrlD);
            bareAllowed_ = true;
            return true;
        }
        s.data.append(byte);
        s.lastByteMs = now();
        if (s.firstByteMs < 0)
            s.firstByteMs = s.lastByteMs;
        if (idleEnds_)
            idle_.start(idleMs);
        return true;
    }
    if (!bareAllowed_)
        return false;
    // Ctrl-A at the start means an ordinary command line follows, so the byte is left to the
    // controller.
    if (!inBare_ && byte == '\x01') {
        // An ordinary command line.
        bareAllowed_ = false;
        return false;
    }
    if (byte == '\r') {
        const QByteArray line = bare_;
        bare_.clear();
        inBare_ = false;
        bareAllowed_ = false;
        // bareLine_ is true only during this call, so a line that reaches commandLine from here is
        // recorded as bare.
        bareLine_ = true;
        controller_.takeLine(line);
        bareLine_ = false;
        return true;
    }
    inBare_ = true;
    bare_.append(byte);
    return true;
}

void StreamReceiver::finish(End how)
{
    Stream& s = streams_.last();
    s.end = how;
    // An idle end takes the last byte's time, or the command's time if no byte came, not the
    // timer's time. With the last byte at 1200 and idleMs 1000, endMs is 1200, not 2200.
    s.endMs = how == End::Idle ? (s.lastByteMs >= 0 ? s.lastByteMs : s.commandMs) : now();
    active_ = false;
    idle_.stop();
    Q_EMIT streamEnded();
}

QByteArray StreamReceiver::stored(const QByteArray& target) const
{
    // Searching newest first means a repeated target returns the latest data.
    for (qsizetype i = streams_.size() - 1; i >= 0; --i)
        if (streams_[i].target == target)
            return streams_[i].data;
    return {};
}

void StreamReceiver::clear()
{
    // The clock isn't restarted, so later times keep counting from the receiver's start.
    streams_.clear();
    lines_.clear();
    strays_.clear();
    active_ = false;
    bareAllowed_ = false;
    inBare_ = false;
    bare_.clear();
    idle_.stop();
}

} // namespace sim
