#pragma once

class QScrollArea;
class QWidget;

namespace platform {

// Keeps every window of the program on the screen's available area (availableScreenArea()): a window is never larger
// than the area and lies wholly on it. A window whose design is larger takes the area's size and its content scrolls
// (the content keeps its design places); a window that grows moves up or left as far as it must. Windows whose design
// fits keep their size and their controls' places. Install once, after the application object exists.
void keepWindowsOnScreen();

// Fits one window to the available area now, as the installed guard does when the window shows or grows.
void fitWindowToScreen(QWidget& window);

// A window laid out by its layout takes the size its layout asks for, no more than the available area, and stays on
// the screen: it grows when a panel of it opens and gives the room back when the panel closes.
void fitWindowToContent(QWidget& window);

// The scroll area that holds the window's content since its design did not fit on the screen; null while it fits.
QScrollArea* windowScrollArea(const QWidget& window);

} // namespace platform
