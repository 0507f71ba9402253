#include "maintenance/frmiepcore.h"

#include "maintenance/DelsaPanelDesign.h"
#include "maintenance/MaintenancePanels.h"

#include "transfer/TransferSupport.h"

#include "link/ControllerLink.h"
#include "link/IpLogin.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/TcpSocket.h"

using namespace kovar::maintenance;
using kovar::transfer::MemberId;
using kovar::transfer::RawMemberId;

namespace {

const QByteArray kResetCommand = "TERMINATE Watch -- PREVENT WATCHDOG";

} // namespace

const QString frmiepcore::NoAutoLoginText = QStringLiteral(
    "Kein automatisches Login: bitte von Hand einloggen und TERMINATE START, AFTER 60 MIN ACTIVATE RESET senden");
const QString frmiepcore::ReloginAbandonedText =
    QStringLiteral("Neustart abgebrochen: keine Anmeldung nach dem Wiederverbinden");
const QString frmiepcore::RestartHungUpText =
    QStringLiteral("Neustart abgebrochen: aufgelegt, bevor TERMINATE START gesendet war");
const QString frmiepcore::ReloginAbandonedBox = QStringLiteral(
    "Der Regler wurde gestoppt. Der Neustart nach dem Wiederverbinden kam nicht zustande, TERMINATE START und AFTER 60 "
    "MIN ACTIVATE RESET wurden nicht gesendet!");

const PanelDesign& frmiepcore::panelDesign()
{
    static const PanelDesign design = [] {
        DelsaVariant v;
        v.name = QStringLiteral("frmiepcore");
        v.caption = QStringLiteral("Entwicklung Delsa (DUZ-Irov!!!)");
        v.background = QColor(192, 255, 192);
        v.resetTicks = 90;
        v.text = MemberId::IepcoreText;
        v.binary = MemberId::IepcoreBinary;
        v.ty = MemberId::IepcoreTy;
        v.tySlow = MemberId::IepcoreTySlow;
        v.resume = MemberId::IepcoreResume;
        v.loadProgram = RawMemberId::IepcoreLoadProgram;
        v.flashProgram = RawMemberId::IepcoreFlashProgram;
        v.flashAccessory = RawMemberId::IepcoreFlashAccessory;
        v.flashSystem = RawMemberId::IepcoreFlashSystem;
        v.programErase = "rtflash -S 12 -A 10 -D";
        v.programEraseQuestion = QStringLiteral("Sollen Flash Sector 12 - 22 gelöscht werden");
        v.programAddress = "20240000";
        v.accessoryAddress = "206C0000";
        v.accessoryEraseQuestion = QStringLiteral("Soll Flash Sector 30 gelöscht werden");
        return delsaPanelDesign(v);
    }();
    return design;
}

frmiepcore::frmiepcore() : MaintenancePanel(panelDesign())
{
    Timer21.onTick(this, &frmiepcore::Timer21_Timer);
}

frmiepcore::~frmiepcore()
{
    if (reloginRunning_ || resetActive_)
        kovar::moduleState().tcpResetActive = false;
}

void frmiepcore::writeToTerminal(const QString& text)
{
    if (const auto& write = mainWindowServices().writeToTerminal)
        write(text);
}

