#pragma once

#include "shared/ControllerOperationGate.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace kovar {

// Operations of the phone book that the main window starts. The phone book registers them when it is built; until
// then (and in tests) a hook left empty does nothing.
struct PhoneBookHooks {
    // Continues the automatic collection from autoCollectIndex; loads the phone book hidden when it is not loaded.
    std::function<void()> weiterholen;
    // The phone book's check box `telnet` is checked (plants are reached through the operator's modem pool); reading
    // it loads the phone book hidden when it is not loaded. Left empty: not checked.
    std::function<bool()> telnetChecked;
    // The texts of the phone book's fields `txtanrufer` (caller name) and `txtmodinit` (modem initialisation); reading
    // them loads the phone book hidden. Left empty: the settings `callerName` and `modemInit`.
    std::function<QByteArray()> txtanrufer;
    std::function<QByteArray()> txtmodinit;
    // The phone book's timers that the main window switches: Timer14 on (the dial through the pool modem half a
    // second later), Timer15 on (the connect to the second pool modem half a second later), Timer4 off (the direct
    // connect's time-out). Left empty: nothing happens.
    std::function<void()> startTimer14;
    std::function<void()> startTimer15;
    std::function<void()> stopTimer4;
    // The collection's scheduler (the phone book's Timer2) stops while the main window's close waits: the run takes no
    // further entry, and keeps what it holds. True when it was ticking. A cancelled close starts it again.
    std::function<bool()> stopCollectionScheduler;
    std::function<void()> resumeCollectionScheduler;
    // A close that goes through ends the run: it gives up what it holds and takes no entry more, also in a tick of its
    // own that is still under way (one waiting for a hang-up).
    std::function<void()> endCollectionRun;
    // The hold by which a running collection owns the line; the collection's downloads run under it. Left empty, or
    // nothing held: no run owns the line.
    std::function<const ControllerOperationGate::Hold*()> collectionRunHold;
    // The line the collection's entry in work was dialled on (its connection is the plant's). Left empty, or none: no
    // entry was dialled.
    std::function<std::optional<LinkLine>()> collectionEntryLine;
    // The check boxes of the collection panel as the phone book keeps them: `vortagcheck` ("Daten nur bis zum Vortag
    // abholen": an automatic download ends yesterday) and `viertelcheck` ("immer nur 1/4h Pakete abholen"). Model
    // values: reading them loads no window. Left empty: not ticked.
    std::function<bool()> vortagcheck;
    std::function<bool()> viertelcheck;
    // The login window of the last dial is open: the plant's login has neither ended nor run out of time. Left empty:
    // no login is under way.
    std::function<bool()> loginUnderWay;
};

PhoneBookHooks& phoneBookHooks();

// The caller name as the phone book's field holds it.
QByteArray phoneBookCallerName();
// The modem initialisation as the phone book's field holds it.
QByteArray phoneBookModemInit();
// Plants are reached through the operator's modem pool: the phone book's `telnet` is ticked and the selected entry's
// number is not a host.
bool onOperatorPath();
// The hold of the collection run that owns the line; null when none does.
const ControllerOperationGate::Hold* collectionRunHold();
// The line the collection's entry in work was dialled on; none when no entry was dialled.
std::optional<LinkLine> collectionEntryLine();
// The phone book's `vortagcheck` and `viertelcheck` are ticked.
bool collectUntilYesterday();
bool collectQuarterHourPackets();
// The plant's login on the connection the phone book dialled has not ended yet.
bool plantLoginUnderWay();

} // namespace kovar
