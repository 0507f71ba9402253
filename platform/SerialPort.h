#pragma once

#include "platform/ControlError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSerialPort;

namespace platform {

// The serial-port control the programs expect, over QSerialPort. Port number n is the device named by KOVAR_COM<n>
// when that is set, else /dev/ttyS<n-1>. Property setters that the control refuses throw ControlError.
class SerialPort : public QObject {
    Q_OBJECT
public:
    // OnComm event codes.
    enum CommEvent { EvSend = 1, EvReceive = 2 };
    // Error numbers of this control beyond the shared ones: the device exists but cannot be used (no access), and
    // settings the device does not take.
    enum ErrorNumber { DeviceUnavailable = 8017, SettingsRefused = 8015 };

    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // 1..255; another number throws 8002 (invalid port number). Throws 8005 while the port is open.
    int commPort() const { return commPort_; }
    void setCommPort(int port);

    // "19200,n,8,1": speed, parity letter (n, o, e, m, s), data bits (4..8), stop bits (1, 1.5, 2). An empty or
    // malformed text throws 380 and keeps the old settings. Read back with a lower-case parity letter. On an open
    // port, settings the line cannot take (4 data bits) throw 8015 and the old ones stay. The line runs "1.5" as two
    // stop bits; a pty carries eight data bits without parity whatever is set, and the port reports what was set.
    QString settings() const;
    void setSettings(const QString& text);

    // 0 none, 1 Xon/Xoff, 2 RTS, 3 Xon/Xoff and RTS (run as hardware flow control; 3 stays the reported value).
    // Another value throws 380.
    int handshaking() const { return handshaking_; }
    void setHandshaking(int mode);

    // DTR is raised while the port is open unless switched off: a modem that follows DTR hangs up while it is low.
    bool dtrEnable() const { return dtr_; }
    void setDtrEnable(bool on);

    // Bytes a read takes at most; 0 = everything waiting.
    int inputLen() const { return inputLen_; }
    void setInputLen(int n) { inputLen_ = n; }

    int outBufferSize() const { return outBufferSize_; }
    void setOutBufferSize(int n) { outBufferSize_ = n; }
    // Bytes not yet sent: Qt's buffer plus the kernel's output queue.
    int outBufferCount() const;
    // Discards pending output.
    void discardOutput();
    // Bytes received that the next read gets: what the port has taken in from the system.
    int inBufferCount() const;

    // Opening fails with 8002 (no such device), 8005 (already open, also by another program) or another number with
    // the system's text. A device that goes away while open (its far end hung up for good) closes the port; a read
    // that merely finds nothing waiting does not. Closing drops output that has not gone out yet, so that a line that
    // takes nothing cannot hold the close.
    bool portOpen() const;
    void setPortOpen(bool open);

    // Reads the input the port has taken in (at most inputLen bytes when set); what the system still holds comes with
    // the next receive event. Throws 8012 when the port is closed.
    QByteArray input();
    // Queues bytes for sending; throws 8012 when the port is closed.
    void output(const QByteArray& bytes);

    // The event code of the last OnComm event.
    int commEvent() const { return commEvent_; }

    // The device path that port n maps to.
    static QString devicePath(int port);

    // Parses a settings text; false when it is empty or malformed. Exposed for the settings dialog's own checks.
    struct LineSettings {
        qint32 baud = 9600;
        char parity = 'n';
        int dataBits = 8;
        QString stopBits = QStringLiteral("1");
    };
    static bool parseSettings(const QString& text, LineSettings& out);

Q_SIGNALS:
    // The OnComm event: commEvent() tells EvSend or EvReceive. Posted from the event loop, never from inside the
    // port's own signals, so that a handler that waits with events running still gets the next receive event.
    void onComm();
    // The port closed itself because its device went away (see portOpen()); posted from the event loop after the close.
    void lost();
    // The bytes an output() has just queued, at the moment it did: when they were sent, as the program sees it
    // (they reach the line a little later, and later still on a busy machine).
    void sent(const QByteArray& bytes);

private:
    void applySettings();
    void applyHandshaking();
    void applyDtr();
    void postEvent(CommEvent code);
    [[noreturn]] void throwOpenError(const QString& device);

    std::unique_ptr<QSerialPort> port_;
    int commPort_ = 1;
    qint32 baud_ = 9600;
    char parity_ = 'n';
    int dataBits_ = 8;
    QString stopBits_ = QStringLiteral("1");
    int handshaking_ = 0;
    bool dtr_ = true;
    int inputLen_ = 0;
    int outBufferSize_ = 512;
    int commEvent_ = 0;
    bool sendPending_ = false;
    bool receivePending_ = false;
    quint64 generation_ = 0; // counts opens and closes; an event posted before either is dropped
    int failedReads_ = 0;    // failed reads since the last byte came in
    static constexpr int kFailedReadsBeforeLoss = 50;
};

} // namespace platform
