#include "link/VisualisationBridge.h"

#include "link/ControllerLink.h"
#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"

#include "platform/DdeFrames.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kovar {

namespace {

const QString kNoFile = QStringLiteral("keine Visualisierungsdatei ausgewählt!");
const QString kRunning = QStringLiteral("Visualisierung läuft bereits!!");
const QString kCannotRun = QStringLiteral("Die Visualisierungsdatei läßt sich nicht ausführen");
const QString kOtherTerminal = QStringLiteral("Ein anderes Kovar-Programm bedient bereits die Visualisierung.");
const QString kNoLocalLink = QStringLiteral("Die Verbindung zur Visualisierung ist nicht möglich. %1");

const QByteArray kEndMark("VISEND");
const QByteArray kEscEndMark("\x1b\x1bv");
// Bytes of collected text in front of a new chunk that an end mark can begin in.
constexpr qsizetype kEndMarkOverlap = 5;
// The most a block under way holds: a block the link could not carry is never handed over. A controller that sends
// on without an end mark has its text dropped at this size; only the bytes an end mark can begin in are kept.
constexpr qsizetype kBlockLimit = platform::dde::FrameReader::kMaxData - 16;
// Retries of the link to the visualisation: every 0.5 s for 10 s.
constexpr int kLinkRetries = 20;

QString& deliveredFolderSlot()
{
    static QString folder;
    return folder;
}

void exclaim(const QString& text)
{
    platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

bool containsFrom(const QByteArray& text, qsizetype from, const QByteArray& mark)
{
    return from < text.size() && text.indexOf(mark, from) >= 0;
}

} // namespace

void VisualisationItem::setText(const QByteArray& text)
{
    text_ = text;
    if (changed)
        changed(text_);
}

void EndVisualisationFeed(ControllerLink& link)
{
    if (!link.fields.visLinkActive)
        return;
    link.fields.visLinkActive = false;
    link.txttovis.setText(QByteArrayLiteral("BEENDEN"));
}

VisualisationBridge::VisualisationBridge(ControllerLink& link, int16_t& visAliveCountdown, QObject* parent)
    : QObject(parent), link_(link), visAliveCountdown_(visAliveCountdown)
{
    gateListener_ = ControllerOperationGate::instance().addListener([this](bool busy) { lineChanged(busy); });
    link_.txttovis.changed = [this](const QByteArray& text) { txttovisServer.setText(text); };
    connect(&txttotermLink, &platform::dde::Link::changed, this, &VisualisationBridge::txttoterm_Change);
    connect(&txttotermLink, &platform::dde::Link::failed, this, [this] {
        if (retriesLeft_ > 0) {
            --retriesLeft_;
            linkRetry_.setEnabled(true);
        }
    });
    connect(&linkRetry_, &platform::FormTimer::tick, this, [this] {
        linkRetry_.setEnabled(false);
        txttotermLink.open();
    });
}

platform::dde::Server::ListenResult VisualisationBridge::serve()
{
    txttovisServer.setText(link_.txttovis.text());
    return txttovisServer.listen();
}

QString VisualisationBridge::deliveredProgramFolder()
{
    const QString& set = deliveredFolderSlot();
    return set.isEmpty() ? QCoreApplication::applicationDirPath() : set;
}

void VisualisationBridge::setDeliveredProgramFolder(const QString& folder)
{
    deliveredFolderSlot() = folder;
}

QString VisualisationBridge::programToStart(const QString& storedPath)
{
    const QString found = platform::programPath(storedPath);
    if (!found.isEmpty())
        return found;
    // The plant's entry names one of the programs delivered with the terminal, wherever it was installed: the one
    // beside the terminal program is started.
    QString name = platform::fileNameOfPath(storedPath).toLower();
    if (name.endsWith(QStringLiteral(".exe")))
        name.chop(4);
    if (name != QStringLiteral("halvoriavis") && name != QStringLiteral("kerrowvis"))
        return {};
    const QString delivered = QDir(deliveredProgramFolder()).filePath(name);
    return QFileInfo(delivered).isFile() ? delivered : QString();
}

bool VisualisationBridge::pause(int ticks)
{
    // A copy: the window that owns the hook may go away during the wait.
    const std::function<bool(int)> wait = hooks_.wait;
    return wait ? wait(ticks) : true;
}

VisualisationBridge::~VisualisationBridge()
{
    ControllerOperationGate::instance().removeListener(gateListener_);
}

void VisualisationBridge::send(const QByteArray& text, const LinkSession* armed)
{
    if (armed)
        link_.sendOfOwnAccord(text, *armed);
    else
        link_.sendOfOwnAccord(text);
}

void VisualisationBridge::requestBlock()
{
    // Every request is the terminal's own: none goes into an operation that owns the line (a download would take the
    // controller's block for its own). One that the line cannot take waits for it to be free, on its connection. The
    // block is read from the line of the running remote operation: the request goes there, as the keys do.
    const LinkSession connection = link_.sessionOn(link_.keyLine());
    if (link_.sendOfOwnAccord(QByteArrayLiteral("v"), connection)) {
        waitingRequest_.reset();
        ++blocksOwed_;
    } else {
        waitingRequest_ = connection;
    }
}

void VisualisationBridge::sendWaitingRequest()
{
    if (!waitingRequest_)
        return;
    const LinkSession armed = *waitingRequest_;
    // A feed that ended, or a connection that ended, asks for nothing more; a line taken again meanwhile is waited for
    // again.
    if (!link_.fields.visLinkActive || link_.sessionOn(armed.line()) != armed) {
        waitingRequest_.reset();
    } else if (link_.sendOfOwnAccord(QByteArrayLiteral("v"), armed)) {
        waitingRequest_.reset();
        ++blocksOwed_;
    }
}

void VisualisationBridge::lineChanged(bool busy)
{
    if (busy == lineTaken_)
        return;
    lineTaken_ = busy;
    if (busy) {
        // A block asked for and not yet handed over when an operation takes the line.
        if (blocksOwed_ > 0 && link_.fields.visLinkActive)
            owedWhenTaken_ = link_.sessionOn(link_.keyLine());
        return;
    }
    // The block that was on its way when the line was taken and has not come whole since is asked for again: a
    // visualisation that got only its start would wait for the rest for ever. Once, on its connection, however many
    // were owed.
    if (owedWhenTaken_ && blocksOwed_ > 0 && !waitingRequest_)
        waitingRequest_ = owedWhenTaken_;
    owedWhenTaken_.reset();
    if (waitingRequest_) {
        blocksOwed_ = 0;
        // After the step that freed the line.
        QMetaObject::invokeMethod(this, &VisualisationBridge::sendWaitingRequest, Qt::QueuedConnection);
    }
}

void VisualisationBridge::StartVisualisation()
{
    // Only one terminal feeds the visualisation: the one that serves its item. Where the item cannot be served, a
    // visualisation could never reach it.
    if (!serving()) {
        switch (serve()) {
        case platform::dde::Server::ListenResult::NameInUse:
            exclaim(kOtherTerminal);
            return;
        case platform::dde::Server::ListenResult::UnsafeFolder:
            exclaim(kNoLocalLink.arg(txttovisServer.unsafeFolderReason()));
            return;
        case platform::dde::Server::ListenResult::Listening:
        case platform::dde::Server::ListenResult::Failed:
            break;
        }
    }

    const QString stored = moduleState().visualisationPath;
    if (stored.trimmed().isEmpty() || platform::hostPath(stored).isEmpty()) {
        exclaim(kNoFile);
        return;
    }
    if (visAliveCountdown_ >= 2 || starting_) {
        exclaim(kRunning);
        return;
    }
    const QString program = programToStart(stored);
    if (program.isEmpty()) {
        exclaim(kNoFile);
        return;
    }
    qint64 pid = 0;
    if (!QFileInfo(program).isExecutable() || !platform::startProgram(program, &pid)) {
        exclaim(kCannotRun);
        return;
    }
    visualisationPid = pid;

    link_.txttovis.setText(QByteArray());
    txttovis2.clear();

    starting_ = true;
    if (!pause(10))
        return;
    starting_ = false;

    link_.fields.visLinkActive = true;
    ++run_;
    blocksOwed_ = 0;
    owedWhenTaken_.reset();
    requestBlock();
    openLink();
}

void VisualisationBridge::openLink()
{
    // A new run follows only the program it started: the previous link ends, with whatever it still had to deliver.
    linkRetry_.setEnabled(false);
    txttotermLink.close();
    retriesLeft_ = kLinkRetries;
    txttotermLink.open();
}

void VisualisationBridge::FeedVisualisation(const QByteArray& chunk)
{
    // The text collected so far holds no end mark, or it would have been handed over: only its last bytes can begin
    // one that this chunk completes.
    const qsizetype from = std::max<qsizetype>(0, txttovis2.size() - kEndMarkOverlap);
    txttovis2.append(chunk);
    if (containsFrom(txttovis2, from, kEndMark))
        handOverBlock();
    if (containsFrom(txttovis2, from, kEscEndMark))
        handOverBlock();
    if (txttovis2.size() > kBlockLimit)
        txttovis2 = txttovis2.right(kEndMarkOverlap);
    if (visBlockCounter > 30000)
        visBlockCounter = 20000;
}

void VisualisationBridge::handOverBlock()
{
    if (blocksOwed_ > 0)
        --blocksOwed_;
    ++visBlockCounter;
    txttovis2.append(QByteArray::number(visBlockCounter));
    link_.txttovis.setText(txttovis2);
    txttovis2.clear();
}

void VisualisationBridge::txttoterm_Change(const QByteArray& text)
{
    if (text.contains("neuanf")) {
        requestBlock();
        visAliveCountdown_ = 6;
    }
    if (text.contains("ENDE")) {
        const quint64 run = run_;
        const LinkSession connection = link_.sessionOn(link_.keyLine());
        if (!pause(25))
            return;
        // A visualisation started during the wait keeps the feed it switched on.
        if (run == run_)
            link_.fields.visLinkActive = false;
        // The backspace is for the connection the visualisation ended on; one that replaced it gets nothing.
        send(QByteArray(1, '\x08'), &connection);
    }
}

} // namespace kovar
