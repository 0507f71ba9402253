#pragma once

#include "controller-sim/Endpoint.h"
#include "controller-sim/LineEditor.h"

#include <QTimer>

namespace sim {

// The login a plant asks for on its telnet port: "Username:" and "Password:" prompts, each answer ended by CR
// (backspace erases, LF and NUL are ignored). Right answers open the way to the controller; wrong ones are refused
// and the connection is closed.
class PlantLogin : public Stage {
    Q_OBJECT
public:
    struct Config {
        QByteArray user;
        QByteArray password;
        int promptDelayMs = 0;         // from the connect to the first prompt
        int passwordPromptDelayMs = 0; // from the user name to the second prompt
        QByteArray userPrompt = "\r\nUsername: ";
        QByteArray passwordPrompt = "\r\nPassword: ";
        QByteArray welcome = "\r\n";
        QByteArray refusal = "\r\nLogin incorrect\r\n";
    };
    enum class State { Idle, AwaitUser, AwaitPassword, LoggedIn, Refused };

    explicit PlantLogin(QObject* parent = nullptr);
    explicit PlantLogin(const Config& config, QObject* parent = nullptr);

    Config& config() { return config_; }
    State state() const { return state_; }
    QByteArray enteredUser() const { return enteredUser_; }
    QByteArray enteredPassword() const { return enteredPassword_; }

    void fromTerminal(const QByteArray& bytes) override;
    void fromFarSide(const QByteArray& bytes) override;
    void restart() override;

Q_SIGNALS:
    void loggedIn();
    void refused();

private:
    void lineDone(const QByteArray& line);

    Config config_;
    State state_ = State::Idle;
    LineEditor line_;
    QByteArray enteredUser_;
    QByteArray enteredPassword_;
    QTimer userPromptTimer_;
    QTimer passwordPromptTimer_;
};

} // namespace sim
