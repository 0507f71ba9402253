/*
 * Connects the transfer engine to ControllerLink, the shared module state and the cancel dialog.
 * Until useLine fixes a line, sending, pending output and the scan buffer follow selectedLine();
 * after that they stay on the fixed line.
 */
#include "transfer/TransferHost.h"

#include "transfer/frmCancelSend.h"

#include "shared/ModuleState.h"

namespace kovar::transfer {

LinkTransferHost::LinkTransferHost(ControllerLink& link, platform::WaitCounter& counter, std::function<bool()> alive)
    : link_(link)
    , counter_(counter)
    , alive_(std::move(alive))
{
}

LinkInUse LinkTransferHost::linkInUse() const
{
    // With no fixed line, the link reports the line in use.
    if (!line_)
        return link_.linkInUse();
    // A fixed line that has closed reports no transport rather than switching to another line.
    if (!link_.lineOpen(*line_))
        return LinkInUse::None;
    return *line_ == LinkLine::Tcp ? LinkInUse::Tcp : LinkInUse::Serial;
}

QString LinkTransferHost::send(const QByteArray& bytes)
{
    link_.sendOn(line(), bytes);
    // The error text is read right after this send.
    return link_.takeSendError();
}

int LinkTransferHost::pendingOutput(QString&)
{
    return link_.pendingOutput(line());
}

void LinkTransferHost::appendToTerminal(const QString& text)
{
    // At the end of the window: a selection the user made there is left as it is.
    link_.txtterm.append(text);
}

bool LinkTransferHost::terminalAtLineStart() const
{
    const QString& text = link_.txtterm.text();
    // An empty window also counts as being at a line start.
    return text.isEmpty() || text.endsWith(QLatin1Char('\n'));
}

void LinkTransferHost::clearScanBuffer()
{
    link_.scanner.txtvergl(line()).clear();
}

bool LinkTransferHost::protocolRecording(LinkLine line) const
{
    const ModuleState& ms = moduleState();
    // Both the recording flag and the recorded line must match.
    return ms.protocolRecording && ms.protocolRecordingLine == line;
}

void LinkTransferHost::showProgress(const QString& label)
{
    frmCancelSend::instance().showTransfer(label);
}

void LinkTransferHost::hideProgress()
{
    // Only hides a dialog that already exists.
    if (frmCancelSend* form = frmCancelSend::existing())
        form->hide();
}

} // namespace kovar::transfer
