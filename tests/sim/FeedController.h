#pragma once

#include "controller-sim/SimController.h"

#include <QByteArray>

namespace kovartest {

// Bytes from the terminal into the simulated controller, in one piece or one byte at a time.
inline void feed(sim::SimController& controller, const QByteArray& bytes, bool byteByByte)
{
    if (!byteByByte) {
        controller.fromTerminal(bytes);
        return;
    }
    for (char c : bytes)
        controller.fromTerminal(QByteArray(1, c));
}

} // namespace kovartest
