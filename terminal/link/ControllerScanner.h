#pragma once

#include "link/LinkFields.h"
#include "link/ScanBuffer.h"
#include "shared/LinkLine.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace kovar {

class TerminalLog;

// The keyword scanner: every chunk that is not captured loses its NUL characters, goes raw to the LOG file while
// time stamps are off, has its umlauts converted and is added to the scan buffer `txtvergl`, which is then searched
// for the controller's and the modem's answers. What the scanner finds sets the shared answer flags and the remote
// operation fields; what it makes happen elsewhere goes out through its hooks, in the order it happens. It never waits
// and never asks: questions and hang-ups are left to the timers it starts.
class ControllerScanner {
public:
    // A hook left empty does nothing (a caller name left empty reads as the empty text).
    struct Hooks {
        // The answers to the scanned text: on the line it came on.
        std::function<void(const QByteArray& text)> send;
        // mnuCloseLog_Click.
        std::function<void()> closeLog;
        // Timer3 on (end of remote operation), Timer4 on (start of remote operation), Timer24 off (dial watchdog).
        std::function<void()> startTimer3;
        std::function<void()> startTimer4;
        std::function<void()> stopTimer24;
        // A "CONNECT" was acted on.
        std::function<void()> connected;
        // The status panel "projekt".
        std::function<void(const QString& text)> setProjectPanel;
        // `txtterm` hidden and the remote display `Picture1` shown and cleared; or the other way round.
        std::function<void()> showRemoteDisplay;
        std::function<void()> showTerminalWindow;
        // EndVisualisationFeed.
        std::function<void()> endVisualisationFeed;
        // An entry for the protocol file.
        std::function<void(const QByteArray& entry)> protocolEntry;
        // Bytes for the collection's run log.
        std::function<void(const QByteArray& bytes)> runLog;
        // The text of the phone book's caller-name field.
        std::function<QByteArray()> callerName;
        // The last step of every scan: protocol recording and BATRAM dump reception, on the buffer as the scan left it.
        std::function<void(ScanBuffer& buffer)> recordAndDump;
    };

    // With `incrementalSearch` off every keyword search runs over the whole buffer (for comparison in tests).
    ControllerScanner(LinkFields& fields, TerminalLog& log, bool incrementalSearch = true);

    Hooks& hooks() { return hooks_; }

    // The hidden scan buffer; waiting code clears it before it sends a command whose answer it waits for.
    ScanBuffer txtvergl;

    // Rewrites `receivedChunk` in place; the later stages of the chain use it as left here. `from` is the line the
    // chunk came on: a flag raised for the other line is not answered by it.
    void ScanControllerMessages(QByteArray& receivedChunk, LinkLine from = LinkLine::Serial);
    // The line the answer being sent goes to (hooks().send): the line whose text it answers.
    LinkLine answerLine() const { return answerLine_; }

    // The buffer keeps at most this much and the chunk just added: beyond it, the oldest characters go (at least
    // BufferDrop of them) before a chunk is added.
    static constexpr int BufferCap = 50000;
    static constexpr int BufferDrop = 499;

    // The header row of the remote display: 40 characters, followed by the plant's name.
    static constexpr char HeaderEnde[] = " Ende: <E>      Invers: <I>             ";
    static constexpr char HeaderAusstieg[] = "Fernbedienung: Ausstieg mit ";

private:
    struct Keys {
        ScanBuffer::Key escEscE, fernbed, edInfo, offline, fernbedBeendet, headerEnde, headerAusstieg, dots,
            blanksDots, ok, noCarrier, lf, connect, username, password, err, okk, neuv, fortsetzung, recordingStart;
    };

    void logRaw(const QByteArray& chunk);
    void remoteOn(bool editor);
    void remoteEnded();
    enum Header { Ende, Ausstieg };
    void remoteHeader(Header header, qsizetype nameOffset, qsizetype needMore);
    void identificationPrompt(ScanBuffer::Key key, qsizetype needMore);
    void connectSeen(qsizetype at);
    void answer(ScanBuffer::Key key, ScanBuffer::Key lineKey, int16_t code);
    void resumePosition();

    // Empties the buffer and the lines' texts.
    void clearBuffer();
    // Where the answer `key` stands: in the buffer, or for a waiter bound to `line` in that line's own text (and only
    // while its text is scanned); -1 when not there.
    qsizetype findAnswer(const std::optional<LinkLine>& line, ScanBuffer::Key key, ScanBuffer::Key lineKey);
    ScanBuffer& ownText() { return lineText_[from_ == LinkLine::Tcp ? 1 : 0]; }

    // Sends an answer to the text at `at` in the buffer: on the line that text came on.
    void sendAnswer(qsizetype at, const QByteArray& text);
    // The line the buffer's text at `index` came on (the chunk's own line for text set from outside).
    LinkLine lineAt(qsizetype index) const;
    void send(const QByteArray& text);
    void protocolEntry(const QByteArray& entry);
    void setPanel(const QString& text);

    // The line of the chunk being scanned.
    LinkLine from_ = LinkLine::Serial;
    // What each line (serial, socket) has brought since the buffer was last emptied, searched for the answers of the
    // waiters bound to that line: text of the other line answers none of them.
    ScanBuffer lineText_[2];
    struct LineKeys {
        ScanBuffer::Key ok, noCarrier, lf, err, okk, neuv, fortsetzung;
    };
    LineKeys lineKey_{};
    // The buffer's resets as the last scan left it: one since then (a transfer emptied it) empties the lines' texts.
    quint64 resetsSeen_ = 0;
    // Where in the buffer's stream each line's text begins (ScanBuffer::streamPosition), one entry per change of line,
    // the oldest first; those wholly dropped from the buffer go.
    struct LineStart {
        qint64 position;
        LinkLine line;
    };
    std::deque<LineStart> lineStarts_;
    LinkLine answerLine_ = LinkLine::Serial;
    LinkFields& fields_;
    TerminalLog& log_;
    Hooks hooks_;
    Keys key_{};
    // Where the header of each kind that was acted on last stands (ScanBuffer::streamPosition); -1 none.
    qint64 headerActedOn_[2] = {-1, -1};
};

} // namespace kovar
