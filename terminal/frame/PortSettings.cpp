/*
 * Turns a stored port number or handshaking variant into an int, throwing the control's error with
 * a German message when it holds no 32-bit whole number.
 */
#include "frame/PortSettings.h"

#include "platform/ControlError.h"

int portNumberFromSettings(const kovar::Variant& port)
{
    const std::optional<int32_t> n = port.toInt32();
    if (!n)
        throw platform::ControlError(platform::InvalidPortNumber, QStringLiteral("Ungültige Anschlussnummer"));
    return *n;
}

int handshakingFromSettings(const kovar::Variant& mode)
{
    const std::optional<int32_t> n = mode.toInt32();
    if (!n)
        throw platform::ControlError(platform::InvalidPropertyValue, QStringLiteral("Ungültiger Eigenschaftswert"));
    return *n;
}
