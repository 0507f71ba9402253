#include "link/ControllerScanner.h"

#include "link/TerminalLog.h"
#include "shared/CollectionRunLog.h"
#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/ScannerFlag.h"

#include "platform/Text.h"

#include <algorithm>

namespace kovar {

namespace {

// The identification prompts: 34 dots, or two blanks and 32 dots.
const QByteArray kDots(34, '.');
const QByteArray kBlanksDots = QByteArray(2, ' ') + QByteArray(32, '.');

static_assert(sizeof(ControllerScanner::HeaderEnde) - 1 == 40);
static_assert(sizeof(ControllerScanner::HeaderAusstieg) - 1 == 28);

} // namespace

ControllerScanner::ControllerScanner(LinkFields& fields, TerminalLog& log, bool incrementalSearch)
    : lines_{LineScan(incrementalSearch), LineScan(incrementalSearch)}
    , fields_(fields)
    , log_(log)
{
    const std::array<ScanBuffer*, 2> both = buffers();
    const auto add = [&both](const QByteArray& keyword) { return ScanBuffer::add(both, keyword); };
    key_.escEscE = add("\x1b\x1b" "E");
    key_.fernbed = add("*FERNBED");
    key_.edInfo = add("*EDINFO");
    key_.offline = add(" - OFFLINE - ");
    key_.fernbedBeendet = add("   Fernbedienung beendet   ");
    key_.headerEnde = add(HeaderEnde);
    key_.headerAusstieg = add(HeaderAusstieg);
    key_.dots = add(kDots);
    key_.blanksDots = add(kBlanksDots);
    key_.ok = add("OK");
    key_.noCarrier = add("NO CARRIER");
    key_.busy = add("BUSY");
    key_.noDialtone = add("NO DIALTONE");
    key_.error = add("ERROR");
    key_.lf = add("\n");
    key_.connect = add("CONNECT");
    key_.username = add("Username:");
    key_.password = add("Password:");
    key_.err = add("ERR");
    key_.okk = add("OKK");
    key_.neuv = add("NEUV2.0");
    key_.fortsetzung = add("Fortsetzung Datei");
    key_.recordingStart = add("\x1b\x1b" "P");
}

void ControllerScanner::send(const QByteArray& text)
{
    if (hooks_.send)
        hooks_.send(from_, text);
}

void ControllerScanner::protocolEntry(const QByteArray& entry)
{
    if (hooks_.protocolEntry)
        hooks_.protocolEntry(from_, entry);
}

QString ControllerScanner::plantName() const
{
    return plantOf(fields_.lines.on(from_)).name;
}

void ControllerScanner::setPanel(const QString& text)
{
    if (hooks_.setProjectPanel)
        hooks_.setProjectPanel(text);
}

bool ControllerScanner::answersFlag(const bool& flag) const
{
    const std::optional<LinkLine> line = ScannerFlag::lineOf(flag);
    return !line || *line == from_;
}

bool ControllerScanner::displayIsOurs() const
{
    // The other line's remote operation keeps the display, also behind the terminal window, while its line is open.
    const LineConnection& other = fields_.lines.other(from_);
    const LinkLine otherLine = other.line();
    return !other.remoteRunning() || (hooks_.lineOpen && !hooks_.lineOpen(otherLine));
}

qint64 ControllerScanner::ScanControllerMessages(QByteArray& receivedChunk, LinkLine from)
{
    ModuleState& ms = moduleState();
    from_ = from;
    ScanBuffer& text = buffer();

    receivedChunk.removeIf([](char c) { return c == '\0'; });
    // The only step that may wait (its write-error question); the buffer is read after it.
    if (!fields_.timeStamps && log_.isOpen())
        log_.write(receivedChunk);
    platform::convertUmlauts(receivedChunk);

    // The controller's end of a LOG is looked for in this line's text before this chunk, so it acts when the same
    // line says more. The CRs go back on that line.
    if (const qsizetype at = text.find(key_.escEscE); at >= 0) {
        text.dropFront(at + 3);
        if (hooks_.closeLog)
            hooks_.closeLog();
        send("\r");
        send("\r");
    }

    // The oldest characters go in steps of 499; a buffer that long chunks took further past the cap keeps its last
    // BufferCap, so that it never holds more than those and one chunk.
    if (text.size() > BufferCap)
        text.dropFront(std::max<qsizetype>(BufferDrop, text.size() - BufferCap));
    const qint64 chunkAt = text.streamPosition(text.size());
    text.append(receivedChunk);

    // From here on, a step that clears the buffer hides every later keyword of this line's buffer.
    if (text.find(key_.fernbed) >= 0) {
        if (displayIsOurs() && !fields_.lines.on(from_).remoteShown()) {
            remoteOn(false);
            protocolEntry(EntryProtocol::remoteEntry());
        }
        clearBuffer();
    }
    if (text.find(key_.edInfo) >= 0) {
        // The editor cursor of the other line's remote operation is none of this line's business.
        if (displayIsOurs())
            remoteOn(true);
        clearBuffer();
    }
    for (ScanBuffer::Key end : {key_.offline, key_.fernbedBeendet}) {
        if (text.find(end) >= 0) {
            remoteEnded();
            clearBuffer();
        }
    }

    // The remote display's header rows carry the plant's name; they count only near the buffer's start, and only
    // once the name can be there.
    remoteHeader(Ende, 40, 80);
    remoteHeader(Ausstieg, 35, 71);

    identificationPrompt(key_.dots, 37);
    identificationPrompt(key_.blanksDots, 21);

    callAnswers();

    // A waiter bound to one line is answered by that line's text only; the other line's stays in its own buffer. A
    // modem that has dropped its carrier answers as well: it is back in command mode, hung up.
    if (ms.awaitingModemOk && answersFlag(ms.awaitingModemOk)
        && (text.find(key_.ok) >= 0 || text.find(key_.noCarrier) >= 0)) {
        ms.awaitingModemOk = false;
        clearBuffer();
    }
    if (ms.awaitingLineFeed && answersFlag(ms.awaitingLineFeed) && text.find(key_.lf) >= 0) {
        ms.awaitingLineFeed = false;
        clearBuffer();
    }

    if (text.find(key_.connect) >= 0)
        connectSeen();

    // The login that waits for the prompts is the socket's: the serial line's prompts stay in its buffer.
    if (ms.connectAgeTicks < 15 && from_ == LinkLine::Tcp) {
        if (text.find(key_.username) >= 0) {
            ms.usernamePromptSeen = true;
            clearBuffer();
        }
        if (text.find(key_.password) >= 0) {
            ms.passwordPromptSeen = true;
            clearBuffer();
        }
    }

    // The transfer answers belong to a protocol while this line's text is recorded, also to one whose start stands
    // in this buffer (it starts at the end of this scan): clearing the buffer for them would lose the start. A
    // recording of the other line's text hides none of them.
    const bool recorded = ms.protocolRecording && ms.protocolRecordingLine == from_;
    if (!recorded && text.find(key_.recordingStart) < 0) {
        answer(key_.err, 1);
        answer(key_.okk, 2);
        answer(key_.neuv, 10);
    }

    if (ms.awaitingResumePosition && answersFlag(ms.awaitingResumePosition))
        resumePosition();

    if (hooks_.recordAndDump)
        hooks_.recordAndDump(text, from_);
    return chunkAt;
}

void ControllerScanner::remoteOn(bool editor)
{
    fields_.lines.startRemote(from_);
    if (hooks_.showRemoteDisplay)
        hooks_.showRemoteDisplay();
    fields_.edInfoMode = editor;
    fields_.emulatorState = 0;
    fields_.cursorRow = 1;
    fields_.cursorCol = 1;
}

void ControllerScanner::remoteEnded()
{
    // Remote operation running (shown or behind the terminal window), or just ended by the toolbar, belongs to one
    // line's connection: the other line's end text changes nothing of it, not even the status panel that shows its
    // plant.
    LineConnection& ours = fields_.lines.on(from_);
    const bool remote = ours.remoteRunning() || ours.remoteJustEnded();
    if (!remote && (!displayIsOurs() || fields_.lines.other(from_).remoteJustEnded()))
        return;
    setPanel(QStringLiteral("online mit: ") + plantName());
    // Also right after the toolbar ended remote operation: the controller's confirmation then ends the connection.
    if (!remote)
        return;
    // Only this line's text stays out of the terminal window until Timer3; the other line's goes on. The answer to a
    // hang-up's own "E"s ends the remote operation and arms nothing.
    if (ours.remoteEndedByController() && hooks_.startTimer3)
        hooks_.startTimer3(from_);
    if (hooks_.showTerminalWindow)
        hooks_.showTerminalWindow();
    if (hooks_.endVisualisationFeed)
        hooks_.endVisualisationFeed();
}

void ControllerScanner::remoteHeader(Header header, qsizetype nameOffset, qsizetype needMore)
{
    ScanBuffer& text = buffer();
    const qsizetype at = text.find(header == Ende ? key_.headerEnde : key_.headerAusstieg);
    // `at` is 0-based: the header may start at the buffer's first 40 positions.
    if (at < 0 || at >= 40 || text.size() <= at + needMore)
        return;
    // The buffer keeps a header until a clearing keyword comes: the chunks after it do not act on it again.
    qint64& actedOn = lines_[index(from_)].headerActedOn[header];
    const qint64 position = text.streamPosition(at);
    if (actedOn == position)
        return;
    actedOn = position;
    // The plant of the other line's remote operation keeps its name.
    if (!displayIsOurs())
        return;
    ModuleState& ms = moduleState();
    // The name as received; a shorter rest of the buffer gives a shorter name. The plant names itself: the status bar
    // shows that name for its connection from now on.
    ms.projectName = platform::fromCp1252(text.text().mid(at + nameOffset, 40));
    fields_.lines.on(from_).plantNamed(ms.projectName);
    setPanel(QStringLiteral("Fernbed.: ") + ms.projectName);
    if (!fields_.remoteActive())
        protocolEntry(EntryProtocol::remoteEntry());
}

void ControllerScanner::identificationPrompt(ScanBuffer::Key key, qsizetype needMore)
{
    const qsizetype at = buffer().find(key);
    if (at < 0 || buffer().size() <= at + needMore)
        return;
    // The controller asks who calls; the answer goes without CR, to the line that asked.
    send(hooks_.callerName ? hooks_.callerName() : QByteArray());
    clearBuffer();
}

void ControllerScanner::callAnswers()
{
    LineConnection& connection = fields_.lines.on(from_);
    const LineConnection::Call call = connection.call();
    if (call == LineConnection::Call::Online) {
        // The modem is back in command mode by itself: the call dropped, and everything that ran over it ends. One
        // "NO CARRIER" drops one call: it stays in the buffer and drops no later one.
        ScanBuffer& text = buffer();
        const qsizetype at = text.find(key_.noCarrier);
        if (at < 0)
            return;
        qint64& actedOn = lines_[index(from_)].dropActedOn;
        const qint64 position = text.streamPosition(at);
        if (actedOn == position)
            return;
        actedOn = position;
        connection.callDropped();
        return;
    }
    if (call != LineConnection::Call::Dialling && call != LineConnection::Call::StoppingDial)
        return;
    ScanBuffer& text = buffer();
    const auto has = [&text](ScanBuffer::Key key) { return text.find(key) >= 0; };
    if (call == LineConnection::Call::Dialling) {
        if (has(key_.noCarrier) || has(key_.busy) || has(key_.noDialtone) || has(key_.error))
            connection.dialAnswered(LineConnection::Answer::Failure);
        return;
    }
    // A modem stopped while it dialled says so, or reports how the dial ended: either way it takes commands again, and
    // the stop that waits for its "OK" is answered.
    const bool failed = has(key_.busy) || has(key_.noDialtone);
    if (!failed && !has(key_.noCarrier) && !has(key_.ok))
        return;
    connection.dialAnswered(failed || has(key_.noCarrier) ? LineConnection::Answer::Failure
                                                          : LineConnection::Answer::LastWord);
    ModuleState& ms = moduleState();
    if (failed && ms.awaitingModemOk && answersFlag(ms.awaitingModemOk)) {
        ms.awaitingModemOk = false;
        clearBuffer();
    }
}

void ControllerScanner::connectSeen()
{
    ModuleState& ms = moduleState();
    LineConnection& connection = fields_.lines.on(from_);
    if (!connection.dialAnswered(LineConnection::Answer::Connect)) {
        // The CONNECT of a dial that was replaced or hung up, or one that meets a hang-up: the modem is online (a dial
        // hangs it up first), and nothing else follows from it: no greeting, no remote operation, no collection, no
        // protocol line.
        clearBuffer();
        return;
    }
    if (hooks_.stopTimer24)
        hooks_.stopTimer24(from_);
    send(QByteArray(1, '\x11'));
    // The collection's CONNECT comes on the line its entry was dialled on; before the dial no line's counts.
    const bool collections = ms.autoCollectAwaitingConnect && answersFlag(ms.autoCollectAwaitingConnect)
                             && !ScannerFlag::lineToCome(ms.autoCollectAwaitingConnect);
    if (collections) {
        clearBuffer();
        ms.autoCollectAwaitingConnect = false;
        if (ms.autoCollectLogOn && hooks_.runLog)
            hooks_.runLog(CollectionRunLog::connectLine());
    } else {
        if (ms.tcpResetActive && from_ == LinkLine::Tcp) {
            // The pool's CONNECT after a controller reset reconnected: the plant's login prompts count again from
            // now on, and no remote operation starts in the middle of the restart.
            ms.connectAgeTicks = 0;
        } else if (connection.dialRecent() && hooks_.startTimer4) {
            // Remote operation follows only a dial of the last minute or so on this line, on the connection that said
            // CONNECT.
            hooks_.startTimer4(from_);
        }
        clearBuffer();
    }
    protocolEntry(EntryProtocol::connectEntry());
}

void ControllerScanner::answer(ScanBuffer::Key key, int16_t code)
{
    ModuleState& ms = moduleState();
    // Codes of the other line answer no transfer; they stay in that line's buffer.
    if (ms.answerLine && *ms.answerLine != from_)
        return;
    if (buffer().find(key) < 0)
        return;
    ms.answerCode = code;
    ms.awaitingAnswer = false;
    clearBuffer();
}

void ControllerScanner::resumePosition()
{
    const qsizetype at = buffer().find(key_.fortsetzung);
    if (at < 8)
        return;
    // The eight characters in front of the text are the position; anything else leaves the flag set and the buffer
    // as it is, for a later chunk or a new request.
    const QByteArray field = buffer().text().mid(at - 8, 8).trimmed();
    if (field.isEmpty())
        return;
    for (char c : field)
        if (c < '0' || c > '9')
            return;
    ModuleState& ms = moduleState();
    ms.transferPosition = int32_t(field.toLong());
    ms.awaitingResumePosition = false;
}

} // namespace kovar
