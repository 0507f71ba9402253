/*
 * Moves through Idle, AwaitUser, AwaitPassword and then LoggedIn or Refused: restart() arms the
 * user prompt, each line finished by the LineEditor advances the state in lineDone(), and once
 * logged in bytes pass both ways unchanged.
 */
#include "controller-sim/PlantLogin.h"

namespace sim {

PlantLogin::PlantLogin(QObject* parent) : PlantLogin(Config{}, parent) {}

PlantLogin::PlantLogin(const Config& config, QObject* parent) : Stage(parent), config_(config)
{
    userPromptTimer_.setSingleShot(true);
    passwordPromptTimer_.setSingleShot(true);
    connect(&userPromptTimer_, &QTimer::timeout, this, [this] {
        // The user name is read only from the prompt on; anything typed before it is dropped.
        state_ = State::AwaitUser;
        line_.clear();
        Q_EMIT toTerminal(config_.userPrompt);
    });
    connect(&passwordPromptTimer_, &QTimer::timeout, this,
            [this] { Q_EMIT toTerminal(config_.passwordPrompt); });
}

void PlantLogin::restart()
{
    state_ = State::Idle;
    line_.clear();
    enteredUser_.clear();
    enteredPassword_.clear();
    passwordPromptTimer_.stop();
    userPromptTimer_.start(config_.promptDelayMs);
}

void PlantLogin::fromTerminal(const QByteArray& bytes)
{
    if (state_ == State::LoggedIn) {
        Q_EMIT toFarSide(bytes);
        return;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Checked per byte so one read can finish the login and carry on: "u\rp\rSTAT" with the
        // right answers logs in and passes "STAT" on.
        if (state_ == State::LoggedIn) {
            // Typed ahead behind the password: it belongs to the controller.
            Q_EMIT toFarSide(bytes.mid(i));
            return;
        }
        if (state_ != State::AwaitUser && state_ != State::AwaitPassword)
            return; // before the first prompt and after a refusal nothing is read
        if (const auto line = line_.take(bytes[i]))
            lineDone(*line);
    }
}

void PlantLogin::lineDone(const QByteArray& line)
{
    if (state_ == State::AwaitUser) {
        enteredUser_ = line;
        // The password is read from here on, before its delayed prompt appears.
        state_ = State::AwaitPassword;
        passwordPromptTimer_.start(config_.passwordPromptDelayMs);
        return;
    }
    enteredPassword_ = line;
    if (enteredUser_ == config_.user && enteredPassword_ == config_.password) {
        state_ = State::LoggedIn;
        Q_EMIT toTerminal(config_.welcome);
        Q_EMIT loggedIn();
        return;
    }
    state_ = State::Refused;
    Q_EMIT toTerminal(config_.refusal);
    Q_EMIT refused();
    Q_EMIT hangUpLine();
}

void PlantLogin::fromFarSide(const QByteArray& bytes)
{
    // Controller output before the login is dropped, not held.
    if (state_ == State::LoggedIn)
        Q_EMIT toTerminal(bytes);
}

} // namespace sim
