#pragma once

#include "controller-sim/OutputScript.h"

#include <QByteArray>
#include <QObject>

#include <initializer_list>

namespace sim {

// Where the terminal meets the simulator: a pty or a TCP port. Received bytes come out of received(); output goes
// through an OutputScript, so that all of it can be cut into chunks.
class Endpoint : public QObject {
    Q_OBJECT
public:
    explicit Endpoint(QObject* parent = nullptr);

    // Queues bytes for the terminal (cut by the output's default cut, or as given).
    void send(const QByteArray& bytes) { output_.send(bytes); }
    void send(const QByteArray& bytes, const Cut& cut) { output_.send(bytes, cut); }
    OutputScript& output() { return output_; }

    // A terminal is there to talk to (a client connected; a pty always is).
    virtual bool isOpen() const = 0;
    // Ends the current session from our side (a TCP client is disconnected); a pty has none to end.
    virtual void dropSession() {}

Q_SIGNALS:
    void received(const QByteArray& bytes);
    // A new session on this endpoint begins (a client connected) or ends (it went away, or we hung up).
    void opened();
    void closed();

protected:
    // Writes straight to the line.
    virtual void write(const QByteArray& bytes) = 0;

private:
    OutputScript output_;
};

// A station between the terminal and the simulated controller: a modem, a login, the controller itself. Bytes from
// the terminal come in by fromTerminal() and go on by toFarSide(); bytes from the far side come in by fromFarSide()
// and go toward the terminal by toTerminal().
class Stage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void fromTerminal(const QByteArray& bytes) = 0;
    // Passes through by default.
    virtual void fromFarSide(const QByteArray& bytes) { Q_EMIT toTerminal(bytes); }
    // A new session begins on the line: back to the state of a fresh line.
    virtual void restart() {}

Q_SIGNALS:
    void toTerminal(const QByteArray& bytes);
    void toFarSide(const QByteArray& bytes);
    // The stage ends the session (a login refused); a TCP endpoint drops the client.
    void hangUpLine();
};

// Wires endpoint -> stages[0] -> stages[1] ... and back; a session start on the endpoint restarts every stage.
void chain(Endpoint& endpoint, std::initializer_list<Stage*> stages);

} // namespace sim
