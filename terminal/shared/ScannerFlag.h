#pragma once

#include "shared/LinkLine.h"

#include <cstdint>
#include <optional>

namespace kovar {

// A flag that an operation raises in the shared state for the keyword scanner to clear on the answer it waits for
// (the echo's line feed, the modem's "OK", the collection's CONNECT, a resume position). The flag is held by this
// object and ends with it, as the line's hold ends with its ControllerOperationGate::Hold: the operation that raised it
// ends however it ends (its answer, its time-out, a stop, "Abbrechen", its window gone) and takes the flag down with
// it, so that a flag left standing cannot make the scanner act on the answers of what follows (a line feed that
// clears the scan buffer before a CONNECT is looked for, an "OK" that does the same).
//
// Raising a flag that another object holds takes it over: the older holder's end then leaves it alone.
//
// A flag raised for one line (the serial port's modem, the socket's plant) is cleared only by text from that line: an
// "OK" that a plant sends over TCP/IP answers no modem command on the serial port.
class ScannerFlag {
public:
    ScannerFlag() = default;
    // Sets `flag` and holds it; with a line, only text from that line answers it.
    explicit ScannerFlag(bool& flag, std::optional<LinkLine> line = std::nullopt);
    ~ScannerFlag() { release(); }
    ScannerFlag(ScannerFlag&& other) noexcept;
    ScannerFlag& operator=(ScannerFlag&& other) noexcept;
    ScannerFlag(const ScannerFlag&) = delete;
    ScannerFlag& operator=(const ScannerFlag&) = delete;

    // This object holds its flag (raised and not taken over since), whether or not the scanner has cleared it.
    bool held() const;
    // The flag is held and still set: its answer has not come.
    bool waiting() const;
    // Clears the flag while this object holds it, and lets it go.
    void release();

    // Takes down a flag that was left standing: cleared unless an operation holds it (and waits for its answer).
    static void clearUnheld(bool& flag);
    // The line whose text alone answers `flag`; none when any line's does (or nobody holds it).
    static std::optional<LinkLine> lineOf(const bool& flag);
    // An operation holds `flag` and has not yet named the line its answer is to come on (listenOn).
    static bool lineToCome(const bool& flag);
    // From now on only text from `line` answers the flag this object holds.
    void listenOn(LinkLine line);

private:
    bool* flag_ = nullptr;
    std::uint64_t id_ = 0;
};

} // namespace kovar
