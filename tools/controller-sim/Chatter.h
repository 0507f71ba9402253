#pragma once

#include "controller-sim/Endpoint.h"
#include "controller-sim/SimController.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace sim {

// A controller that writes a text of its own every so often while its line is open: a plant that reports its state
// line by line, or one whose lines say "ERR" and "OKK" although nothing asked it. The first text goes one interval
// after the session began; a session's end stops it until the next one begins.
class Chatter : public QObject {
    Q_OBJECT
public:
    // `intervalMs` is real time (the caller scales nominal times).
    Chatter(SimController& controller, Endpoint& endpoint, int intervalMs, QByteArray text, QObject* parent = nullptr);

    // How often the text went out.
    int written() const { return written_; }

private:
    SimController& controller_;
    QByteArray text_;
    QTimer timer_;
    int written_ = 0;
};

} // namespace sim
