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

using Armed = kovar::LineConnection::Armed;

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
            stopTimer24();
    };
    scan.setProjectPanel = [this](const QString& text) { setPanelText(QStringLiteral("projekt"), text); };
    scan.showRemoteDisplay = [this] {
        txtterm->setVisible(false);
        Picture1->setVisible(true);
        clearPicture1();
    };
    scan.showTerminalWindow = [this] {
        txtterm->setVisible(true);
        Picture1->setVisible(false);
    };
}

void frmTerminal::remoteOperationOver(kovar::LinkLine, bool wasShown)
{
    // The remote operation is over without a word from its controller: its connection ended (or Timer31 or the other
    // line's start switched it off). A screen of it on the display is dead and its keys would reach no one: the
    // terminal window comes to the front. The status bar no longer names its plant as in remote operation, also where
    // it ran behind the terminal window (whatever else the panel says, a dial's "angewählt: ", stays).
    const QString panel = panelText(QStringLiteral("projekt"));
    if (wasShown)
        showTerminalView();
    if (wasShown || panel.startsWith(RemotePanelPrefix))
        setPanelText(QStringLiteral("projekt"), QStringLiteral("offline"));
}

void frmTerminal::Winsock1_Connect()
{
    kovar::ModuleState& ms = kovar::moduleState();
    // A new far end for the plant the dial made the socket's connection for: nothing an earlier connection or pool
    // modem dialled is waited for. Its way, not the phone book's present selection, says whether the far end is a pool
    // modem.
    link.lineRenewed(kovar::LinkLine::Tcp);
    const kovar::LinkLine tcp = kovar::LinkLine::Tcp;
    if (link.connection(tcp).way() == kovar::ConnectionWay::PoolModem) {
        // Connected to a pool modem: it dials the plant half a second after the pause.
        Timer23.setEnabled(false);
        ms.tcpMode = true;
        const kovar::LinkSession connection = link.sessionOn(kovar::LinkLine::Tcp);
        writeToTerminal(QStringLiteral("\nVerbindung zum Voltaris-Modem hergestellt!\r\n"));
        // The connect's own greeting goes to the pool modem, whatever runs on the serial port meanwhile.
        link.sendOn(kovar::LinkLine::Tcp, QByteArray(1, '\x11'));
        link.protocolEntry(tcp, kovar::EntryProtocol::connectEntry());
        if (!waitAlive(10, platform::WaitKind::Pause))
            return;
        // A connection that ended during the pause (closed, replaced by another dial) is dialled through no more.
        if (link.sessionOn(kovar::LinkLine::Tcp) != connection)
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
    // Remote operation follows a recent dial of the socket, unless a controller reset reconnects, a collection waits
    // for the connect or a login is still to come (the login starts it then).
    if (link.connection(kovar::LinkLine::Tcp).dialRecent() && !ms.tcpResetActive && !ms.autoCollectAwaitingConnect
        && ms.usernamePromptSeen && ms.passwordPromptSeen)
        startTimer4(kovar::LinkLine::Tcp);
    ms.autoCollectAwaitingConnect = false;
    link.protocolEntry(tcp, kovar::EntryProtocol::connectEntry());
}

void frmTerminal::Winsock1_Error(int number, const QString& description)
{
    kovar::ModuleState& ms = kovar::moduleState();
    if (number == platform::TcpSocket::ConnectionRefused
        && link.connection(kovar::LinkLine::Tcp).way() == kovar::ConnectionWay::PoolModem) {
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
    // socket has lost its line, as at a hang-up, and its remote operation is over; what runs on the serial port goes
    // on. Remote operation starts on no connection that has gone: a Timer4 armed for the socket stops, also one that
    // waits for the line.
    link.connectionDropped(kovar::LinkLine::Tcp);
    settle(Armed::RemoteStart);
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
    // The watchdog of the pool modem's dial: the socket's connection it was started for only.
    tickArmed(Armed::PoolDialWatchdog, [this](kovar::LineConnection& socket) {
        if (!watchdogSecond(*this, 60))
            return;
        // The dial through the pool is given up with its socket.
        socket.armDone(Armed::PoolDialWatchdog);
        link.lineEnded(kovar::LinkLine::Tcp);
        writeToTerminal(QStringLiteral("\r\nModemeinwahl fehlgeschlagen (besetzt,...)"));
        if (kovar::moduleState().operatorRetryUsed)
            writeToTerminal(QStringLiteral("\r\n  Bitte nochmal versuchen\r\n"));
    });
}

void frmTerminal::startTimer24()
{
    arm(kovar::LinkLine::Tcp, Armed::PoolDialWatchdog);
}

void frmTerminal::stopTimer24()
{
    link.connection(kovar::LinkLine::Tcp).armDone(Armed::PoolDialWatchdog);
    settle(Armed::PoolDialWatchdog);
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
    connectionEnded(kovar::LinkLine::Tcp, true);
}

void frmTerminal::connectionEnded(kovar::LinkLine line, bool lineClosed)
{
    // What was armed for the connection goes with it: Timer4's start too, also one that waits for the line.
    if (lineClosed)
        link.lineEnded(line);
    else
        link.newSession(line);
    settle(Armed::RemoteStart);
}

void frmTerminal::showTerminalView()
{
    link.fields.edInfoMode = false;
    txtterm->setVisible(true);
    Picture1->setVisible(false);
    picabs->setVisible(false);
}

platform::FormTimer& frmTerminal::timerOf(Armed kind)
{
    switch (kind) {
    case Armed::RemoteEnd:
        return Timer3;
    case Armed::RemoteStart:
        return Timer4;
    case Armed::CollectionEnd:
        return Timer20;
    case Armed::DownloadHangUp:
        return Timer31;
    case Armed::PoolDialWatchdog:
        break;
    }
    return Timer24;
}

void frmTerminal::arm(kovar::LinkLine line, Armed kind)
{
    link.connection(line).arm(kind);
    timerOf(kind).setEnabled(true);
}

void frmTerminal::settle(Armed kind)
{
    // One timer serves both lines' connections: it runs while one of them has its kind armed or under way (a one-shot
    // run stops it at its end; its ticks meanwhile start nothing), Timer3 also while a line's text is kept out of the
    // terminal window. A run that waits for the line needs no ticks: the line's release starts it.
    for (kovar::LinkLine line : {kovar::LinkLine::Serial, kovar::LinkLine::Tcp}) {
        const kovar::LineConnection& c = link.connection(line);
        if (c.armed(kind) || c.running(kind) || (kind == Armed::RemoteEnd && !c.outputOn()))
            return;
    }
    timerOf(kind).setEnabled(false);
}

void frmTerminal::finishRun(kovar::LinkLine line, Armed kind)
{
    link.connection(line).armDone(kind);
    settle(kind);
}

void frmTerminal::tickArmed(Armed kind, const std::function<void(kovar::LineConnection&)>& run)
{
    // Each connection whose `kind` has waited its timer's interval since it was armed, once; one armed later waits for
    // a later tick.
    const int interval = timerOf(kind).interval();
    QPointer<frmTerminal> alive(this);
    for (kovar::LinkLine line : {kovar::LinkLine::Serial, kovar::LinkLine::Tcp}) {
        kovar::LineConnection& c = link.connection(line);
        if (!c.due(kind, interval))
            continue;
        run(c);
        if (!alive)
            return;
    }
    settle(kind);
}

void frmTerminal::waitArmedForLine(const kovar::LinkSession& armed, Armed kind, std::function<bool()> canGo,
                                   std::function<void()> go)
{
    static const char* const names[] = {"Timer3", "Timer4", "Timer20", "Timer31", "Timer24"};
    QPointer<frmTerminal> alive(this);
    kovar::ControllerOperationGate::Waiter waiter;
    waiter.name = QStringLiteral("frmTerminal.") + QLatin1String(names[std::size_t(kind)])
                  + (armed.tcp ? QStringLiteral(" of the socket") : QStringLiteral(" of the serial port"));
    // A new connection on the line cancels the wait (LineConnection::begin); a window that went drops it.
    waiter.wanted = [alive, armed] {
        return alive && !alive->programEnded() && alive->link.sessionOn(armed.line()) == armed;
    };
    waiter.canGo = std::move(canGo);
    waiter.go = std::move(go);
    link.connection(armed.line()).waitForLine(kind,
                                              kovar::ControllerOperationGate::instance().whenFree(std::move(waiter)));
}

bool frmTerminal::watchdogHangUp() const
{
    return link.connection(kovar::LinkLine::Serial).running(Armed::DownloadHangUp)
           || link.connection(kovar::LinkLine::Tcp).running(Armed::DownloadHangUp);
}

void frmTerminal::startTimer3(kovar::LinkLine line)
{
    arm(line, Armed::RemoteEnd);
}

void frmTerminal::startTimer4(kovar::LinkLine line)
{
    // No remote operation starts into an operation that owns the line (a download, a collection run, a controller
    // reset's re-login): the controller's screen would go into its data. Behind an owner that lets go soon (the modem
    // initialisation, a hang-up, a dial) it waits (Timer4_Timer).
    if (!link.lineFree() && !kovar::ControllerOperationGate::instance().ownersPassSoon())
        return;
    arm(line, Armed::RemoteStart);
}

void frmTerminal::startTimer20(kovar::LinkLine line)
{
    arm(line, Armed::CollectionEnd);
}

void frmTerminal::startTimer31(kovar::LinkLine line)
{
    arm(line, Armed::DownloadHangUp);
}

void frmTerminal::Timer3_Timer()
{
    // The text the end of a remote operation kept out of the terminal window comes back once Timer3's interval has
    // passed for it, also while the question of an earlier end of that connection is open.
    for (kovar::LinkLine line : {kovar::LinkLine::Serial, kovar::LinkLine::Tcp})
        if (link.connection(line).outputDue(Timer3.interval()))
            link.connection(line).outputBackOn();
    // One-shot for each connection it was armed for, over at the end of its run: a tick that falls due while its
    // question is open or its hang-up waits does not run it again, and a start made meanwhile (a second
    // " - OFFLINE - ") asks nothing more.
    tickArmed(Armed::RemoteEnd, [this](kovar::LineConnection& c) {
        // Timer31 hangs this connection up and waits: Timer3 leaves it alone.
        if (c.running(Armed::DownloadHangUp)) {
            c.armDone(Armed::RemoteEnd);
            return;
        }
        endAfterRemoteOperation(c.session());
    });
}

void frmTerminal::endAfterRemoteOperation(const kovar::LinkSession& armed)
{
    const kovar::LinkLine line = armed.line();
    kovar::LineConnection& c = link.connection(line);
    if (!c.startRun(Armed::RemoteEnd))
        return;
    // A controller right on COM1, with no modem call, is ended only while COM1 is the line in use: its "+++" and "ATH"
    // would go to that controller.
    if (line == kovar::LinkLine::Serial && !c.modemOnline() && kovar::selectedLine() != kovar::LinkLine::Serial) {
        finishRun(line, Armed::RemoteEnd);
        return;
    }
    // A connection that has ended meanwhile is neither closed nor hung up again (that would reach the connection on
    // its line now). Behind the modem's initialisation or search, and behind an owner that lets go soon (a hang-up, a
    // dial waiting for its answer, the remote start, the toolbar's end, whose second "E" comes after the controller's
    // " - OFFLINE - "), the end waits and goes out after them, on its own connection only, whichever line is in use;
    // behind any other owner of the line (a collection run hangs up each plant itself) it is left out.
    const auto mayEnd = [this, armed] { return link.mayActOn(armed); };
    if (!mayEnd()) {
        const bool passesSoon = modemTalks() || kovar::ControllerOperationGate::instance().ownersPassSoon();
        if (!passesSoon || link.sessionOn(line) != armed) {
            finishRun(line, Armed::RemoteEnd);
            return;
        }
        QPointer<frmTerminal> alive(this);
        waitArmedForLine(armed, Armed::RemoteEnd, [] { return kovar::ControllerOperationGate::instance().free(); },
                         [alive, armed] {
                             if (!alive)
                                 return;
                             // Timer31 took this connection meanwhile: its hang-up is the one.
                             if (alive->link.connection(armed.line()).running(Armed::DownloadHangUp))
                                 alive->finishRun(armed.line(), Armed::RemoteEnd);
                             else
                                 alive->endAfterRemoteOperation(armed);
                         });
        return;
    }

    QPointer<frmTerminal> alive(this);
    const bool tcp = armed.tcp;
    const auto end = [this, alive, tcp, line] {
        if (tcp) {
            // The way the socket's connection was made, read before its close ends it.
            const bool throughPool = link.connection(line).way() == kovar::ConnectionWay::PoolModem;
            closeSocket();
            writeToTerminal(throughPool
                                ? QStringLiteral("Vorgang abgeschlossen, Verbindung zum Voltaris-Modem wieder "
                                                 "unterbrochen!\r\n\r\n")
                                : QStringLiteral("Verbindung beendet\r\n\r\n"));
        } else {
            hangUp(kovar::LinkLine::Serial);
        }
        if (alive)
            finishRun(line, Armed::RemoteEnd);
    };
    if (remoteAutoStart()) {
        end();
        return;
    }
    askLater(tcp ? QStringLiteral("Soll die TCP/IP Verbindung getrennt werden")
                 : QStringLiteral("Soll das Modem aufgelegt werden"),
             [this, end, mayEnd, line](bool yes) {
                 if (yes && mayEnd())
                     end();
                 else
                     finishRun(line, Armed::RemoteEnd);
             });
}

void frmTerminal::Timer4_Timer()
{
    // One-shot for each connection it was armed for, over at the end of its run: a tick that falls due while its
    // question is open or its start still waits does not run it again, and a start made meanwhile (a second "CONNECT")
    // asks nothing more.
    tickArmed(Armed::RemoteStart, [this](kovar::LineConnection& c) {
        const kovar::LinkLine line = c.line();
        const kovar::LinkSession armed = c.session();
        // The question is asked for the line in use: a start armed for the other line's connection is left out.
        if (kovar::selectedLine() != line) {
            c.armDone(Armed::RemoteStart);
            return;
        }
        // An operation that owns the line keeps it. Behind one that lets go soon (the modem initialisation, a hang-up,
        // a dial) the start waits and goes out once the line is free, on this connection only; behind any other it is
        // left out, as at its start.
        if (!link.lineFree()) {
            if (!kovar::ControllerOperationGate::instance().ownersPassSoon()) {
                c.armDone(Armed::RemoteStart);
                return;
            }
            QPointer<frmTerminal> alive(this);
            waitArmedForLine(armed, Armed::RemoteStart,
                             [] { return kovar::ControllerOperationGate::instance().free(); },
                             [alive, armed] {
                                 if (alive)
                                     alive->askRemoteStart(armed);
                             });
            return;
        }
        askRemoteStart(armed);
    });
}

void frmTerminal::askRemoteStart(const kovar::LinkSession& armed)
{
    const kovar::LinkLine line = armed.line();
    kovar::LineConnection& c = link.connection(line);
    // A start for a connection that has ended meanwhile starts nothing there.
    if (link.sessionOn(line) != armed)
        return;
    // Not asked while the other line's remote operation runs: the start would be refused.
    if (remoteStartRefused(line)) {
        finishRun(line, Armed::RemoteStart);
        return;
    }
    if (!c.startRun(Armed::RemoteStart))
        return;
    QPointer<frmTerminal> alive(this);
    const auto start = [this, alive, armed, line] {
        // Asked again after the question, which may have stood open for long: the plant may have closed the socket
        // meanwhile (its connection keeps its number until the program closes what is left of it), or the user asked
        // for its hang-up.
        kovar::LineConnection& connection = link.connection(line);
        if (link.mayActOn(armed) && link.lineOpen(line)
            && connection.armState(Armed::RemoteStart) != kovar::LineConnection::ArmState::Dropped)
            runRemoteStart(false, line);
        if (alive)
            finishRun(line, Armed::RemoteStart);
    };
    if (remoteAutoStart()) {
        start();
        return;
    }
    askLater(QStringLiteral("Soll die Fernbedienung gestartet werden"), [this, start, line](bool yes) {
        if (yes)
            start();
        else
            finishRun(line, Armed::RemoteStart);
    });
}

void frmTerminal::Timer9_Timer()
{
    kovar::ModuleState& ms = kovar::moduleState();
    // Each line's dial ages on its own; a dial whose CONNECT could no longer start remote operation waits no longer
    // (the pool's dial has its own watchdog, Timer24), and the line is free again.
    link.connection(kovar::LinkLine::Serial).ageBy(1);
    link.connection(kovar::LinkLine::Tcp).ageBy(1);
    if (ms.connectAgeTicks < 1000)
        ++ms.connectAgeTicks;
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
    tickArmed(Armed::CollectionEnd, [this](kovar::LineConnection& c) { timer20HangUp(c.session()); });
}

void frmTerminal::timer20HangUp(const kovar::LinkSession& armed)
{
    // The connection of the collected plant only: one that has ended meanwhile is not ended again (that would reach
    // the connection on its line now). While anything but the run owns the line (a download winding down), the
    // hang-up waits for it.
    const kovar::LinkLine line = armed.line();
    if (link.sessionOn(line) != armed)
        return;
    kovar::LineConnection& c = link.connection(line);
    if (!kovar::ControllerOperationGate::instance().admitsHangUp()) {
        QPointer<frmTerminal> alive(this);
        waitArmedForLine(armed, Armed::CollectionEnd,
                         [] { return kovar::ControllerOperationGate::instance().admitsHangUp(); },
                         [alive, armed] {
                             if (alive)
                                 alive->timer20HangUp(armed);
                         });
        return;
    }
    // Until the hang-up is over the collection takes no next plant, whose run would hang the same connection up once
    // more. It takes the way the plant's connection was made.
    if (!c.startRun(Armed::CollectionEnd))
        return;
    QPointer<frmTerminal> alive(this);
    if (!armed.tcp)
        hangUp(kovar::LinkLine::Serial);
    else if (c.way() == kovar::ConnectionWay::PoolModem)
        hangUpSocket(true);
    else
        closeDirectLink();
    if (alive)
        finishRun(line, Armed::CollectionEnd);
}

bool frmTerminal::collectionHangUpUnderWay() const
{
    for (kovar::LinkLine line : {kovar::LinkLine::Serial, kovar::LinkLine::Tcp}) {
        const kovar::LineConnection& c = link.connection(line);
        if (c.running(Armed::CollectionEnd) || c.waiting(Armed::CollectionEnd))
            return true;
    }
    return false;
}

void frmTerminal::Timer31_Timer()
{
    tickArmed(Armed::DownloadHangUp, [this](kovar::LineConnection& c) { timer31HangUp(c.session()); });
}

void frmTerminal::timer31HangUp(const kovar::LinkSession& armed)
{
    // Armed by a download for its connection: a connection that has ended meanwhile is not hung up again. While an
    // operation owns the line (a collection run hangs up each plant itself), the hang-up waits for the line.
    const kovar::LinkLine line = armed.line();
    if (link.sessionOn(line) != armed)
        return;
    if (!link.lineFree()) {
        QPointer<frmTerminal> alive(this);
        waitArmedForLine(armed, Armed::DownloadHangUp,
                         [] { return kovar::ControllerOperationGate::instance().free(); },
                         [alive, armed] {
                             if (alive)
                                 alive->timer31HangUp(armed);
                         });
        return;
    }
    kovar::LineConnection& c = link.connection(line);
    // Running until the wait behind the hang-up is over (watchdogHangUp): Timer3 leaves this connection alone.
    if (!c.startRun(Armed::DownloadHangUp))
        return;
    c.outputBackOn();
    // Off before the hang-up, so that the hang-up sends no "E" to end it; a remote operation of the other line's
    // connection goes on. Its screen, if shown, gives way to the terminal window (remoteOperationOver).
    c.remoteSwitchedOff();
    QPointer<frmTerminal> alive(this);
    if (armed.tcp && c.way() != kovar::ConnectionWay::PoolModem) {
        // A direct link has no modem to hang up: keystrokes would go to the controller.
        closeDirectLink();
    } else {
        hangUp(line);
        if (!alive)
            return;
    }
    // The controller's late " - OFFLINE - " is to meet the mark in this wait: it judges received text.
    if (!waitAlive(50, platform::WaitKind::Answer))
        return;
    finishRun(line, Armed::DownloadHangUp);
}
