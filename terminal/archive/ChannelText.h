#pragma once

#include "platform/Numbers.h"

#include <QString>

#include <cstdint>

namespace kovar {

// The channel fields of the evaluation window's panels hold texts such as "S5" (the list's items) or whatever the user
// typed.

// The text names a channel by its "S": it holds a capital "S" anywhere.
bool namesChannel(const QString& text);

// The channel number of a field's text: with a capital "S" anywhere the first character is dropped ("S5" -> 5, but
// "5S" -> "S", which is no number); the rest is converted by the strict 16-bit rule. "7" gives 7; "s5", "x5" and "S"
// give the conversion's error.
platform::Conversion<int16_t> channelOfText(const QString& text);

} // namespace kovar
