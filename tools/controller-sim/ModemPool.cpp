/*
 * Builds one heap-held Line per port, hands its endpoint, modem and controller to chain(), and
 * restarts that controller on each connect to the plant and on each hang-up.
 */
#include "controller-sim/ModemPool.h"

namespace sim {

ModemPool::ModemPool(const QList<quint16>& ports, const HayesModem::Config& config, QObject* parent) : QObject(parent)
{
    for (quint16 p : ports) {
        auto line = std::make_unique<Line>(p, config);
        chain(line->endpoint, {&line->modem, &line->controller});
        // Each call reaches the plant afresh.
        connect(&line->modem, &HayesModem::connectedToPlant, &line->controller, &SimController::restart);
        connect(&line->modem, &HayesModem::hungUp, &line->controller, &SimController::restart);
        lines_.push_back(std::move(line));
    }
}

ModemPool::~ModemPool() = default;

} // namespace sim
