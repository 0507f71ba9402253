#pragma once

#include "shared/ModuleState.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace kovartest {

// Frames of a block transfer are sent again without limit: a transfer that has not ended a minute after this watchdog
// was made is stopped, so that its test fails instead of hanging.
class TransferWatchdog {
public:
    TransferWatchdog()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            ADD_FAILURE() << "the transfer did not end";
            kovar::moduleState().transferStop = true;
        });
        timer_.start(60000);
    }

private:
    QTimer timer_;
};

} // namespace kovartest
