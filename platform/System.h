#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QImage;
class QPrinter;
class QWidget;

namespace platform {

// Loads Qt's own German translation into the running application, so that Qt's dialogs (file, font, colour, print)
// and the standard buttons of message boxes speak German. Call once after the application object exists; false when
// the translation is not installed (Qt's texts then stay English).
bool installGermanQtTranslation();

// The screen size in pixels; tests set it.
QSize screenSize();
void setScreenSize(const QSize& size); // an empty size: back to the real screen
// The part of the screen that windows may take (without the system's task bars); the whole set size while a test has
// set one.
QRect availableScreenArea();
// The same for the screen a window lies on (a desktop may have several); the set size while a test has set one.
QRect availableScreenArea(const QWidget& window);
// What the window system draws around a window (title bar and borders), as margins around the window's own area: none
// until a window manager has framed the window. Tests stand in for a window manager's framing by setting a frame that
// then holds for every window; an empty one gives the window system's own back.
QMargins windowFrame(const QWidget& window);
void setWindowFrame(std::optional<QMargins> frame);
// Moves a window's frame to the place its form computed from the screen and the design size, as near to it as the
// window lies wholly on the available area; a window larger than the area keeps its top-left corner on it.
void placeWindow(QWidget& window, QPoint topLeft);
// Where placeWindow puts a frame of the size `frame` that its form would put at `topLeft`.
QPoint placeOnArea(QPoint topLeft, QSize frame);
// Where a frame of the size `frame` at `topLeft` comes to lie wholly on `area`, moved as little as it can.
QPoint placeOnArea(QPoint topLeft, QSize frame, const QRect& area);

// Starts an existing executable file without a shell and without arguments; false when it is missing or fails. The
// started program's process id goes to `pid` when given.
bool startProgram(const QString& path, qint64* pid = nullptr);
// Shows a program's main window as the program starts: maximized and with the keyboard. The window asks for the
// keyboard itself, since without a window manager nothing gives a new window the keyboard (its menus' keys would then
// reach no menu).
void showMainWindowAtStart(QWidget& window);

// Clipboard text. Clearing and setting report whether the clipboard took the change.
QString clipboardText();
bool clearClipboard();
bool setClipboardText(const QString& text);
// A picture on the clipboard (as a bitmap); false when the clipboard did not take it.
bool setClipboardImage(const QImage& image);
QImage clipboardImage();
// Tests can make the clipboard refuse every change, as it does while another program holds it.
void setClipboardRefused(bool refused);

// A printer for one job: the system's default printer, or, when KOVAR_PRINT_TO names a folder, a PDF file there
// (named after the job and a running number). The caller paints onto it and deletes it to finish the job.
QPrinter* newPrintJob(const QString& jobName);
// Why a print job could not be begun or finished, in words for the user: for a PDF job that its file was not written
// ("Datei <path> nicht geschrieben"), else that the printer did not take the job ("Drucker <name> nicht bereit").
QString printFailureReason(const QPrinter& printer);

} // namespace platform
