#pragma once

namespace kovar {

// The two lines to a controller: the serial port (MSComm1, with a modem or the controller on it) and the socket
// (Winsock1, to a plant or to a pool modem). A connection, and every operation that runs on it, lives on one of them.
enum class LinkLine { Serial, Tcp };

// The line SendToController sends on: the socket while the TCP/IP mode is on, else the serial port.
LinkLine selectedLine();

} // namespace kovar
