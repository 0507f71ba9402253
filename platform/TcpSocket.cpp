#include "platform/TcpSocket.h"

#include "platform/ControlError.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace platform {

TcpSocket::TcpSocket(QObject* parent) : QObject(parent) {}

TcpSocket::~TcpSocket()
{
    if (socket_) {
        QObject::disconnect(socket_.get(), nullptr, this, nullptr);
        socket_->abort();
    }
}

int TcpSocket::localPort() const
{
    if (socket_ && (state_ == Connected || state_ == Closing))
        return socket_->localPort();
    return localPort_;
}

void TcpSocket::connectTo(const QString& host, int port)
{
    remoteHost_ = host;
    remotePort_ = port;
    connectTo();
}

void TcpSocket::connectTo()
{
    if (remotePort_ < 1 || remotePort_ > 65535)
        throw ControlError(InvalidPropertyValue, QStringLiteral("Ungültiger Eigenschaftswert"));
    // A connect replaces whatever the socket was doing; the callers close first anyway.
    if (state_ != Closed || socket_)
        close();

    socket_ = std::make_unique<QTcpSocket>();
    QTcpSocket* s = socket_.get();
    connect(s, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState st) { onStateChanged(st); });
    connect(s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onError(e); });
    connect(s, &QIODevice::readyRead, this, [this] { takeIncoming(); });

    if (localPort_ != 0 && !s->bind(QHostAddress(QHostAddress::Any), static_cast<quint16>(localPort_))) {
        state_ = Error;
        const QString why = s->errorString();
        post([this, why] { Q_EMIT error(10048, why); });
        return;
    }
    s->connectToHost(remoteHost_, static_cast<quint16>(remotePort_));
}

void TcpSocket::onStateChanged(int qtState)
{
    switch (qtState) {
    case QAbstractSocket::HostLookupState:
        state_ = ResolvingHost;
        break;
    case QAbstractSocket::ConnectingState:
        state_ = Connecting;
        break;
    case QAbstractSocket::ConnectedState:
        state_ = Connected;
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        post([this] { Q_EMIT connected(); });
        break;
    case QAbstractSocket::ClosingState:
        // We never half-close ourselves (close() aborts), so closing means the peer ended the connection.
        if (state_ == Connected)
            state_ = Closing;
        break;
    case QAbstractSocket::UnconnectedState:
        if (state_ == Connected || state_ == Closing) {
            // The peer's close is a normal end, not an error: state 8 until close(), and what it sent before
            // closing is still delivered first.
            takeIncoming();
            state_ = Closing;
            post([this] { Q_EMIT closed(); });
        }
        // From resolving or connecting, the error that follows decides.
        break;
    default:
        break;
    }
}

void TcpSocket::onError(int qtError)
{
    if (qtError == QAbstractSocket::RemoteHostClosedError)
        return;

    int number = NetworkFailure;
    QString description = socket_ ? socket_->errorString() : QString();
    switch (qtError) {
    case QAbstractSocket::ConnectionRefusedError:
        number = ConnectionRefused;
        description = QStringLiteral("Verbindung abgelehnt");
        break;
    case QAbstractSocket::SocketTimeoutError:
        number = TimedOut;
        description = QStringLiteral("Zeitüberschreitung der Verbindung");
        break;
    case QAbstractSocket::HostNotFoundError:
        number = HostNotFound;
        description = QStringLiteral("Host nicht gefunden");
        break;
    case QAbstractSocket::SocketAccessError:
        number = 10013;
        break;
    case QAbstractSocket::SocketResourceError:
        number = 10055;
        break;
    case QAbstractSocket::AddressInUseError:
        number = 10048;
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        number = 10049;
        break;
    case QAbstractSocket::NetworkError:
        // Qt files a connect that the network never answered under its general network error.
        if (description.contains(QLatin1String("timed out"), Qt::CaseInsensitive)) {
            number = TimedOut;
            description = QStringLiteral("Zeitüberschreitung der Verbindung");
        }
        break;
    default:
        break;
    }
    state_ = Error;
    post([this, number, description] { Q_EMIT error(number, description); });
}

void TcpSocket::takeIncoming()
{
    if (socket_)
        inbox_ += socket_->readAll();
    if (inbox_.isEmpty() || arrivalPending_)
        return;
    arrivalPending_ = true;
    post([this] {
        arrivalPending_ = false;
        if (!inbox_.isEmpty())
            Q_EMIT dataArrival(static_cast<int>(inbox_.size()));
    });
}

void TcpSocket::post(std::function<void()> event)
{
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, event = std::move(event)] {
            if (generation == generation_)
                event();
        },
        Qt::QueuedConnection);
}

void TcpSocket::dropSocket()
{
    if (!socket_)
        return;
    QObject::disconnect(socket_.get(), nullptr, this, nullptr);
    socket_->abort();
    // Close may run inside one of the socket's own signals; it goes when the event loop is back.
    socket_.release()->deleteLater();
}

void TcpSocket::close()
{
    ++generation_;
    dropSocket();
    state_ = Closed;
    inbox_.clear();
    arrivalPending_ = false;
}

void TcpSocket::sendData(const QByteArray& bytes)
{
    if (state_ != Connected || !socket_)
        throw ControlError(WrongState, QStringLiteral("Falscher Verbindungszustand für diese Operation"));
    if (!bytes.isEmpty())
        socket_->write(bytes);
}

int TcpSocket::bytesToWrite() const
{
    return socket_ ? static_cast<int>(socket_->bytesToWrite()) : 0;
}

QByteArray TcpSocket::getData()
{
    if (socket_)
        inbox_ += socket_->readAll();
    QByteArray out;
    out.swap(inbox_);
    return out;
}

int TcpSocket::bytesReceived() const
{
    return static_cast<int>(inbox_.size() + (socket_ ? socket_->bytesAvailable() : 0));
}

} // namespace platform
