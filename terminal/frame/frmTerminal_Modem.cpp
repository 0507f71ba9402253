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

// Marks a modem dialogue (the initialisation, the search) as running on the serial port's connection for its scope;
// the mark and the modem's awaited "OK" go with the dialogue, also when it ends early. With no dialogue it only gives
// the awaited "OK" up at its end (a dial's stop).
class frmTerminal::ModemDialogueGuard {
public:
    ModemDialogueGuard(frmTerminal* window, kovar::LineConnection::Dialogue dialogue)
        : window_(window), dialogue_(dialogue)
    {
        if (dialogue != kovar::LineConnection::Dialogue::None)
            window->link.connection(kovar::LinkLine::Serial).dialogueBegins(dialogue);
    }
    ~ModemDialogueGuard()
    {
        if (!window_)
            return;
        if (dialogue_ != kovar::LineConnection::Dialogue::None)
            window_->link.connection(kovar::LinkLine::Serial).dialogueEnds();
        // An "OK" that comes after the dialogue answers nothing: it must not clear the scan buffer of what follows
        // (a CONNECT in the same text, say).
        window_->modemOk_.release();
    }
    ModemDialogueGuard(const ModemDialogueGuard&) = delete;
    ModemDialogueGuard& operator=(const ModemDialogueGuard&) = delete;

private:
    QPointer<frmTerminal> window_;
    kovar::LineConnection::Dialogue dialogue_;
};

// Marks a hang-up as running on its line's connection for its scope (LineConnection::hangUpBegins): the answer to its
// "E"s arms nothing, and a second hang-up of the line is left out. It ends confirmed or not as `confirmed` says; a
// hang-up that runs as a step of another one on the same line (the pool's modem before the socket's close) leaves the
// mark to that one.
class frmTerminal::HangUpGuard {
public:
    HangUpGuard(frmTerminal* window, kovar::LinkLine line) : window_(window), line_(line)
    {
        kovar::LineConnection& c = window->link.connection(line);
        owner_ = !c.hangingUp();
        if (owner_)
            c.hangUpBegins();
    }
    ~HangUpGuard()
    {
        if (window_ && owner_)
            window_->link.hangUpEnds(line_, confirmed);
        if (window_)
            window_->modemOk_.release();
    }
    HangUpGuard(const HangUpGuard&) = delete;
    HangUpGuard& operator=(const HangUpGuard&) = delete;

    bool confirmed = false;

private:
    QPointer<frmTerminal> window_;
    kovar::LinkLine line_;
    bool owner_ = false;
};

frmTerminal::ModemDialogue frmTerminal::modemDialogue() const
{
    const kovar::LineConnection& serial = link.connection(kovar::LinkLine::Serial);
    switch (serial.dialogue()) {
    case kovar::LineConnection::Dialogue::Init:
        return ModemDialogue::Init;
    case kovar::LineConnection::Dialogue::Search:
        return ModemDialogue::Search;
    case kovar::LineConnection::Dialogue::None:
        break;
    }
    return serial.hangingUp() ? ModemDialogue::HangUp : ModemDialogue::None;
}

