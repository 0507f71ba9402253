// The modem dialogues of the main window: the initialisation, the search for a modem on COM1 to COM128 and the
// hang-up. Each waits for the modem's "OK", which the keyword scanner reports by clearing awaitingModemOk (raised by
// the dialogue until its end); the three share that flag and the window's wait counter, so they never run at the same
// time.
#include "frame/frmTerminal.h"
#include "frame/PortSettings.h"

#include "shared/ControllerOperationGate.h"
#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"

#include <QPointer>

// Marks a modem dialogue as running for its scope; the mark and the modem's awaited "OK" go with the dialogue, also
// when it ends early.
class frmTerminal::ModemDialogueGuard {
public:
    ModemDialogueGuard(frmTerminal* window, ModemDialogue dialogue) : window_(window)
    {
        window->modemDialogue_ = dialogue;
    }
    ~ModemDialogueGuard()
    {
        if (!window_)
            return;
        window_->modemDialogue_ = ModemDialogue::None;
        // An "OK" that comes after the dialogue answers nothing: it must not clear the scan buffer of what follows
        // (a CONNECT in the same text, say).
        window_->modemOk_.release();
    }
    ModemDialogueGuard(const ModemDialogueGuard&) = delete;
    ModemDialogueGuard& operator=(const ModemDialogueGuard&) = delete;

private:
    QPointer<frmTerminal> window_;
};

namespace {

constexpr int kAtWait = 10;     // ticks an "AT" waits for its "OK"
constexpr int kHangUpWait = 15; // ticks "+++" and "ATH" wait for theirs
constexpr int kLastSearchPort = 128;

// A modem dialogue chosen while an operation owns the line says so; the box holds up no wait it may come in.
void sayTheLineIsOwned()
{
    platform::msgBoxLater(kovar::ControllerOperationGate::BusyText, platform::MsgButtons::OK,
                          platform::MsgIcon::Exclamation, {}, 0, {});
}

// What a search line shows for a port that could not be opened or set up.
QString searchPortErrorText(int number)
{
    switch (number) {
    case platform::InvalidPortNumber:
        return QStringLiteral(" ungültige Anschlussnummer ");
    case platform::PortAlreadyOpen:
        return QStringLiteral(" Anschluß ist bereits geöffnet ");
    default:
        return QStringLiteral(" Fehler %1").arg(number);
    }
}

// Closes the port, puts it on port n, opens it and sets it up as the settings say. Every step is tried; the number of
// the first error of this port is returned (0: none).
int switchSearchPort(platform::SerialPort& port, int n)
{
    const kovar::TerminalSettings& t = kovar::settings().terminal;
    int error = 0;
    const auto step = [&error](const auto& action) {
        try {
            action();
        } catch (const platform::ControlError& e) {
            if (error == 0)
                error = e.number();
        }
    };
    step([&] { port.setPortOpen(false); });
    step([&] { port.setCommPort(n); });
    step([&] { port.setPortOpen(true); });
    step([&] { port.setSettings(t.commSettings.toString()); });
    step([&] { port.setHandshaking(handshakingFromSettings(t.commHandshaking)); });
    return error;
}

} // namespace

bool frmTerminal::waitModemOk(int ticks)
{
    modemOk_ = kovar::ScannerFlag(kovar::moduleState().awaitingModemOk);
    QPointer<frmTerminal> alive(this);
    platform::waitTicks(waitTicks, ticks, [alive] {
        return alive && !alive->programEnded() && alive->modemOk_.waiting();
    });
    if (!alive)
        return false;
    modemAnswered_ = !modemOk_.waiting();
    return !programEnded_;
}

void frmTerminal::modinit_Click()
{
    // Behind another modem dialogue (a hang-up, say) the initialisation waits its turn; behind any other owner of the
    // line it is refused.
    if (!link.lineFree() && modemDialogue_ == ModemDialogue::None) {
        sayTheLineIsOwned();
        return;
    }
    Timer6.setEnabled(true);
}

