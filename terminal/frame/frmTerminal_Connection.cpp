// The main window's watch over its connections: the socket's events, the connect and dial watchdogs, the start and
// the end of remote operation after a connect, the hang-ups after a collection, the connection ages and the socket
// lamp; and the main window's part of the keyword scanner.
#include "frame/frmTerminal.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include "platform/Dialogs.h"

#include <QPointer>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

bool remoteAutoStart()
{
    return kovar::settings().terminal.remoteAutoStart.isAbove(0);
}

void callHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

} // namespace

void frmTerminal::wireScanner()
{
    kovar::ControllerScanner::Hooks& scan = link.scanner.hooks();
    // Armed for the connection of the line whose text asked for them.
    scan.startTimer3 = [this](kovar::LinkLine line) { startTimer3(line); };
    scan.startTimer4 = [this](kovar::LinkLine line) { startTimer4(line); };
    // Timer24 waits for the remote modem's CONNECT behind the pool modem, on the socket: a CONNECT on the serial port
    // is no answer to that dial.
    scan.stopTimer24 = [this](kovar::LinkLine line) {
        if (line == kovar::LinkLine::Tcp)
            Timer24.setEnabled(false);
    };
    scan.setProjectPanel = [this](const QString& text) { setPanelText(QStringLiteral("projekt"), text); };
    scan.showRemoteDisplay = [this] {
        viewSwitchedFrom_.reset();
        txtterm->setVisible(false);
        Picture1->setVisible(true);
        clearPicture1();
    };
    scan.showTerminalWindow = [this] {
        viewSwitchedFrom_.reset();
        txtterm->setVisible(true);
        Picture1->setVisible(false);
    };
}

void frmTerminal::Winsock1_Connect()
{
    kovar::ModuleState& ms = kovar::moduleState();
    link.newSession(kovar::LinkLine::Tcp);
    // A new far end: nothing an earlier pool modem dialled is waited for.
    link.forgetDial(kovar::LinkLine::Tcp);
    if (kovar::onOperatorPath()) {
        // Connected to a pool modem: it dials the plant half a second after the pause.
        Timer23.setEnabled(false);
        ms.tcpMode = true;
        const kovar::LinkSession connection = link.session();
        writeToTerminal(QStringLiteral("\nVerbindung zum Voltaris-Modem hergestellt!\r\n"));
        // The connect's own greeting goes to the pool modem, whatever runs on the serial port meanwhile.
        link.sendOn(kovar::LinkLine::Tcp, QByteArray(1, '\x11'));
        kovar::EntryProtocol::append(kovar::EntryProtocol::connectEntry());
        if (!waitAlive(10, platform::WaitKind::Pause))
            return;
        // A connection that ended during the pause (closed, replaced by another dial) is dialled through no more.
        if (link.session() != connection)
            return;
        kovar::moduleState().showTcpText = true;
        callHook(kovar::phoneBookHooks().startTimer14);
        return;
    }

    callHook(kovar::phoneBookHooks().stopTimer4);
    ms.tcpMode = true;
    link.sendOn(kovar::LinkLine::Tcp, QByteArray(1, '\x08'));
    writeToTerminal(QStringLiteral("\nVerbindung hergestellt\r\n"));
    ms.showTcpText = true;
    // Remote operation follows a recent dial, unless a controller reset reconnects, a collection waits for the
    // connect or a login is still to come (the login starts it then).
    if (ms.dialAgeTicks < kovar::ModuleState::RemoteStartDialAge && !ms.tcpResetActive && !ms.autoCollectAwaitingConnect
        && ms.usernamePromptSeen && ms.passwordPromptSeen)
        startTimer4();
    ms.autoCollectAwaitingConnect = false;
    kovar::EntryProtocol::append(kovar::EntryProtocol::connectEntry());
}

