// The main window as the controller's keyboard: the key preview, the key handlers, the function-key macros and the
// start of remote operation.
#include "frame/frmTerminal.h"

#include "link/KeyMap.h"
#include "link/VisualisationBridge.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "transfer/TransferSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>

using kovar::KeyMap;

const QString frmTerminal::RemoteRunsOverSerialText = QStringLiteral(
    "Die Fernbedienung über die serielle Schnittstelle läuft noch. Bitte zuerst mit \"Fernbedienung beenden\" beenden.");
const QString frmTerminal::RemoteRunsOverTcpText = QStringLiteral(
    "Die Fernbedienung über TCP/IP läuft noch. Bitte zuerst mit \"Fernbedienung beenden\" beenden.");

bool frmTerminal::linkUp() const
{
    // The link of the keys' line: the serial port open, or the TCP/IP mode on (a socket that is not connected then
    // says so when a key is sent) or the socket connected.
    if (link.keyLine() == kovar::LinkLine::Tcp)
        return kovar::moduleState().tcpMode || link.lineOpen(kovar::LinkLine::Tcp);
    return MSComm1.portOpen();
}

bool frmTerminal::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched
        && (watched == txtterm || watched == Picture1)) {
        focusShownView();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // While a menu, a context menu or a drop-down list is open, or the menu bar has the keyboard, keys are theirs. An
    // open menu hands the keys it has no use for to the menu bar (Left and Right move to the neighbouring menu there);
    // what the menu bar does not take either comes on to the window and is dropped.
    if (QApplication::activePopupWidget() || qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
        if (qobject_cast<QMenuBar*>(widget))
            return false;
        event->accept();
        return true;
    }
    // Every key of this window is handled here, before any control sees it, and is then done with: the text area
    // never edits itself, Tab moves no focus, and a key is never handled a second time on its way to the window.
    auto* key = static_cast<QKeyEvent*>(event);
    key->accept();
    const KeyMap::Press press = KeyMap::fromQt(key->key(), key->modifiers(), key->text());
    const bool inTextArea = widget == txtterm || txtterm->isAncestorOf(widget);
    QPointer<frmTerminal> alive(this);

    int16_t keyCode = press.keyCode;
    Form_KeyDown(keyCode, press.shift);
    if (!alive)
        return true;
    if (inTextArea && keyCode != 0)
        txtterm_KeyDown(keyCode, press.shift);
    if (press.character) {
        int16_t keyAscii = static_cast<unsigned char>(*press.character);
        Form_KeyPress(keyAscii);
        if (alive && inTextArea && keyAscii != 0)
            txtterm_KeyPress(keyAscii);
    }
    return true;
}

void frmTerminal::focusShownView()
{
    QWidget* view = nullptr;
    if (Picture1->isVisibleTo(this))
        view = Picture1;
    else if (txtterm->isVisibleTo(this))
        view = txtterm;
    const QWidget* focus = focusWidget();
    if (!view || focus == view)
        return;
    // The other view had it, or nothing of the window had it; the menu bar holding the keyboard keeps it.
    if (focus && focus != this && focus != txtterm && focus != Picture1 && focus->isVisibleTo(this))
        return;
    view->setFocus(Qt::OtherFocusReason);
}

void frmTerminal::Form_KeyDown(int16_t& KeyCode, int16_t Shift)
{
    // Any key but "V" ends the visualisation feed; "V" is the visualisation's own key.
    if (KeyCode != KeyMap::KeyV)
        kovar::EndVisualisationFeed(link);
    const KeyMap::KeyDown action = KeyMap::keyDown(KeyCode, Shift);
    // The keys are the keyboard of the controller whose remote operation runs, whichever line is in use.
    const kovar::LinkLine line = link.keyLine();
    if (action.macro != 0) {
        const kovar::TerminalSettings& t = kovar::settings().terminal;
        const kovar::Variant& text = action.ctrlMacro ? t.ctrlFkeyTexts[action.macro] : t.fkeyTexts[action.macro];
        sendMacro(text.toBytes(), line);
        return;
    }
    if (action.onlyWithLink) {
        if (linkUp())
            link.sendOn(line, action.sends.front());
        KeyCode = static_cast<unsigned char>(action.sends.front().front());
        return;
    }
    for (const QByteArray& code : action.sends)
        link.sendOn(line, code);
}

