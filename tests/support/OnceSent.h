#pragma once

#include "controller-sim/Recorder.h"

#include "platform/SerialPort.h"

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

// Runs `step` once, as the first thing handled after the program wrote a piece beginning with `bytes` to `port`: inside
// the wait that follows that write, however fast the other side answers.
struct OnceWritten {
    OnceWritten(platform::SerialPort& port, const QByteArray& bytes, std::function<void()> step)
    {
        QObject::connect(&port, &platform::SerialPort::sent, &context,
                         [this, bytes, step = std::move(step)](const QByteArray& piece) {
                             if (ran || !piece.startsWith(bytes))
                                 return;
                             ran = true;
                             QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
                         });
    }

    QObject context;
    bool ran = false;
};

} // namespace kovartest