namespace {

using Armed = kovar::LineConnection::Armed;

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

bool frmTerminal::waitModemOk(int ticks, kovar::LinkLine line)
{
    // Only the modem's own line answers it.
    modemOk_ = kovar::ScannerFlag(kovar::moduleState().awaitingModemOk, line);
    QPointer<frmTerminal> alive(this);
    platform::waitTicks(waitTicks, ticks, platform::WaitKind::Answer, [alive] {
        return alive && !alive->programEnded() && alive->modemOk_.waiting();
    });
    if (!alive)
        return false;
    modemAnswered_ = !modemOk_.waiting();
    return !programEnded_;
}

void frmTerminal::modinit_Click()
{
    // While the line is owned (a hang-up, a dial waiting for its modem's answer, the remote start in its pause, any
    // other operation) the initialisation is refused: its "AT" lines would go into that dialogue.
    if (!link.lineFree()) {
        sayTheLineIsOwned();
        return;
    }
    initAskedByMenu_ = true;
    Timer6.setEnabled(true);
}

void frmTerminal::Timer6_Timer()
{
    // A tick that comes while the initialisation itself waits for its modem is left out.
    if (modemDialogue() == ModemDialogue::Init)
        return;
    const bool byMenu = std::exchange(initAskedByMenu_, false);
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    if (!byMenu) {
        // The phone book's first load and the resume ask for it without the user. Their "AT" lines go to no call and
        // no remote operation on the serial port: they would reach the plant's controller (a controller right on
        // COM1 too); it is left out then. Behind an owner that lets go soon (a hang-up, which leaves the modem in
        // command mode, a dial's wait, the remote start's pause, the toolbar's end) it waits, and the next tick
        // tries again.
        const kovar::LineConnection& serial = link.connection(kovar::LinkLine::Serial);
        if (serial.call() == kovar::LineConnection::Call::Online || serial.remoteRunning()) {
            Timer6.setEnabled(false);
            return;
        }
        if (!link.lineFree() && gate.ownersPassSoon())
            return;
    }
    // The modem is on the serial port: its commands go there only, also while a TCP/IP link is in use (over TCP/IP
    // they would reach a plant's controller or the pool's connected line). The initialisation owns the line while it
    // waits for their answers, so that nothing else sends into its waits (a visualisation's "v" meets the modem's
    // "OK", say). While another operation owns the line (a hang-up, a dial's wait, the remote start, a collection's
    // download) the menu's is left out and says so; the port's own end ends it.
    kovar::ControllerOperationGate::Hold hold = gate.tryAcquire(QStringLiteral("frmTerminal.Timer6_Timer"));
    if (!hold) {
        Timer6.setEnabled(false);
        if (byMenu)
            sayTheLineIsOwned();
        return;
    }
    // Its commands go to the modem on the serial port, whatever line is in use meanwhile (a TCP/IP connect that comes
    // during its waits); what waits for the line may wait for it.
    hold.endsWithConnection(kovar::LinkLine::Serial);
    hold.brief();
    // The timer stays on until the end: reading the phone book's init field may load the phone book for the first
    // time, which switches this timer on, and that must not start the initialisation a second time.
    ModemDialogueGuard guard(this, kovar::LineConnection::Dialogue::Init);
    QPointer<frmTerminal> alive(this);
    const auto toModem = [this, alive, &hold](const QByteArray& command) {
        if (!alive || hold.connectionEnded()) {
            if (alive)
                Timer6.setEnabled(false);
            return false;
        }
        link.send(hold, command);
        return true;
    };
    writeToTerminal(QStringLiteral("initialisiere Modem\r\n\r\n"));
    // The answer to the first "AT" is not looked at: it only wakes the modem.
    if (!toModem("AT\r") || !waitModemOk(kAtWait, kovar::LinkLine::Serial))
        return;
    if (!toModem("AT\r") || !waitModemOk(kAtWait, kovar::LinkLine::Serial))
        return;
    if (!modemAnswered_) {
        writeToTerminal(QStringLiteral("\r\nModem meldet sich nicht\r\n"));
    } else {
        const QByteArray init = kovar::phoneBookModemInit();
        if (!toModem("AT" + init + '\r') || !waitModemOk(kAtWait, kovar::LinkLine::Serial))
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
        if (!waitModemOk(kAtWait, kovar::LinkLine::Serial)) {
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
    // A tick that comes while the search itself waits for a modem is left out.
    if (modemDialogue() == ModemDialogue::Search)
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
    ModemDialogueGuard guard(this, kovar::LineConnection::Dialogue::Search);
    QPointer<frmTerminal> window(this);
    // The search opens and closes the port on every number.
    link.lineEnded(kovar::LinkLine::Serial);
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
            platform::MsgResult answer;
            {
                // The search keeps the port it switched to while the user decides whether to keep it.
                const kovar::ControllerOperationGate::KeptForAnswer kept;
                answer = platform::msgBox(QStringLiteral("Modem gefunden, soll dieser Anschluß genutzt werden?"),
                                          platform::MsgButtons::YesNo, platform::MsgIcon::None,
                                          QStringLiteral("Modemsuche"));
            }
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
                // The port stays open on this number; lamps and menu keep showing the last toggle. Its connection is
                // a new one: a hang-up asked for during the search hangs up nothing there.
                link.lineEnded(kovar::LinkLine::Serial);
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
    link.lineEnded(kovar::LinkLine::Serial);
    Timer11.setEnabled(false);
}

kovar::ControllerOperationGate::Hold frmTerminal::lineForHangUp(kovar::LinkLine line, std::function<void()> again,
                                                                const kovar::ControllerOperationGate::Hold* under)
{
    // Every byte of the hang-up goes to the line it hangs up, whatever line is in use meanwhile (a dial chosen at once
    // switches the TCP/IP mode); and what waits for the line may wait for a hang-up.
    const auto onItsLine = [line](kovar::ControllerOperationGate::Hold hold) {
        hold.sendsOn(line);
        hold.brief();
        return hold;
    };
    if (under && under->held())
        return onItsLine(under->share(QStringLiteral("frmTerminal.mnuHangUp_Click")));
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    // The operations on the connection are ended as a dropped line ends them: a stream or transfer stops and reports
    // itself incomplete, a dump is broken off. Those that stop at their next step are waited for. The initialisation
    // and the search are let finish: the hang-up goes out after them.
    if (gate.connectionBound(line) && !(line == kovar::LinkLine::Serial && modemTalks()))
        connectionEnded(line);
    if (!gate.connectionBound(line)) {
        // A re-login that has not yet begun its restart lines gives up; one that has sends them whole first.
        if (!gate.admitsHangUp())
            gate.askForHangUp();
        kovar::ControllerOperationGate::Hold hold = gate.tryAcquireForHangUp(QStringLiteral("frmTerminal.mnuHangUp_Click"));
        if (hold)
            return onItsLine(std::move(hold));
    }
    // It goes out once the line can be had, to the connection it was asked for: one that has ended meanwhile (another
    // dial, the port or the socket closed) is not hung up.
    // One wait per line: a hang-up of the other line asked for meanwhile waits beside it.
    waitForLine(line == kovar::LinkLine::Tcp ? QStringLiteral("hang-up of the socket")
                                             : QStringLiteral("hang-up of the serial port"),
                link.sessionOn(line),
                [line] {
                    const kovar::ControllerOperationGate& g = kovar::ControllerOperationGate::instance();
                    return !g.connectionBound(line) && g.admitsHangUp();
                },
                std::move(again));
    return {};
}

void frmTerminal::waitForLine(const QString& name, kovar::LinkSession armed, std::function<bool()> canGo,
                              std::function<void()> act)
{
    QPointer<frmTerminal> alive(this);
    kovar::ControllerOperationGate::Waiter waiter;
    waiter.name = QStringLiteral("frmTerminal.") + name;
    waiter.wanted = [alive, armed] {
        return alive && !alive->programEnded() && alive->link.sessionOn(armed.line()) == armed;
    };
    waiter.canGo = std::move(canGo);
    waiter.go = std::move(act);
    lineWaits_.wait(name, std::move(waiter));
}

void frmTerminal::mnuHangUp_Click()
{
    hangUp(kovar::selectedLine());
}

void frmTerminal::dropRemoteStart(kovar::LinkLine line)
{
    // Armed: it goes; under way (its question open): its answer starts nothing.
    link.connection(line).disarm(Armed::RemoteStart);
    settle(Armed::RemoteStart);
}

frmTerminal::HangUpResult frmTerminal::hangUp(kovar::LinkLine line, const kovar::ControllerOperationGate::Hold* under)
{
    // Whatever was armed for the connection goes with it, also when this hang-up itself is left out. While the
    // initialisation or the search talks to the modem on the serial port, that port's connection ends when the hang-up
    // runs after them; what was armed to start remote operation on it goes now.
    if (!under && line == kovar::LinkLine::Serial && modemTalks())
        dropRemoteStart(line);
    else
        connectionEnded(line);
    // A hang-up asked for while one runs on its line is left out: a hang-up goes out once.
    if (link.connection(line).hangingUp() && !under)
        return HangUpResult::NotRun;
    const kovar::ControllerOperationGate::Hold hold = lineForHangUp(line, [this, line] { hangUp(line); }, under);
    if (!hold)
        return HangUpResult::NotRun;
    HangUpGuard running(this, line);

    // Only the remote operation of this line's connection is ended, also one behind the terminal window: the other
    // line's goes on. The controller's answer to these "E"s is this hang-up's and arms nothing.
    if (link.connection(line).remoteRunning() && !sendEndKeys(line))
        return HangUpResult::NotRun;

    link.sendOn(line, "+++");
    if (!waitModemOk(kHangUpWait, line))
        return HangUpResult::NotRun;
    if (!modemAnswered_) {
        link.sendOn(line, "+++");
        if (!waitModemOk(kHangUpWait, line))
            return HangUpResult::NotRun;
    }
    link.sendOn(line, "ATH\r");
    if (!waitModemOk(kHangUpWait, line))
        return HangUpResult::NotRun;
    if (!modemAnswered_)
        return HangUpResult::Unconfirmed;
    running.confirmed = true;
    setPanelText(QStringLiteral("projekt"), QStringLiteral("offline"));
    // Into the protocol file of the plant whose call this was, whatever plant is chosen now.
    link.protocolEntry(line, kovar::EntryProtocol::hangUpEntry());
    return HangUpResult::Confirmed;
}

bool frmTerminal::stopDialling(const kovar::ControllerOperationGate::Hold& under)
{
    kovar::ControllerOperationGate::Hold hold = under.share(QStringLiteral("frmTerminal.stopDialling"));
    if (!hold)
        return false;
    hold.sendsOn(kovar::LinkLine::Serial);
    hold.brief();
    QPointer<frmTerminal> alive(this);
    {
        ModemDialogueGuard guard(this, kovar::LineConnection::Dialogue::None);
        link.send(hold, "AT\r");
        if (!waitModemOk(kHangUpWait, kovar::LinkLine::Serial))
            return false;
    }
    // The call connected before the stop reached the modem: it is hung up, and the dial goes out only when the modem
    // confirms that.
    if (link.connection(kovar::LinkLine::Serial).modemOnline() && link.lineOpen(kovar::LinkLine::Serial))
        return hangUp(kovar::LinkLine::Serial, &hold) == HangUpResult::Confirmed;
    return alive && modemAnswered_;
}

bool frmTerminal::hangUpSocket(bool throughPool)
{
    // A second hang-up while one runs is left out.
    if (link.connection(kovar::LinkLine::Tcp).hangingUp())
        return false;
    // The socket's connection ends at once, as a dropped line ends it: what was armed for it (the start of remote
    // operation after its connect, say) acts no more, also while the hang-up itself waits for the line (behind the
    // modem's initialisation or search).
    connectionEnded(kovar::LinkLine::Tcp);
    const kovar::ControllerOperationGate::Hold hold =
        lineForHangUp(kovar::LinkLine::Tcp, [this, throughPool] { hangUpSocket(throughPool); });
    if (!hold)
        return false;
    QPointer<frmTerminal> alive(this);
    {
        HangUpGuard running(this, kovar::LinkLine::Tcp);
        if (throughPool) {
            hangUp(kovar::LinkLine::Tcp, &hold);
            if (!alive || programEnded_ || !waitAlive(20, platform::WaitKind::Pause))
                return false;
        } else if (link.connection(kovar::LinkLine::Tcp).remoteRunning()) {
            // Its "E" and the pause behind it own the line as a modem's hang-up does.
            link.sendOn(kovar::LinkLine::Tcp, "E");
            if (!waitAlive(20, platform::WaitKind::Pause))
                return false;
        }
        running.confirmed = true;
    }
    closeSocket();
    return true;
}
