#include "link/TerminalLog.h"

#include "link/ReceiveDispatcher.h"
#include "platform/Dialogs.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "shared/FileNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

namespace kovar {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

QString twoDigits(int v)
{
    if (v < 0)
        return QLatin1Char('-') + twoDigits(-v);
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

std::unique_ptr<QIODevice> openFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    return file;
}

// The dialog starts in the folder of the last LOG file; the stored value is a file name or, at first, a folder.
QString startFolder(const QString& stored)
{
    if (stored.isEmpty() || stored.endsWith(QLatin1Char('\\')) || stored.endsWith(QLatin1Char('/')))
        return stored;
    return platform::folderOfPath(stored);
}

} // namespace

TerminalLog::TerminalLog(LinkFields& fields)
    : fields_(fields)
    , factory_(openFile)
{
}

TerminalLog::~TerminalLog()
{
    setLogFileNumber(0);
}

void TerminalLog::setLogFileNumber(int16_t number)
{
    // While open, the LOG file holds its number: other files take the next free one.
    releaseFileNumber(logFileNumber_);
    logFileNumber_ = number;
    holdFileNumber(number);
}

QString TerminalLog::defaultFileName(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return twoDigits(d.year() - 2000) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day())
        + QLatin1Char('-') + twoDigits(tm.hour()) + QLatin1Char('\'') + twoDigits(tm.minute()) + QLatin1String(".log");
}

void TerminalLog::mnuOpenLog_Click()
{
    // A further request from the controller while the dialog is shown is ignored.
    if (dialogOpen_)
        return;
    dialogOpen_ = true;
    const std::weak_ptr<char> alive = lifetime_;
    auto guard = qScopeGuard([this, alive] {
        if (!alive.expired())
            dialogOpen_ = false;
    });

    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = QString::fromUtf8("LOG-Datei öffnen");
    request.filter = QStringLiteral("LOG-Dateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*");
    request.filterIndex = 1;
    request.initDir = startFolder(hooks_.lastLogPath ? hooks_.lastLogPath() : QString());
    request.fileName = defaultFileName(platform::Clock::now());

    QString name;
    for (;;) {
        const std::optional<QString> chosen = platform::chooseFile(request);
        if (!chosen || alive.expired())
            return;
        name = *chosen;
        const QString host = platform::hostPath(name);
        const QFileInfo info(host);
        if (!info.exists() || info.isDir())
            break;
        const MsgResult answer = platform::msgBox(QStringLiteral("Bestehende Datei ersetzen - ") + name
                                                      + QLatin1Char('?'),
                                                  MsgButtons::YesNoCancel, MsgIcon::Question, {}, 0);
        if (alive.expired())
            return;
        if (answer == MsgResult::Cancel) {
            request.fileName = name;
            continue;
        }
        if (answer == MsgResult::Yes) {
            QFile old(host);
            if (!old.remove()) {
                platform::msgBox(old.errorString(), MsgButtons::OK, MsgIcon::Exclamation);
                return;
            }
        }
        break;
    }

    // The earlier LOG file, if any, gets nothing more.
    const bool hadLog = device_ != nullptr;
    device_.reset();
    setLogFileNumber(logFileNumber_ == 1 ? 2 : 1);
    fileName_ = name;

    if (hooks_.storeLogPath)
        hooks_.storeLogPath(name);

    std::unique_ptr<QIODevice> device = factory_(platform::hostPath(name));
    if (!device || !device->isOpen()) {
        platform::msgBox(device ? device->errorString() : QString(), MsgButtons::OK, MsgIcon::Exclamation);
        setLogFileNumber(0);
        fileName_.clear();
        // The earlier file is closed now; the menus must not go on offering to close it.
        if (hadLog && hooks_.menuState)
            hooks_.menuState(false);
        return;
    }
    device_ = std::move(device);

    if (hooks_.menuState)
        hooks_.menuState(true);

    // The remote operation on screen goes behind the terminal window and still runs.
    if (const std::optional<LinkLine> shown = fields_.lines.shownLine()) {
        fields_.lines.on(*shown).remoteHidden(LineConnection::Remote::BehindLog);
        fields_.edInfoMode = false;
        if (hooks_.suspendRemoteDisplay)
            hooks_.suspendRemoteDisplay();
    }
}

void TerminalLog::mnuCloseLog_Click()
{
    device_.reset();
    setLogFileNumber(0);
    fileName_.clear();

    if (hooks_.menuState)
        hooks_.menuState(false);

    // The remote operation the LOG put behind the terminal window comes back, if it still runs (its connection may have
    // ended meanwhile, or the view switch brought it back already).
    LineConnection* behind = nullptr;
    for (LinkLine line : {LinkLine::Serial, LinkLine::Tcp})
        if (fields_.lines.on(line).remote() == LineConnection::Remote::BehindLog)
            behind = &fields_.lines.on(line);
    if (behind) {
        behind->remoteBroughtBack();
        fields_.edInfoMode = false;
        fields_.emulatorState = 0;
        fields_.cursorRow = 1;
        fields_.cursorCol = 1;
        if (hooks_.restoreRemoteDisplay)
            hooks_.restoreRemoteDisplay();
    }
}

void TerminalLog::write(const QByteArray& text)
{
    // One scan at a time: chunks arriving while the question is open wait for the answer. The road stays held from
    // the first failure to the write's end: a "Wiederholen" that fails again and asks again never lets the next
    // chunks through in between, however often it is answered.
    std::optional<ReceiveDispatcher::Hold> hold;
    qint64 done = 0;
    while (logFileNumber_ != 0 && device_ && done < text.size()) {
        const qint64 n = device_->write(text.constData() + done, text.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        const QString error = device_->errorString();
        if (!hold)
            hold.emplace(dispatcher_);
        if (platform::msgBox(error, MsgButtons::RetryCancel, MsgIcon::Critical) != MsgResult::Retry) {
            mnuCloseLog_Click();
            return;
        }
    }
}

} // namespace kovar
