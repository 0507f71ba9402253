#pragma once

#include "link/RemoteScreen.h"

#include <QByteArray>

namespace kovar {

// The text of one display snapshot: a ruler, a header with the plant's name and the moment, the rows of the remote
// display that hold anything, and two line ends. Read from the characters of the screen (layer 0) only: trailing
// blanks of a row and trailing empty rows are dropped, leading blanks and inner empty rows kept, each row indented by
// four blanks; the controller's umlaut codes become the program's. `now` is the moment as text (the general date).
QByteArray SnapshotBlock(const ScreenBuffer& screen, const QByteArray& projectName, const QByteArray& now);

} // namespace kovar
