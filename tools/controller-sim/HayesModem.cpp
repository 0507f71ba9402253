#include "controller-sim/HayesModem.h"

#include <utility>

namespace sim {

HayesModem::HayesModem(QObject* parent) : HayesModem(Config{}, parent) {}

HayesModem::HayesModem(const Config& config, QObject* parent) : Stage(parent), config_(config)
{
    dialTimer_.setSingleShot(true);
    escapeTimer_.setSingleShot(true);
    connect(&dialTimer_, &QTimer::timeout, this, &HayesModem::dialDone);
    connect(&escapeTimer_, &QTimer::timeout, this, &HayesModem::escapeConfirmed);
}

void HayesModem::restart()
{
    dialTimer_.stop();
    escapeTimer_.stop();
    mode_ = Mode::Command;
    line_.clear();
    plusHeld_.clear();
    atCount_ = 0;
    commands_.clear();
    sinceLastByte_.invalidate();
}

void HayesModem::fromTerminal(const QByteArray& bytes)
{
    switch (mode_) {
    case Mode::Online:
        onlineBytes(bytes);
        break;
    case Mode::Dialing:
        // Any character stops a dial, as a key does on a real modem: the modem says "NO CARRIER" and is back in
        // command mode, where the rest of what came is taken.
        dialTimer_.stop();
        mode_ = Mode::Command;
        line_.clear();
        reply("NO CARRIER");
        Q_EMIT dialStopped();
        for (char c : bytes.mid(1))
            commandByte(c);
        break;
    case Mode::Command:
    case Mode::OnlineCommand:
        for (char c : bytes)
            commandByte(c);
        break;
    }
    sinceLastByte_.start();
}

void HayesModem::fromFarSide(const QByteArray& bytes)
{
    if (mode_ == Mode::Online)
        Q_EMIT toTerminal(bytes);
}

void HayesModem::commandByte(char c)
{
    if (config_.echo)
        Q_EMIT toTerminal(QByteArray(1, c));
    if (const auto line = line_.take(c))
        commandLine(*line);
}

void HayesModem::commandLine(const QByteArray& line)
{
    // Anything before "AT" (a "+++" sent in command mode, noise) is not part of the command.
    const qsizetype at = line.toUpper().indexOf("AT");
    if (at < 0)
        return;
    const QByteArray raw = line.mid(at).trimmed();
    const QByteArray command = raw.toUpper();
    commands_.append(command);
    if (++atCount_ < config_.firstAnsweredAt)
        return;
    Q_EMIT commandReceived(command);

    if (config_.replies.contains(command)) {
        reply(config_.replies.value(command));
        return;
    }
    const QByteArray body = command.mid(2);
    if (body.startsWith('D')) {
        lastDialled_ = raw.mid(3).trimmed();
        mode_ = Mode::Dialing;
        Q_EMIT dialled(lastDialled_);
        dialTimer_.start(config_.connectDelayMs);
        return;
    }
    if (body == "H" || body == "H0") {
        dropCarrier();
        reply("OK");
        return;
    }
    if ((body == "O" || body == "O0") && carrier()) {
        mode_ = Mode::Online;
        reply(config_.connectText);
        return;
    }
    reply("OK");
}

void HayesModem::dialDone()
{
    switch (config_.dialResult) {
    case DialResult::Connect:
        mode_ = Mode::Online;
        plusHeld_.clear();
        reply(config_.connectText);
        Q_EMIT connectedToPlant();
        return;
    case DialResult::Busy:
        mode_ = Mode::Command;
        reply("BUSY");
        return;
    case DialResult::NoCarrier:
        mode_ = Mode::Command;
        reply("NO CARRIER");
        return;
    case DialResult::Silent:
        mode_ = Mode::Command;
        return;
    }
}

void HayesModem::onlineBytes(const QByteArray& bytes)
{
    escapeTimer_.stop();
    // An escape can only begin with the first byte after the guard time of silence.
    const bool quietBefore = !sinceLastByte_.isValid() || sinceLastByte_.elapsed() >= config_.guardBeforeMs;
    QByteArray data;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool mayStart = plusHeld_.isEmpty() && i == 0 && quietBefore;
        if (c == '+' && plusHeld_.size() < 3 && (mayStart || !plusHeld_.isEmpty())) {
            plusHeld_.append(c);
            continue;
        }
        // Not an escape after all: the pluses were data.
        data += plusHeld_;
        plusHeld_.clear();
        data.append(c);
    }
    if (!data.isEmpty())
        Q_EMIT toFarSide(data);
    // Held pluses wait for the guard time after them: silence makes three of them the escape, and fewer are data.
    if (!plusHeld_.isEmpty())
        escapeTimer_.start(config_.guardAfterMs);
}

void HayesModem::escapeConfirmed()
{
    if (mode_ != Mode::Online || plusHeld_.isEmpty())
        return;
    const QByteArray held = std::exchange(plusHeld_, {});
    if (held.size() < 3) {
        Q_EMIT toFarSide(held);
        return;
    }
    mode_ = Mode::OnlineCommand;
    line_.clear();
    reply("OK");
}

void HayesModem::dropCarrier()
{
    const bool had = carrier();
    mode_ = Mode::Command;
    plusHeld_.clear();
    escapeTimer_.stop();
    if (had)
        Q_EMIT hungUp();
}

void HayesModem::remoteHangUp()
{
    if (!carrier())
        return;
    dropCarrier();
    reply("NO CARRIER");
}

void HayesModem::reply(const QByteArray& word)
{
    Q_EMIT toTerminal("\r\n" + word + "\r\n");
}

} // namespace sim
