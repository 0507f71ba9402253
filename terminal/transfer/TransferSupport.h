#pragma once

#include "shared/ControllerOperationGate.h"
#include "transfer/TransferHost.h"

#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QString>

#include <functional>
#include <optional>

// What every file transfer does the same way, whatever it sends: the checks before it starts, the file dialog, its
// messages, and its waits on the caller's counter with the watch on the caller's window and on the link.
namespace kovar::transfer {

// The texts of a refused start, and of a file too large for the 32-bit counters the progress dialog shares.
struct RefusalTexts {
    static const QString& Busy;
    static const QString Recording;
    static const QString NoLink;
    static const QString TooLarge;
};

// The checks before a transfer asks or sends anything, in this order: another operation holds the gate (unless
// `under` is the hold of the sequence this transfer is a step of), the controller's output is being recorded, no link
// is open. A refusal shows its text (exclamation icon) and changes nothing; otherwise `hold` has the gate (a share of
// `under` when given), bound to the connection in use (to the line of `under` when given).
bool admitTransfer(TransferHost& host, const QString& holder, const ControllerOperationGate::Hold* under,
                   ControllerOperationGate::Hold& hold);

// The file dialog as the transfers show it: `request` with an empty name, again after a name that is no existing file
// (name & " nicht gefunden!", exclamation icon), until a file is chosen (its name as chosen) or the dialog is
// cancelled (nothing).
std::optional<QString> chooseExistingFile(platform::FileDialogRequest request);

// A message box with the exclamation icon and OK.
void showExclamation(const QString& text);

// The line that tells the user that the link, not the user, ended a transfer before the controller had all of it.
extern const QString LinkLostText;
// LinkLostText in the terminal window on a line of its own.
void reportLinkLost(TransferHost& host);

// The waits of one transfer. Every wait and pacing pass runs other handlers in between; meanwhile the caller's window
// may go (every wait then ends at once and the transfer must end without touching its counter again) and the link in
// use may go down or change (transferStop is then set, as closing the port by its menu does).
class TransferWatch {
public:
    explicit TransferWatch(TransferHost& host);
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // A new run: the window counts as there, the link is not watched.
    void reset();
    // The transfer's hold: once its connection has ended (a hang-up, the link closed), the watched link counts as
    // lost. Null: none (the end of the run).
    // The transfer's bytes go out on the hold's line from now on.
    void bindTo(const ControllerOperationGate::Hold* hold);
    // The line of the bound hold; none without one.
    std::optional<LinkLine> line() const { return hold_ ? hold_->line() : std::nullopt; }
    // The connection of the bound hold has ended: nothing more of the transfer may go out.
    bool connectionEnded() const { return hold_ && hold_->connectionEnded(); }
    // From now on the link in use now is watched.
    void watchFromNow();
    void stopWatching() { watching_ = false; }

    // False once the caller's window has gone (transferStop is then set).
    bool checkAlive();
    bool dead() const { return dead_; }
    // Sets transferStop when the watched link went down or changed, or its connection ended.
    void watchLink();
    // The watched link went down or changed while the run was not yet stopped otherwise: a stop seen with the link
    // still up ("Abbrechen") is the user's, and a link lost after it does not count.
    bool linkLost() const { return linkLost_; }

    // A timed wait of `ticks` on the caller's counter, of its kind (a pause or a wait for an answer), ending early when
    // `until` holds; false when the caller's window went meanwhile.
    bool wait(int ticks, platform::WaitKind kind, const std::function<bool()>& until = {});
    // Events run once, then again while `limit` or more characters wait to leave and transferStop is clear (a wait:
    // beside the waits below it where the running handler may suspend).
    // The text of a failing query of the pending output, else empty.
    QString pace(double limit);

private:
    TransferHost& host_;
    bool dead_ = false;
    bool watching_ = false;
    bool runningSeen_ = false;       // transferStop was seen clear in this run
    bool stoppedWithLinkUp_ = false; // then seen set while the link was still up
    bool linkLost_ = false;
    LinkInUse startLink_ = LinkInUse::None;
    const ControllerOperationGate::Hold* hold_ = nullptr;
};

} // namespace kovar::transfer
