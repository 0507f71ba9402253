#pragma once

#include "controller-sim/Recorder.h"

#include <QByteArray>
#include <QTimer>

#include <functional>

namespace kovartest {

// Runs `step` once, as soon as `recorder` holds `bytes`: from inside whatever wait the window is in then.
struct OnceSent {
    OnceSent(const sim::Recorder& recorder, const QByteArray& bytes, std::function<void()> step)
    {
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [this, &recorder, bytes, step = std::move(step)] {
            if (ran || !recorder.contains(bytes))
                return;
            ran = true;
            probe.stop();
            step();
        });
        probe.start();
    }

    QTimer probe;
    bool ran = false;
};

} // namespace kovartest
