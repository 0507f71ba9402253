#pragma once

#include "controller-sim/Endpoint.h"

#include <QByteArray>

#include <functional>
#include <utility>

namespace kovartest {

// A stage in front of the simulated controller that holds the controller's output back: from the write after which
// `holdAfter` first says yes (or from hold()) until release(), when what it held goes on in one piece. What the
// terminal sends passes at once.
class HoldingStage : public sim::Stage {
public:
    void fromTerminal(const QByteArray& bytes) override { Q_EMIT toFarSide(bytes); }
    void fromFarSide(const QByteArray& bytes) override
    {
        if (holding_) {
            held_ += bytes;
            return;
        }
        Q_EMIT toTerminal(bytes);
        if (holdAfter && holdAfter(bytes)) {
            holdAfter = {};
            holding_ = true;
        }
    }

    void hold() { holding_ = true; }
    void release()
    {
        holding_ = false;
        const QByteArray held = std::exchange(held_, {});
        if (!held.isEmpty())
            Q_EMIT toTerminal(held);
    }
    bool holding() const { return holding_; }
    const QByteArray& held() const { return held_; }

    std::function<bool(const QByteArray& passed)> holdAfter;

private:
    bool holding_ = false;
    QByteArray held_;
};

} // namespace kovartest
