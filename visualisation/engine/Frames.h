#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace vis {

// The grey of the window and the plant picture, and the lighter grey of the pictures of a pop-up panel.
inline const QColor kPictureGrey{192, 192, 192};
inline const QColor kPanelGrey{224, 224, 224};

// The frames the animated symbols show, drawn once when the window loads. Both sites have the same images:
// - "pmpdreh" 0 to 7, 12 x 12: 0 a blank tile in the picture grey; 1 to 3 the pump wheel (a black disc with a white
//   segment) on that grey, a third of a revolution further from one to the next; 4 a blank tile in the panel grey;
//   5 to 7 the wheel as in 1 to 3 on the panel grey.
// - "feuflak" 0 to 3: 0 a blank tile (no flame), 1 to 3 a yellow and red flame in three shapes.
// - "bhkwdre" 0 to 3: the engine (a circle with a crank rod through its centre), the rod an eighth of a revolution
//   further from one to the next; 1 and 3 with a small ignition spark.
// - "bhkwmot" 0 and 1, on the panel grey: the engine's four-cylinder crank drive with its pistons in two alternating
//   positions (0: cylinders 1 and 4 at the top, 2 and 3 at the bottom; 1: the other way round).
QHash<QString, QList<QPixmap>> drawFrameSets();

// The size of a crank-drive frame, and the left edge of cylinder c's bore (0 to 3; each bore is 16 pixels wide).
inline constexpr QSize kCrankDriveSize{96, 64};
int crankDriveBore(int cylinder);

} // namespace vis
