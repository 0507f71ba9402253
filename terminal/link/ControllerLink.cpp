#include "link/ControllerLink.h"

#include "link/TestWindow.h"
#include "platform/ControlError.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"
#include "shared/CollectionRunLog.h"
#include "shared/ControllerOperationGate.h"
#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBookHooks.h"

namespace kovar {

namespace {
ControllerLink* theInstance = nullptr;
} // namespace

ControllerLink::ControllerLink()
    : log(fields)
    , scanner(fields, log)
    , output(fields, txtterm, log)
{
    // What the two windows keep is bounded by their own limit, not by how long the program runs.
    txtterm.setLimit(TerminalOutput::TrimAbove, TerminalOutput::TrimKeepFrom);
    txttest10.setLimit(TerminalOutput::TrimAbove, TerminalOutput::TrimKeepFrom);
    log.setDispatcher(&dispatcher);
    ControllerScanner::Hooks& scan = scanner.hooks();
    // The scanner's answers go back on the line of the text they answer.
    scan.send = [this](LinkLine line, const QByteArray& text) { sendOn(line, text); };
    scan.closeLog = [this] { log.mnuCloseLog_Click(); };
    scan.endVisualisationFeed = [this] { EndVisualisationFeed(*this); };
    // Each line's entries go to the plant its connection was made for.
    scan.protocolEntry = [this](LinkLine line, const QByteArray& entry) { protocolEntry(line, entry); };
    scan.runLog = [](const QByteArray& bytes) { CollectionRunLog::append(bytes); };
    scan.callerName = [] { return phoneBookCallerName(); };
    scan.lineOpen = [this](LinkLine line) { return lineOpen(line); };
    dispatcher.setChain([this](const QByteArray& chunk, Transport transport) {
        DispatchReceivedChunk(chunk, transport);
    });
    // While a question holds the receive road, or much waits to be handled, the socket is not read: its text waits
    // at the peer, not here.
    dispatcher.setIntakeChanged([this](bool stop) {
        if (transports_.Winsock1)
            transports_.Winsock1->setReadingPaused(stop);
    });
    dispatcher.setGapHandler([this](qint64 dropped) { ReportReceiveGap(dropped); });
    // Whichever move ends a connection's remote operation, the window hears of it.
    for (LinkLine line : {LinkLine::Serial, LinkLine::Tcp})
        connection(line).setRemoteOverHandler([this](LinkLine over, bool wasShown) {
            if (hooks_.remoteOperationOver)
                hooks_.remoteOperationOver(over, wasShown);
        });
    if (!theInstance)
        theInstance = this;
    // A run log that cannot be written is reported once in the terminal window.
    CollectionRunLog::setFailureReporter(
        [](const QString& line) { InsertIntoTerminal('\r' + platform::toCp1252(line) + '\r'); });
}

ControllerLink::~ControllerLink()
{
    if (theInstance == this)
        theInstance = nullptr;
}

ControllerLink* ControllerLink::instance()
{
    return theInstance;
}

void ControllerLink::light(Lamp lamp)
{
    if (hooks_.lightLamp)
        hooks_.lightLamp(lamp);
}

void ControllerLink::SendToController(const QByteArray& text, bool secret)
{
    // The serial port is not used in TCP mode, even when it is open.
    sendOn(selectedLine(), text, secret);
}

std::optional<LinkLine> ControllerLink::remoteOperationLine() const
{
    // One whose line is no longer open is over, also where its end came without a word.
    const std::optional<LinkLine> running = fields.lines.runningLine();
    if (running && lineOpen(*running))
        return running;
    return std::nullopt;
}

LinkLine ControllerLink::keyLine() const
{
    return remoteOperationLine().value_or(selectedLine());
}

void ControllerLink::sendOn(LinkLine line, const QByteArray& text, bool secret)
{
    if (moduleState().testWindowOn)
        TestWindow::dumpSent(txttest10, text, secret);
    connection(line).sent(text);

    if (line == LinkLine::Tcp) {
        platform::TcpSocket* socket = transports_.Winsock1;
        if (socket && socket->state() == platform::TcpSocket::Connected) {
            socket->sendData(text);
            light(Lamp::TcpSend);
        } else if (hooks_.showConnectionLost) {
            hooks_.showConnectionLost();
        }
        return;
    }

    platform::SerialPort* port = transports_.MSComm1;
    if (port && port->portOpen()) {
        try {
            port->output(text);
        } catch (const platform::ControlError& e) {
            // Nothing is queued or retried: a text the port refuses is dropped like one sent to a closed port.
            sendError_ = e.description();
        }
    }
}

void ControllerLink::send(const ControllerOperationGate::Hold& hold, const QByteArray& text, bool secret)
{
    sendOn(hold.line().value_or(selectedLine()), text, secret);
}

bool ControllerLink::lineOpen(LinkLine line) const
{
    if (line == LinkLine::Tcp) {
        const platform::TcpSocket* socket = transports_.Winsock1;
        return socket && socket->state() == platform::TcpSocket::Connected;
    }
    const platform::SerialPort* port = transports_.MSComm1;
    return port && port->portOpen();
}

LinkInUse ControllerLink::linkInUse() const
{
    const LinkLine line = selectedLine();
    if (!lineOpen(line))
        return LinkInUse::None;
    return line == LinkLine::Tcp ? LinkInUse::Tcp : LinkInUse::Serial;
}

LinkSession ControllerLink::session() const
{
    return sessionOn(selectedLine());
}

void ControllerLink::lineEnded(LinkLine line)
{
    connection(line).lineEnded();
}

void ControllerLink::lineRenewed(LinkLine line)
{
    connection(line).lineRenewed();
}

void ControllerLink::hangUpEnds(LinkLine line, bool confirmed)
{
    if (connection(line).hangingUp())
        connection(line).hangUpEnds(confirmed);
}

void ControllerLink::connectionDropped(LinkLine line)
{
    connection(line).peerEnded();
}

ConnectionPlant ControllerLink::plantOf(LinkLine line) const
{
    return kovar::plantOf(connection(line));
}

bool ControllerLink::protocolEntry(LinkLine line, const QByteArray& entry, QString* error) const
{
    return EntryProtocol::appendFor(plantOf(line), entry, error);
}

int ControllerLink::pendingOutput() const
{
    return pendingOutput(selectedLine());
}

int ControllerLink::pendingOutput(LinkLine line) const
{
    if (!lineOpen(line))
        return 0;
    return line == LinkLine::Tcp ? transports_.Winsock1->bytesToWrite() : transports_.MSComm1->outBufferCount();
}

int ControllerLink::outBufferSize() const
{
    return transports_.MSComm1 ? transports_.MSComm1->outBufferSize() : 512;
}

bool ControllerLink::lineFree() const
{
    return !ControllerOperationGate::instance().busy();
}

bool ControllerLink::mayActOn(const LinkSession& armed) const
{
    return lineFree() && sessionOn(armed.line()) == armed;
}

bool ControllerLink::sendOfOwnAccord(const QByteArray& text, const std::optional<LinkSession>& armed)
{
    if (!lineFree() || (armed && sessionOn(armed->line()) != *armed))
        return false;
    // A download that only listens after its time-out gives the line up: the answer is the terminal's.
    ControllerOperationGate::instance().takeFreeLine();
    sendOn(armed ? armed->line() : selectedLine(), text);
    return true;
}

ControllerOperationGate::Hold ControllerLink::giveUpDial(LinkLine line)
{
    if (!connection(line).dialAwaited())
        return {};
    return connection(line).dialGivenUp();
}

bool ControllerLink::connectionOpen() const
{
    const platform::TcpSocket* socket = transports_.Winsock1;
    if (socket && socket->state() == platform::TcpSocket::Connected)
        return true;
    const platform::SerialPort* port = transports_.MSComm1;
    return connection(LinkLine::Serial).modemOnline() && port && port->portOpen();
}

QString ControllerLink::takeSendError()
{
    QString error;
    error.swap(sendError_);
    return error;
}

void ControllerLink::MSComm1_OnComm()
{
    platform::SerialPort* port = transports_.MSComm1;
    if (!port)
        return;
    switch (port->commEvent()) {
    case platform::SerialPort::EvSend:
        light(Lamp::SerialSend);
        break;
    case platform::SerialPort::EvReceive: {
        light(Lamp::SerialReceive);
        const QByteArray data = port->input();
        if (!data.isEmpty())
            dispatcher.post(data, Transport::Serial);
        break;
    }
    default:
        break;
    }
}

void ControllerLink::Winsock1_DataArrival(int)
{
    platform::TcpSocket* socket = transports_.Winsock1;
    if (!socket)
        return;
    const QByteArray data = socket->getData();
    light(Lamp::TcpReceive);
    if (!data.isEmpty())
        dispatcher.post(data, Transport::Tcp);
}

void ControllerLink::DispatchReceivedChunk(const QByteArray& received, Transport transport)
{
    ModuleState& ms = moduleState();
    // This handling's own copy: nested handlings started by a wait further down work on theirs.
    QByteArray chunk = received;

    // A capture needs its receive box; with none (the archive window is not loaded) the capture is over and the chunk
    // takes the ordinary road. The receive road never loads that window.
    if (ms.captureMode && !captureBox_)
        ms.captureMode = false;
    // Only the download's own line is captured: what the other line brings meanwhile takes the ordinary road.
    if (ms.captureMode && (!ms.captureLine || *ms.captureLine == transport)) {
        platform::convertUmlauts(chunk);
        if (ms.testWindowOn)
            TestWindow::dumpReceived(txttest10, chunk);
        if (ms.captureClearPending) {
            ms.captureClearPending = false;
            captureBox_->clearReceiveBox();
        }
        // The clearing's change handler may have closed the window.
        if (captureBox_)
            captureBox_->appendToReceiveBox(chunk);
        return;
    }

    if (ms.testWindowOn)
        TestWindow::dumpReceived(txttest10, chunk);

    const qint64 chunkAt = scanner.ScanControllerMessages(chunk, transport);
    receivedChunk = chunk;

    // Remote operation belongs to one line's connection: the other line's text goes to the terminal window as it
    // would without remote operation, never into that remote display or the visualisation's data block.
    if (!fields.lines.on(transport).remoteShown()) {
        if (transport == Transport::Serial || ms.showTcpText)
            output.ShowTerminalText(chunk, transport);
        return;
    }
    if (fields.visLinkActive) {
        if (hooks_.FeedVisualisation)
            hooks_.FeedVisualisation(chunk);
        return;
    }
    if (hooks_.EmulateRemoteDisplay)
        hooks_.EmulateRemoteDisplay(chunk, transport, chunkAt);
}

void ControllerLink::ReportReceiveGap(qint64 dropped)
{
    const QByteArray count = QByteArray::number(dropped);
    // The LOG shows the gap where it is; the window says it once, now that the question is answered.
    log.write("\r\n*** " + count + platform::toCp1252(QStringLiteral(
                  " empfangene Zeichen fehlen hier: verworfen, während eine Rückfrage offen war ***\r\n")));
    txtterm.setSelStart(txtterm.length());
    txtterm.setSelText(
        QStringLiteral("\r\n*** Während eine Rückfrage offen war, gingen %1 empfangene Zeichen verloren. ***\r\n")
            .arg(dropped));
    txtterm.setSelStart(txtterm.length());
}

void SendToController(const QByteArray& text, bool secret)
{
    if (ControllerLink* link = ControllerLink::instance())
        link->SendToController(text, secret);
}

void NewLinkSession(LinkLine line)
{
    if (ControllerLink* link = ControllerLink::instance())
        link->newSession(line);
}

void LinkLineEnded(LinkLine line)
{
    if (ControllerLink* link = ControllerLink::instance())
        link->lineEnded(line);
}

void LinkLineRenewed(LinkLine line)
{
    if (ControllerLink* link = ControllerLink::instance())
        link->lineRenewed(line);
}

void InsertIntoTerminal(const QByteArray& text)
{
    if (ControllerLink* link = ControllerLink::instance()) {
        link->txtterm.setSelText(platform::fromCp1252(text));
        link->txtterm.setSelStart(link->txtterm.length());
    }
}

} // namespace kovar
