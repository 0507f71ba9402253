#pragma once

#include "maintenance/MaintenancePanel.h"
#include "maintenance/ResetRelogin.h"

#include "shared/ControllerOperationGate.h"

// The development panel of the Delsa controllers with the DUZ-Irov CPU module: the Vadidu panel's layout with the
// slow TY transfer and the resumed transfer, and a reset that knows the TCP/IP link: the controller's restart drops
// the connection, so the panel reconnects, logs in again and sends the restart commands from its Timer21.
class frmiepcore : public kovar::maintenance::MaintenancePanel {
    Q_OBJECT
public:
    frmiepcore();
    ~frmiepcore() override;
    static const kovar::maintenance::PanelDesign& panelDesign();

    // The re-login's ticker: off when loaded, on from the reconnect to the end of the restart.
    platform::FormTimer Timer21{100, false};
    kovar::maintenance::ResetRelogin relogin;

    void Commandreset_Click() override;
    void Timer21_Timer();

    // The texts of a reset over TCP/IP that cannot log in again by itself, and of one whose login never came (its line
    // in the terminal window and its box).
    static const QString NoAutoLoginText;
    static const QString ReloginAbandonedText;
    static const QString ReloginAbandonedBox;
    // The terminal's line when a hang-up made the reset give up before its restart lines.
    static const QString RestartHungUpText;

protected:
    void stopOperation() override;

private:
    // The re-login ended: Timer21 off, tcpResetActive cleared, the gate free.
    void endRelogin();
    // A hang-up was asked for while the reset goes on over the next connection: before the restart lines the reset
    // gives up (and says that the restart was not sent), once they have begun they go out whole first.
    void hangUpAsked();
    void tellRestartNotSent(const QString& line);
    void writeToTerminal(const QString& text);

    kovar::ControllerOperationGate::Hold reloginHold_;
    bool reloginRunning_ = false;
    // Between the socket's close and the end of the sequence, this reset has tcpResetActive set.
    bool resetActive_ = false;
    // The reset's sequence while Commandreset_Click runs it over the next connection.
    kovar::maintenance::CommandSequence* resetSequence_ = nullptr;
    bool hungUp_ = false;
};
