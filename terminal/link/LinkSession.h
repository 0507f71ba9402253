#pragma once

#include "shared/LinkLine.h"

#include <QtGlobal>

namespace kovar {

// One connection on the link: the line SendToController uses (the socket while the TCP/IP mode is on, else the serial
// port) and the number of the connection on it. Whatever is armed for a connection and writes later (a
// remote-operation start, a hang-up a timer makes) compares it before it writes: another value means that the
// connection it was armed for has ended (hung up, closed, replaced by a dial or a connect).
struct LinkSession {
    bool tcp = false;
    quint64 number = 0;
    LinkLine line() const { return tcp ? LinkLine::Tcp : LinkLine::Serial; }
    friend bool operator==(const LinkSession&, const LinkSession&) = default;
};

} // namespace kovar
