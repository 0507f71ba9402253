#include "transfer/RawStream.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace kovar::transfer {

namespace {

Variant* rememberedEntry(const RawMember& member, int argument)
{
    TerminalSettings& t = settings().terminal;
    const int slot = member.slotFromArgument && argument >= 0 && argument <= 4 ? argument : member.slot;
    auto at = [slot](auto& list) -> Variant* {
        return slot >= 0 && slot < static_cast<int>(list.size()) ? &list[static_cast<std::size_t>(slot)] : nullptr;
    };
    switch (member.paths) {
    case PathList::Transfer: return at(t.lastTransferPaths);
    case PathList::Program: return at(t.lastProgramPaths);
    case PathList::Purpose: return at(t.purposeFolders);
    case PathList::None: break;
    }
    return nullptr;
}

std::unique_ptr<QIODevice> openFile(const QString& hostPath)
{
    auto file = std::make_unique<QFile>(hostPath);
    file->open(QIODevice::ReadOnly);
    return file;
}

} // namespace

RawStream::RawStream(const RawMember& member, TransferHost& host) : member_(member), host_(host), watch_(host)
{
}

RawStream::Outcome RawStream::run(int argument, const ControllerOperationGate::Hold* under)
{
    ControllerOperationGate::Hold hold;
    if (!admitTransfer(host_, member_.name, under, hold))
        return Outcome::Refused;
    std::optional<QString> path;
    {
        // The stream owns the line from its menu item on: it keeps it while its file is chosen.
        const ControllerOperationGate::KeptForAnswer kept;
        path = chooseFile(argument);
    }
    if (!path)
        return Outcome::Cancelled;
    // The connection it was to go on may have ended while the dialog was open: then nothing is sent.
    if (!host_.alive() || hold.connectionEnded())
        return Outcome::Stopped;
    watch_.bindTo(&hold);
    const Outcome outcome = stream(*path);
    watch_.bindTo(nullptr);
    return outcome;
}

std::optional<QString> RawStream::chooseFile(int argument)
{
    if (member_.fixedFile()) {
        path_ = member_.fixedPath(argument);
        return path_;
    }
    Variant* entry = rememberedEntry(member_, argument);
    platform::FileDialogRequest request;
    request.title = member_.dialogTitle;
    request.filter = member_.filter;
    request.initDir = entry ? entry->toString() : member_.initialFolder;
    const std::optional<QString> chosen = chooseExistingFile(request);
    if (!chosen)
        return std::nullopt;
    path_ = *chosen;
    if (entry) {
        *entry = Variant::fromText(path_);
        if (member_.saveAtOnce && save_)
            save_();
    }
    return path_;
}

RawStream::Outcome RawStream::stream(const QString& path)
{
    pendingError_.clear();
    watch_.reset();
    const QString local = platform::hostPath(path);
    source_ = opener_ ? opener_(local) : openFile(local);
    if (!source_ || !source_->isOpen()) {
        // Nothing has gone to the controller, and nothing goes: no end of input for a command never sent.
        showExclamation(source_ ? source_->errorString() : path);
        return end(Outcome::OpenFailed);
    }
    const qint64 length = source_->size();
    if (length > std::numeric_limits<int32_t>::max()) {
        showExclamation(RefusalTexts::TooLarge + path);
        return end(Outcome::OpenFailed);
    }
    watch_.watchFromNow();

    if (!runSteps(member_.before))
        return end(Outcome::Stopped);
    const Outcome outcome = sendData(length);
    watch_.watchLink();
    if (watch_.dead())
        return end(Outcome::Stopped);
    // A connection that ended (the user's hang-up, say) takes nothing more of the stream: no end of input goes to the
    // modem or into the next connection.
    if (watch_.connectionEnded())
        return end(outcome == Outcome::Failed ? outcome : Outcome::Stopped);
    runSteps(member_.after);
    return end(outcome);
}

QByteArray RawStream::commandText(const StreamStep& step) const
{
    static const QByteArray rtflash("rtflash ");
    QByteArray text = step.text;
    if (step.minusX && checkminusx_ && checkminusx_() == 1 && text.startsWith(rtflash))
        text.insert(rtflash.size(), "-X ");
    return text;
}

