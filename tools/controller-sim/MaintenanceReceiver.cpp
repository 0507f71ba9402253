/*
 * Records what the controller receives on its maintenance line. Command lines come by the
 * controller's commandLine signal and are stamped with elapsed ms, ticks and the last byte's
 * speed. Raw bytes come through take(), which notes the byte after a speed command and, while a
 * parameter input is open, collects its lines until Ctrl-D. Reset commands are counted and
 * signalled and, with resetDropMs set, hang up the line later.
 */
#include "controller-sim/MaintenanceReceiver.h"

#include "controller-sim/OutputScript.h"
#include "controller-sim/SimController.h"

#include <QPointer>
#include <QTimer>

namespace sim {

MaintenanceReceiver::MaintenanceReceiver(SimController& controller, SpeedSource speed, QObject* parent)
    : QObject(parent), tickMs(std::max(1, scaledMs(100))), controller_(controller), speed_(std::move(speed))
{
    clock_.start();
    connect(&controller_, &SimController::commandLine, this, &MaintenanceReceiver::commandLine);
    // A controller restart ends any open parameter input and pending speed note, but keeps
    // everything already recorded.
    connect(&controller_, &SimController::restarted, this, [this] {
        inPara_ = false;
        paraLine_.clear();
        awaitingNextByte_ = false;
    });
    // take() returns true only while a parameter input is open, so its bytes are reported to the
    // controller as taken here.
    controller_.addRawReceiver([this](SimController&, char byte) { return take(byte); });
}

bool MaintenanceReceiver::isResetCommand(const QByteArray& line)
{
    const QByteArray l = line.simplified().toUpper();
    return l == "SYSTEM_RESET" || l == "TERMINATE WATCH -- PREVENT WATCHDOG";
}

MaintenanceReceiver::Line MaintenanceReceiver::stamp(const QByteArray& text) const
{
    Line l;
    l.text = text;
    l.ms = clock_.elapsed();
    // With tickMs 100, a line at 250 ms is at tick 2.5.
    l.tick = double(l.ms) / tickMs;
    l.speed = lastSpeed_;
    return l;
}

void MaintenanceReceiver::commandLine(const QByteArray& line)
{
    const Line l = stamp(line);
    lines_.append(l);
    const QByteArray words = line.simplified();
    if (words.compare("cp co /ty/PARA", Qt::CaseInsensitive) == 0) {
        ParaInput input;
        input.command = l;
        para_.append(input);
        inPara_ = true;
        paraLine_.clear();
        return;
    }
    if (words.startsWith("SB /TYB/ ")) {
        SpeedCommand c;
        c.command = l;
        c.speed = words.mid(9);
        speeds_.append(c);
        awaitingNextByte_ = true;
        return;
    }
    if (isResetCommand(line)) {
        ++resets_;
        Q_EMIT reset();
        if (resetDropMs >= 0) {
            // The controller may be gone when the timer fires; the timer's context is this
            // receiver, so it is also dropped if the receiver goes first.
            QPointer<SimController> controller(&controller_);
            QTimer::singleShot(resetDropMs, this, [controller] {
                if (controller)
                    Q_EMIT controller->hangUpLine();
            });
        }
    }
}

bool MaintenanceReceiver::take(char byte)
{
    // The speed is read on every byte, before any note, so stamps made for this byte carry its
    // speed.
    lastSpeed_ = speed();
    if (awaitingNextByte_) {
        awaitingNextByte_ = false;
        // A pending note follows an append to speeds_, and clear() drops the pending flag, so
        // last() has an entry.
        SpeedCommand& c = speeds_.last();
        c.nextByte = true;
        c.next = stamp(QByteArray(1, byte));
        Q_EMIT speedNoted();
    }
    if (!inPara_)
        return false;
    ParaInput& input = para_.last();
    // Ctrl-D closes the input and is taken too; text after the last CR is not added as a line.
    if (byte == '\x04') {
        inPara_ = false;
        input.ended = true;
        input.end = stamp(QByteArray(1, byte));
        Q_EMIT paraInputEnded();
        return true;
    }
    // CR closes a line, LF is dropped, and every other byte, control characters included, goes
    // into the line.
    if (byte == '\r') {
        input.lines.append(stamp(paraLine_));
        paraLine_.clear();
    } else if (byte != '\n') {
        paraLine_.append(byte);
    }
    return true;
}

void MaintenanceReceiver::clear()
{
    lines_.clear();
    para_.clear();
    speeds_.clear();
    inPara_ = false;
    paraLine_.clear();
    awaitingNextByte_ = false;
    resets_ = 0;
}

} // namespace sim
