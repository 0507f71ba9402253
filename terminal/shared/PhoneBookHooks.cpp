/*
 * Holds the single PhoneBookHooks instance and wraps the hooks that return values, so that callers
 * get a fixed fallback whenever a hook is unset. The caller name and modem text fall back to the
 * settings, the check boxes and login state to false, and the hold and line to null or none.
 * onOperatorPath combines the telnet hook with entryIsHost, which CheckNumberIsPlain sets in the
 * module state.
 */
#include "shared/PhoneBookHooks.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

namespace kovar {

PhoneBookHooks& phoneBookHooks()
{
    static PhoneBookHooks hooks;
    return hooks;
}

QByteArray phoneBookCallerName()
{
    const auto& read = phoneBookHooks().txtanrufer;
    // The hook, once registered, wins over the settings value, even when it returns empty text.
    return read ? read() : settings().terminal.callerName.toBytes();
}

QByteArray phoneBookModemInit()
{
    const auto& read = phoneBookHooks().txtmodinit;
    return read ? read() : settings().terminal.modemInit.toBytes();
}

bool onOperatorPath()
{
    const auto& telnetChecked = phoneBookHooks().telnetChecked;
    // The telnet hook is called only when it is set, and the selected entry is checked only when
    // the box is ticked.
    return telnetChecked && telnetChecked() && !moduleState().entryIsHost;
}

const ControllerOperationGate::Hold* collectionRunHold()
{
    const auto& hold = phoneBookHooks().collectionRunHold;
    const ControllerOperationGate::Hold* held = hold ? hold() : nullptr;
    // A hook may return a hold that no longer holds; this is reported as null, just like no hold
    // at all.
    return held && held->held() ? held : nullptr;
}

std::optional<LinkLine> collectionEntryLine()
{
    const auto& line = phoneBookHooks().collectionEntryLine;
    return line ? line() : std::nullopt;
}

bool collectUntilYesterday()
{
    const auto& read = phoneBookHooks().vortagcheck;
    return read && read();
}

bool collectQuarterHourPackets()
{
    const auto& read = phoneBookHooks().viertelcheck;
    return read && read();
}

bool plantLoginUnderWay()
{
    const auto& read = phoneBookHooks().loginUnderWay;
    return read && read();
}

} // namespace kovar