void frmTerminal::Form_KeyPress(int16_t& KeyAscii)
{
    const char character = static_cast<char>(KeyAscii);
    if (linkUp())
        link.sendOn(link.keyLine(), QByteArray(1, character));
    if (kovar::moduleState().batramDumpActive && (character == 'e' || character == 'E'))
        batramDump.endByKey();
    link.txtterm.setSelStart(link.txtterm.length());
    KeyAscii = 0;
}

// The window's handlers have sent the key's codes; the text area only keeps from acting on the key.
void frmTerminal::txtterm_KeyDown(int16_t& KeyCode, int16_t)
{
    KeyCode = 0;
}

void frmTerminal::txtterm_KeyPress(int16_t& KeyAscii)
{
    KeyAscii = 0;
}

void frmTerminal::sendMacro(const QByteArray& text, kovar::LinkLine line)
{
    // The whole macro goes to the line of its key, also the part behind a pause.
    const KeyMap::Macro macro = KeyMap::splitMacro(text);
    // The macro's ticks belong to its command line: on a free line it owns the line to its end, so that nothing the
    // terminal sends of its own accord gets between its Ctrl-A and its text or its CR. Behind an operation that owns
    // the line its keys go out as typed keys do.
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    kovar::ControllerOperationGate::Hold hold;
    if (!gate.busy() && (macro.ctrlA || macro.cr))
        hold = gate.tryAcquire(QStringLiteral("frmTerminal.Form_KeyDown"));
    if (hold) {
        hold.endsWithConnection(line);
        hold.brief();
    }
    // A connection that ended in a tick gets the rest of the command line no more.
    const auto out = [this, &hold, line](const QByteArray& bytes) {
        if (!hold) {
            link.sendOn(line, bytes);
            return true;
        }
        if (hold.connectionEnded())
            return false;
        link.send(hold, bytes);
        return true;
    };
    if (macro.ctrlA) {
        out(QByteArray(1, '\x01'));
        if (!waitAlive(1, platform::WaitKind::Pause))
            return;
    }
    if (!macro.payload.isEmpty() && !out(macro.payload))
        return;
    if (macro.cr) {
        if (!waitAlive(1, platform::WaitKind::Pause))
            return;
        out("\r");
    }
}

bool frmTerminal::remoteStartRefused(kovar::LinkLine line)
{
    // The other line's remote operation runs, shown or behind the terminal window, on a line still open.
    const std::optional<kovar::LinkLine> running = link.remoteOperationLine();
    if (!running || *running == line)
        return false;
    exclaimLater(*running == kovar::LinkLine::Tcp ? RemoteRunsOverTcpText : RemoteRunsOverSerialText);
    return true;
}

void frmTerminal::StartRemoteOperation()
{
    // Remote operation the user starts belongs to the connection in use.
    runRemoteStart(true, kovar::selectedLine());
}

void frmTerminal::runRemoteStart(bool sayWhenOwned, kovar::LinkLine line)
{
    // The controller of the other line's running remote operation would go on sending its screen, never ended, into
    // the terminal window.
    if (remoteStartRefused(line))
        return;
    // Ctrl-A, the pause and "FERNBED" CR are one command line: the start owns the line in use through its pause, so
    // that nothing else goes in between (the modem initialisation of the phone book's first load, a timer's text, a
    // dial); what is asked for meanwhile waits for it or is refused. A download that only listens after its time-out
    // gives the free line up: the controller's screen is not its.
    kovar::ControllerOperationGate::Hold hold =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.StartRemoteOperation"));
    if (!hold) {
        if (sayWhenOwned)
            kovar::transfer::showExclamation(kovar::transfer::RefusalTexts::Busy);
        return;
    }
    hold.endsWithConnection(line);
    hold.brief();
    const kovar::LinkSession connection = link.sessionOn(line);
    const bool linkOpen = link.lineOpen(line);
    showRemoteDisplay(line);
    link.send(hold, QByteArray(1, '\x01'));
    if (!waitAlive(22, platform::WaitKind::Pause))
        return;
    // The command line follows its Ctrl-A onto the same connection only: not onto one that replaced it during the
    // pause (a hang-up asked for meanwhile ends it and goes out after the pause), nor one the plant closed meanwhile.
    // The terminal window comes back then.
    if (hold.connectionEnded() || link.sessionOn(line) != connection || (linkOpen && !link.lineOpen(line))) {
        if (link.connection(line).remoteSwitchedOff())
            showTerminalView();
        return;
    }
    link.send(hold, "FERNBED\r");
    link.protocolEntry(line, kovar::EntryProtocol::remoteEntry());
}
