#pragma once

#include "platform/FormTimer.h"

namespace kovartest {

// Sets the process-wide time scale for the lifetime of the object and puts the previous one back.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double scale) : previous_(platform::FormTimer::timeScale())
    {
        platform::FormTimer::setTimeScale(scale);
    }
    ~ScopedTimeScale() { platform::FormTimer::setTimeScale(previous_); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

private:
    double previous_;
};

} // namespace kovartest