void frmTerminal::Timer6_Timer()
{
    // Another modem dialogue still waits for its modem: this tick is left out and the next one tries again.
    if (modemDialogue_ != ModemDialogue::None)
        return;
    // The modem's commands go to the serial port only, and the initialisation owns the line while it waits for their
    // answers: over TCP/IP they would reach a plant's controller or the pool's connected line, and nothing else may
    // send into its waits (a visualisation's "v" meets the modem's "OK", say). While another operation owns the line
    // (a collection's download) the initialisation is left out; the port's own end ends it.
    if (kovar::moduleState().tcpMode) {
        Timer6.setEnabled(false);
        return;
    }
    kovar::ControllerOperationGate::Hold hold =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.Timer6_Timer"));
    if (!hold) {
        Timer6.setEnabled(false);
        return;
    }
    hold.endsWithConnection(kovar::LinkLine::Serial);
    // The timer stays on until the end: reading the phone book's init field may load the phone book for the first
    // time, which switches this timer on, and that must not start the initialisation a second time.
    ModemDialogueGuard guard(this, ModemDialogue::Init);
    QPointer<frmTerminal> alive(this);
    const auto toModem = [this, alive, &hold](const QByteArray& command) {
        if (!alive || hold.connectionEnded() || kovar::moduleState().tcpMode) {
            if (alive)
                Timer6.setEnabled(false);
            return false;
        }
        link.SendToController(command);
        return true;
    };
    writeToTerminal(QStringLiteral("initialisiere Modem\r\n\r\n"));
    // The answer to the first "AT" is not looked at: it only wakes the modem.
    if (!toModem("AT\r") || !waitModemOk(kAtWait))
        return;
    if (!toModem("AT\r") || !waitModemOk(kAtWait))
        return;
    if (!modemAnswered_) {
        writeToTerminal(QStringLiteral("\r\nModem meldet sich nicht\r\n"));
    } else {
        const QByteArray init = kovar::phoneBookModemInit();
        if (!toModem("AT" + init + '\r') || !waitModemOk(kAtWait))
            return;
        writeToTerminal(modemAnswered_ ? QStringLiteral("\r\nModem ist initialisiert\r\n")
                                        : QStringLiteral("\r\nModeminitialisierung falsch?\r\n"));
    }
    Timer6.setEnabled(false);
}

void frmTerminal::modsearch_Click()
{
    if (!link.lineFree()) {
        sayTheLineIsOwned();
        return;
    }
    Timer11.setEnabled(true);
}

bool frmTerminal::searchProbe(bool& alive)
{
    // Straight to the port under test: an "OK" that comes over TCP/IP must not count as a modem on this port.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (MSComm1.portOpen()) {
            try {
                MSComm1.output("AT\r");
            } catch (const platform::ControlError&) {
            }
        }
        if (!waitModemOk(kAtWait)) {
            alive = false;
            return false;
        }
        if (modemAnswered_)
            return true;
    }
    return false;
}

void frmTerminal::Timer11_Timer()
{
    if (modemDialogue_ != ModemDialogue::None)
        return;
    // The search takes the serial port over, port by port: it owns the line to its end, and never takes it from
    // another operation.
    const kovar::ControllerOperationGate::Hold hold =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.Timer11_Timer"));
    if (!hold) {
        // An operation took the line after the menu was chosen: the search is left out, as it is when the line is
        // owned at the click.
        Timer11.setEnabled(false);
        sayTheLineIsOwned();
        return;
    }
    ModemDialogueGuard guard(this, ModemDialogue::Search);
    QPointer<frmTerminal> window(this);
    // The search opens and closes the port on every number.
    link.newSession(kovar::LinkLine::Serial);
    link.fields.modemOnline = false;
    writeToTerminal(QStringLiteral("suche Modem an COM1 - COM128\r\n\r\n"));
    for (int n = 1; n <= kLastSearchPort; ++n) {
        writeToTerminal(QStringLiteral("teste COM%1").arg(n));
        if (const int error = switchSearchPort(MSComm1, n))
            writeToTerminal(searchPortErrorText(error));
        bool alive = true;
        const bool found = searchProbe(alive);
        if (!alive)
            return;
        if (found) {
            const platform::MsgResult answer =
                platform::msgBox(QStringLiteral("Modem gefunden, soll dieser Anschluß genutzt werden?"),
                                 platform::MsgButtons::YesNo, platform::MsgIcon::None, QStringLiteral("Modemsuche"));
            if (!window || programEnded_)
                return;
            if (answer == platform::MsgResult::Yes) {
                kovar::TerminalSettings& t = kovar::settings().terminal;
                t.commPort = kovar::Variant::fromInteger(int16_t(n));
                saveeinst();
                if (!window)
                    return;
                setPanelText(QStringLiteral("Settings"), QStringLiteral("Einstellungen: Com") + t.commPort.toString()
                                                             + QStringLiteral("  ") + MSComm1.settings());
                // The port stays open on this number; lamps and menu keep showing the last toggle.
                Timer11.setEnabled(false);
                return;
            }
        } else {
            writeToTerminal(QStringLiteral("   kein Modem gefunden "));
        }
        writeToTerminal(QStringLiteral("\r\n"));
    }
    // No modem taken: the port ends closed on the configured number.
    try {
        MSComm1.setPortOpen(false);
        MSComm1.setCommPort(portNumberFromSettings(kovar::settings().terminal.commPort));
    } catch (const platform::ControlError&) {
    }
    Timer11.setEnabled(false);
}

