#pragma once

#include "controller-sim/Endpoint.h"

#include <QString>

class QSocketNotifier;

namespace sim {

// A pty pair in raw mode: the terminal opens the slave path as its serial device, the simulator talks on the master.
// The simulator keeps the slave open itself, so that the line stays up while the terminal closes and reopens it.
class SimPty : public Endpoint {
    Q_OBJECT
public:
    // Throws std::runtime_error when no pty can be had.
    explicit SimPty(QObject* parent = nullptr);
    ~SimPty() override;

    QString slavePath() const { return slavePath_; }
    bool isOpen() const override { return true; }

    // What the terminal set on its end of the line: the speed in bits per second (0 when unknown), and the whole
    // setting as "speed,parity,data bits,stop bits" ("19200,n,8,1"; stop bits "1" or "2"). A pty always carries
    // eight data bits without parity, whatever the terminal asked for.
    int lineSpeed() const;
    QString lineSettings() const;

    // While paused, nothing is read from the line: once the pty's buffer is full, the terminal's sending stalls as it
    // would on a slow line. What waits is read when reading goes on.
    void setReadingPaused(bool paused);
    bool readingPaused() const { return readingPaused_; }

protected:
    void write(const QByteArray& bytes) override;

private:
    void readMaster();
    void flushPending();

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray pending_;
    bool readingPaused_ = false;
};

} // namespace sim