void frmTerminal::Winsock1_Error(int number, const QString& description)
{
    kovar::ModuleState& ms = kovar::moduleState();
    if (number == platform::TcpSocket::ConnectionRefused && kovar::onOperatorPath()) {
        // The pool modem refused: Timer23 gives up at its next tick and tries the other one.
        ms.connectTimeoutSeconds = 12;
        return;
    }
    writeToTerminal(QStringLiteral("\nWinsock Fehler Nr.: %1 %2\r\nVerbindung wird getrennt\r\n")
                        .arg(number)
                        .arg(description));
    closeSocket();
}

void frmTerminal::Winsock1_Close()
{
    // The plant or the pool ended the connection; the socket stays in its closed state until the program closes it
    // (Timer3, a hang-up, the next dial), so the connection's timers still do that as they would. What runs on the
    // socket has lost its line, as at a hang-up; what runs on the serial port goes on. Remote operation starts on no
    // connection that has gone: a Timer4 armed for the socket stops, also one that waits for the line.
    link.connectionDropped(kovar::LinkLine::Tcp);
    if (timer4Session_.tcp) {
        if (!timer4Running_)
            Timer4.setEnabled(false);
        lineWaits_.cancel(QStringLiteral("Timer4"));
    }
}

namespace {

// One second of the connect or the dial watchdog: a dot, and once `limit` seconds are reached or passed (a refused
// connect jumps past the limit) the socket closed and true.
bool watchdogSecond(frmTerminal& w, int limit)
{
    kovar::ModuleState& ms = kovar::moduleState();
    ++ms.connectTimeoutSeconds;
    w.writeToTerminal(QStringLiteral("."));
    if (ms.connectTimeoutSeconds < limit)
        return false;
    w.Winsock1.close();
    return true;
}

} // namespace

void frmTerminal::Timer23_Timer()
{
    if (!watchdogSecond(*this, 10))
        return;
    kovar::ModuleState& ms = kovar::moduleState();
    writeToTerminal(QStringLiteral("\r\nVersuch fehlgeschlagen"));
    Timer23.setEnabled(false);
    if (!ms.operatorRetryUsed) {
        callHook(kovar::phoneBookHooks().startTimer15);
        kovar::moduleState().operatorRetryUsed = true;
    } else {
        writeToTerminal(QStringLiteral("  Bitte nochmal versuchen"));
    }
}

void frmTerminal::Timer24_Timer()
{
    if (!watchdogSecond(*this, 60))
        return;
    // The dial through the pool is given up with its socket.
    link.dialTimedOut(kovar::LinkLine::Tcp);
    kovar::ModuleState& ms = kovar::moduleState();
    writeToTerminal(QStringLiteral("\r\nModemeinwahl fehlgeschlagen (besetzt,...)"));
    if (ms.operatorRetryUsed)
        writeToTerminal(QStringLiteral("\r\n  Bitte nochmal versuchen\r\n"));
    Timer24.setEnabled(false);
}

void frmTerminal::askLater(const QString& question, std::function<void(bool yes)> then)
{
    // The question may come inside any wait of the program (a panel's sequence, a transfer): a box with a loop of its
    // own would hold that wait up until the user answers.
    QPointer<frmTerminal> alive(this);
    platform::msgBoxLater(question, platform::MsgButtons::YesNo, platform::MsgIcon::None, {}, 0,
                          [alive, then = std::move(then)](platform::MsgResult answer) {
                              if (alive && !alive->programEnded())
                                  then(answer == platform::MsgResult::Yes);
                          });
}

void frmTerminal::closeSocket()
{
    Winsock1.close();
    kovar::moduleState().tcpMode = false;
    connectionEnded(kovar::LinkLine::Tcp);
}

void frmTerminal::connectionEnded(kovar::LinkLine line)
{
    if (timer4Session_.tcp == (line == kovar::LinkLine::Tcp))
        Timer4.setEnabled(false);
    link.newSession(line);
}

