#pragma once

class QScrollArea;
class QWidget;

namespace platform {

// Keeps every window of the program wholly on the screen's available area (availableScreenArea()), with or without a
// window manager, and lets a window's content scroll wherever the window is smaller than what it shows. Install once,
// after the application object exists; from then on the fit follows every window by itself, and no form calls it.
//
// - The whole frame of a window (its own area and what the window system draws around it) lies on the area. The fit
//   works from the window's real size and frame, not from the state it asked for: a window that asked to be maximized
//   but is larger than the area (no window manager carried the maximize out) is fitted like any window larger than
//   the area, which takes the area and lets its content scroll. The fit runs when a window shows, after every resize,
//   and whenever its frame becomes known or changes (a window manager frames the window, a restore adds borders).
//   Moving a window by hand is left alone; a place the fit asked for is checked again whenever the window system
//   carries it out. The program sees its windows where the window system has them: an answer of the window system
//   that the toolkit passes on to no one (the place and size it reported before) is asked for again, or taken.
// - A window whose controls are placed by hand shows at least the reach of the controls it showed first; a window
//   laid out by its layout, its layout's minimum size. A window smaller than that, however it became smaller (the
//   screen, the window manager, the user's hand), has its content in a scroll area; the scroll bars go once the window
//   is large enough again. Windows laid out by a layout keep their layout's minimum size, and take the size their
//   layout asks for whenever a control of that layout (a panel) is shown or hidden: they grow when a panel opens and
//   give the room back when it closes.
//
// What a form may rely on: its controls keep their names, places and sizes, but they may come to sit in a scroll area
// that the fit made (windowScrollArea() holds them then). A form reaches its controls through its own members or by
// name, never by their parent or through the window's direct children, and moves a control only within its parent.
void keepWindowsOnScreen();

// The scroll area that holds the window's content since the window became smaller than what it shows; null while the
// window shows its content without one.
QScrollArea* windowScrollArea(const QWidget& window);

} // namespace platform
