/*
 * A valid frozen time wins over the offset; otherwise now() is the system time plus offsetMs.
 */
#include "platform/Clock.h"

namespace platform {

namespace {
qint64 offsetMs = 0;
QDateTime frozenAt;
}

QDateTime Clock::now()
{
    if (frozenAt.isValid())
        return frozenAt;
    return QDateTime::currentDateTime().addMSecs(offsetMs);
}

void Clock::set(const QDateTime& t)
{
    frozenAt = {};
    // The offset is taken now, so set(t) followed by one minute of real time reads t plus one
    // minute.
    offsetMs = QDateTime::currentDateTime().msecsTo(t);
}

void Clock::freeze(const QDateTime& t)
{
    frozenAt = t;
}

void Clock::shift(qint64 seconds)
{
    if (frozenAt.isValid())
        frozenAt = frozenAt.addSecs(seconds);
    else
        offsetMs += seconds * 1000;
}

void Clock::reset()
{
    frozenAt = {};
    offsetMs = 0;
}

} // namespace platform
