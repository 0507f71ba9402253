#pragma once

#include "controller-sim/Endpoint.h"

#include <QTcpServer>

class QTcpSocket;

namespace sim {

// A TCP port on 127.0.0.1 that takes one client at a time (a newer client replaces the older one).
class SimTcpEndpoint : public Endpoint {
    Q_OBJECT
public:
    // Listens on `port` (0: any free port). Throws std::runtime_error when the port cannot be had.
    explicit SimTcpEndpoint(quint16 port = 0, QObject* parent = nullptr);
    ~SimTcpEndpoint() override;

    quint16 port() const { return port_; }
    bool isOpen() const override { return client_ != nullptr; }
    // While refusing, the port does not listen, so the system refuses every connect.
    void setRefusing(bool on);
    bool refusing() const { return !server_.isListening(); }
    // Closes the connection from our side: the terminal sees its peer close.
    void dropSession() override;
    // While paused, nothing is read from the client: once the system's buffers are full, the terminal's sending
    // stalls as it would on a slow line. What waits is read when reading goes on.
    void setReadingPaused(bool paused);
    // Clients accepted so far.
    int sessions() const { return sessions_; }

protected:
    void write(const QByteArray& bytes) override;

private:
    void accept();
    void listen();
    void dropNow();

    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    quint16 port_ = 0;
    int sessions_ = 0;
    bool readingPaused_ = false;
};

} // namespace sim
