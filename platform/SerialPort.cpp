#include "platform/SerialPort.h"

#include <QSerialPort>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

QString invalidValueText()
{
    return QStringLiteral("Ungültiger Eigenschaftswert");
}

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The device behind an open descriptor is gone: the line hung up for good (a pty whose far end closed, a USB adapter
// pulled), or the driver answers with EIO, ENXIO or ENODEV.
bool deviceLost(int fd)
{
    struct pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return true;
    struct termios t {};
    if (::tcgetattr(fd, &t) != 0 && (errno == EIO || errno == ENXIO || errno == ENODEV || errno == EBADF))
        return true;
    return false;
}

bool isPseudoTerminal(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int major = ::major(st.st_rdev);
    return major >= 136 && major <= 143; // the pty slave majors
}

} // namespace

SerialPort::SerialPort(QObject* parent)
    : QObject(parent), port_(std::make_unique<QSerialPort>())
{
    // The port's own signals only post the OnComm event: a handler that waits and processes events must still see the
    // next chunk, and QSerialPort does not emit readyRead again while a slot of it is running.
    connect(port_.get(), &QSerialPort::readyRead, this, [this] { postEvent(EvReceive); });
    connect(port_.get(), &QSerialPort::bytesWritten, this, [this](qint64) { postEvent(EvSend); });
    // Qt reports a read that found nothing waiting (EAGAIN) as a resource error and stops listening; that is no loss:
    // the error is cleared and the port listens again. Only a device that went away (an adapter pulled, the far end of
    // a pty gone) closes the port, instead of spinning on reads that fail at once, over and over. A later open tells
    // why it cannot be opened.
    connect(port_.get(), &QSerialPort::readyRead, this, [this] { failedReads_ = 0; });
    connect(port_.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (!port_->isOpen() || (e != QSerialPort::ResourceError && e != QSerialPort::ReadError))
            return;
        const int fd = static_cast<int>(port_->handle());
        // A device that keeps failing without ever delivering a byte is gone even when it does not say so.
        if (!deviceLost(fd) && ++failedReads_ < kFailedReadsBeforeLoss) {
            port_->clearError();
            // Setting the read buffer size switches Qt's read notification back on.
            port_->setReadBufferSize(port_->readBufferSize());
            return;
        }
        const quint64 generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != generation_ || !port_->isOpen())
                    return;
                setPortOpen(false);
                Q_EMIT lost();
            },
            Qt::QueuedConnection);
    });
}

SerialPort::~SerialPort()
{
    if (port_->isOpen())
        port_->close();
}