void frmTerminal::showTerminalView()
{
    kovar::LinkFields& f = link.fields;
    f.remoteActive = false;
    f.edInfoMode = false;
    txtterm->setVisible(true);
    Picture1->setVisible(false);
    picabs->setVisible(false);
}

void frmTerminal::startTimer3()
{
    startTimer3(kovar::selectedLine());
}

void frmTerminal::startTimer3(kovar::LinkLine line)
{
    timer3Session_ = link.sessionOn(line);
    Timer3.setEnabled(true);
}

void frmTerminal::startTimer4()
{
    startTimer4(kovar::selectedLine());
}

void frmTerminal::startTimer4(kovar::LinkLine line)
{
    // No remote operation starts into an operation that owns the line (a download, a collection run, a controller
    // reset's re-login): the controller's screen would go into its data. Behind an owner that lets go soon (the modem
    // initialisation, a hang-up, a dial) it waits (Timer4_Timer).
    if (!link.lineFree() && !kovar::ControllerOperationGate::instance().ownersPassSoon())
        return;
    timer4Session_ = link.sessionOn(line);
    Timer4.setEnabled(true);
}

void frmTerminal::startTimer20()
{
    timer20Session_ = link.session();
    Timer20.setEnabled(true);
}

void frmTerminal::startTimer31()
{
    timer31Session_ = link.session();
    Timer31.setEnabled(true);
}

void frmTerminal::endTimer3()
{
    Timer3.setEnabled(false);
    timer3Running_ = false;
}

void frmTerminal::Timer3_Timer()
{
    // The scanner switched the text of the line whose remote operation ended off; it comes back in any case, every
    // line's, also at a tick that falls due while the question is open (an end of remote operation meanwhile).
    link.fields.terminalOutputOn.setAll(true);
    // One-shot, stopped at the end of its run: a tick that falls due while its question is open or its hang-up waits
    // does not run it again, and a start made meanwhile (a second " - OFFLINE - ") asks nothing more.
    if (timer3Running_)
        return;
    if (watchdogHangUp) {
        endTimer3();
        return;
    }
    endAfterRemoteOperation(timer3Session_);
}

void frmTerminal::endAfterRemoteOperation(const kovar::LinkSession& armed)
{
    lineWaits_.cancel(QStringLiteral("Timer3"));
    timer3Running_ = true;
    // A connection that has ended meanwhile is neither closed nor hung up again (that would reach the connection in
    // use now). Behind the modem's initialisation or search, and behind an owner that lets go soon (a hang-up, a dial
    // waiting for its answer, the remote start, the toolbar's end, whose second "E" comes after the controller's
    // " - OFFLINE - "), the end waits and goes out after them, on its own connection only; behind any other owner of
    // the line (a collection run hangs up each plant itself) it is left out.
    const auto mayEnd = [this, armed] { return link.mayActOn(armed); };
    if (!mayEnd()) {
        const bool passesSoon = modemTalks() || kovar::ControllerOperationGate::instance().ownersPassSoon();
        const bool behindTheModem = passesSoon && link.session() == armed;
        endTimer3();
        if (behindTheModem) {
            QPointer<frmTerminal> alive(this);
            waitForLine(QStringLiteral("Timer3"), armed, [] { return kovar::ControllerOperationGate::instance().free(); },
                        [alive, armed] {
                            if (alive && !alive->watchdogHangUp && !alive->timer3Running_)
                                alive->endAfterRemoteOperation(armed);
                        });
        }
        return;
    }

    QPointer<frmTerminal> alive(this);
    const bool tcp = armed.tcp;
    const auto end = [this, alive, tcp] {
        if (tcp) {
            const bool operatorPath = kovar::onOperatorPath();
            closeSocket();
            writeToTerminal(operatorPath
                                ? QStringLiteral("Vorgang abgeschlossen, Verbindung zum Voltaris-Modem wieder "
                                                 "unterbrochen!\r\n\r\n")
                                : QStringLiteral("Verbindung beendet\r\n\r\n"));
        } else {
            hangUp(kovar::LinkLine::Serial);
        }
        if (alive)
            endTimer3();
    };
    if (remoteAutoStart()) {
        end();
        return;
    }
    askLater(tcp ? QStringLiteral("Soll die TCP/IP Verbindung getrennt werden")
                 : QStringLiteral("Soll das Modem aufgelegt werden"),
             [this, end, mayEnd](bool yes) {
                 if (yes && mayEnd())
                     end();
                 else
                     endTimer3();
             });
}

