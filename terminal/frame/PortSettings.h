#pragma once

#include "shared/Variant.h"

// The serial port's number and handshaking as the settings store them. A value that is no whole number throws the
// control's error (8002 for the port, 380 for the handshaking), as the port itself does for a value out of range.
int portNumberFromSettings(const kovar::Variant& port);
int handshakingFromSettings(const kovar::Variant& mode);