QString SerialPort::devicePath(int port)
{
    const QByteArray mapped = qgetenv(QByteArray("KOVAR_COM") + QByteArray::number(port));
    if (!mapped.isEmpty())
        return QString::fromLocal8Bit(mapped);
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

void SerialPort::setCommPort(int port)
{
    if (port < 1 || port > 255)
        throw ControlError(InvalidPortNumber, QStringLiteral("Ungültige Anschlussnummer"));
    if (portOpen())
        throw ControlError(PortAlreadyOpen, QStringLiteral("Anschluss ist bereits geöffnet"));
    commPort_ = port;
}

bool SerialPort::parseSettings(const QString& text, LineSettings& out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    const QString speed = parts[0].trimmed();
    const QString parity = parts[1].trimmed().toLower();
    const QString data = parts[2].trimmed();
    const QString stop = parts[3].trimmed();

    if (speed.isEmpty() || speed.size() > 9)
        return false;
    for (QChar c : speed)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    const qint32 baud = speed.toInt();
    if (baud <= 0)
        return false;
    if (parity.size() != 1 || !QStringLiteral("noems").contains(parity))
        return false;
    if (data.size() != 1 || data[0] < QLatin1Char('4') || data[0] > QLatin1Char('8'))
        return false;
    if (stop != QLatin1String("1") && stop != QLatin1String("1.5") && stop != QLatin1String("2"))
        return false;

    out.baud = baud;
    out.parity = parity[0].toLatin1();
    out.dataBits = data.toInt();
    out.stopBits = stop;
    return true;
}

QString SerialPort::settings() const
{
    return QStringLiteral("%1,%2,%3,%4").arg(baud_).arg(QLatin1Char(parity_)).arg(dataBits_).arg(stopBits_);
}

void SerialPort::setSettings(const QString& text)
{
    LineSettings parsed;
    if (!parseSettings(text, parsed))
        throw ControlError(InvalidPropertyValue, invalidValueText());

    const LineSettings old{baud_, parity_, dataBits_, stopBits_};
    baud_ = parsed.baud;
    parity_ = parsed.parity;
    dataBits_ = parsed.dataBits;
    stopBits_ = parsed.stopBits;
    if (!portOpen())
        return;
    try {
        applySettings();
    } catch (const ControlError&) {
        baud_ = old.baud;
        parity_ = old.parity;
        dataBits_ = old.dataBits;
        stopBits_ = old.stopBits;
        try {
            applySettings();
        } catch (const ControlError&) {
        }
        throw;
    }
}

void SerialPort::applySettings()
{
    if (dataBits_ < 5)
        throw ControlError(SettingsRefused,
                           QStringLiteral("Die Schnittstelle unterstützt %1 Datenbits nicht").arg(dataBits_));

    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (parity_) {
    case 'o': parity = QSerialPort::OddParity; break;
    case 'e': parity = QSerialPort::EvenParity; break;
    case 'm': parity = QSerialPort::MarkParity; break;
    case 's': parity = QSerialPort::SpaceParity; break;
    default: break;
    }
    // The line has no 1.5 stop bits here; a UART sends 1.5 for 5-bit words when told two, so "1.5" runs as two and is
    // still reported as "1.5".
    const QSerialPort::StopBits stop = stopBits_ == QLatin1String("1") ? QSerialPort::OneStop : QSerialPort::TwoStop;

    bool ok = port_->setBaudRate(baud_) && port_->setStopBits(stop);
    if (ok) {
        // A pty always carries eight data bits without parity and says so by refusing others; a real line must take
        // what it was given.
        const bool format =
            port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits_)) && port_->setParity(parity);
        ok = format || isPseudoTerminal(static_cast<int>(port_->handle()));
        if (ok && !format)
            port_->clearError();
    }
    if (!ok) {
        const QString why = port_->errorString();
        port_->clearError();
        throw ControlError(SettingsRefused, QStringLiteral("Einstellungen werden nicht angenommen: %1").arg(why));
    }
}

void SerialPort::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        throw ControlError(InvalidPropertyValue, invalidValueText());
    const int old = handshaking_;
    handshaking_ = mode;
    if (!portOpen())
        return;
    try {
        applyHandshaking();
    } catch (const ControlError&) {
        handshaking_ = old;
        throw;
    }
}

void SerialPort::applyHandshaking()
{
    // Xon/Xoff together with RTS cannot be run at once; hardware flow control is the part that protects the line.
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (handshaking_ == 1)
        flow = QSerialPort::SoftwareControl;
    else if (handshaking_ >= 2)
        flow = QSerialPort::HardwareControl;
    if (!port_->setFlowControl(flow)) {
        const QString why = port_->errorString();
        port_->clearError();
        throw ControlError(SettingsRefused, QStringLiteral("Handshake wird nicht angenommen: %1").arg(why));
    }
}

void SerialPort::setDtrEnable(bool on)
{
    dtr_ = on;
    if (portOpen())
        applyDtr();
}

void SerialPort::applyDtr()
{
    // A line without modem control lines (a pty) has no DTR to set; that is no fault of the port.
    if (!port_->setDataTerminalReady(dtr_))
        port_->clearError();
}

bool SerialPort::portOpen() const
{
    return port_->isOpen();
}

void SerialPort::throwOpenError(const QString& device)
{
    const QSerialPort::SerialPortError error = port_->error();
    const QString why = port_->errorString();
    port_->clearError();
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::ResourceError: // a device node with nothing behind it
        throw ControlError(InvalidPortNumber, QStringLiteral("Ungültige Anschlussnummer (%1)").arg(device));
    case QSerialPort::PermissionError: {
        // Qt reports a held lock, a busy device and missing rights alike; only the last is not "in use".
        const QByteArray local = device.toLocal8Bit();
        if (::access(local.constData(), R_OK | W_OK) != 0)
            throw ControlError(DeviceUnavailable,
                               QStringLiteral("Kein Zugriff auf %1: %2").arg(device, systemText(errno)));
        throw ControlError(PortAlreadyOpen, QStringLiteral("Anschluss ist bereits geöffnet (%1)").arg(device));
    }
    default:
        throw ControlError(DeviceUnavailable,
                           QStringLiteral("Anschluss %1 lässt sich nicht öffnen: %2").arg(device, why));
    }
}

