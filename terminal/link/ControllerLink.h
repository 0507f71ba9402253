#pragma once

#include "link/ControllerScanner.h"
#include "link/LineConnection.h"
#include "link/LinkFields.h"
#include "link/LinkSession.h"
#include "link/ReceiveDispatcher.h"
#include "link/TerminalLog.h"
#include "link/TerminalOutput.h"
#include "link/TextBoxModel.h"
#include "link/VisualisationBridge.h"
#include "shared/ControllerOperationGate.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace platform {
class SerialPort;
class TcpSocket;
} // namespace platform

namespace kovar {

// The two connection controls of the main window.
struct LinkTransports {
    platform::SerialPort* MSComm1 = nullptr;
    platform::TcpSocket* Winsock1 = nullptr;
};

// The archive window's receive box `txtempf`, which takes every chunk while a quarter-hour download captures. The
// window registers it for as long as it is loaded (setCaptureReceiveBox) and takes it back when it closes.
class CaptureReceiveBox {
public:
    virtual ~CaptureReceiveBox() = default;
    virtual void clearReceiveBox() = 0;
    virtual void appendToReceiveBox(const QByteArray& chunk) = 0;
};

// The indicator lamps of the main window.
enum class Lamp {
    TcpSend,       // Picture8, put back by Timer8
    TcpReceive,    // Picture7, put back by Timer7
    SerialSend,    // Picture3, put back by Timer8
    SerialReceive, // Picture4, put back by Timer7
};

// The transport that SendToController uses at this moment.
enum class LinkInUse {
    None,   // nothing would be sent: the TCP/IP mode without a connected socket, or no open serial port
    Serial,
    Tcp,
};

// The link to the controller as the main window holds it: the one send routine, the receive chain with its
// dispatcher, the scan buffers (one per line), the terminal window's text, the test window's text and the LOG file.
class ControllerLink {
public:
    struct Hooks {
        // Set the lamp red and enable the timer that puts it back.
        std::function<void(Lamp)> lightLamp;
        // Show `picipunterbr` ("IP-Verbindung unterbrochen").
        std::function<void()> showConnectionLost;
        // The later stages for remote operation: the visualisation feed and the remote-display emulator, which gets
        // where the chunk begins in its line's text (as the scan returned it).
        std::function<void(const QByteArray& chunk)> FeedVisualisation;
        std::function<void(const QByteArray& chunk, Transport transport, qint64 chunkAt)> EmulateRemoteDisplay;
        // The remote operation on `line` is over because its connection ended (its line closed or lost, its partner
        // gone, its call hung up or dropped) or was switched off (Timer31, the other line's start): `wasShown`, its
        // screen was on the remote display.
        std::function<void(LinkLine line, bool wasShown)> remoteOperationOver;
    };

    ControllerLink();
    ~ControllerLink();
    ControllerLink(const ControllerLink&) = delete;
    ControllerLink& operator=(const ControllerLink&) = delete;

    // The instance that the free SendToController uses: the first one alive.
    static ControllerLink* instance();

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void setTransports(LinkTransports transports) { transports_ = transports; }
    void setCaptureReceiveBox(CaptureReceiveBox* box) { captureBox_ = box; }
    CaptureReceiveBox* captureReceiveBox() const { return captureBox_; }

    // Sends over TCP/IP while the TCP mode is on and the socket is connected, else over the serial port when it is
    // open; otherwise the text is dropped. A secret text shows as '*' in the test window. For what the terminal sends
    // of its own accord: an operation sends on its own line (send), the user's keys on theirs (keyLine).
    void SendToController(const QByteArray& text, bool secret = false);
    // The line of the remote operation that runs, shown or behind the terminal window (by the view switch or the
    // LOG file), on a line that is still open; none while none runs.
    std::optional<LinkLine> remoteOperationLine() const;
    // Where the user's keys go: to the controller whose remote operation runs, whichever line is in use; without
    // remote operation, the line in use.
    LinkLine keyLine() const;
    // The send routine of one line, whichever line SendToController would use: the socket when it is connected (else
    // "IP-Verbindung unterbrochen" shows and the text is dropped), the serial port when it is open (else the text is
    // dropped without a word). The test window shows the text either way.
    void sendOn(LinkLine line, const QByteArray& text, bool secret = false);
    // An operation's bytes: on the line of its hold, whatever line is in use meanwhile (the line in use when the hold
    // names none).
    void send(const ControllerOperationGate::Hold& hold, const QByteArray& text, bool secret = false);
    // The socket is connected, or the serial port open.
    bool lineOpen(LinkLine line) const;

