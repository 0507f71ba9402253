#include "platform/TcpSocket.h"

#include "platform/ControlError.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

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
    // A full read buffer makes the socket stop reading from the system, whose buffers then fill and stop the peer.
    s->setReadBufferSize(kReadBuffer);

    if (localPort_ != 0 && !s->bind(QHostAddress(QHostAddress::Any), static_cast<quint16>(localPort_))) {
        state_ = Error;
        const QString why = s->errorString();
        post([this, why] { Q_EMIT error(10048, why); });
        return;
    }
    s->connectToHost(remoteHost_, static_cast<quint16>(portOnThisMachine(remotePort_)));
}

int TcpSocket::portOnThisMachine(int remotePort)
{
    bool ok = false;
    const int mapped = qEnvironmentVariable(QByteArray("KOVAR_TCP") + QByteArray::number(remotePort)).toInt(&ok);
    return ok && mapped >= 1 && mapped <= 65535 ? mapped : remotePort;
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
        // Our own close detaches the socket before it disconnects, so closing here means the peer ended the connection.
        if (state_ == Connected)
            state_ = Closing;
        break;
    case QAbstractSocket::UnconnectedState:
        if (state_ == Connected || state_ == Closing) {
            // The peer's close is a normal end, not an error: state 8 until close(), and what it sent before
            // closing is still delivered first, also while reading is paused.
            takeIncoming(true);
            state_ = Closing;
            post([this] { Q_EMIT closed(); });
        }
        // From resolving or connecting, the error that follows decides.
        break;
    default:
        break;
    }
}

int TcpSocket::errorNumberOf(int qtError)
{
    switch (qtError) {
    case QAbstractSocket::ConnectionRefusedError: return ConnectionRefused;
    // A connect that the network never answers ends in Qt's own connect time-out.
    case QAbstractSocket::SocketTimeoutError: return TimedOut;
    case QAbstractSocket::HostNotFoundError: return HostNotFound;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    default: return NetworkFailure;
    }
}

void TcpSocket::onError(int qtError)
{
    if (qtError == QAbstractSocket::RemoteHostClosedError)
        return;

    const int number = errorNumberOf(qtError);
    QString description;
    switch (number) {
    case ConnectionRefused: description = QStringLiteral("Verbindung abgelehnt"); break;
    case TimedOut: description = QStringLiteral("Zeitüberschreitung der Verbindung"); break;
    case HostNotFound: description = QStringLiteral("Host nicht gefunden"); break;
    default: description = socket_ ? socket_->errorString() : QString(); break;
    }
    state_ = Error;
    post([this, number, description] { Q_EMIT error(number, description); });
}

void TcpSocket::takeIncoming(bool evenPaused)
{
    if (readingPaused_ && !evenPaused)
        return;
    // What was taken and not yet reported bounds the next read: the rest stays in the socket's own buffer, and once
    // that is full, with the system (getData() takes it).
    if (socket_ && (evenPaused || inbox_.size() < kReadBuffer))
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
    QTcpSocket* s = socket_.release();
    QObject::disconnect(s, nullptr, this, nullptr);
    // What was handed over before the close still goes out: a graceful disconnect sends it first. The wait for it is
    // short and runs events; the socket is already detached, so nothing of the old connection reaches us meanwhile.
    if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0) {
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState) {
            QEventLoop flushed;
            QObject::connect(s, &QAbstractSocket::disconnected, &flushed, &QEventLoop::quit);
            QObject::connect(s, &QAbstractSocket::errorOccurred, &flushed, &QEventLoop::quit);
            QTimer::singleShot(kFlushLimitMs, &flushed, &QEventLoop::quit);
            flushed.exec();
        }
    }
    s->abort();
    // Close may run inside one of the socket's own signals; it goes when the event loop is back.
    s->deleteLater();
}

void TcpSocket::close()
{
    ++generation_;
    state_ = Closed;
    inbox_.clear();
    arrivalPending_ = false;
    dropSocket();
}

void TcpSocket::sendData(const QByteArray& bytes)
{
    if (state_ != Connected || !socket_)
        throw ControlError(WrongState, QStringLiteral("Falscher Verbindungszustand für diese Operation"));
    if (bytes.isEmpty())
        return;
    // Nothing queued before them: the bytes go to the system at once, as a blocking send would hand them over; only
    // what the system does not take now waits in the socket's buffer. This also spares the event loop a write
    // notification for every small send (a file transfer sends one character at a time).
    qsizetype taken = 0;
    if (socket_->bytesToWrite() == 0 && socket_->socketDescriptor() >= 0) {
        const ssize_t n = ::send(static_cast<int>(socket_->socketDescriptor()), bytes.constData(),
                                 static_cast<size_t>(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            taken = n;
    }
    if (taken < bytes.size())
        socket_->write(bytes.constData() + taken, bytes.size() - taken);
    Q_EMIT sent(bytes);
}

int TcpSocket::bytesToWrite() const
{
    return socket_ ? static_cast<int>(socket_->bytesToWrite()) : 0;
}

void TcpSocket::setReadingPaused(bool paused)
{
    if (readingPaused_ == paused)
        return;
    readingPaused_ = paused;
    if (socket_ && !paused)
        takeIncoming();
}

QByteArray TcpSocket::getData()
{
    // The socket's own buffer is emptied too: the socket reads from the system again once it has room.
    if (socket_ && !readingPaused_)
        inbox_ += socket_->readAll();
    QByteArray out;
    out.swap(inbox_);
    return out;
}

bool TcpSocket::holdsBack() const
{
    return readingPaused_ && inbox_.isEmpty() && socket_ && socket_->bytesAvailable() >= kReadBuffer;
}

int TcpSocket::bytesReceived() const
{
    return static_cast<int>(inbox_.size() + (socket_ ? socket_->bytesAvailable() : 0));
}

} // namespace platform
