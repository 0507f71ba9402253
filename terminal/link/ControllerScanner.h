#pragma once

#include "link/LinkFields.h"
#include "link/ScanBuffer.h"
#include "shared/LinkLine.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

namespace kovar {

class TerminalLog;

// The keyword scanner: every chunk that is not captured loses its NUL characters, goes raw to the LOG file while
// time stamps are off, has its umlauts converted and is added to the scan buffer `txtvergl` of the line it came on,
// which is then searched for the controller's and the modem's answers. Each line has its own buffer and keyword
// state: a keyword, a code or an answer counts only in the text of the line that brought it, and a step that clears
// the buffer clears only that line's. What the scanner finds sets the shared answer flags and the remote operation
// fields; what it makes happen elsewhere goes out through its hooks, in the order it happens, with the line it
// belongs to. It never waits and never asks: questions and hang-ups are left to the timers it starts.
//
// A keyword acts only on the connection of the line that brought it. Remote operation belongs to the connection of
// one line (LineConnection::remote): while it runs, shown or behind the terminal window, the other line's "*FERNBED",
// "*EDINFO", header rows, " - OFFLINE - " and "   Fernbedienung beendet   " neither take it over nor end it nor
// rename its plant. The login
// prompts count from the socket only (the login is the socket's), and a CONNECT stops the pool's dial watchdog only
// when the socket brought it.
class ControllerScanner {
public:
    // A hook left empty does nothing (a caller name left empty reads as the empty text).
    struct Hooks {
        // An answer to the scanned text: on the line it came on.
        std::function<void(LinkLine line, const QByteArray& text)> send;
        // mnuCloseLog_Click.
        std::function<void()> closeLog;
        // Timer3 on for the connection of `line` (its remote operation ended), Timer4 on for it (its CONNECT may
        // start remote operation); Timer24 off, the pool's dial watchdog (a CONNECT came on `line`).
        std::function<void(LinkLine line)> startTimer3;
        std::function<void(LinkLine line)> startTimer4;
        std::function<void(LinkLine line)> stopTimer24;
        // The line is open (the socket connected, the serial port open): a remote operation on a line that is no
        // longer open keeps nothing from the other line. Unset: every line counts as open.
        std::function<bool(LinkLine line)> lineOpen;
        // The status panel "projekt".
        std::function<void(const QString& text)> setProjectPanel;
        // `txtterm` hidden and the remote display `Picture1` shown and cleared; or the other way round.
        std::function<void()> showRemoteDisplay;
        std::function<void()> showTerminalWindow;
        // EndVisualisationFeed.
        std::function<void()> endVisualisationFeed;
        // An entry for the protocol file of the plant the connection on `line` was made for.
        std::function<void(LinkLine line, const QByteArray& entry)> protocolEntry;
        // Bytes for the collection's run log.
        std::function<void(const QByteArray& bytes)> runLog;
        // The text of the phone book's caller-name field.
        std::function<QByteArray()> callerName;
        // The last step of every scan: protocol recording and BATRAM dump reception, on the buffer of the chunk's
        // line as the scan left it.
        std::function<void(ScanBuffer& buffer, LinkLine line)> recordAndDump;
    };

    // With `incrementalSearch` off every keyword search runs over the whole buffer (for comparison in tests).
    ControllerScanner(LinkFields& fields, TerminalLog& log, bool incrementalSearch = true);

    Hooks& hooks() { return hooks_; }

    // The hidden scan buffer of a line; waiting code clears its own line's before it sends a command whose answer it
    // waits for.
    ScanBuffer& txtvergl(LinkLine line) { return lines_[index(line)].buffer; }
    // Both lines' buffers, for the steps that register keywords of their own (recording, dump reception).
    std::array<ScanBuffer*, 2> buffers() { return {&lines_[0].buffer, &lines_[1].buffer}; }

    // Rewrites `receivedChunk` in place; the later stages of the chain use it as left here. `from` is the line the
    // chunk came on: only that line's buffer is searched, and what is found acts on that line's connection. Returns
    // where the chunk, as left here, begins in that line's text (ScanBuffer::streamPosition): a code the emulator meets
    // in it is known by the same place as in the scan.
    qint64 ScanControllerMessages(QByteArray& receivedChunk, LinkLine from = LinkLine::Serial);

    // Each buffer keeps at most this much and the chunk just added: beyond it, the oldest characters go (at least
    // BufferDrop of them) before a chunk is added.
    static constexpr int BufferCap = 50000;
    static constexpr int BufferDrop = 499;

    // The header row of the remote display: 40 characters, followed by the plant's name.
    static constexpr char HeaderEnde[] = " Ende: <E>      Invers: <I>             ";
    static constexpr char HeaderAusstieg[] = "Fernbedienung: Ausstieg mit ";

private:
    struct Keys {
        ScanBuffer::Key escEscE, fernbed, edInfo, offline, fernbedBeendet, headerEnde, headerAusstieg, dots,
            blanksDots, ok, noCarrier, busy, noDialtone, error, lf, connect, username, password, err, okk, neuv,
            fortsetzung, recordingStart;
    };
    enum Header { Ende, Ausstieg };
    // What the scanner keeps of one line.
    struct LineScan {
        explicit LineScan(bool incremental) : buffer(incremental) {}
        ScanBuffer buffer;
        // Where the header of each kind that was acted on last stands (ScanBuffer::streamPosition); -1 none.
        qint64 headerActedOn[2] = {-1, -1};
        // Where the "NO CARRIER" that dropped a call stands: it drops no later call.
        qint64 dropActedOn = -1;
    };

    static int index(LinkLine line) { return line == LinkLine::Tcp ? 1 : 0; }
    ScanBuffer& buffer() { return txtvergl(from_); }
    void clearBuffer() { buffer().clear(); }

    // Remote operation is free for this line: none runs on the other line's open connection.
    bool displayIsOurs() const;
    void remoteOn(bool editor);
    void remoteEnded();
    void remoteHeader(Header header, qsizetype nameOffset, qsizetype needMore);
    void identificationPrompt(ScanBuffer::Key key, qsizetype needMore);
    // A flag that waits for an answer and may have been raised for one line: this line's text answers it.
    bool answersFlag(const bool& flag) const;
    // The modem's answer to a dial (LineConnection::Call): a failure ends the dial's wait; the last word of a dial
    // that was given up says that the modem is back in command mode. Its "NO CARRIER" while its call is online: the
    // call dropped.
    void callAnswers();
    void connectSeen();
    void answer(ScanBuffer::Key key, int16_t code);
    void resumePosition();

    void send(const QByteArray& text);
    void protocolEntry(const QByteArray& entry);
    void setPanel(const QString& text);
    // The name of the plant the connection on this line was made for (the phone book's selection for one no dial
    // made).
    QString plantName() const;

    // The line of the chunk being scanned.
    LinkLine from_ = LinkLine::Serial;
    LineScan lines_[2];
    LinkFields& fields_;
    TerminalLog& log_;
    Hooks hooks_;
    Keys key_{};
};

} // namespace kovar
