#pragma once

#include "controller-sim/HayesModem.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/PlantLogin.h"
#include "controller-sim/Recorder.h"
#include "controller-sim/RemoteScript.h"
#include "controller-sim/SimController.h"
#include "controller-sim/SimPty.h"
#include "controller-sim/SimTcpEndpoint.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace sim {

// What one simulator run offers the terminal.
struct Options {
    bool pty = false;        // a serial line on a pty
    QString ptyLink;         // also reachable by this path (a symbolic link to the pty's slave)
    bool ptyModem = true;    // a Hayes modem sits on the serial line (else the controller is right there)
    QList<quint16> plantPorts; // plants reached directly by TCP (0: any free port)
    bool login = false;      // the plant ports ask for a login
    PlantLogin::Config loginConfig;
    QList<quint16> poolPorts; // the operator's modem pool, one modem per port
    QList<int> refusingPool;  // pool modems (0-based) that refuse connects
    HayesModem::Config modem;
    Cut cut;                  // how all controller output is cut
    bool log = false;         // report every received byte
    std::optional<RemoteScript> remoteScript; // the controllers' whole answer to "FERNBED"
};

// Parses the program's command line into options; an error text when it is wrong.
std::optional<QString> parseOptions(const QStringList& arguments, Options& options);

// Everything one run needs, wired up.
class Simulator : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when a pty or a port cannot be had.
    explicit Simulator(const Options& options, QObject* parent = nullptr);
    ~Simulator() override;

    SimPty* pty() { return pty_.get(); }
    HayesModem* ptyModem() { return ptyModem_.get(); }
    SimController* ptyController() { return ptyController_.get(); }
    Recorder* ptyRecorder() { return ptyRecorder_.get(); }
    int plantCount() const { return static_cast<int>(plants_.size()); }
    SimTcpEndpoint& plantEndpoint(int i) { return plants_.at(i)->endpoint; }
    SimController& plantController(int i) { return plants_.at(i)->controller; }
    ModemPool* pool() { return pool_.get(); }

    // One line per endpoint, for the user: "pty /dev/pts/4", "plant 127.0.0.1:2323", "pool 127.0.0.1:2324".
    QStringList describe() const;

Q_SIGNALS:
    // With logging on: one line per received piece, "<where> <ms> <readable bytes>".
    void logLine(const QString& line);

private:
    struct Plant {
        explicit Plant(quint16 port, const PlantLogin::Config& config) : endpoint(port), login(config) {}
        SimTcpEndpoint endpoint;
        PlantLogin login;
        SimController controller;
        Recorder recorder;
    };
    void logFrom(Recorder& recorder, const QString& where);

    Options options_;
    std::unique_ptr<SimPty> pty_;
    std::unique_ptr<HayesModem> ptyModem_;
    std::unique_ptr<SimController> ptyController_;
    std::unique_ptr<Recorder> ptyRecorder_;
    std::vector<std::unique_ptr<Plant>> plants_;
    std::unique_ptr<ModemPool> pool_;
    std::vector<std::unique_ptr<Recorder>> poolRecorders_;
};

} // namespace sim
