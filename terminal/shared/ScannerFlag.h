#pragma once

#include <cstdint>

namespace kovar {

// A flag that an operation raises in the shared state for the keyword scanner to clear on the answer it waits for
// (the echo's line feed, the modem's "OK", the collection's CONNECT, a resume position). The flag is held by this
// object and ends with it, as the line's hold ends with its ControllerOperationGate::Hold: the operation that raised it
// ends however it ends (its answer, its time-out, a stop, "Abbrechen", its window gone) and takes the flag down with
// it, so that a flag left standing cannot make the scanner act on the answers of what follows (a line feed that
// clears the scan buffer before a CONNECT is looked for, an "OK" that does the same).
//
// Raising a flag that another object holds takes it over: the older holder's end then leaves it alone.
class ScannerFlag {
public:
    ScannerFlag() = default;
    // Sets `flag` and holds it.
    explicit ScannerFlag(bool& flag);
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

private:
    bool* flag_ = nullptr;
    std::uint64_t id_ = 0;
};

} // namespace kovar
