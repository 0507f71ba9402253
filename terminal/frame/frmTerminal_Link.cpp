// The main window's side of the controller link: transports and lamps, the LOG file's menus, and the toolbar and
// menu actions that send to the controller.
#include "frame/frmTerminal.h"

#include "shared/PhoneBookHooks.h"

#include "transfer/TransferSupport.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <QAction>
#include <QPointer>

namespace {

const QColor kRed(255, 0, 0);

} // namespace

void frmTerminal::wireLink()
{
    link.setTransports({&MSComm1, &Winsock1});

    kovar::ControllerLink::Hooks hooks;
    hooks.lightLamp = [this](kovar::Lamp lamp) {
        switch (lamp) {
        case kovar::Lamp::TcpSend:
            setBackColor(Picture8, kRed);
            Timer8.setEnabled(true);
            break;
        case kovar::Lamp::TcpReceive:
            setBackColor(Picture7, kRed);
            Timer7.setEnabled(true);
            break;
        case kovar::Lamp::SerialSend:
            setBackColor(Picture3, kRed);
            Timer8.setEnabled(true);
            break;
        case kovar::Lamp::SerialReceive:
            setBackColor(Picture4, kRed);
            Timer7.setEnabled(true);
            break;
        }
    };
    hooks.showConnectionLost = [this] {
        picipunterbr->show();
        picipunterbr->raise();
    };
    hooks.EmulateRemoteDisplay = [this](const QByteArray& chunk, kovar::Transport transport, qint64 chunkAt) {
        EmulateRemoteDisplay(chunk, transport, chunkAt);
    };
    hooks.FeedVisualisation = [this](const QByteArray& chunk) { visualisation.FeedVisualisation(chunk); };
    hooks.remoteOperationOver = [this](kovar::LinkLine line, bool wasShown) { remoteOperationOver(line, wasShown); };
    link.setHooks(std::move(hooks));
    visualisation.setHooks({[this](int ticks) { return waitAlive(ticks, platform::WaitKind::Pause); }});

    kovar::TerminalLog::Hooks logHooks;
    logHooks.lastLogPath = [] { return kovar::settings().terminal.lastTransferPaths[4].toString(); };
    logHooks.storeLogPath = [this](const QString& name) {
        kovar::settings().terminal.lastTransferPaths[4] = kovar::Variant::fromText(name);
        saveeinst();
    };
    logHooks.menuState = [this](bool open) {
        mnuOpenLog->setEnabled(!open);
        mnuCloseLog->setEnabled(open);
        if (QAction* b = tbrButton(QStringLiteral("OpenLogFile")))
            b->setEnabled(!open);
        if (QAction* b = tbrButton(QStringLiteral("CloseLogFile")))
            b->setEnabled(open);
    };
    logHooks.suspendRemoteDisplay = [this] {
        txtterm->setVisible(true);
        Picture1->setVisible(false);
    };
    logHooks.restoreRemoteDisplay = [this] {
        txtterm->setVisible(false);
        Picture1->setVisible(true);
        clearPicture1();
    };
    link.log.setHooks(std::move(logHooks));
}

void frmTerminal::MSComm1_OnComm()
{
    link.MSComm1_OnComm();
}

void frmTerminal::Winsock1_DataArrival(int bytesTotal)
{
    link.Winsock1_DataArrival(bytesTotal);
}

void frmTerminal::mnuOpenLog_Click()
{
    link.log.mnuOpenLog_Click();
}

void frmTerminal::mnuCloseLog_Click()
{
    link.log.mnuCloseLog_Click();
}

bool frmTerminal::waitAlive(int ticks, platform::WaitKind kind)
{
    QPointer<frmTerminal> alive(this);
    // A program that ended stopped Timer5: its waits end with it instead of waiting for ever.
    platform::waitTicks(waitTicks, ticks, kind, [alive] { return alive && !alive->programEnded(); });
    return alive && !programEnded_;
}

bool frmTerminal::sendEndKeys(kovar::LinkLine line)
{
    link.sendOn(line, "E");
    if (!waitAlive(10, platform::WaitKind::Pause))
        return false;
    link.sendOn(line, "E");
    return waitAlive(10, platform::WaitKind::Pause);
}

