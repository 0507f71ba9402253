#pragma once

#include "link/TextBoxModel.h"

#include <QByteArray>

namespace kovar {

// The test window `txttest10`: one line per character sent or received, inserted at the window's insertion point.
namespace TestWindow {

// "        out: " and the code, for a printable character a blank and the character, then CR LF. A secret text shows
// "        out: *" for each of its characters, so that a password never appears.
void dumpSent(TextBoxModel& txttest10, const QByteArray& text, bool secret);
// The code, for a printable character a blank and the character, then CR LF.
void dumpReceived(TextBoxModel& txttest10, const QByteArray& chunk);

} // namespace TestWindow

} // namespace kovar
