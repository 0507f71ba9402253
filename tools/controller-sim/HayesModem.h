#pragma once

#include "controller-sim/Endpoint.h"
#include "controller-sim/LineEditor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTimer>

namespace sim {

// A Hayes modem between the terminal and the far side (the plant's controller). In command mode it answers "AT"
// lines; after a dial that connects it is transparent until the escape brings it back to command mode, where "ATH"
// hangs up and "ATO" goes back on line. Any character that comes while it dials stops the dial ("NO CARRIER"). The
// escape is "+++" with the guard times around it: silence before the first "+" and after the third; every other "+"
// is data and reaches the far side. Replies are framed CR LF ... CR LF as modems do.
class HayesModem : public Stage {
    Q_OBJECT
public:
    enum class DialResult { Connect, Busy, NoCarrier, Silent };
    enum class Mode { Command, Dialing, Online, OnlineCommand };

    struct Config {
        bool echo = false;           // echo command characters back
        int firstAnsweredAt = 1;     // the first "AT" line of a session that gets an answer (2: the first is ignored)
        // Command lines (upper case, as "ATE1") answered with another word than "OK", e.g. "ERROR".
        QHash<QByteArray, QByteArray> replies = {};
        DialResult dialResult = DialResult::Connect;
        int connectDelayMs = 0;      // from the dial line to the result
        QByteArray connectText = "CONNECT 9600";
        // The guard times of the escape, as a Hayes modem's (1 s), on the simulator's time scale: the silence needed
        // before "+++" and after it.
        int guardBeforeMs = scaledMs(1000);
        int guardAfterMs = scaledMs(1000);
    };

    explicit HayesModem(QObject* parent = nullptr);
    explicit HayesModem(const Config& config, QObject* parent = nullptr);

    Config& config() { return config_; }
    Mode mode() const { return mode_; }
    bool carrier() const { return mode_ == Mode::Online || mode_ == Mode::OnlineCommand; }
    // Every command line of this session (answered or not), upper case, from "AT" on.
    const QList<QByteArray>& commands() const { return commands_; }
    QByteArray lastDialled() const { return lastDialled_; }

    void fromTerminal(const QByteArray& bytes) override;
    void fromFarSide(const QByteArray& bytes) override;
    void restart() override;
    // The far end drops the line: "NO CARRIER".
    void remoteHangUp();

Q_SIGNALS:
    void commandReceived(const QByteArray& line);
    void dialled(const QByteArray& number);
    // The dial connected; the far side starts a fresh session.
    void connectedToPlant();
    // A character from the terminal stopped the dial before its result.
    void dialStopped();
    // The carrier is gone (ATH or the far end).
    void hungUp();

private:
    void commandByte(char c);
    void commandLine(const QByteArray& line);
    void onlineBytes(const QByteArray& bytes);
    void dialDone();
    void escapeConfirmed();
    void reply(const QByteArray& word);
    void dropCarrier();

    Config config_;
    Mode mode_ = Mode::Command;
    LineEditor line_;
    int atCount_ = 0;
    QList<QByteArray> commands_;
    QByteArray lastDialled_;
    QByteArray plusHeld_;
    QElapsedTimer sinceLastByte_;
    QTimer dialTimer_;
    QTimer escapeTimer_;
};

} // namespace sim