void frmiepcore::Commandreset_Click()
{
    using namespace step;
    kovar::ModuleState& ms = kovar::moduleState();
    Operation operation(*this);
    PanelSequenceHost host(*this);
    CommandSequence sequence(host, handlerName(QStringLiteral("Commandreset")));
    if (!sequence.acquire())
        return;
    platform::TcpSocket* socket = mainWindowServices().Winsock1;
    if (ms.tcpMode && (!socket || socket->state() != platform::TcpSocket::Connected)) {
        // Nothing to reset over, and nothing to connect again.
        kovar::transfer::showExclamation(kovar::transfer::RefusalTexts::NoLink);
        return;
    }
    if (sequence.runSteps({ctrlA(), wait(6), line(kResetCommand)}) != CommandSequence::Outcome::Completed)
        return;
    if (!ms.tcpMode) {
        sequence.runSteps({wait(90), ctrlA(), wait(6), line("TERMINATE START"), wait(6), ctrlA(), wait(6),
                           line("AFTER 60 MIN ACTIVATE RESET")});
        return;
    }

    // The reset command went over the socket; the controller's restart drops the connection, and the sequence
    // connects again. A hang-up meanwhile waits for it, or ends it before the restart lines.
    sequence.goesOnOverTheNextConnection();
    QPointer<frmiepcore> self(this);
    hungUp_ = false;
    resetSequence_ = &sequence;
    sequence.onHangUpAsked([this] { hangUpAsked(); });
    struct Done {
        QPointer<frmiepcore> panel;
        ~Done()
        {
            if (panel)
                panel->resetSequence_ = nullptr;
        }
    } done{self};
    const auto hungUp = [this, self, &ms] {
        if (!self || !hungUp_)
            return;
        if (resetActive_) {
            ms.tcpResetActive = false;
            resetActive_ = false;
        }
        tellRestartNotSent(RestartHungUpText);
    };
    if (!sequence.wait(6)) {
        hungUp();
        return;
    }
    ms.tcpResetActive = true;
    resetActive_ = true;
    if (socket)
        socket->close();
    if (!self)
        return;
    // The socket's connection has ended: nothing armed for it acts on the one the re-login opens, which is made for
    // the same plant, the same way.
    kovar::LinkLineRenewed(kovar::LinkLine::Tcp);
    if (!self)
        return;
    ms.tcpMode = false;
    if (!sequence.wait(50)) {
        hungUp();
        return;
    }
    kovar::IpLogin::expectLogin(ms);
    const kovar::NetworkSettings& network = kovar::settings().network;
    const bool programLogsIn = network.autoLogin.toBool() && !network.loginUser.toBytes().isEmpty()
                               && !network.loginPassword.toBytes().isEmpty();
    relogin.start(programLogsIn);
    if (socket) {
        try {
            socket->connectTo();
        } catch (const platform::ControlError&) {
        }
    }
    if (!self)
        return;
    // No login by the program: the user logs in and restarts by hand. The re-login still owns the link until its
    // prompt window has passed, so that the reconnect starts no remote operation.
    if (!programLogsIn)
        writeToTerminal(QStringLiteral("\r\n") + NoAutoLoginText + QStringLiteral("\r\n"));
    // The re-login goes on in Timer21 and keeps the gate to its end; the panel stays usable (its operation buttons
    // wait for the gate), but cannot be closed before the end.
    reloginHold_ = sequence.takeHold();
    // Through the operator's pool the reconnect dials the plant again: that dial is the re-login's own.
    reloginHold_.admitDials();
    resetSequence_ = nullptr;
    reloginRunning_ = true;
    resetActive_ = false;
    beginOperation();
    Timer21.setEnabled(true);
}

void frmiepcore::Timer21_Timer()
{
    if (!reloginRunning_) {
        Timer21.setEnabled(false);
        return;
    }
    const auto& dialling = mainWindowServices().dialUnderWay;
    const ResetRelogin::Tick tick = relogin.tick(kovar::moduleState(), dialling && dialling());
    // On the line of the reset it goes on from, whatever line is in use meanwhile.
    if (!tick.text.isEmpty())
        if (kovar::ControllerLink* link = kovar::ControllerLink::instance())
            link->send(reloginHold_, tick.text, tick.secret);
    if (tick.abandoned) {
        endRelogin();
        tellRestartNotSent(ReloginAbandonedText);
    } else if (tick.finished) {
        endRelogin();
    }
}

void frmiepcore::tellRestartNotSent(const QString& line)
{
    writeToTerminal(QStringLiteral("\r\n") + line + QStringLiteral("\r\n"));
    // The controller stays stopped with no restart armed: the user must know, also behind the remote display. Shown
    // without a loop of its own, so that no wait of the program is held up by it.
    platform::msgBoxLater(ReloginAbandonedBox, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, {}, 0, {});
}

void frmiepcore::hangUpAsked()
{
    if (reloginRunning_) {
        if (relogin.restartBegun())
            return;
        endRelogin();
        tellRestartNotSent(RestartHungUpText);
        return;
    }
    if (resetSequence_) {
        hungUp_ = true;
        resetSequence_->stop();
    }
}

void frmiepcore::endRelogin()
{
    Timer21.setEnabled(false);
    kovar::moduleState().tcpResetActive = false;
    reloginRunning_ = false;
    reloginHold_.release();
    endOperation();
}

void frmiepcore::stopOperation()
{
    MaintenancePanel::stopOperation();
    if (reloginRunning_) {
        endRelogin();
    } else if (resetActive_) {
        kovar::moduleState().tcpResetActive = false;
        resetActive_ = false;
    }
    Timer21.setEnabled(false);
}