kovar::ControllerOperationGate::Hold frmTerminal::lineForHangUp(kovar::LinkLine line, std::function<void()> again,
                                                                const kovar::ControllerOperationGate::Hold* under)
{
    if (under && under->held())
        return under->share(QStringLiteral("frmTerminal.mnuHangUp_Click"));
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    // The operations on the connection are ended as a dropped line ends them: a stream or transfer stops and reports
    // itself incomplete, a dump is broken off. Those that stop at their next step are waited for.
    if (gate.connectionBound(line))
        connectionEnded(line);
    if (!gate.connectionBound(line)) {
        // A re-login that has not yet begun its restart lines gives up; one that has sends them whole first.
        if (!gate.admitsHangUp())
            gate.askForHangUp();
        kovar::ControllerOperationGate::Hold hold = gate.tryAcquireForHangUp(QStringLiteral("frmTerminal.mnuHangUp_Click"));
        if (hold)
            return hold;
    }
    pendingHangUp_ = std::move(again);
    pendingHangUpLine_ = line;
    return {};
}

void frmTerminal::hangUpAfterOperations()
{
    const kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    if (!pendingHangUp_ || programEnded_ || gate.connectionBound(pendingHangUpLine_) || !gate.admitsHangUp())
        return;
    // After the step that let go, from the event loop: the operation's own handler has returned by then. Should the
    // line be taken again meanwhile, the hang-up waits once more.
    const std::function<void()> hangUp = std::exchange(pendingHangUp_, {});
    QPointer<frmTerminal> alive(this);
    QMetaObject::invokeMethod(
        this,
        [alive, hangUp] {
            if (alive && !alive->programEnded())
                hangUp();
        },
        Qt::QueuedConnection);
}

void frmTerminal::mnuHangUp_Click()
{
    hangUp();
}

bool frmTerminal::hangUp(const kovar::ControllerOperationGate::Hold* under)
{
    const kovar::LinkLine line = kovar::selectedLine();
    // Whatever was armed for the connection goes with it, also when this hang-up itself is left out.
    connectionEnded(line);
    // A hang-up asked for while one runs, or while the initialisation or the search waits for the modem, is left.
    if (modemDialogue_ != ModemDialogue::None || (hangUpRunning_ && !under))
        return false;
    const kovar::ControllerOperationGate::Hold hold = lineForHangUp(line, [this] { hangUp(); }, under);
    if (!hold)
        return false;
    HangUpRunning running(this);
    ModemDialogueGuard guard(this, ModemDialogue::HangUp);
    QPointer<frmTerminal> alive(this);

    if (link.fields.remoteActive && !sendEndKeys())
        return false;
    // After remote operation the terminal output comes back on within a second (Timer3).
    if (!link.fields.terminalOutputOn) {
        platform::waitTicks(waitTicks, 10, [alive] {
            return alive && !alive->programEnded() && !alive->link.fields.terminalOutputOn;
        });
        if (!alive || programEnded_)
            return false;
    }

    link.SendToController("+++");
    if (!waitModemOk(kHangUpWait))
        return false;
    if (!modemAnswered_) {
        link.SendToController("+++");
        if (!waitModemOk(kHangUpWait))
            return false;
    }
    link.SendToController("ATH\r");
    if (!waitModemOk(kHangUpWait))
        return false;
    if (modemAnswered_) {
        link.fields.modemOnline = false;
        setPanelText(QStringLiteral("projekt"), QStringLiteral("offline"));
        kovar::EntryProtocol::append(kovar::EntryProtocol::hangUpEntry());
    }
    return true;
}

bool frmTerminal::hangUpSocket(bool throughPool)
{
    if (modemDialogue_ != ModemDialogue::None || hangUpRunning_)
        return false;
    const kovar::ControllerOperationGate::Hold hold =
        lineForHangUp(kovar::LinkLine::Tcp, [this, throughPool] { hangUpSocket(throughPool); });
    if (!hold)
        return false;
    HangUpRunning running(this);
    QPointer<frmTerminal> alive(this);
    if (throughPool) {
        hangUp(&hold);
        if (!alive || programEnded_ || !waitAlive(20))
            return false;
    } else if (link.fields.remoteActive) {
        // Its "E" and the pause behind it own the line as a modem's hang-up does.
        link.SendToController("E");
        if (!waitAlive(20))
            return false;
    }
    closeSocket();
    return true;
}
