#include "transfer/TransferSupport.h"

#include "shared/ModuleState.h"

#include "platform/Paths.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

namespace kovar::transfer {

// Bound at once, before any text is made: the gate's text is the one of every refused start.
const QString& RefusalTexts::Busy = ControllerOperationGate::BusyText;
const QString RefusalTexts::Recording = QStringLiteral("Während der Protokollaufzeichnung ist keine Übertragung möglich.");
const QString RefusalTexts::NoLink = QStringLiteral("Keine Verbindung zum Regler.");
const QString RefusalTexts::TooLarge = QStringLiteral("Die Datei ist zu groß für die Übertragung: ");

namespace {

// A pacing pass sleeps until an event comes, but no longer than this: the kernel's serial queue drains without one.
constexpr int kPacingWakeMs = 1;

} // namespace

const QString LinkLostText = QStringLiteral("Übertragung unvollständig: Verbindung unterbrochen");

void showExclamation(const QString& text)
{
    platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

void reportLinkLost(TransferHost& host)
{
    host.appendToTerminal((host.terminalAtLineStart() ? QString() : QStringLiteral("\r\n")) + LinkLostText
                          + QStringLiteral("\r\n"));
}

bool admitTransfer(TransferHost& host, const QString& holder, const ControllerOperationGate::Hold* under,
                   ControllerOperationGate::Hold& hold)
{
    hold = under && under->held() ? under->share(holder) : ControllerOperationGate::instance().tryAcquire(holder);
    if (!hold) {
        showExclamation(RefusalTexts::Busy);
        return false;
    }
    // The file goes to the controller on the connection in use, or on the line of the sequence it is a step of: a
    // hang-up or a closed link ends the transfer. Its answers are not looked for while that line's text is recorded.
    const LinkLine line = hold.line().value_or(selectedLine());
    // A refused start lets the line go before its box waits for the OK.
    if (host.protocolRecording(line)) {
        hold.release();
        showExclamation(RefusalTexts::Recording);
        return false;
    }
    if (host.linkInUse() == LinkInUse::None) {
        hold.release();
        showExclamation(RefusalTexts::NoLink);
        return false;
    }
    hold.endsWithConnection(line);
    return true;
}

std::optional<QString> chooseExistingFile(platform::FileDialogRequest request)
{
    for (;;) {
        request.fileName.clear();
        const std::optional<QString> chosen = platform::chooseFile(request);
        if (!chosen)
            return std::nullopt;
        if (QFileInfo(platform::hostPath(*chosen)).isFile())
            return chosen;
        showExclamation(*chosen + QStringLiteral(" nicht gefunden!"));
    }
}

TransferWatch::TransferWatch(TransferHost& host) : host_(host)
{
}

void TransferWatch::reset()
{
    dead_ = false;
    watching_ = false;
    runningSeen_ = false;
    stoppedWithLinkUp_ = false;
    linkLost_ = false;
}

void TransferWatch::bindTo(const ControllerOperationGate::Hold* hold)
{
    hold_ = hold;
    host_.useLine(hold ? hold->line() : std::nullopt);
}

void TransferWatch::watchFromNow()
{
    startLink_ = host_.linkInUse();
    watching_ = true;
    watchLink();
}

bool TransferWatch::checkAlive()
{
    if (!dead_ && !host_.alive()) {
        dead_ = true;
        moduleState().transferStop = true;
    }
    return !dead_;
}

void TransferWatch::watchLink()
{
    if (!watching_)
        return;
    ModuleState& ms = moduleState();
    const LinkInUse now = host_.linkInUse();
    if (now == LinkInUse::None || now != startLink_ || connectionEnded()) {
        // The port closed by its menu sets transferStop as it closes the link: that stop is the link's too.
        if (!stoppedWithLinkUp_)
            linkLost_ = true;
        ms.transferStop = true;
        return;
    }
    if (!ms.transferStop)
        runningSeen_ = true;
    else if (runningSeen_)
        stoppedWithLinkUp_ = true;
}

bool TransferWatch::wait(int ticks, platform::WaitKind kind, const std::function<bool()>& until)
{
    if (!checkAlive())
        return false;
    platform::waitTicks(host_.waitCounter(), ticks, kind, [&] {
        if (!checkAlive())
            return false;
        watchLink();
        return !(until && until());
    });
    return !dead_;
}

QString TransferWatch::pace(double limit)
{
    ModuleState& ms = moduleState();
    // The passes let the program's events run (beside the waits below, in a handler that may suspend).
    platform::EventWait wait;
    wait.pass(0);
    if (!checkAlive())
        return {};
    watchLink();
    while (!ms.transferStop) {
        QString error;
        const int pending = host_.pendingOutput(error);
        if (!error.isEmpty())
            return error;
        if (pending < limit)
            return {};
        wait.pass(kPacingWakeMs);
        if (!checkAlive())
            return {};
        watchLink();
    }
    return {};
}

} // namespace kovar::transfer
