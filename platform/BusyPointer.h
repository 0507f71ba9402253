#pragma once

namespace platform {

// The hourglass: while an object lives (or until release()), the mouse pointer of every window of the program is the
// busy pointer. Objects nest; the pointer of the outermost one is put back last.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer() { release(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    // The normal pointer again, before the object goes.
    void release();

    // True while any busy pointer is shown.
    static bool shown();

private:
    bool active_ = true;
};

} // namespace platform
