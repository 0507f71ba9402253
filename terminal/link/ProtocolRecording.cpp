#include "link/ProtocolRecording.h"

#include "shared/EntryProtocol.h"
#include "shared/FileNumbers.h"
#include "shared/ModuleState.h"

#include <algorithm>
#include <array>

namespace kovar {

ProtocolRecording::ProtocolRecording(std::span<ScanBuffer* const> buffers)
    : startKey_(ScanBuffer::add(buffers, "\x1b\x1b" "P"))
    , endKey_(ScanBuffer::add(buffers, "\x1b\x1b" "O"))
{
}

ProtocolRecording::ProtocolRecording(ScanBuffer& buffer) : ProtocolRecording(std::array{&buffer})
{
}

qint64& ProtocolRecording::takenThrough(LinkLine line)
{
    return takenThrough_[line == LinkLine::Tcp ? 1 : 0];
}

void ProtocolRecording::take(LinkLine line, qint64 through)
{
    qint64& taken = takenThrough(line);
    taken = std::max(taken, through);
}

LinkLine ProtocolRecording::line() const
{
    return moduleState().protocolRecordingLine;
}

ProtocolRecording::~ProtocolRecording()
{
    if (numberHeld_)
        releaseFileNumber(protocolFileNumber);
}

void ProtocolRecording::send(const QByteArray& text)
{
    if (hooks_.send)
        hooks_.send(text);
}

void ProtocolRecording::start(LinkLine line, std::optional<qint64> codeAt)
{
    ModuleState& ms = moduleState();
    if (codeAt && *codeAt <= takenThrough(line))
        return;
    // A running recording keeps its line; a start of the other line's changes nothing of it.
    if (!ms.protocolRecording)
        ms.protocolRecordingLine = line;
    const QString file = hooks_.protocolFile ? hooks_.protocolFile(ms.protocolRecordingLine)
                         : ms.protocolFileValid ? ms.protocolFilePath
                                                : QString();
    // A code that starts a recording or shows the warning is taken; one that meets a running recording is left to the
    // scan, which meets it again once that recording has ended.
    if (codeAt && (file.isEmpty() || !ms.protocolRecording))
        take(line, *codeAt);
    if (file.isEmpty()) {
        if (hooks_.showWarning)
            hooks_.showWarning(true);
        if (hooks_.runCountdown)
            hooks_.runCountdown(true);
        protocolCountdown = WarningSeconds;
        return;
    }
    if (ms.protocolRecording)
        return;
    ms.protocolRecording = true;
    protocolFileNumber = freeFileNumber();
    holdFileNumber(protocolFileNumber);
    numberHeld_ = true;
    path_ = file;
    failureReported_ = false;
    // Opened for writing now, so that a file that cannot be written is reported when the recording starts.
    write({});
    if (hooks_.showWriting)
        hooks_.showWriting(true);
    if (hooks_.runCountdown)
        hooks_.runCountdown(true);
    protocolCountdown = RecordingSeconds;
}

void ProtocolRecording::write(const QByteArray& bytes)
{
    QString reason;
    if (EntryProtocol::appendAt(path_, bytes, &reason) || failureReported_)
        return;
    // The controller is not told: the recording runs on and ends as it would, only this one message is shown.
    failureReported_ = true;
    if (hooks_.reportFailure)
        hooks_.reportFailure(path_, reason);
}

void ProtocolRecording::close(const QByteArray& text)
{
    if (!text.isEmpty())
        write(text);
    write(EntryProtocol::recordingEnd());
    moduleState().protocolRecording = false;
    releaseFileNumber(protocolFileNumber);
    numberHeld_ = false;
}

void ProtocolRecording::acknowledge()
{
    send(QByteArray(1, '\b'));
    if (hooks_.runCountdown)
        hooks_.runCountdown(false);
}

void ProtocolRecording::end(const QByteArray& text)
{
    if (!moduleState().protocolRecording)
        return;
    close(text);
    acknowledge();
}

void ProtocolRecording::scan(ScanBuffer& buffer, LinkLine line)
{
    ModuleState& ms = moduleState();
    if (const qsizetype at = buffer.find(startKey_); at >= 0) {
        const qint64 codeAt = buffer.streamPosition(at + 2);
        buffer.dropFront(at + 3);
        start(line, codeAt);
    }

    if (ms.protocolRecording && ms.protocolRecordingLine == line) {
        // The end code is looked for before anything is written: text behind it, in the same chunk, is no part of
        // the record.
        if (const qsizetype at = buffer.find(endKey_); at >= 0) {
            const QByteArray text = buffer.text().left(at);
            // Taken with everything in front of it: a start code in the protocol's text starts nothing later, and
            // neither the end code nor the text recorded before it stays to be read again.
            take(line, buffer.streamPosition(at + 2));
            buffer.dropFront(at + 3);
            end(text);
        } else {
            const qsizetype n = buffer.size();
            if (n > FlushAbove) {
                const qsizetype flushed = n - KeepChars;
                protocolCharsWritten += int32_t(flushed);
                write(buffer.text().left(flushed));
                buffer.dropFront(flushed);
            }
            if (protocolCharsWritten > CharLimit)
                end({});
        }
    }

    if (!ms.protocolRecording) {
        protocolCharsWritten = 0;
        if (hooks_.showWriting)
            hooks_.showWriting(false);
    }
}

void ProtocolRecording::countdownTick()
{
    protocolCountdown -= 1;
    if (protocolCountdown >= 1) {
        if (hooks_.setCountdownTexts)
            hooks_.setCountdownTexts(
                QStringLiteral("Protokoll wird in Datei geschrieben   ") + QString::number(protocolCountdown),
                QStringLiteral("ACHTUNG!!!  keine Protokolldatei ausgewählt   ") + QString::number(protocolCountdown));
        return;
    }
    if (hooks_.showWarning)
        hooks_.showWarning(false);
    // A mere warning ends with Chr(8) as well.
    if (moduleState().protocolRecording)
        close({});
    acknowledge();
}

} // namespace kovar
