/*
 * Sends a file to the controller in frames that the controller acknowledges. run, after a file
 * dialog, and runFile both admit the transfer on a line; transferUnder then binds the watch and
 * points answerLine at that line. transfer opens and size-checks the file, and announce sends
 * Ctrl-A and the member's command and then chooses between resume, TY and block framing.
 * sendBlockFrames and sendTyFrames repeat each frame through send, wait and judge until the
 * controller's final OK, a stop or a dead link, and every path from transfer onwards ends in
 * close. The first error from reading, pacing or sending waits in pendingError_, is shown once and
 * marks the transfer failed.
 */
#include "transfer/AckTransfer.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"


#include <algorithm>
#include <utility>
#include <limits>

namespace kovar::transfer {

const QString& AckTransfer::BusyText = RefusalTexts::Busy;
const QString& AckTransfer::RecordingText = RefusalTexts::Recording;
const QString& AckTransfer::NoLinkText = RefusalTexts::NoLink;
const QString AckTransfer::CancelText = QStringLiteral("Abbruch durch Benutzer");
const QString AckTransfer::NoResumePositionText = QStringLiteral("Keine Fortsetzungsposition vom Regler erhalten.");
const QString AckTransfer::BadResumePositionText = QStringLiteral("Ungültige Fortsetzungsposition: ");
const QString& AckTransfer::TooLargeText = RefusalTexts::TooLarge;

namespace {

// The output-buffer wait goes on while this many characters or more wait to leave.
constexpr int kPacingLimit = 100;

} // namespace

// watch_ starts unbound; transferUnder binds it to the admitted hold for the length of one
// transfer.
AckTransfer::AckTransfer(const TransferMember& member, TransferHost& host) : member_(member), host_(host), watch_(host)
{
}

// argument_ is kept for member_.command in announce. Admission comes first, and a refused transfer
// returns before the line is touched or a dialog is opened.
AckTransfer::Outcome AckTransfer::run(int argument, const ControllerOperationGate::Hold* under)
{
    argument_ = argument;
    ControllerOperationGate::Hold hold;
    if (!admitTransfer(host_, member_.name, under, hold))
        return Outcome::Refused;
    // The scan buffer of the transfer's line.
    host_.useLine(hold.line());
    host_.clearScanBuffer();
    ScannerFlag::clearUnheld(moduleState().awaitingModemOk);
    std::optional<QString> path;
    {
        // The transfer owns the line from its menu item on: it keeps it while its file is chosen.
        const ControllerOperationGate::KeptForAnswer kept;
        path = chooseFile();
    }
    if (!path)
        return Outcome::Cancelled;
    // The connection it was to go on may have ended while the dialog was open: then nothing is sent.
    if (!host_.alive() || hold.connectionEnded())
        return Outcome::Stopped;
    return transferUnder(hold, *path);
}

// Takes the path as given, without the dialog and without clearing the scan buffer; argument_
// keeps its current value.
AckTransfer::Outcome AckTransfer::runFile(const QString& path, const ControllerOperationGate::Hold* under)
{
    ControllerOperationGate::Hold hold;
    if (!admitTransfer(host_, member_.name, under, hold))
        return Outcome::Refused;
    return transferUnder(hold, path);
}

// The previous answerLine is put back after the transfer, and the watch is unbound before the hold
// it points to goes out of scope.
AckTransfer::Outcome AckTransfer::transferUnder(const ControllerOperationGate::Hold& hold, const QString& path)
{
    watch_.bindTo(&hold);
    // Only its own line's answer codes answer the frames.
    ModuleState& ms = moduleState();
    const std::optional<LinkLine> answersBefore = std::exchange(ms.answerLine, hold.line());
    const Outcome outcome = transfer(path);
    moduleState().answerLine = answersBefore;
    watch_.bindTo(nullptr);
    return outcome;
}

// The dialog opens in the path last chosen for this member's slot, and .at() throws when
// member_.slot is outside the stored array. A cancelled dialog shows CancelText and gives nothing.
std::optional<QString> AckTransfer::chooseFile()
{
    Variant& slot = settings().terminal.lastTransferPaths.at(static_cast<std::size_t>(member_.slot));
    platform::FileDialogRequest request;
    request.title = member_.dialogTitle;
    request.filter = member_.filter;
    request.initDir = slot.toString();
    const std::optional<QString> chosen = chooseExistingFile(request);
    if (!chosen) {
        showExclamation(CancelText);
        return std::nullopt;
    }
    // In memory only: the settings files get it at the next saveeinst.
    slot = Variant::fromText(*chosen);
    return chosen;
}

// Resets the sum, the pending error, the failure mark and the watch, so nothing carries over from
// an earlier transfer. When the file cannot be used, the checksum line shows 0 for block transfers
// and no number for TY.
AckTransfer::Outcome AckTransfer::transfer(const QString& path)
{
    totalSum_ = 0;
    pendingError_.clear();
    failed_ = false;
    watch_.reset();

    file_.setFileName(platform::hostPath(path));
    if (!file_.open(QIODevice::ReadOnly)) {
        showExclamation(file_.errorString());
        return close(Outcome::OpenFailed, member_.kind != FrameKind::Ty);
    }
    // The counters that the progress dialog and the frames share are 32-bit; a TY position runs a frame beyond.
    const qint64 length = file_.size();
    // For TY the reported position is the offset plus a full frame, so the limit leaves one frame
    // of room: with a tyFrameSize of 512 the file may be at most 2147483135 bytes long.
    const qint64 limit = std::numeric_limits<int32_t>::max() - (member_.kind == FrameKind::Ty ? member_.tyFrameSize : 0);
    if (length > limit) {
        showExclamation(TooLargeText + path);
        return close(Outcome::OpenFailed, member_.kind != FrameKind::Ty);
    }
    return announce(path);
}

AckTransfer::Outcome AckTransfer::announce(const QString& path)
{
    ModuleState& ms = moduleState();
    const qint64 length = file_.size();
    ms.transferErrors = 0;
    ms.transferStop = false;
    host_.showProgress(member_.labelPrefix + path);
    watch_.watchFromNow();

    // Ctrl-A (0x01), a pause, then the command ended by a carriage return.
    send(QByteArray(1, '\x01'));
    if (!wait(member_.ctrlAPause, platform::WaitKind::Pause))
        return close(Outcome::Stopped);
    // A stale answer or stale text in the scan buffer must not be taken for the controller's reply to this command.
    ms.answerCode = 0;
    host_.clearScanBuffer();
    send(member_.command(argument_) + '\r');

    // A resume transfer waits for the controller's position instead of an answer code and always
    // uses the new text layout.
    if (member_.resume) {
        qint64 startOffset = 0;
        if (!awaitResumePosition(length, startOffset))
            return close(stoppedOrFailed());
        layout_ = TextLayout::New;
        return sendBlockFrames(length, startOffset);
    }

    // For TY the awaiting-answer flag is raised before the wait and kept in answer_ until close
    // releases it.
    if (member_.kind == FrameKind::Ty)
        answer_ = ScannerFlag(ms.awaitingAnswer, watch_.line());
    // An answer code above 8 within newLayoutWait ends the wait early; the same code later selects
    // the new layout for text transfers.
    wait(member_.newLayoutWait, platform::WaitKind::Answer, [&ms] { return ms.answerCode > 8 || ms.transferStop; });
    if (watch_.dead())
        return close(Outcome::Stopped);
    if (member_.kind == FrameKind::Ty)
        return sendTyFrames(length);
    if (member_.kind == FrameKind::Binary)
        return sendBlockFrames(length, 0);

    const bool answered = ms.answerCode > 8;
    // Text layout: New when the controller answered above 8 or the member forces AlwaysNew,
    // otherwise Old.
    layout_ = answered || member_.layout == TransferMember::Layout::AlwaysNew ? TextLayout::New : TextLayout::Old;
    if (member_.layoutNote == TransferMember::LayoutNote::Always
        || (member_.layoutNote == TransferMember::LayoutNote::WhenAnswered && answered))
        host_.appendToTerminal(QStringLiteral("neues Format"));
    return sendBlockFrames(length, 0);
}

bool AckTransfer::awaitResumePosition(qint64 length, qint64& startOffset)
{
    ModuleState& ms = moduleState();
    // The flag goes with this wait, however it ends.
    const ScannerFlag awaiting(ms.awaitingResumePosition, watch_.line());
    wait(6000, platform::WaitKind::Answer, [&] { return !awaiting.waiting() || ms.transferStop; });
    // Only a wait that ran out counts as a failure; a dead link or a user stop returns false
    // without failed_, so the outcome becomes Stopped.
    if (watch_.dead() || ms.transferStop || awaiting.waiting()) {
        const bool noAnswer = !watch_.dead() && !ms.transferStop;
        if (noAnswer) {
            showExclamation(NoResumePositionText);
            failed_ = true;
        }
        return false;
    }
    const qint64 p = ms.transferPosition;
    // The position is 1-based: 1 starts at byte 0, and length + 1 starts at the end, after which
    // the loop sends one frame with no data.
    if (p < 1 || p > length + 1) {
        showExclamation(BadResumePositionText + QString::number(p));
        failed_ = true;
        return false;
    }
    startOffset = p - 1;
    if (!file_.seek(startOffset)) {
        showExclamation(file_.errorString());
        failed_ = true;
        return false;
    }
    host_.appendToTerminal(QString::fromLatin1(padded(static_cast<std::uint64_t>(p), 8)) + QStringLiteral("  \r\n\r\n"));
    return true;
}

// A short read is padded with blanks up to n, so the frame keeps its size and position. Only the
// first error of the transfer is kept.
QByteArray AckTransfer::readFrame(int n)
{
    QByteArray data = file_.read(n);
    if (data.size() != n) {
        // The characters that could not be read go as blanks; the error shows after the first of the frame.
        if (pendingError_.isEmpty())
            pendingError_ = file_.error() != QFileDevice::NoError ? file_.errorString()
                                                                  : QStringLiteral("Lesefehler: ") + file_.fileName();
        data.append(QByteArray(n - std::max<qsizetype>(0, data.size()), ' '));
    }
    return data;
}

// Returns true when an error was waiting; it is shown once, cleared and marks the transfer failed.
bool AckTransfer::showPendingError()
{
    if (pendingError_.isEmpty())
        return false;
    showExclamation(pendingError_);
    pendingError_.clear();
    failed_ = true;
    return true;
}

// mark is the paced unit inside the data at which the progress text is printed. Each frame is read
// once and resent unchanged until judgeAnswer accepts it.
AckTransfer::Outcome AckTransfer::sendBlockFrames(qint64 length, qint64 startOffset)
{
    ModuleState& ms = moduleState();
    const bool binary = member_.kind == FrameKind::Binary;
    const int frameSize = binary ? BinaryFrameBytes : textFrameSize(layout_);
    const int mark = binary ? 150 : (layout_ == TextLayout::New ? 200 : 100);
    const int answerWait = binary || layout_ == TextLayout::New ? member_.answerWaitNew : member_.answerWaitOld;

    totalSum_ = 0;
    bool done = false;
    ms.transferLength = static_cast<int32_t>(length);
    qint64 readSoFar = startOffset;

    // The first frame goes out even when "Abbrechen" came during the start: its data is skipped, its trailer is not.
    do {
        if (watch_.dead())
            break;
        // The last frame is short: 1000 bytes in frames of 256 give 256, 256, 256 and 232.
        const int n = static_cast<int>(std::min<qint64>(frameSize, length - readSoFar));
        const QByteArray data = readFrame(n);
        readSoFar += n;
        ms.transferPosition = static_cast<int32_t>(readSoFar);
        const auto position = static_cast<std::uint64_t>(readSoFar);
        // The position passed to each frame is the byte count after its own data.
        const TransferFrame frame = binary ? TransferFrame::binary(data, position, member_.extraPadding)
                                           : TransferFrame::text(layout_, data, position, member_.extraPadding);
        totalSum_ += frame.dataSum();
        // The progress text shows twice the byte position for binary frames.
        const QString progressMark = QString::fromLatin1(padded(binary ? 2 * position : position, 8)) + QStringLiteral("  ");

        for (;;) {
            if (!sendFrame(frame, mark, progressMark))
                return close(Outcome::Failed);
            awaitAnswer(answerWait);
            if (judgeAnswer(frame.last(), done))
                break;
        }
        if (showPendingError())
            return close(Outcome::Failed);
    } while (!done && !ms.transferStop && !watch_.dead());
    // Without the final OK the outcome depends on failed_: Failed after a shown error, otherwise
    // Stopped.
    return close(done ? Outcome::Completed : stoppedOrFailed());
}

// TY frames carry the offset of their first byte and the running sum. The position reported is
// offset plus a full frame even for a short last frame: with 128-byte frames the second one
// reports 256.
AckTransfer::Outcome AckTransfer::sendTyFrames(qint64 length)
{
    ModuleState& ms = moduleState();
    const int frameSize = member_.tyFrameSize;

    ms.transferStart = platform::Clock::now();
    totalSum_ = 0;
    bool done = false;
    ms.transferLength = static_cast<int32_t>(length);
    qint64 readSoFar = 0;

    do {
        if (watch_.dead())
            break;
        const int n = static_cast<int>(std::min<qint64>(frameSize, length - readSoFar));
        const auto offset = static_cast<std::uint64_t>(readSoFar);
        const auto position = offset + static_cast<std::uint64_t>(frameSize);
        ms.transferPosition = static_cast<int32_t>(position);
        const QByteArray data = readFrame(n);
        readSoFar += n;
        const TransferFrame frame = TransferFrame::ty(data, frameSize, offset, totalSum_);
        totalSum_ += frame.dataSum();
        const QString progressMark = QString::fromLatin1(padded(position, 8)) + QStringLiteral("  ");

        for (;;) {
            if (!sendFrame(frame, member_.tyProgressMark, progressMark))
                return close(Outcome::Failed);
            // Once its data is out, the last frame's end mark and padding count as well.
            totalSum_ = frame.trailerSum();
            host_.appendToTerminal(QStringLiteral("gesendet  "));
            answer_ = ScannerFlag(ms.awaitingAnswer, watch_.line());
            awaitAnswer(member_.answerWaitNew);
            // A short pause after the answer wait before the answer code is printed; a negative
            // code prints as 0.
            wait(6, platform::WaitKind::Pause);
            host_.appendToTerminal(QStringLiteral("  warten fertig")
                                   + QString::fromLatin1(padded(static_cast<std::uint64_t>(std::max<int>(0, ms.answerCode)), 2))
                                   + QStringLiteral("  "));
            if (judgeAnswer(frame.last(), done))
                break;
        }
        if (showPendingError())
            return close(Outcome::Failed);
    } while (!done && !ms.transferStop && !watch_.dead());
    return close(done ? Outcome::Completed : stoppedOrFailed());
}

// handOver calls the lambda once for each turn of the frame, and a false return ends the
// hand-over, which close then reports as Failed. At the first turn that is not data, the answer
// code and scan buffer are reset, so only a reply to this attempt counts.
bool AckTransfer::sendFrame(const TransferFrame& frame, int mark, const QString& progressMark)
{
    ModuleState& ms = moduleState();
    bool dataSent = false;
    return frame.handOver([&](const FrameTurn& t) {
        const bool data = t.part == FramePart::Data;
        if (!data && !dataSent) {
            // The answer to this attempt counts from the first character after its data.
            dataSent = true;
            ms.answerCode = 0;
            host_.clearScanBuffer();
        }
        if (data && t.paced && t.unit == mark)
            host_.appendToTerminal(progressMark);
        if (t.paced)
            paceOutput();
        // After a stop the data is skipped; the rest of the frame still goes out.
        if (!t.bytes.isEmpty() && !(data && ms.transferStop))
            send(t.bytes.toByteArray());
        // A read, pace or send error that shows up after a data turn ends the frame there.
        return !(data && showPendingError());
    });
}

// Code 1 is the time-out that awaitAnswer sets; it is counted as a transfer error and cleared, so
// the frame goes again. Code 2 on the last frame completes the transfer. Returns true when the
// current frame needs no resend.
bool AckTransfer::judgeAnswer(bool last, bool& done)
{
    ModuleState& ms = moduleState();
    if (ms.answerCode == 1) {
        ms.answerCode = 0;
        ++ms.transferErrors;
    }
    if (last && ms.answerCode == 2)
        done = true;
    if (member_.brake && ms.brakeLevel > 0)
        wait(ms.brakeLevel, platform::WaitKind::Pause);
    // Any other answer than "OKK" (also a late "NEUV2.0") sends the frame again.
    return ms.answerCode == 2 || ms.transferStop || done || watch_.dead();
}

AckTransfer::Outcome AckTransfer::stoppedOrFailed() const
{
    return failed_ ? Outcome::Failed : Outcome::Stopped;
}

// The checksum line is printed only while the link is alive. transferStop is always set, which
// ends any wait that tests it, and a lost link is reported only for Stopped outcomes.
AckTransfer::Outcome AckTransfer::close(Outcome outcome, bool sumKnown)
{
    ModuleState& ms = moduleState();
    watch_.stopWatching();
    if (!watch_.dead()) {
        wait(8, platform::WaitKind::Pause);
        host_.appendToTerminal(QStringLiteral("\r\n"));
        host_.appendToTerminal(QStringLiteral("PC gesCHKSum: ")
                               + (sumKnown ? QString::fromLatin1(padded(totalSum_, 8)) : QString())
                               + QStringLiteral("\r\n"));
    }
    file_.close();
    answer_.release();
    ms.transferStop = true;
    host_.hideProgress();
    if (outcome == Outcome::Stopped && watch_.linkLost() && !watch_.dead())
        reportLinkLost(host_);
    return outcome;
}

// The predicate returns true to keep waiting. It stops on a dead link, on any answer code or stop,
// or, once the wait counter is below 5, after setting code 1 as a time-out.
void AckTransfer::awaitAnswer(int ticks)
{
    ModuleState& ms = moduleState();
    if (!watch_.checkAlive())
        return;
    platform::WaitCounter& counter = host_.waitCounter();
    platform::waitTicks(counter, ticks, platform::WaitKind::Answer, [&] {
        if (!watch_.checkAlive())
            return false;
        watch_.watchLink();
        // An answer that arrived wins over the time-out that falls in the same pass.
        if (ms.answerCode > 0 || ms.transferStop)
            return false;
        if (counter.value() < 5) {
            ms.answerCode = 1;
            return false;
        }
        return true;
    });
}

// Only the first error is kept; later ones are dropped until it has been shown.
void AckTransfer::paceOutput()
{
    const QString error = watch_.pace(kPacingLimit);
    if (!error.isEmpty() && pendingError_.isEmpty())
        pendingError_ = error;
}

// Nothing is sent once the link is dead or the connection has ended; the first send error becomes
// the pending one.
void AckTransfer::send(const QByteArray& bytes)
{
    if (watch_.dead() || watch_.connectionEnded())
        return;
    const QString error = host_.send(bytes);
    if (!error.isEmpty() && pendingError_.isEmpty())
        pendingError_ = error;
}

} // namespace kovar::transfer
