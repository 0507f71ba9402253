#pragma once

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"
#include "controller-sim/SimTcpEndpoint.h"

#include <QList>

#include <memory>
#include <vector>

namespace sim {

// The operator's modem pool: one Hayes modem behind each TCP port, and behind each modem the plant it dials (a
// controller of its own). The terminal's pool ports (23 and 24) map to whatever local ports are given here.
class ModemPool : public QObject {
    Q_OBJECT
public:
    // One pool modem per port (0: any free port). Throws std::runtime_error when a port cannot be had.
    explicit ModemPool(const QList<quint16>& ports, const HayesModem::Config& config = {}, QObject* parent = nullptr);
    ~ModemPool() override;

    int size() const { return static_cast<int>(lines_.size()); }
    quint16 port(int i) const { return lines_.at(i)->endpoint.port(); }
    SimTcpEndpoint& endpoint(int i) { return lines_.at(i)->endpoint; }
    HayesModem& modem(int i) { return lines_.at(i)->modem; }
    SimController& controller(int i) { return lines_.at(i)->controller; }
    // A refusing pool modem lets the system refuse the connect.
    void setRefusing(int i, bool on) { lines_.at(i)->endpoint.setRefusing(on); }

private:
    struct Line {
        explicit Line(quint16 port, const HayesModem::Config& config) : endpoint(port), modem(config) {}
        SimTcpEndpoint endpoint;
        HayesModem modem;
        SimController controller;
    };
    std::vector<std::unique_ptr<Line>> lines_;
};

} // namespace sim
