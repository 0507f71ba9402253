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
    : txtvergl(incrementalSearch)
    , fields_(fields)
    , log_(log)
{
    key_.escEscE = txtvergl.add("\x1b\x1b" "E");
    key_.fernbed = txtvergl.add("*FERNBED");
    key_.edInfo = txtvergl.add("*EDINFO");
    key_.offline = txtvergl.add(" - OFFLINE - ");
    key_.fernbedBeendet = txtvergl.add("   Fernbedienung beendet   ");
    key_.headerEnde = txtvergl.add(HeaderEnde);
    key_.headerAusstieg = txtvergl.add(HeaderAusstieg);
    key_.dots = txtvergl.add(kDots);
    key_.blanksDots = txtvergl.add(kBlanksDots);
    key_.ok = txtvergl.add("OK");
    key_.noCarrier = txtvergl.add("NO CARRIER");
    key_.lf = txtvergl.add("\n");
    key_.connect = txtvergl.add("CONNECT");
    key_.username = txtvergl.add("Username:");
    key_.password = txtvergl.add("Password:");
    key_.err = txtvergl.add("ERR");
    key_.okk = txtvergl.add("OKK");
    key_.neuv = txtvergl.add("NEUV2.0");
    key_.fortsetzung = txtvergl.add("Fortsetzung Datei");
    key_.recordingStart = txtvergl.add("\x1b\x1b" "P");
    for (ScanBuffer& line : lineText_) {
        lineKey_.ok = line.add("OK");
        lineKey_.noCarrier = line.add("NO CARRIER");
        lineKey_.lf = line.add("\n");
        lineKey_.err = line.add("ERR");
        lineKey_.okk = line.add("OKK");
        lineKey_.neuv = line.add("NEUV2.0");
        lineKey_.fortsetzung = line.add("Fortsetzung Datei");
    }
}

void ControllerScanner::clearBuffer()
{
    txtvergl.clear();
    for (ScanBuffer& line : lineText_)
        line.clear();
    resetsSeen_ = txtvergl.resets();
}

qsizetype ControllerScanner::findAnswer(const std::optional<LinkLine>& line, ScanBuffer::Key key, ScanBuffer::Key lineKey)
{
    if (!line)
        return txtvergl.find(key);
    return *line == from_ ? ownText().find(lineKey) : -1;
}

void ControllerScanner::sendAnswer(qsizetype at, const QByteArray& text)
{
    answerLine_ = lineAt(at);
    send(text);
}

LinkLine ControllerScanner::lineAt(qsizetype index) const
{
    const qint64 position = txtvergl.streamPosition(index);
    LinkLine line = from_;
    for (const LineStart& start : lineStarts_) {
        if (start.position > position)
            break;
        line = start.line;
    }
    return line;
}

void ControllerScanner::send(const QByteArray& text)
{
    if (hooks_.send)
        hooks_.send(text);
}

void ControllerScanner::protocolEntry(const QByteArray& entry)
{
    if (hooks_.protocolEntry)
        hooks_.protocolEntry(entry);
}

void ControllerScanner::setPanel(const QString& text)
{
    if (hooks_.setProjectPanel)
        hooks_.setProjectPanel(text);
}

