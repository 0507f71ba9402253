#pragma once

#include "link/LineConnection.h"
#include "shared/LinkLine.h"

#include <cstdint>

namespace kovar {

// Fields of the main window that the send routine, the receive chain, the terminal output and the LOG file read and
// write. The main window keeps one instance for its whole life (ControllerLink owns it).
struct LinkFields {
    // Each line's connection: its call, its dial, its remote operation, its output switch and what is armed for it.
    // Remote operation is on (remoteActive) while one of them has its screen on the remote display.
    LineConnections lines;
    bool remoteActive() const { return lines.remoteActive(); }
    bool edInfoMode = false;
    int16_t emulatorState = 0;
    int16_t cursorRow = 1;
    int16_t cursorCol = 1;
    // The visualisation feed is on.
    bool visLinkActive = false;
    // Menu "Uhrzeit in Terminalausgaben".
    bool timeStamps = false;
};

} // namespace kovar
