// The phone book's dial: by the local modem, through the operator's modem pool or straight over TCP/IP, the watchdog
// of a direct connect, the pool's second modem, the login window and the menu "&IP-Login".
#include "phonebook/frmtelefon.h"

#include "phonebook/DialPlan.h"

#include "link/ControllerLink.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// Dials that wait for their connection are given up after this many seconds of Timer4.
constexpr int kDirectConnectSeconds = 10;
// A dial closes a phone book that stays open about 6 s later.
constexpr int16_t kAutoCloseAfterDial = 295;

void enable(platform::FormTimer* timer, bool on)
{
    if (timer)
        timer->setEnabled(on);
}

// Closes the socket and sets it up for a connect to host:port from any local port.
void prepareSocket(platform::TcpSocket* socket, const QString& host, int port)
{
    if (!socket)
        return;
    socket->close();
    socket->setLocalPort(0);
    socket->setRemoteHost(host);
    socket->setRemotePort(port);
}

void connectSocket(platform::TcpSocket* socket)
{
    if (!socket)
        return;
    try {
        socket->connectTo();
    } catch (const platform::ControlError&) {
        // Only a port outside 1..65535 is refused here, and the dial never asks for one.
    }
    kovar::moduleState().connectTimeoutSeconds = 0;
}

} // namespace

void frmtelefon::writeToTerminal(const QString& text)
{
    if (main_.writeToTerminal)
        main_.writeToTerminal(text);
}

void frmtelefon::stopDialTimers()
{
    enable(main_.Timer23, false);
    if (main_.stopTimer24)
        main_.stopTimer24();
    Timer4.setEnabled(false);
    Timer14.setEnabled(false);
    Timer15.setEnabled(false);
}

const QString frmtelefon::NotHungUpText = QStringLiteral("Das Modem hat nicht aufgelegt. Es wird nicht gewählt.");
const QString frmtelefon::LineGoneText =
    QStringLiteral("Die serielle Schnittstelle ist nicht mehr geöffnet. Es wird nicht gewählt.");
const QString frmtelefon::DialWaitsText = QStringLiteral("Wählen wartet, bis die Leitung frei ist ...");

namespace {

const QString kDialHolder = QStringLiteral("frmtelefon.Command1_Click");

// A dial that is not made says why, without holding up a wait it may come in.
void refuseDial(const QString& text)
{
    platform::msgBoxLater(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, {}, 0, {});
}

} // namespace

void frmtelefon::madeFor(const kovar::ConnectionPlant& plant, kovar::ConnectionWay way)
{
    const kovar::LinkLine line =
        way == kovar::ConnectionWay::ModemCall ? kovar::LinkLine::Serial : kovar::LinkLine::Tcp;
    if (kovar::ControllerLink* link = kovar::ControllerLink::instance())
        link->connection(line).madeFor(plant, way);
}

void frmtelefon::setDialWaiting(bool waiting)
{
    dialWaiting_ = waiting;
    if (labwaehlen)
        labwaehlen->setVisible(waiting);
}