void frmTerminal::endRemoteByKey()
{
    // The end goes to the controller whose remote operation runs, as its keys do; without one, on the line in use.
    // Its "E", the pause, the second "E" and the pause after it own that line: nothing else goes in between, and
    // while another operation owns the line the key is refused.
    const kovar::LinkLine line = link.keyLine();
    kovar::ControllerOperationGate::Hold hold =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.tbrToolBar_ButtonClick"));
    if (!hold) {
        kovar::transfer::showExclamation(kovar::transfer::RefusalTexts::Busy);
        return;
    }
    hold.endsWithConnection(line);
    hold.brief();
    link.send(hold, "E");
    if (!waitAlive(10, platform::WaitKind::Pause))
        return;
    // A hang-up asked for in the pause ends the connection: it gets no second "E", the hang-up follows.
    if (!hold.connectionEnded()) {
        link.send(hold, "E");
        if (!waitAlive(10, platform::WaitKind::Pause))
            return;
    }
    // The controller's confirmation comes on that line, and ends its connection for 8 s to come.
    link.connection(line).remoteEndedByKey();
    Timer30.setEnabled(true);
    txtterm->setVisible(true);
    Picture1->setVisible(false);
}

void frmTerminal::Timer30_Timer()
{
    for (kovar::LinkLine line : {kovar::LinkLine::Serial, kovar::LinkLine::Tcp})
        link.connection(line).justEndedExpires();
    Timer30.setEnabled(false);
}

bool frmTerminal::hangUpByKey()
{
    // The key ends the connection in use the way it was made, whatever plant the phone book has chosen since: through
    // the operator's modem pool its modem hangs up, then the socket to the pool closes; a direct TCP/IP link closes,
    // after the end of a running remote operation; otherwise the modem on the serial port hangs up. A connect to the
    // pool still under way is the one the key ends too (the TCP/IP mode comes only with its connect). The key still
    // looks at the phone book's "telnet" box first, which loads a phone book not yet loaded unseen, as it always did.
    if (const auto& telnetChecked = kovar::phoneBookHooks().telnetChecked)
        telnetChecked();
    const bool throughPool = link.connection(kovar::LinkLine::Tcp).way() == kovar::ConnectionWay::PoolModem;
    if (kovar::moduleState().tcpMode)
        return hangUpSocket(throughPool);
    const int socket = Winsock1.state();
    if (throughPool && socket != platform::TcpSocket::Closed && socket != platform::TcpSocket::Connected)
        return hangUpSocket(true);
    return hangUp(kovar::LinkLine::Serial) != HangUpResult::NotRun;
}

bool frmTerminal::sendCommandLine(const QByteArray& command, const kovar::ControllerOperationGate::Hold& hold)
{
    link.send(hold, QByteArray(1, '\x01'));
    if (!waitAlive(4, platform::WaitKind::Pause))
        return false;
    // A connection that ended in the pause gets no command line.
    if (hold.connectionEnded())
        return false;
    link.send(hold, command + '\r');
    return true;
}

void frmTerminal::openDevicePanel(const QByteArray& command, const QString& panel)
{
    // The panel opens right after the command line, without waiting for the controller's echo. The command line is a
    // controller operation of its own: refused while another one runs, and nothing else starts during its pause.
    if (!command.isEmpty()) {
        kovar::ControllerOperationGate::Hold hold = kovar::ControllerOperationGate::instance().tryAcquire(
            QStringLiteral("frmTerminal.mnu") + panel.mid(3) + QStringLiteral("_Click"));
        if (!hold) {
            kovar::transfer::showExclamation(kovar::transfer::RefusalTexts::Busy);
            return;
        }
        hold.endsWithConnection(kovar::selectedLine());
        if (!sendCommandLine(command, hold))
            return;
    }
    if (devicePanelOpener_) {
        QPointer<frmTerminal> alive(this);
        devicePanelOpener_(panel);
        if (!alive || programEnded_)
            return;
    }
    saveeinst();
}

void frmTerminal::mnuquen_Click()
{
    openDevicePanel("ZUB", QStringLiteral("frmquen"));
}

void frmTerminal::mnudelsat_Click()
{
    openDevicePanel("CORE", QStringLiteral("frmdelsat"));
}

void frmTerminal::mnuiepcore_Click()
{
    openDevicePanel("CORE", QStringLiteral("frmiepcore"));
}

void frmTerminal::mnuorvik_Click()
{
    openDevicePanel({}, QStringLiteral("frmorvik"));
}

void frmTerminal::mnuorvik2_Click()
{
    openDevicePanel({}, QStringLiteral("frmorvik2"));
}
