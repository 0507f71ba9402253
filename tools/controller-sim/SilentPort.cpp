/*
 * Opens a loopback listener with the smallest accept queue, reads back the port number the system
 * gave it, then connects a socket of its own to that port, so the queue is taken by a connection
 * that is never accepted. The destructor closes both descriptors. Each failing step closes what it
 * had opened before it throws.
 */
#include "controller-sim/SilentPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Reads errno at the moment it is called, so the text names the step, the port and the reason of
// the last failing system call.
[[noreturn]] void fail(const char* what, quint16 port)
{
    throw std::runtime_error(std::string("silent port ") + std::to_string(port) + ": " + what + ": "
                             + std::strerror(errno));
}

} // namespace

SilentPort::SilentPort(quint16 port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        fail("socket", port);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(listener_);
        fail("bind", port);
    }
    // An accept queue of one: the system completes one connection, and drops every request beyond it.
    if (::listen(listener_, 0) != 0) {
        ::close(listener_);
        fail("listen", port);
    }
    // With port 0 the system picks a free port; reading it back gives the number that the filler
    // connects to and that port() reports.
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);

    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(port_);
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (filler_ >= 0)
            ::close(filler_);
        ::close(listener_);
        fail("filling the queue", port_);
    }
}

SilentPort::~SilentPort()
{
    ::close(filler_);
    ::close(listener_);
}

} // namespace sim
