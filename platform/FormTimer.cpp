#include "platform/FormTimer.h"

#include "platform/Handlers.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace platform {

namespace {

std::optional<double>& scaleSlot()
{
    static std::optional<double> scale;
    return scale;
}

double scaleFromEnvironment()
{
    bool ok = false;
    const double v = qEnvironmentVariable("KOVAR_TIME_SCALE").toDouble(&ok);
    return ok && v > 0 && std::isfinite(v) ? v : 1.0;
}

} // namespace

FormTimer::FormTimer(int intervalMs, bool enabled, QObject* parent)
    : QObject(parent), interval_(std::max(0, intervalMs)), enabled_(enabled)
{
    // Short scaled intervals must stay short; a coarse timer would stretch a 1-ms tick to several.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::fire);
    restart();
}

void FormTimer::setInterval(int ms)
{
    ms = std::max(0, ms);
    if (ms == interval_)
        return;
    interval_ = ms;
    restart();
}

void FormTimer::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    restart();
}

double FormTimer::timeScale()
{
    auto& slot = scaleSlot();
    if (!slot)
        slot = scaleFromEnvironment();
    return *slot;
}

void FormTimer::setTimeScale(double scale)
{
    scaleSlot() = scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

int FormTimer::scaled(int ms)
{
    const double real = std::round(ms * timeScale());
    return static_cast<int>(std::clamp(real, 1.0, double(std::numeric_limits<int>::max())));
}

void FormTimer::restart()
{
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(scaled(interval_));
}

void FormTimer::onTick(QObject* context, std::function<void()> handler)
{
    connect(this, &FormTimer::tick, context, [this, context, handler = std::move(handler)] {
        ++handlersRunning_;
        const QPointer<FormTimer> self(this);
        runHandler(
            handler,
            [self] {
                if (self)
                    --self->handlersRunning_;
            },
            context);
    });
}

void FormTimer::fire()
{
    // A handler that waits runs nested event loops, or waits beside them for a window's answer; the ticks that fall due
    // meanwhile are dropped rather than run inside the handler or queued behind it.
    if (inHandler())
        return;
    inHandler_ = true;
    QPointer<FormTimer> alive(this);
    Q_EMIT tick();
    if (alive)
        inHandler_ = false;
}

} // namespace platform
