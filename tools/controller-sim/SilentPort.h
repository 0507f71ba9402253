#pragma once

#include <QtGlobal>

namespace sim {

// A TCP port on 127.0.0.1 that never answers a connect: it listens with the smallest accept queue, fills that queue
// with a connection of its own and never accepts, so the system drops every further connection request and the
// connecting side keeps waiting until it gives up itself.
class SilentPort {
public:
    // Throws std::runtime_error when the port cannot be had.
    explicit SilentPort(quint16 port = 0);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
};

} // namespace sim
