/*
 * Keeps a QTcpServer on localhost and at most one client socket. Each accepted connection replaces
 * the current one, empties the output and starts a session. Its readyRead and disconnected
 * handlers act only while that socket is still client_. Pausing shrinks the socket's read buffer
 * and holds back reads. Dropping a session waits until queued output has drained.
 */
#include "controller-sim/SimTcpEndpoint.h"

#include <QTcpSocket>

#include <stdexcept>

namespace sim {

namespace {

// What the socket takes in while reading is paused.
constexpr qint64 kPausedBufferSize = 4096;

} // namespace

SimTcpEndpoint::SimTcpEndpoint(quint16 port, QObject* parent) : Endpoint(parent), port_(port)
{
    connect(&server_, &QTcpServer::newConnection, this, &SimTcpEndpoint::accept);
    listen();
    if (!server_.isListening())
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": "
                                 + server_.errorString().toStdString());
    // With port 0 the server picks a free port; keeping the number lets setRefusing listen again
    // on that same port.
    port_ = server_.serverPort();
}

SimTcpEndpoint::~SimTcpEndpoint()
{
    if (client_) {
        client_->disconnect(this);
        client_->abort();
    }
}

void SimTcpEndpoint::listen()
{
    server_.listen(QHostAddress::LocalHost, port_);
}

void SimTcpEndpoint::setRefusing(bool on)
{
    if (on)
        server_.close();
    else if (!server_.isListening())
        listen();
}

void SimTcpEndpoint::accept()
{
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        // The older client goes at once: what was still queued for it is no part of the new session.
        if (client_)
            dropNow();
        client_ = next;
        client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++sessions_;
        if (readingPaused_)
            client_->setReadBufferSize(kPausedBufferSize);
        // Both handlers compare their own socket with client_, so a socket that has been replaced
        // no longer feeds or closes the session.
        connect(client_, &QTcpSocket::readyRead, this, [this, next] {
            if (next == client_ && !readingPaused_)
                Q_EMIT received(next->readAll());
        });
        connect(client_, &QTcpSocket::disconnected, this, [this, next] {
            next->deleteLater();
            if (next != client_)
                return;
            client_ = nullptr;
            output().clear();
            Q_EMIT closed();
        });
        output().clear();
        Q_EMIT opened();
    }
}

void SimTcpEndpoint::setReadingPaused(bool paused)
{
    readingPaused_ = paused;
    if (!client_)
        return;
    // A read buffer size of 0 means no limit in Qt; the paused limit makes the socket stop taking
    // bytes from the system once 4096 are held.
    client_->setReadBufferSize(paused ? kPausedBufferSize : 0);
    if (!paused && client_->bytesAvailable() > 0)
        Q_EMIT received(client_->readAll());
}

void SimTcpEndpoint::dropSession()
{
    if (!client_)
        return;
    if (!output().idle()) {
        // What was said before hanging up (a refusal) still goes out first.
        QTcpSocket* current = client_;
        // Single-shot and checked against the client of the moment, so a newer session is not
        // dropped when the older output drains.
        connect(&output(), &OutputScript::drained, this, [this, current] {
            if (client_ == current)
                dropSession();
        }, Qt::SingleShotConnection);
        return;
    }
    dropNow();
}

void SimTcpEndpoint::dropNow()
{
    QTcpSocket* old = client_;
    client_ = nullptr;
    old->disconnect(this);
    old->disconnectFromHost();
    // A socket that is already unconnected would never emit disconnected, so it is deleted
    // directly.
    if (old->state() == QAbstractSocket::UnconnectedState)
        old->deleteLater();
    else
        connect(old, &QTcpSocket::disconnected, old, &QObject::deleteLater);
    output().clear();
    Q_EMIT closed();
}

void SimTcpEndpoint::write(const QByteArray& bytes)
{
    if (client_)
        client_->write(bytes);
}

} // namespace sim