void frmTerminal::endTimer4()
{
    Timer4.setEnabled(false);
    timer4Running_ = false;
}

void frmTerminal::Timer4_Timer()
{
    // One-shot, stopped at the end of its run: a tick that falls due while its question is open or its start still
    // waits does not run it again, and a start made meanwhile (a second "CONNECT") asks nothing more.
    if (timer4Running_)
        return;
    // A start armed for one connection never goes out on another (a hang-up, a dial or a close ended it).
    const kovar::LinkSession armed = timer4Session_;
    if (link.session() != armed) {
        endTimer4();
        return;
    }
    // An operation that owns the line keeps it. Behind one that lets go soon (the modem initialisation, a hang-up, a
    // dial) the start waits and goes out once the line is free, on this connection only; behind any other it is left
    // out, as at its start.
    if (!link.lineFree()) {
        endTimer4();
        if (!kovar::ControllerOperationGate::instance().ownersPassSoon())
            return;
        QPointer<frmTerminal> alive(this);
        waitForLine(QStringLiteral("Timer4"), armed, [] { return kovar::ControllerOperationGate::instance().free(); },
                    [alive, armed] {
                        if (alive && alive->link.mayActOn(armed))
                            alive->askRemoteStart(armed);
                    });
        return;
    }
    askRemoteStart(armed);
}

void frmTerminal::askRemoteStart(const kovar::LinkSession& armed)
{
    // Not asked while the other line's remote operation runs: the start would be refused.
    if (remoteStartRefused(armed.line())) {
        endTimer4();
        return;
    }
    timer4Running_ = true;
    remoteStartDropped_ = false;
    QPointer<frmTerminal> alive(this);
    const auto start = [this, alive, armed] {
        // Asked again after the question, which may have stood open for long: the plant may have closed the socket
        // meanwhile (its connection keeps its number until the program closes what is left of it), or the user asked
        // for its hang-up.
        if (link.mayActOn(armed) && link.lineOpen(armed.line()) && !remoteStartDropped_)
            runRemoteStart(false);
        if (alive)
            endTimer4();
    };
    if (remoteAutoStart()) {
        start();
        return;
    }
    askLater(QStringLiteral("Soll die Fernbedienung gestartet werden"), [this, start](bool yes) {
        if (yes)
            start();
        else
            endTimer4();
    });
}

void frmTerminal::Timer9_Timer()
{
    kovar::ModuleState& ms = kovar::moduleState();
    if (ms.dialAgeTicks < 1000)
        ++ms.dialAgeTicks;
    if (ms.connectAgeTicks < 1000)
        ++ms.connectAgeTicks;
    // A dial whose CONNECT could no longer start remote operation waits no longer: a modem has given up by then (the
    // pool's dial has its own watchdog, Timer24), and the line is free again.
    if (ms.dialAgeTicks >= kovar::ModuleState::RemoteStartDialAge) {
        link.dialTimedOut(kovar::LinkLine::Serial);
        link.dialTimedOut(kovar::LinkLine::Tcp);
    }
}

