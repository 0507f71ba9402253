#pragma once

#include "support/WaitUntil.h"

#include "controller-sim/Simulator.h"

#include <QByteArray>
#include <QTcpSocket>

namespace kovartest {

// A terminal's end of the simulator's first plant port: connected once the simulator has taken the connection, with
// everything the plant sends collected in `received`.
struct PlantClient {
    explicit PlantClient(sim::Simulator& simulator)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), simulator.plantEndpoint(0).port());
        connected = waitUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState && simulator.plantEndpoint(0).isOpen();
        });
    }

    QTcpSocket socket;
    QByteArray received;
    bool connected = false;
};

} // namespace kovartest
