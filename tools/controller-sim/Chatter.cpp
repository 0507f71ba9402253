/*
 * Sends a fixed text through the controller on a repeating timer that runs only while the endpoint
 * is open, counting each sending.
 */
#include "controller-sim/Chatter.h"

namespace sim {

Chatter::Chatter(SimController& controller, Endpoint& endpoint, int intervalMs, QByteArray text, QObject* parent)
    : QObject(parent), controller_(controller), text_(std::move(text))
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        controller_.send(text_);
        ++written_;
    });
    connect(&endpoint, &Endpoint::opened, this, [this] { timer_.start(); });
    connect(&endpoint, &Endpoint::closed, this, [this] { timer_.stop(); });
    // A line that is already open when the chatter is built starts the timer here, because its
    // opened signal has already passed.
    if (endpoint.isOpen())
        timer_.start();
}

} // namespace sim
