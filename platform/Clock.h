#pragma once

#include <QDateTime>

namespace platform {

// Wall-clock date and time. Everything that writes a date or compares start times asks this clock, so that tests can
// set or shift it; by default it follows the system clock.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Fixes the clock at `t`; it then advances with real time from there.
    static void set(const QDateTime& t);
    // Stops the clock at `t` until the next set, shift or reset (shift moves the stopped time).
    static void freeze(const QDateTime& t);
    // Moves the clock by `seconds`.
    static void shift(qint64 seconds);
    // Back to the system clock.
    static void reset();
};

} // namespace platform
