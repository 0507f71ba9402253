#pragma once

#include "charts/ChartLayer.h"

#include "archive/frmgrafick.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

namespace charttest {

// Watches the evaluation window's drawings: wraps the registered drawing so that `before` and `after` run around each
// one, and runs `during` once, as soon as a drawing of the window waits (between two duration curves).
class DrawingWatch {
public:
    using Note = std::function<void(frmgrafick&, const kovar::ChartView&)>;

    void start(QPointer<frmgrafick> window, Note before, Note after, std::function<void()> during)
    {
        window_ = window;
        auto draw = frmgrafick::charts().drawPeriodChart;
        frmgrafick::Charts charts = frmgrafick::charts();
        charts.drawPeriodChart = [draw, before, after](frmgrafick& w, const kovar::ChartView& view) {
            if (before)
                before(w, view);
            draw(w, view);
            if (after)
                after(w, view);
        };
        frmgrafick::registerCharts(charts);
        during_ = std::move(during);
        poll_.setInterval(0);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (during_ && window_ && window_->drawingRunning() && window_->tickCounter.value() > 0) {
                std::function<void()> run = std::move(during_);
                during_ = nullptr;
                run();
            }
        });
        poll_.start();
    }

private:
    QPointer<frmgrafick> window_;
    std::function<void()> during_;
    QTimer poll_;
};

} // namespace charttest