bool RawStream::runSteps(const QList<StreamStep>& steps)
{
    ModuleState& ms = moduleState();
    for (const StreamStep& step : steps) {
        switch (step.kind) {
        case StreamStep::ShowProgress:
            ms.transferStop = false;
            host_.showProgress(QStringLiteral("Übertragen der Datei - ") + path_);
            watch_.watchLink();
            break;
        case StreamStep::CtrlA:
            send(QByteArray(1, '\x01'));
            break;
        case StreamStep::CtrlD:
            send(QByteArray(1, '\x04'));
            break;
        case StreamStep::CrIfStopped:
            if (ms.transferStop)
                send(QByteArray(1, '\r'));
            break;
        case StreamStep::Wait:
            if (!watch_.wait(step.ticks, platform::WaitKind::Pause))
                return false;
            break;
        case StreamStep::WaitLineFeed: {
            const bool alive = watch_.wait(step.ticks, platform::WaitKind::Answer, [this] { return !lineFeed_.waiting(); });
            // Echoed or not, the wait is over: a line feed that comes later is no answer to anything.
            lineFeed_.release();
            if (!alive)
                return false;
            break;
        }
        case StreamStep::Line:
            if (step.awaitLineFeed) {
                // A line feed left in the scan buffer must not pass for this command's echo.
                host_.clearScanBuffer();
                lineFeed_ = ScannerFlag(ms.awaitingLineFeed, watch_.line());
            }
            send(commandText(step) + '\r');
            break;
        case StreamStep::ResetErrors:
            ms.transferErrors = 0;
            break;
        }
        if (watch_.dead())
            return false;
    }
    return true;
}

RawStream::Outcome RawStream::sendData(qint64 length)
{
    ModuleState& ms = moduleState();
    ms.transferLength = static_cast<int32_t>(length);
    double c = std::max(1.0, host_.outBufferSize() * 0.2);
    if (member_.roundChunk)
        c = std::max(1.0, platform::roundHalfEven(c));

    qint64 done = 0;
    while (done < length && !ms.transferStop && !watch_.dead()) {
        ms.transferPosition = static_cast<int32_t>(done);
        const qint64 rest = length - done;
        if (rest <= c)
            c = static_cast<double>(rest);
        const qint64 n = std::min(rest, std::max<qint64>(1, static_cast<qint64>(platform::roundHalfEven(c))));
        const QByteArray chunk = source_->read(n);
        if (chunk.size() != n && pendingError_.isEmpty())
            pendingError_ = readError();
        done += n;

        const QString paceError = watch_.pace(member_.k * c);
        if (!paceError.isEmpty() && pendingError_.isEmpty())
            pendingError_ = paceError;
        // Also when the stream was stopped meanwhile: what was read goes.
        if (!chunk.isEmpty())
            send(chunk);
        if (!pendingError_.isEmpty()) {
            showExclamation(pendingError_);
            pendingError_.clear();
            return Outcome::Failed;
        }
    }
    return ms.transferStop || watch_.dead() || done < length ? Outcome::Stopped : Outcome::Completed;
}

QString RawStream::readError() const
{
    // A file that reads short without an error of its own (it shrank meanwhile) gets a text naming it.
    const auto* file = qobject_cast<const QFileDevice*>(source_.get());
    const QString error = file && file->error() == QFileDevice::NoError ? QString() : source_->errorString();
    return error.isEmpty() ? QStringLiteral("Lesefehler: ") + path_ : error;
}

void RawStream::send(const QByteArray& bytes)
{
    if (watch_.dead() || watch_.connectionEnded())
        return;
    const QString error = host_.send(bytes);
    if (!error.isEmpty() && pendingError_.isEmpty())
        pendingError_ = error;
}

RawStream::Outcome RawStream::end(Outcome outcome)
{
    watch_.stopWatching();
    source_.reset();
    // The echo of the last command line is awaited no longer (the end line's is never waited for).
    lineFeed_.release();
    moduleState().transferStop = true;
    host_.hideProgress();
    // Also when the data had all gone and the link went during the steps after it: the end of input never came.
    if ((outcome == Outcome::Stopped || outcome == Outcome::Completed) && watch_.linkLost() && !watch_.dead())
        reportLinkLost(host_);
    return outcome;
}

} // namespace kovar::transfer
