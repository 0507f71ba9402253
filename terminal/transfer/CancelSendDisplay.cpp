/*
 * Computes what the transfer progress dialog shows, from the shared ModuleState and a clock
 * reading passed in, and keeps no state of its own. activate decides whether opening the dialog
 * restarts the clock and the brake. The brake functions step the brake level and colour it. tick
 * fills the text panels from the position, length, start time and error count.
 */
#include "transfer/CancelSendDisplay.h"

#include "shared/ModuleState.h"

#include "platform/Numbers.h"

#include <cstdlib>

namespace kovar::transfer {

namespace {

constexpr qint64 kMsPerDay = 86400000;
// 0.00001 day: below this the speed is not shown.
constexpr double kMinSpeedDays = 0.00001;

// The span is signed: if `from` is later than `to`, the result is negative, and tick's speed test
// then leaves the speed unshown.
double daysBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / static_cast<double>(kMsPerDay);
}

} // namespace

bool CancelSendDisplay::activate(ModuleState& state, const QDateTime& now)
{
    if (state.transferPosition >= 2000)
        return false;
    state.transferStart = now;
    state.brakeLevel = 0;
    return true;
}

CancelSendDisplay::Brake CancelSendDisplay::brakeView(int16_t level)
{
    Brake b;
    b.level = level;
    // Levels 1 to 3 show their number on red; level 0 and below show empty text on grey.
    if (level > 0) {
        b.text = QString::number(level);
        b.colour = QColor(255, 0, 0);
    } else {
        b.colour = QColor(200, 200, 200);
    }
    return b;
}

CancelSendDisplay::Brake CancelSendDisplay::brakeOff()
{
    return brakeView(0);
}

CancelSendDisplay::Brake CancelSendDisplay::stepBrake(ModuleState& state)
{
    // Any level of 3 or more wraps to 0, and anything lower goes up by one.
    if (state.brakeLevel >= 3)
        state.brakeLevel = 0;
    else
        state.brakeLevel = static_cast<int16_t>(state.brakeLevel + 1);
    return brakeView(state.brakeLevel);
}

QString CancelSendDisplay::elapsedText(qint64 milliseconds)
{
    // The absolute value of the span is taken modulo a day. For example, 90061000 ms leaves 3661
    // s, which shows as 01:01:01.
    const qint64 seconds = (std::llabs(milliseconds) % kMsPerDay) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void CancelSendDisplay::tick(ModuleState& state, const QDateTime& now, Panels& panels)
{
    panels.byte = QStringLiteral("Byte: ") + QString::number(state.transferPosition);
    if (state.transferLength > 0) {
        const double p = static_cast<double>(state.transferPosition) / static_cast<double>(state.transferLength) * 100.0;
        panels.proz = platform::formatNumber(p, QStringLiteral("####0.0")) + QStringLiteral("% ");
        // For example, position 5 of length 1000 gives 0.5 %, so the start moves to now and the
        // elapsed time starts over at 00:00:00.
        if (p < 0.8)
            state.transferStart = now;
    }
    const QDateTime start = state.transferStart.isValid() ? state.transferStart : now;
    panels.time = elapsedText(start.msecsTo(now)) + QLatin1Char(' ');
    const double days = daysBetween(start, now);
    // kMinSpeedDays equals 864 ms. For example, 9600 bytes after 10 s give 960.0 Byte/s. Below
    // that threshold the speed panel keeps its earlier text.
    if (days > kMinSpeedDays) {
        const double speed = static_cast<double>(state.transferPosition) / (days * 86400.0);
        panels.speed = platform::formatNumber(speed, QStringLiteral("####0.0")) + QStringLiteral(" Byte/s");
    }
    panels.errors = QStringLiteral("Fehler: ") + QString::number(state.transferErrors);
}

} // namespace kovar::transfer
