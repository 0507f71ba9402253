#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {

// A form's timer: Interval in milliseconds and Enabled. Enabling an enabled timer does not restart it; changing the
// interval of an enabled timer restarts it; an interval of 0 never ticks. While the tick handler runs (also when it
// waits and processes events), further ticks of the same timer are dropped, so ticks never pile up.
// Every interval is multiplied by the process-wide time scale (KOVAR_TIME_SCALE, default 1).
class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(int intervalMs = 0, bool enabled = false, QObject* parent = nullptr);

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // True while the tick handler runs (its ticks are dropped meanwhile), also while it waits for a window's answer.
    bool inHandler() const { return inHandler_ || handlersRunning_ > 0; }

    // The form's handler of the tick. It runs as every handler of an event does (runHandler, Handlers.h, with `context`
    // as its context): a window or dialog it opens while a wait runs opens beside that wait, and its own waits wait
    // beside it; the handler goes on once it has been answered or its wait has ended, and the timer's ticks are dropped
    // until it has returned.
    void onTick(QObject* context, std::function<void()> handler);
    template <typename Form>
    void onTick(Form* form, void (Form::*handler)())
    {
        onTick(form, [form, handler] { (form->*handler)(); });
    }

    // Scale applied to every form timer and every timed wait; read from KOVAR_TIME_SCALE at first use.
    static double timeScale();
    static void setTimeScale(double scale);
    // A duration of `ms` real milliseconds on the current scale (at least 1 ms).
    static int scaled(int ms);

Q_SIGNALS:
    // The form's Timer event.
    void tick();

private:
    void restart();
    void fire();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
    bool inHandler_ = false;
    int handlersRunning_ = 0;
};

} // namespace platform
