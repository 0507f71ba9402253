#pragma once

#include "controller-sim/Chatter.h"
#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/FlashDiskShell.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/MaintenanceReceiver.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/PlantLogin.h"
#include "controller-sim/Recorder.h"
#include "controller-sim/SimController.h"
#include "controller-sim/SimPty.h"
#include "controller-sim/SilentPort.h"
#include "controller-sim/SimTcpEndpoint.h"
#include "controller-sim/StreamReceiver.h"
#include "controller-sim/TransferReceiver.h"
#include "controller-sim/VisBlocks.h"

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
    TransferReceiver::Script transfers; // how the controller takes files in acknowledged frames
    std::optional<VisSite> vis; // each bare "v" is answered with the site's next data block
    bool visEndEsc = false;   // the blocks end with ESC ESC "v" instead of "VISEND"
    bool visSilent = false;   // "v" is answered with nothing
    DownloadPlayer::Config download; // the controller's quarter-hour downloads ("DUE3", "DUE4", "DUE5")
    bool connectOnAccept = false;    // a plant port greets each connect with "CONNECT" (as a line's gateway does)
    QList<int> silentPool;    // pool modems (0-based) that never answer a connect
    ControllerAnswers::Config answers; // remote operation, identification prompt, transfer answers
    bool stdinLines = false;  // lines typed on standard input go to the newest connection
    int loadIdleMs = -1;      // a load that nothing ends is over after this much silence (-1: the receiver's default)
    int resetDropMs = -1;     // a reset command ends a TCP/IP session this much later (-1: never)
    int chatterMs = -1;       // a plant writes chatterText this often while connected (-1: never)
    QByteArray chatterText;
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
    TransferReceiver* ptyTransfers() { return ptyTransfers_.get(); }
    Recorder* ptyRecorder() { return ptyRecorder_.get(); }
    StreamReceiver* ptyStreams() { return ptyStreams_.get(); }
    MaintenanceReceiver* ptyMaintenance() { return ptyMaintenance_.get(); }
    int plantCount() const { return static_cast<int>(plants_.size()); }
    SimTcpEndpoint& plantEndpoint(int i) { return plants_.at(i)->endpoint; }
    SimController& plantController(int i) { return plants_.at(i)->controller; }
    TransferReceiver& plantTransfers(int i) { return *plants_.at(i)->transfers; }
    Recorder& plantRecorder(int i) { return plants_.at(i)->recorder; }
    StreamReceiver& plantStreams(int i) { return *plants_.at(i)->streams; }
    MaintenanceReceiver& plantMaintenance(int i) { return *plants_.at(i)->maintenance; }
    ModemPool* pool() { return pool_.get(); }
    // What the terminal sent to pool modem i.
    Recorder& poolRecorder(int i) { return *poolRecorders_.at(i); }
    ControllerAnswers* ptyAnswers() { return ptyAnswers_.get(); }
    ControllerAnswers& plantAnswers(int i) { return *plants_.at(i)->answers; }
    ControllerAnswers& poolAnswers(int i) { return *poolAnswers_.at(i); }
    DownloadPlayer* ptyDownload() { return ptyDownload_.get(); }
    DownloadPlayer& plantDownload(int i) { return *plantDownloads_.at(i); }

    // Sends bytes to the terminal on the connection opened last that is still open (the pty counts as opened first).
    void sendToNewest(const QByteArray& bytes);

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
        std::unique_ptr<TransferReceiver> transfers;
        Recorder recorder;
        std::unique_ptr<ControllerAnswers> answers;
        std::unique_ptr<StreamReceiver> streams;
        std::unique_ptr<MaintenanceReceiver> maintenance;
        std::unique_ptr<Chatter> chatter;
    };
    void logFrom(Recorder& recorder, const QString& where);
    void answerVisualisation(SimController& controller);
    void track(Endpoint& endpoint);
    // The receive programs for files, on a controller whose other answers are set up.
    std::unique_ptr<TransferReceiver> transfersFor(SimController& controller) const;
    // The commands that read a stream, reported as each stream ends (strays too, with logging on).
    std::unique_ptr<StreamReceiver> streamsFor(SimController& controller, const QString& where);
    // The maintenance commands, reported as they are noted (with logging on); `speed` reads the line's speed.
    std::unique_ptr<MaintenanceReceiver> maintenanceFor(SimController& controller, const QString& where,
                                                        MaintenanceReceiver::SpeedSource speed, bool dropsOnReset);

    Options options_;
    std::unique_ptr<SimPty> pty_;
    std::unique_ptr<HayesModem> ptyModem_;
    std::unique_ptr<SimController> ptyController_;
    std::unique_ptr<TransferReceiver> ptyTransfers_;
    std::unique_ptr<Recorder> ptyRecorder_;
    std::unique_ptr<StreamReceiver> ptyStreams_;
    std::unique_ptr<MaintenanceReceiver> ptyMaintenance_;
    std::vector<std::unique_ptr<Plant>> plants_;
    std::unique_ptr<ModemPool> pool_;
    std::vector<std::unique_ptr<Recorder>> poolRecorders_;
    std::unique_ptr<ControllerAnswers> ptyAnswers_;
    std::vector<std::unique_ptr<ControllerAnswers>> poolAnswers_;
    std::vector<std::unique_ptr<StreamReceiver>> poolStreams_;
    std::vector<std::unique_ptr<MaintenanceReceiver>> poolMaintenance_;
    std::vector<std::unique_ptr<SilentPort>> silentPorts_;
    // The flash disk and display job of each controller.
    std::vector<std::unique_ptr<FlashDiskShell>> disks_;
    std::unique_ptr<DownloadPlayer> ptyDownload_;
    std::vector<std::unique_ptr<DownloadPlayer>> plantDownloads_;
    std::vector<std::unique_ptr<DownloadPlayer>> poolDownloads_;
    // Endpoints in the order their sessions opened, the newest last.
    QList<Endpoint*> opened_;
};

} // namespace sim
