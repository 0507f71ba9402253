#include "platform/Clock.h"

namespace platform {

namespace {
qint64 offsetMs = 0;
}

QDateTime Clock::now()
{
    return QDateTime::currentDateTime().addMSecs(offsetMs);
}

void Clock::set(const QDateTime& t)
{
    offsetMs = QDateTime::currentDateTime().msecsTo(t);
}

void Clock::shift(qint64 seconds)
{
    offsetMs += seconds * 1000;
}

void Clock::reset()
{
    offsetMs = 0;
}

} // namespace platform