QStringList frmTerminal::socketStateCaptions()
{
    return {
        QStringLiteral("TCP/IP geschl. (0)"),
        QStringLiteral("TCP/IP offen (1)"),
        QStringLiteral("TCP/IP lauschen (2)"),
        QStringLiteral("TCP/IP Verb. anstehend (3)"),
        QStringLiteral("TCP/IP Host Name auflösen (4)"),
        QStringLiteral("TCP/IP Host Name aufgelöst (5)"),
        QStringLiteral("TCP/IP connecting (6)"),
        QStringLiteral("TCP/IP verbunden (7)"),
        QStringLiteral("TCP/IP Partner beendet (8)"),
        QStringLiteral("TCP/IP Fehler (9)"),
    };
}

void frmTerminal::showSocketState(int state)
{
    if (state < 0 || state > 9)
        return;
    Label5->setText(socketStateCaptions().at(state));
    const bool connected = state == platform::TcpSocket::Connected;
    setBackColor(Picture6, connected ? kGreen : kRed);
    if (connected)
        picipunterbr->hide();
}

void frmTerminal::Timer12_Timer()
{
    showSocketState(Winsock1.state());
}

void frmTerminal::closeDirectLink()
{
    closeSocket();
    writeToTerminal(QStringLiteral("Verbindung beendet\r\n\r\n"));
}

void frmTerminal::Timer20_Timer()
{
    Timer20.setEnabled(false);
    timer20HangUp(timer20Session_);
}

void frmTerminal::timer20HangUp(const kovar::LinkSession& armed)
{
    // The connection of the collected plant only: one that has ended meanwhile is not ended again (that would reach
    // the connection in use now). While anything but the run owns the line (a download winding down), the hang-up
    // waits for it.
    if (link.session() != armed)
        return;
    if (!kovar::ControllerOperationGate::instance().admitsHangUp()) {
        QPointer<frmTerminal> alive(this);
        waitForLine(QStringLiteral("Timer20"), armed,
                    [] { return kovar::ControllerOperationGate::instance().admitsHangUp(); },
                    [alive, armed] {
                        if (alive)
                            alive->timer20HangUp(armed);
                    });
        return;
    }
    if (kovar::onOperatorPath()) {
        // The remote modem hangs up through the pool modem, then the socket to the pool closes. Until then the
        // collection takes no next plant, whose run would hang the same connection up once more.
        QPointer<frmTerminal> alive(this);
        timer20Running_ = true;
        hangUpSocket(true);
        if (alive)
            timer20Running_ = false;
        return;
    }
    if (kovar::moduleState().tcpMode) {
        closeDirectLink();
        return;
    }
    hangUp(kovar::LinkLine::Serial);
}

void frmTerminal::Timer31_Timer()
{
    Timer31.setEnabled(false);
    timer31HangUp(timer31Session_);
}

void frmTerminal::timer31HangUp(const kovar::LinkSession& armed)
{
    // Armed by a download for its connection: a connection that has ended meanwhile is not hung up again. While an
    // operation owns the line (a collection run hangs up each plant itself), the hang-up waits for the line.
    if (link.session() != armed)
        return;
    if (!link.lineFree()) {
        QPointer<frmTerminal> alive(this);
        waitForLine(QStringLiteral("Timer31"), armed, [] { return kovar::ControllerOperationGate::instance().free(); },
                    [alive, armed] {
                        if (alive)
                            alive->timer31HangUp(armed);
                    });
        return;
    }
    watchdogHangUp = true;
    link.fields.terminalOutputOn.set(armed.line(), true);
    // Off before the hang-up, so that the hang-up sends no "E" to end it; a remote operation of the other line's
    // connection goes on.
    if (link.fields.remoteLine == armed.line())
        link.fields.remoteActive = false;
    QPointer<frmTerminal> alive(this);
    if (armed.tcp && !kovar::onOperatorPath()) {
        // A direct link has no modem to hang up: keystrokes would go to the controller.
        closeDirectLink();
    } else {
        hangUp(armed.line());
        if (!alive)
            return;
    }
    // The controller's late " - OFFLINE - " is to meet the mark in this wait: it judges received text.
    if (!waitAlive(50, platform::WaitKind::Answer))
        return;
    watchdogHangUp = false;
}