void ControllerScanner::ScanControllerMessages(QByteArray& receivedChunk, LinkLine from)
{
    ModuleState& ms = moduleState();
    from_ = from;
    // Set anew by a waiting operation since the last scan (emptied): what each line brought goes with it.
    if (txtvergl.resets() != resetsSeen_) {
        for (ScanBuffer& line : lineText_)
            line.clear();
        resetsSeen_ = txtvergl.resets();
    }

    receivedChunk.removeIf([](char c) { return c == '\0'; });
    // The only step that may wait (its write-error question); the buffer is read after it.
    if (!fields_.timeStamps && log_.isOpen())
        log_.write(receivedChunk);
    platform::convertUmlauts(receivedChunk);

    // The controller's end of a LOG is looked for in the text before this chunk, so it acts one chunk late.
    // The CRs go back on the line that brought the end.
    if (const qsizetype at = txtvergl.find(key_.escEscE); at >= 0) {
        answerLine_ = lineAt(at);
        txtvergl.dropFront(at + 3);
        if (hooks_.closeLog)
            hooks_.closeLog();
        send("\r");
        send("\r");
    }

    // The oldest characters go in steps of 499; a buffer that long chunks took further past the cap keeps its last
    // BufferCap, so that it never holds more than those and one chunk.
    const auto cap = [](ScanBuffer& buffer) {
        if (buffer.size() > BufferCap)
            buffer.dropFront(std::max<qsizetype>(BufferDrop, buffer.size() - BufferCap));
    };
    cap(txtvergl);
    const qint64 start = txtvergl.streamPosition(txtvergl.size());
    if (lineStarts_.empty() || lineStarts_.back().line != from)
        lineStarts_.push_back({start, from});
    // Only the newest start at or before the buffer's first character is still needed.
    while (lineStarts_.size() > 1 && lineStarts_[1].position <= txtvergl.streamPosition(0))
        lineStarts_.pop_front();
    txtvergl.append(receivedChunk);
    cap(ownText());
    ownText().append(receivedChunk);

    // From here on, a step that clears the buffer hides every later keyword of this buffer.
    if (txtvergl.find(key_.fernbed) >= 0) {
        if (!fields_.remoteActive) {
            remoteOn(false);
            protocolEntry(EntryProtocol::remoteEntry());
        }
        clearBuffer();
    }
    if (txtvergl.find(key_.edInfo) >= 0) {
        remoteOn(true);
        clearBuffer();
    }
    for (ScanBuffer::Key end : {key_.offline, key_.fernbedBeendet}) {
        if (txtvergl.find(end) >= 0) {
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

    // A modem that has dropped its carrier answers as well: it is back in command mode, hung up.
    if (ms.awaitingModemOk
        && (findAnswer(ScannerFlag::lineOf(ms.awaitingModemOk), key_.ok, lineKey_.ok) >= 0
            || findAnswer(ScannerFlag::lineOf(ms.awaitingModemOk), key_.noCarrier, lineKey_.noCarrier) >= 0)) {
        ms.awaitingModemOk = false;
        clearBuffer();
    }
    if (ms.awaitingLineFeed && findAnswer(ScannerFlag::lineOf(ms.awaitingLineFeed), key_.lf, lineKey_.lf) >= 0) {
        ms.awaitingLineFeed = false;
        clearBuffer();
    }

    if (const qsizetype at = txtvergl.find(key_.connect); at >= 0)
        connectSeen(at);

    if (ms.connectAgeTicks < 15) {
        if (txtvergl.find(key_.username) >= 0) {
            ms.usernamePromptSeen = true;
            clearBuffer();
        }
        if (txtvergl.find(key_.password) >= 0) {
            ms.passwordPromptSeen = true;
            clearBuffer();
        }
    }

    // The transfer answers belong to a protocol while it is recorded, also to one whose start stands in this buffer
    // (it starts at the end of this scan): clearing the buffer for them would lose the start.
    if (!ms.protocolRecording && txtvergl.find(key_.recordingStart) < 0) {
        answer(key_.err, lineKey_.err, 1);
        answer(key_.okk, lineKey_.okk, 2);
        answer(key_.neuv, lineKey_.neuv, 10);
    }

    if (ms.awaitingResumePosition)
        resumePosition();

    if (hooks_.recordAndDump)
        hooks_.recordAndDump(txtvergl);
}

void ControllerScanner::remoteOn(bool editor)
{
    fields_.remoteActive = true;
    if (hooks_.showRemoteDisplay)
        hooks_.showRemoteDisplay();
    fields_.edInfoMode = editor;
    fields_.emulatorState = 0;
    fields_.cursorRow = 1;
    fields_.cursorCol = 1;
}

void ControllerScanner::remoteEnded()
{
    setPanel(QStringLiteral("online mit: ") + moduleState().projectName);
    // Also right after the toolbar ended remote operation: the controller's confirmation then ends the connection.
    if (!fields_.remoteActive && !fields_.remoteJustEnded)
        return;
    fields_.terminalOutputOn = false;
    if (hooks_.startTimer3)
        hooks_.startTimer3();
    fields_.remoteActive = false;
    if (hooks_.showTerminalWindow)
        hooks_.showTerminalWindow();
    if (hooks_.endVisualisationFeed)
        hooks_.endVisualisationFeed();
}

void ControllerScanner::remoteHeader(Header header, qsizetype nameOffset, qsizetype needMore)
{
    const qsizetype at = txtvergl.find(header == Ende ? key_.headerEnde : key_.headerAusstieg);
    // `at` is 0-based: the header may start at the buffer's first 40 positions.
    if (at < 0 || at >= 40 || txtvergl.size() <= at + needMore)
        return;
    // The buffer keeps a header until a clearing keyword comes: the chunks after it do not act on it again.
    const qint64 position = txtvergl.streamPosition(at);
    if (headerActedOn_[header] == position)
        return;
    headerActedOn_[header] = position;
    ModuleState& ms = moduleState();
    // The name as received; a shorter rest of the buffer gives a shorter name.
    ms.projectName = platform::fromCp1252(txtvergl.text().mid(at + nameOffset, 40));
    setPanel(QStringLiteral("Fernbed.: ") + ms.projectName);
    if (!fields_.remoteActive)
        protocolEntry(EntryProtocol::remoteEntry());
}

void ControllerScanner::identificationPrompt(ScanBuffer::Key key, qsizetype needMore)
{
    const qsizetype at = txtvergl.find(key);
    if (at < 0 || txtvergl.size() <= at + needMore)
        return;
    // The controller asks who calls; the answer goes without CR, to the line that asked.
    sendAnswer(at, hooks_.callerName ? hooks_.callerName() : QByteArray());
    clearBuffer();
}

void ControllerScanner::connectSeen(qsizetype at)
{
    ModuleState& ms = moduleState();
    if (hooks_.stopTimer24)
        hooks_.stopTimer24();
    if (hooks_.connected)
        hooks_.connected();
    sendAnswer(at, QByteArray(1, '\x11'));
    // The collection's CONNECT comes on the line its entry was dialled on.
    const std::optional<LinkLine> collectionLine = ScannerFlag::lineOf(ms.autoCollectAwaitingConnect);
    if (ms.autoCollectAwaitingConnect && (!collectionLine || *collectionLine == lineAt(at))) {
        clearBuffer();
        ms.autoCollectAwaitingConnect = false;
        if (ms.autoCollectLogOn && hooks_.runLog)
            hooks_.runLog(CollectionRunLog::connectLine());
    } else {
        if (ms.tcpResetActive) {
            // The pool's CONNECT after a controller reset reconnected: the plant's login prompts count again from
            // now on, and no remote operation starts in the middle of the restart.
            ms.connectAgeTicks = 0;
        } else if (ms.dialAgeTicks < 31 && hooks_.startTimer4) {
            // Remote operation follows only a dial of the last minute or so.
            hooks_.startTimer4();
        }
        clearBuffer();
    }
    protocolEntry(EntryProtocol::connectEntry());
}

void ControllerScanner::answer(ScanBuffer::Key key, ScanBuffer::Key lineKey, int16_t code)
{
    ModuleState& ms = moduleState();
    // Codes of the other line answer no transfer.
    if (findAnswer(ms.answerLine, key, lineKey) < 0)
        return;
    ms.answerCode = code;
    ms.awaitingAnswer = false;
    clearBuffer();
}

void ControllerScanner::resumePosition()
{
    const std::optional<LinkLine> line = ScannerFlag::lineOf(moduleState().awaitingResumePosition);
    const qsizetype at = findAnswer(line, key_.fortsetzung, lineKey_.fortsetzung);
    if (at < 8)
        return;
    // The eight characters in front of the text are the position; anything else leaves the flag set and the buffer
    // as it is, for a later chunk or a new request.
    const QByteArray& text = line ? ownText().text() : txtvergl.text();
    const QByteArray field = text.mid(at - 8, 8).trimmed();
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