    // Where SendToController would send now.
    LinkInUse linkInUse() const;
    // The connection of each line, and the one on `line`.
    LineConnections& connections() { return fields.lines; }
    const LineConnections& connections() const { return fields.lines; }
    LineConnection& connection(LinkLine line) { return fields.lines.on(line); }
    const LineConnection& connection(LinkLine line) const { return fields.lines.on(line); }
    // The connection SendToController sends on now (the line in use: for what the user types or chooses only).
    LinkSession session() const;
    // The connection on `line` now.
    LinkSession sessionOn(LinkLine line) const { return connection(line).session(); }
    // A connection on `line` ends or a new one begins there: a hang-up, a dial. The operations that lived on that
    // line's connection end with it (ControllerOperationGate::connectionEnded); those on the other line go on.
    void newSession(LinkLine line) { connection(line).begin(); }
    // The line itself ended or was replaced: the serial port opened, closed, lost or searched, the socket closed. As
    // newSession, and the modem there is taken to be in command mode, the remote operation of the connection is over
    // and so is what it was made for.
    void lineEnded(LinkLine line);
    // The socket closed to connect anew, or connected anew, for the plant and the way its dial made it for: as
    // lineEnded, the purpose stays.
    void lineRenewed(LinkLine line);
    // The peer dropped the connection on `line` (the socket closed from the other end): the operations that lived on
    // it end with it and so does its remote operation, while the timers armed for it still close what is left of it.
    void connectionDropped(LinkLine line);
    // A hang-up of the connection on `line` ends (LineConnection::hangUpEnds): confirmed, its call is gone and with it
    // the remote operation that ran over it.
    void hangUpEnds(LinkLine line, bool confirmed);
    // The plant the connection on `line` was made for (LineConnection::plantOf), and an entry into its protocol file
    // (false when nothing was written).
    ConnectionPlant plantOf(LinkLine line) const;
    bool protocolEntry(LinkLine line, const QByteArray& entry, QString* error = nullptr) const;
    // Bytes handed to that transport and not yet on their way: on the serial port its output buffer count (Qt's
    // buffer and the kernel's queue); on TCP/IP the bytes the socket has not yet passed to the system. 0 when
    // nothing is in use.
    int pendingOutput() const;
    // The same for `line`; 0 when it is not open.
    int pendingOutput(LinkLine line) const;
    // The size of the serial port's output buffer (the serial control's, also while the link is TCP/IP).
    int outBufferSize() const;
    // The text of the error the transport raised on the last refused send, taken once; empty when none. The send
    // routine itself drops a refused text silently; a file transfer reports it.
    QString takeSendError();

    // --- who owns the line -----------------------------------------------------------------------------------------
    // One operation owns the line at a time, from its start to its end: a quarter-hour download, a file transfer or
    // raw stream, a BATRAM dump, a panel's command sequence, a controller reset's re-login, a collection run. Each
    // takes the one ControllerOperationGate and sends what it needs. What the terminal sends of its own accord (the
    // visualisation's requests, the modem's initialisation, a start of remote operation or an end of the connection
    // that a timer armed) asks here and goes out only while no operation owns the line; what was armed for one
    // connection acts only on that connection.
    bool lineFree() const;
    // The line is free and `armed` is still the connection on its line.
    bool mayActOn(const LinkSession& armed) const;
    // Sends a text of the terminal's own accord, only while the line is free: with `armed`, on that connection and
    // only while it lasts; without, on the line in use. Otherwise it is dropped. True when it went to the send routine.
    bool sendOfOwnAccord(const QByteArray& text, const std::optional<LinkSession>& armed = std::nullopt);
    // A connection may be open: the socket is connected, or the modem on the open serial port reported CONNECT and
    // has not been hung up since.
    bool connectionOpen() const;

    // --- a dial's wait for its answer ------------------------------------------------------------------------------
    // A dial owns its line from its dial string to its modem's answer (LineConnection::Call): the modem's CONNECT or
    // failure ("NO CARRIER", "BUSY", "NO DIALTONE", "ERROR"), the end of its connection (a hang-up, the line closed or
    // replaced), a dial that replaces it, or its watchdog. The dial string of `hold` has gone out on `line`: the hold
    // is kept by that line's connection until then. What waits for the line may wait for it.
    void awaitDialAnswer(LinkLine line, ControllerOperationGate::Hold hold)
    {
        connection(line).dialSent(std::move(hold));
    }
    bool dialAwaited(LinkLine line) const { return connection(line).dialAwaited(); }
    // The dial that waits on `line` is given up before its answer: what its modem still says of it starts nothing.
    // Its hold, for a dial that takes its place (empty when none waited).
    ControllerOperationGate::Hold giveUpDial(LinkLine line);
    bool dialMayGoOn(LinkLine line) const { return connection(line).dialMayGoOn(); }

    // The transport events; they read what arrived and post it to the dispatcher.
    void MSComm1_OnComm();
    void Winsock1_DataArrival(int bytesTotal);

    // The receive chain, run by the dispatcher for each chunk.
    void DispatchReceivedChunk(const QByteArray& chunk, Transport transport);
    // Run by the dispatcher in place of received text it had to drop while a question held the road: the LOG gets
    // a mark at the gap, the terminal window a line that says it.
    void ReportReceiveGap(qint64 dropped);

    LinkFields fields;
    // The terminal window: it keeps at most about TerminalOutput::TrimAbove characters, whoever writes into it (the
    // controller's text, the program's messages); the lines it shows cost memory only up to that limit.
    TextBoxModel txtterm;
    // The test window, one line per character sent or received while it is on: bounded by the same limit.
    TextBoxModel txttest10;
    ReceiveDispatcher dispatcher;
    TerminalLog log;
    // Sends, closes the LOG, ends the visualisation feed and writes the protocol file and the run log itself; the
    // main window adds the timers, the status panel and the view switch to its hooks.
    ControllerScanner scanner;
    // The source item the visualisation follows.
    VisualisationItem txttovis;
    TerminalOutput output;
    // The last chunk as the scanner left it.
    QByteArray receivedChunk;

private:
    void light(Lamp lamp);

    Hooks hooks_;
    LinkTransports transports_;
    QString sendError_;
    CaptureReceiveBox* captureBox_ = nullptr;
};

// The one send routine for every window: through the main window's link.
void SendToController(const QByteArray& text, bool secret = false);
// The main window's link begins a new connection on `line` (ControllerLink::newSession).
void NewLinkSession(LinkLine line);
// The main window's link: the line itself ended or was replaced (ControllerLink::lineEnded).
void LinkLineEnded(LinkLine line);
// The main window's link: the line ended, to connect anew for the same plant (ControllerLink::lineRenewed).
void LinkLineRenewed(LinkLine line);

// Inserts text (code page 1252) into the terminal window at its caret and puts the caret at the end, as the
// collection's lines are written.
void InsertIntoTerminal(const QByteArray& text);

} // namespace kovar