kovar::ControllerOperationGate::Hold frmtelefon::lineForDial(const kovar::ControllerOperationGate::Hold* under, int entry,
                                                             kovar::LinkLine replaced)
{
    if (under && under->held())
        return under->share(kDialHolder);
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    if (kovar::ControllerOperationGate::Hold hold = gate.tryAcquire(kDialHolder))
        return hold;
    // A dial that still waits for its modem's answer on this line is replaced, as a dial replaces a connected call:
    // its hold is this dial's from here on, so that nothing else gets in between, and what its modem still says of it
    // starts nothing. The modem is stopped before the new dial string goes out (dialEntry).
    kovar::ControllerLink* link = kovar::ControllerLink::instance();
    if (link && link->dialAwaited(replaced))
        if (kovar::ControllerOperationGate::Hold hold = link->giveUpDial(replaced))
            return hold;
    // The dial replaces the connection on its own line: what runs on it ends now and winds down, and a hang-up, the
    // modem initialisation, the remote start or a dial waiting for its answer on the other line ends by itself; the
    // dial goes out after them. Behind any other owner it is refused: an operation on the other line keeps its line (a
    // stream on COM1 runs to its end while a plant is chosen over TCP/IP), and waiting behind a collection run or a
    // re-login would make no sense.
    if (!gate.ownersPassSoon(replaced)) {
        OwnDialog own(*this);
        platform::msgBox(kovar::ControllerOperationGate::BusyText, platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        return {};
    }
    // A hang-up or the initialisation is let finish: only an operation of the connection is ended.
    if (gate.connectionBound(replaced) && !gate.ownersPassSoon())
        kovar::NewLinkSession(replaced);
    DialAsked asked;
    asked.waited = true;
    asked.serialWasOpen = link && link->lineOpen(kovar::LinkLine::Serial);
    kovar::ControllerOperationGate::Waiter waiter;
    waiter.name = kDialHolder;
    waiter.canGo = [] { return kovar::ControllerOperationGate::instance().free(); };
    // The entry asked for, whatever row is marked by then, also when the window was closed meanwhile.
    waiter.go = [this, entry, asked] {
        setDialWaiting(false);
        ensureLoaded();
        if (!loaded_)
            return;
        kovar::moduleState().selectedEntryIndex = entry;
        dialEntry(entry, nullptr, asked);
    };
    lineWaits_.wait(kDialHolder, std::move(waiter));
    setDialWaiting(true);
    return {};
}

void frmtelefon::Command1_Click()
{
    dialUnder(nullptr);
}

void frmtelefon::dialUnder(const kovar::ControllerOperationGate::Hold* under)
{
    // The dial is the window's own: called while it is not loaded, it loads it hidden first.
    ensureLoaded();
    if (!loaded_)
        return;
    dialEntry(kovar::moduleState().selectedEntryIndex, under, {});
}

void frmtelefon::dialEntry(int entry, const kovar::ControllerOperationGate::Hold* under, DialAsked asked)
{
    kovar::ModuleState& ms = kovar::moduleState();
    kovar::TerminalSettings& t = kovar::settings().terminal;
    autoCloseTicks = kAutoCloseAfterDial;
    if (entry < 0 || entry >= kovar::kPhoneBookSize) {
        ms.showTcpText = false;
        ms.tcpMode = false;
        return;
    }
    // A newer dial replaces one that waits for the line.
    lineWaits_.cancel(kDialHolder);
    setDialWaiting(false);

    const kovar::PhoneBookRecord& record = kovar::phoneBook()[std::size_t(entry)];
    kovar::DialRequest request;
    request.entrySelected = true;
    request.name = record.Name.toBytes();
    request.number = record.Number.toBytes();
    request.remarks = record.Remarks.toBytes();
    request.telnetTicked = telnet->isChecked();
    request.prefixTicked = txtprestrcheck->isChecked();
    request.dialPrefix = t.dialPrefix.toBytes();
    request.defaultPort = mdexport->text();
    request.autoLogin = kovar::settings().network.autoLogin.toBool();
    request.serialSettings = main_.MSComm1 ? main_.MSComm1->settings() : t.commSettings.toString();
    const kovar::DialPlan plan = kovar::planDial(request);
    // The plant the dial makes its connection for: what is written and shown about that connection comes from here,
    // whatever the phone book chooses afterwards.
    const kovar::ConnectionPlant plant = kovar::plantOfEntry(entry);
    // The connection the dial replaces: the socket's for a plant reached over TCP/IP or through the pool, else the
    // serial port's, where the modem is.
    const kovar::LinkLine replaced = plan.way == kovar::DialWay::OperatorPool || plan.entryIsHost
                                         ? kovar::LinkLine::Tcp
                                         : kovar::LinkLine::Serial;

    kovar::ControllerOperationGate::Hold hold = lineForDial(under, entry, replaced);
    if (!hold)
        return;
    hold.brief();
    kovar::ControllerLink* link = kovar::ControllerLink::instance();
    // A modem dial that waited while the serial port went away dials nothing: no byte could go out.
    if (asked.waited && asked.serialWasOpen && plan.way == kovar::DialWay::Modem
        && !(link && link->lineOpen(kovar::LinkLine::Serial))) {
        refuseDial(LineGoneText);
        return;
    }
    ms.showTcpText = false;
    ms.tcpMode = false;
    // A dial replaces the connection on its line and the login state: the login window of an earlier dial answers no
    // more (prompt flags that this dial sets would make it answer on the new line). The other line's connection stays.
    // A dial of the socket closes it, and the connection there is over with its remote operation; a modem dial
    // replaces the serial port's connection, whose call the modem still carries until it is hung up.
    if (replaced == kovar::LinkLine::Tcp)
        kovar::LinkLineEnded(replaced);
    else
        kovar::NewLinkSession(replaced);
    ipLogin.loginWindowOpen = false;
    kovar::CheckNumberIsPlain(entry);
    // The run's CONNECT comes on the line its entry is dialled on.
    if (under)
        scheduler.connectComesOn(replaced);

    if (plan.way == kovar::DialWay::OperatorPool) {
        // The pool modem dials the number once the link to it is up (Timer14, DIALTELNET).
        stopDialTimers();
        dialledEntryIndex = entry;
        prepareSocket(main_.Winsock1, kovar::operatorPoolHost(), kovar::kPoolModem1Port);
        ms.tcpMode = false;
        ms.showTcpText = false;
        ms.operatorRetryUsed = false;
        madeFor(plant, kovar::ConnectionWay::PoolModem);
        kovar::EntryProtocol::appendFor(plant, plan.protocolEntry);
        writeToTerminal(plan.terminalText);
        connectSocket(main_.Winsock1);
        enable(main_.Timer23, true);
        if (!ms.autoCollectBusy)
            cmdOK_Click();
        return;
    }

    if (plan.speedKeyword && main_.MSComm1) {
        // A speed the port refuses leaves its settings as they are; the dial goes on.
        try {
            main_.MSComm1->setSettings(plan.serialSettings);
        } catch (const platform::ControlError&) {
        }
        t.commSettings = kovar::Variant::fromText(main_.MSComm1->settings());
        if (main_.setSettingsPanel)
            main_.setSettingsPanel(QStringLiteral("Einstellungen: Com") + t.commPort.toString() + QStringLiteral("  ")
                                   + main_.MSComm1->settings());
    }
    if (!plan.refusal.isEmpty()) {
        writeToTerminal(QStringLiteral("\r\n") + plan.refusal + QStringLiteral("\r\n"));
        return;
    }

    if (plan.way == kovar::DialWay::DirectTcp) {
        stopDialTimers();
        dialledEntryIndex = entry;
        prepareSocket(main_.Winsock1, platform::fromCp1252(request.number), plan.port);
        madeFor(plant, kovar::ConnectionWay::DirectHost);
        kovar::EntryProtocol::appendFor(plant, plan.protocolEntry);
        writeToTerminal(plan.terminalText);
        if (plan.loginExpected)
            kovar::IpLogin::expectLogin(ms);
        connectSocket(main_.Winsock1);
        Timer4.setEnabled(true);
    } else {
        // The dial string goes only to a modem that takes commands: never into an open connection, nor into a modem
        // that may still dial a call that was given up (it would take the "atd" as the key that stops that dial, or
        // connect that call). A modem still dialling is stopped first, one still online is hung up, and one that
        // confirms neither is not dialled at all (its "atd" would reach the plant's controller as text).
        const bool stillDialling = link && link->dialMayGoOn(kovar::LinkLine::Serial);
        if (link && link->lineOpen(kovar::LinkLine::Serial)
            && (stillDialling || link->connection(kovar::LinkLine::Serial).modemOnline())) {
            QPointer<frmtelefon> alive(this);
            const auto& makeReady = stillDialling ? main_.stopDialling : main_.hangUpModem;
            const bool ready = makeReady && makeReady(hold);
            // The dial goes on when the phone book closed itself meanwhile; not when the program ended.
            if (!alive || !hold.held())
                return;
            if (!ready) {
                refuseDial(NotHungUpText);
                return;
            }
            // A dial chosen while the modem was stopped or hung up is the one the user wants now: it goes out once this
            // one has let go of the line, and this one never does.
            if (lineWaits_.waiting(kDialHolder))
                return;
        }
        stopDialTimers();
        dialledEntryIndex = entry;
        // A connect of an earlier dial still under way is given up: it would take the TCP/IP mode back when it comes,
        // and ask about remote operation for a connection that was replaced. A connected socket is the other line's
        // connection and stays, with its remote operation; a collection run, which owns both lines, closes it too.
        if (main_.Winsock1 && main_.Winsock1->state() != platform::TcpSocket::Closed
            && (under || main_.Winsock1->state() != platform::TcpSocket::Connected)) {
            main_.Winsock1->close();
            kovar::LinkLineEnded(kovar::LinkLine::Tcp);
        }
        hold.sendsOn(kovar::LinkLine::Serial);
        // The call to come is this plant's: the one the modem was hung up from above was the last plant's.
        madeFor(plant, kovar::ConnectionWay::ModemCall);
        if (link) {
            // Only the modem's answer to this dial counts for it.
            link->scanner.txtvergl(kovar::LinkLine::Serial).clear();
            link->send(hold, plan.dialCommand);
            // The dial owns the serial port until the modem answers it (a closed port has no modem to answer). A
            // collection run's dial runs under the run's hold, which owns the line anyway and waits for the CONNECT
            // itself.
            if (!under && link->lineOpen(kovar::LinkLine::Serial))
                link->awaitDialAnswer(kovar::LinkLine::Serial, std::move(hold));
        }
        kovar::EntryProtocol::appendFor(plant, plan.protocolEntry);
    }

    ms.projectName = record.Name.toString();
    if (main_.setProjectPanel)
        main_.setProjectPanel(QStringLiteral("angewählt: ") + ms.projectName);
    if (main_.setSnapshot)
        main_.setSnapshot(record.Snapshot.toBytes());
    // The dial's age is its own line's: the modem's serial port, the plant's socket.
    if (link)
        link->connection(replaced).dialled();
    if (plan.loginExpected) {
        ipLogin.open();
        Timer20.setEnabled(true);
    } else {
        kovar::IpLogin::expectNoLogin(ms);
    }
    if (!ms.autoCollectBusy)
        cmdOK_Click();
}

void frmtelefon::ZWEITESMODEM()
{
    kovar::ModuleState& ms = kovar::moduleState();
    if (main_.Winsock1)
        main_.Winsock1->close();
    ms.tcpMode = false;
    ms.showTcpText = false;
    if (dialledEntryIndex < 0)
        return;
    prepareSocket(main_.Winsock1, kovar::operatorPoolHost(), kovar::kPoolModem2Port);
    // The attempt goes into the protocol of the plant the socket's connection is for.
    if (kovar::ControllerLink* link = kovar::ControllerLink::instance())
        link->protocolEntry(kovar::LinkLine::Tcp,
                            kovar::EntryProtocol::attemptEntry(kovar::EntryProtocol::kPoolModem2));
    writeToTerminal(QStringLiteral("\r\nVerbindungsversuch mit: ") + QLatin1String(kovar::EntryProtocol::kPoolModem2)
                    + QLatin1Char(' '));
    connectSocket(main_.Winsock1);
    // operatorRetryUsed stays as the watchdog set it: a second failure ends the attempt.
    enable(main_.Timer23, true);
    if (!ms.autoCollectBusy)
        cmdOK_Click();
}

void frmtelefon::DIALTELNET()
{
    kovar::ModuleState& ms = kovar::moduleState();
    const kovar::PoolDialPlan plan = kovar::planPoolDial(dialledEntryIndex);
    if (!plan.refusal.isEmpty()) {
        writeToTerminal(QStringLiteral("\r\n") + plan.refusal + QStringLiteral("\r\n"));
        return;
    }
    kovar::ControllerLink* link = kovar::ControllerLink::instance();
    if (!link)
        return;
    // The dial string goes to the pool modem once the line is free: while an operation owns it (a stream on the
    // serial port, say) it waits, and goes out after it as long as the connection to the pool modem is the same. A
    // collection run, and a controller reset's re-login that reconnects, dial under their own hold.
    const QString holder = QStringLiteral("frmtelefon.DIALTELNET");
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    // On a free line the dial is its own operation; otherwise it runs under the hold of one that dials its plants again
    // itself.
    const bool ownOperation = !gate.busy();
    kovar::ControllerOperationGate::Hold hold = gate.tryAcquireForDial(holder);
    if (!hold) {
        const kovar::LinkSession pool = link->sessionOn(kovar::LinkLine::Tcp);
        kovar::ControllerOperationGate::Waiter waiter;
        waiter.name = holder;
        waiter.wanted = [pool] {
            const kovar::ControllerLink* l = kovar::ControllerLink::instance();
            return l && l->sessionOn(kovar::LinkLine::Tcp) == pool && l->lineOpen(kovar::LinkLine::Tcp);
        };
        waiter.canGo = [] { return kovar::ControllerOperationGate::instance().admitsDial(); };
        waiter.go = [this] { DIALTELNET(); };
        lineWaits_.wait(holder, std::move(waiter));
        return;
    }
    hold.sendsOn(kovar::LinkLine::Tcp);
    hold.brief();
    // The prefix is never dialled through the pool, and stays off afterwards.
    if (txtprestrcheck)
        txtprestrcheck->setChecked(false);
    kovar::settings().terminal.usePrefix = kovar::Variant::fromInteger(0);
    writeToTerminal(QStringLiteral("\r\nModemanwahl: (Bitte auf CONNECT warten, ca. 30s)\r\n"
                                   "Um die Fernbedienung später zu beenden, bitte blauen Button "
                                   "--durchgestrichenes FB-- betätigen!\r\n"));
    // The pool's modem dials the plant on the socket's line; only its answer to this dial counts for it.
    kovar::NewLinkSession(kovar::LinkLine::Tcp);
    link->scanner.txtvergl(kovar::LinkLine::Tcp).clear();
    link->send(hold, plan.dialCommand);
    // The dial owns the socket until the pool's modem answers it, or Timer24 gives it up.
    if (ownOperation)
        link->awaitDialAnswer(kovar::LinkLine::Tcp, std::move(hold));
    link->protocolEntry(kovar::LinkLine::Tcp, plan.protocolEntry);

    const kovar::PhoneBookRecord& record = kovar::phoneBook()[std::size_t(dialledEntryIndex)];
    ms.projectName = record.Name.toString();
    if (main_.setProjectPanel)
        main_.setProjectPanel(QStringLiteral("angewählt: ") + ms.projectName);
    link->connection(kovar::LinkLine::Tcp).dialled();
    if (main_.setSnapshot)
        main_.setSnapshot(record.Snapshot.toBytes());
    ms.connectTimeoutSeconds = 0;
    if (main_.startTimer24)
        main_.startTimer24();
    if (!ms.autoCollectBusy)
        cmdOK_Click();
}

void frmtelefon::Timer14_Timer()
{
    Timer14.setEnabled(false);
    DIALTELNET();
}

void frmtelefon::Timer15_Timer()
{
    Timer15.setEnabled(false);
    ZWEITESMODEM();
}

void frmtelefon::Timer4_Timer()
{
    kovar::ModuleState& ms = kovar::moduleState();
    ++ms.connectTimeoutSeconds;
    writeToTerminal(QStringLiteral("."));
    if (ms.connectTimeoutSeconds < kDirectConnectSeconds)
        return;
    if (main_.Winsock1)
        main_.Winsock1->close();
    writeToTerminal(QStringLiteral("\r\nVersuch fehlgeschlagen"));
    Timer4.setEnabled(false);
}

void frmtelefon::Timer20_Timer()
{
    const int32_t seconds = main_.secondsCounter ? main_.secondsCounter() : 0;
    const kovar::IpLogin::Tick tick =
        ipLogin.tick(kovar::moduleState(), seconds,
                     [](const QByteArray& text, bool secret) {
                         // The plant's prompts come on the socket: the answers go there, whatever line is in use.
                         if (kovar::ControllerLink* link = kovar::ControllerLink::instance())
                             link->sendOn(kovar::LinkLine::Tcp, text, secret);
                     });
    if (tick.loggedIn && main_.startTimer4)
        main_.startTimer4();
    if (tick.reportNoPrompt)
        writeToTerminal(QStringLiteral("keine User/Password Abfrage\r\n"));
    if (tick.stop)
        Timer20.setEnabled(false);
}

// --- menu "&IP-Login" ---------------------------------------------------------------------------------------------

void frmtelefon::mnuuser_Click()
{
    kovar::Variant& user = kovar::settings().network.loginUser;
    QString answer;
    {
        OwnDialog own(*this);
        const QString prompt = QStringLiteral("User Name IP-Verbindungen");
        answer = platform::inputBox(prompt, prompt, user.toString());
    }
    if (!answer.isEmpty())
        user = kovar::Variant::fromText(answer);
}

void frmtelefon::mnupass_Click()
{
    // The password is typed unseen and never proposed; an empty answer keeps the old one.
    platform::InputBoxRequest request;
    request.prompt = QStringLiteral("Password IP-Verbindungen");
    request.title = request.prompt;
    request.hideInput = true;
    QString answer;
    {
        OwnDialog own(*this);
        answer = platform::Dialogs::instance().inputBox(request);
    }
    if (!answer.isEmpty())
        kovar::settings().network.loginPassword = kovar::Variant::fromText(answer);
}

void frmtelefon::mnuloginauto_Click()
{
    kovar::Variant& autoLogin = kovar::settings().network.autoLogin;
    autoLogin = kovar::Variant::fromBoolean(!autoLogin.toBool());
    if (mnuloginauto)
        mnuloginauto->setChecked(autoLogin.toBool());
}
