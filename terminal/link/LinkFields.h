#pragma once

#include "shared/LinkLine.h"

#include <array>
#include <cstdint>

namespace kovar {

// Whether each line's received text is put into the terminal window. The end of a line's remote operation switches
// that line's text off until Timer3; the other line's text goes on meanwhile.
class OutputSwitch {
public:
    bool on(LinkLine line) const { return on_[index(line)]; }
    void set(LinkLine line, bool on) { on_[index(line)] = on; }
    void setAll(bool on) { on_ = {on, on}; }
    bool allOn() const { return on_[0] && on_[1]; }

private:
    static std::size_t index(LinkLine line) { return line == LinkLine::Tcp ? 1 : 0; }
    std::array<bool, 2> on_{true, true};
};

// Where a dial stands on its line (LinkFields::dialWait): from its dial string to its modem's answer the dial owns the
// line, and a CONNECT counts only for the dial whose wait it answers.
enum class DialWait : std::uint8_t {
    None,     // no dial is waited for: a CONNECT acts as it always does
    Awaited,  // the dial string went out; the modem's CONNECT or failure is awaited
    Stopping, // the dial was given up (replaced, hung up, its connection ended) before the modem answered: the modem
              // may still be dialling, and what it says of that dial (a CONNECT too) starts nothing
    Stopped,  // the given-up dial's modem has said its last word; a CONNECT still starts nothing until the next dial
};

// Fields of the main window that the send routine, the receive chain, the terminal output and the LOG file read and
// write. The main window keeps one instance for its whole life (ControllerLink owns it).
struct LinkFields {
    // Remote operation is on: received text drives the remote display instead of the terminal window.
    bool remoteActive = false;
    bool remoteJustEnded = false;
    // The line whose connection remote operation belongs to: the line whose text started it, or the line in use when
    // the terminal started it. It stays after the end while remoteJustEnded holds. Only that line's texts end it, and
    // the keys typed into its display go to it (ControllerLink::keyLine).
    LinkLine remoteLine = LinkLine::Serial;
    bool edInfoMode = false;
    int16_t emulatorState = 0;
    int16_t cursorRow = 1;
    int16_t cursorCol = 1;
    // The visualisation feed is on.
    bool visLinkActive = false;
    // Menu "Uhrzeit in Terminalausgaben".
    bool timeStamps = false;
    // Received text of a line is put into the terminal window only while its switch is on.
    OutputSwitch terminalOutputOn;
    // Opening the LOG file switched remote operation to the terminal window; closing it switches back.
    bool remoteSuspendedByLog = false;
    // The modem on the serial port reported CONNECT, and no hang-up has been confirmed since (nor the port switched):
    // a connection may be open on the serial line.
    bool modemOnline = false;
    // The dial on each line (index 0 the serial port, 1 the socket).
    std::array<DialWait, 2> dialWait{};
    DialWait& dialWaitOn(LinkLine line) { return dialWait[line == LinkLine::Tcp ? 1 : 0]; }
    DialWait dialWaitOn(LinkLine line) const { return dialWait[line == LinkLine::Tcp ? 1 : 0]; }
};

} // namespace kovar
