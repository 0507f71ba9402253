// The development menu's file-sending items: a file copied into the controller's /ed/test or /h0/test, a program
// loaded, a file sent bare, and a file's character count and byte sum.
#include "frame/frmTerminal.h"

#include "transfer/FileChecksum.h"
#include "transfer/RawStream.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferSupport.h"

#include "shared/Settings.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QAction>
#include <QPointer>

using kovar::transfer::RawStream;

void frmTerminal::enableTransmitKey()
{
    if (QAction* transmit = tbrButton(QStringLiteral("TransmitTextFile")))
        transmit->setEnabled(true);
}

RawStream::Outcome frmTerminal::runSendingMenu(const kovar::transfer::RawMember& member,
                                               const kovar::ControllerOperationGate::Hold* under)
{
    QPointer<frmTerminal> alive(this);
    // The host's keep-going check fails once the window is gone or the program has ended, which
    // lets a running stream stop between steps.
    kovar::transfer::LinkTransferHost host(link, waitTicks, [alive] { return alive && !alive->programEnded(); });
    RawStream stream(member, host);
    // The menus keep the choice at once, not only at the next saving of the settings.
    stream.setSaveSettings([alive] {
        if (alive)
            alive->saveeinst();
    });
    // The stream starts at 0; under, when given, is the operation hold the stream runs inside, and
    // nullptr from the menu click means none.
    const RawStream::Outcome outcome = stream.run(0, under);
    // A refused stream leaves the transmit key as it was; any other outcome enables it.
    if (alive && outcome != RawStream::Outcome::Refused)
        enableTransmitKey();
    return outcome;
}

RawStream::Outcome frmTerminal::mnusendtext_Under(int Index, const kovar::ControllerOperationGate::Hold* under)
{
    const kovar::transfer::RawMember* member = kovar::transfer::mainCopyMember(Index);
    // An Index with no copy member counts as cancelled, and nothing is sent.
    if (!member)
        return RawStream::Outcome::Cancelled;
    return runSendingMenu(*member, under);
}

void frmTerminal::mnusendtext_Click(int Index)
{
    mnusendtext_Under(Index, nullptr);
}

void frmTerminal::mnuloadText_Click(int Index)
{
    // Only Index 1 loads a program; any other index does nothing.
    if (Index == 1)
        runSendingMenu(kovar::transfer::rawMember(kovar::transfer::RawMemberId::MainLoad));
}

void frmTerminal::mnusendonly_Click()
{
    runSendingMenu(kovar::transfer::rawMember(kovar::transfer::RawMemberId::MainSendOnly));
}

void frmTerminal::mnuCHKSUM_Click()
{
    QPointer<frmTerminal> alive(this);
    kovar::Variant& entry = kovar::settings().terminal.lastTransferPaths[0];
    platform::FileDialogRequest request;
    request.title = QStringLiteral("Datei Checksumme");
    request.filter = QStringLiteral("Alle Dateien (*.*)|*.*");
    request.initDir = entry.toString();
    const std::optional<QString> chosen = kovar::transfer::chooseExistingFile(request);
    // The file dialog may outlast the window, so nothing after it touches the window unless it
    // still exists.
    if (!alive)
        return;
    if (!chosen) {
        enableTransmitKey();
        return;
    }
    // The chosen path becomes the next dialog's start and is saved at once.
    entry = kovar::Variant::fromText(*chosen);
    saveeinst();
    const kovar::transfer::FileChecksum checksum = kovar::transfer::fileChecksum(platform::hostPath(*chosen));
    // A non-empty error means the count and sum could not be computed.
    if (!checksum.error.isEmpty()) {
        kovar::transfer::showExclamation(checksum.error);
        return;
    }
    platform::msgBox(kovar::transfer::checksumText(checksum));
}