void SerialPort::setPortOpen(bool open)
{
    if (!open) {
        if (port_->isOpen()) {
            ++generation_;
            // What is still waiting to go out is dropped first: on a real line the system's close would otherwise
            // wait (up to 30 s) for the line to take it, with the window frozen.
            port_->clear(QSerialPort::Output);
            port_->close();
        }
        return;
    }
    if (port_->isOpen())
        throw ControlError(PortAlreadyOpen, QStringLiteral("Anschluss ist bereits geöffnet"));

    const QString device = devicePath(commPort_);
    const QByteArray local = device.toLocal8Bit();
    struct stat st {};
    if (::stat(local.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        throw ControlError(InvalidPortNumber, QStringLiteral("Ungültige Anschlussnummer (%1)").arg(device));

    port_->setPortName(device);
    if (!port_->open(QIODevice::ReadWrite))
        throwOpenError(device);

    // Qt's lock file only covers programs that use the same lock folder and the same device name; a lock on the
    // device itself also catches another name for it (a link) and another program of ours.
    if (::flock(static_cast<int>(port_->handle()), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        port_->close();
        if (err == EWOULDBLOCK)
            throw ControlError(PortAlreadyOpen, QStringLiteral("Anschluss ist bereits geöffnet (%1)").arg(device));
        throw ControlError(DeviceUnavailable,
                           QStringLiteral("Anschluss %1 lässt sich nicht öffnen: %2").arg(device, systemText(err)));
    }

    try {
        applySettings();
        applyHandshaking();
    } catch (const ControlError&) {
        port_->close();
        throw;
    }
    applyDtr();
    ++generation_;
    sendPending_ = false;
    receivePending_ = false;
    failedReads_ = 0;
}

int SerialPort::outBufferCount() const
{
    if (!port_->isOpen())
        return 0;
    int queued = 0;
    if (::ioctl(static_cast<int>(port_->handle()), TIOCOUTQ, &queued) != 0)
        queued = 0;
    return static_cast<int>(port_->bytesToWrite()) + queued;
}

void SerialPort::discardOutput()
{
    if (port_->isOpen())
        port_->clear(QSerialPort::Output);
}

int SerialPort::inBufferCount() const
{
    return port_->isOpen() ? static_cast<int>(port_->bytesAvailable()) : 0;
}

QByteArray SerialPort::input()
{
    if (!port_->isOpen())
        throw ControlError(PortNotOpen, QStringLiteral("Der Anschluss ist nicht geöffnet"));
    // Only what Qt has taken in: reading the device here, behind Qt's back, would leave its pending read notification
    // with nothing to read. What the system still holds comes with the next receive event.
    if (inputLen_ > 0)
        return port_->read(inputLen_);
    return port_->readAll();
}

void SerialPort::output(const QByteArray& bytes)
{
    if (!port_->isOpen())
        throw ControlError(PortNotOpen, QStringLiteral("Der Anschluss ist nicht geöffnet"));
    if (bytes.isEmpty())
        return;
    if (port_->write(bytes) != bytes.size()) {
        const QString why = port_->errorString();
        port_->clearError();
        throw ControlError(DeviceUnavailable, QStringLiteral("Senden fehlgeschlagen: %1").arg(why));
    }
    Q_EMIT sent(bytes);
}

void SerialPort::postEvent(CommEvent code)
{
    bool& pending = code == EvSend ? sendPending_ : receivePending_;
    if (pending)
        return;
    pending = true;
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, code, generation] {
            (code == EvSend ? sendPending_ : receivePending_) = false;
            if (generation != generation_ || !port_->isOpen())
                return;
            // A read in an earlier handler may have taken what this event was posted for: a receive event always
            // has input waiting.
            if (code == EvReceive && inBufferCount() == 0)
                return;
            commEvent_ = code;
            Q_EMIT onComm();
        },
        Qt::QueuedConnection);
}

} // namespace platform
