// A real X display for the tests of windows, focus and keys: a virtual X server of its own (1280 x 800) on a free
// display number, with or without a window manager, and real key presses through the X server.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <sys/types.h>

class QWidget;

namespace kovartest {

class XDisplay {
public:
    enum class Manager { None, Openbox };

    // Starts the server (and the window manager) and points DISPLAY and QT_QPA_PLATFORM=xcb at it. Fails the process
    // with a message when the server does not come up. The window manager reserves a task bar's strip at the bottom.
    XDisplay(Manager manager, int width = 1280, int height = 800);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    QByteArray name() const { return name_; }
    Manager manager() const { return manager_; }

    // The display the test program runs on, from KOVAR_XDISPLAY ("bare" or "openbox"); none when unset.
    static XDisplay* current();
    static void startFromEnvironment();

    // The height of the strip the window manager keeps free at the bottom of the screen (the task bar).
    static constexpr int taskBarHeight = 40;

private:
    void startManager();

    Manager manager_;
    QByteArray name_;
    pid_t server_ = -1;
    pid_t managerPid_ = -1;
    QString managerConfig_;
};

// True when the tests run on a real X display (KOVAR_XDISPLAY set).
bool onRealDisplay();

// Presses keys through the X server as a user's keyboard does (xdotool key syntax: "alt+a", "Escape", "F11", "x"),
// one after another, while the event loop runs. The keys go to the window that has the X input focus.
void pressKeys(const QStringList& keys);
inline void pressKey(const QString& key) { pressKeys({key}); }
// Runs xdotool once with `arguments` (a chain of its commands, e.g. {"windowfocus", "--sync", id, "key", "alt+a",
// "w"}) while the event loop runs. What it does reaches the program in one go: a key that starts a handler which waits
// (a hang-up, a sequence) does not hold the keys after it back until that handler has ended, as separate calls would.
void xdotool(const QStringList& arguments);
// Presses and releases a modifier alone (e.g. "alt"), as a user taps it.
void tapModifier(const QString& key);
// Moves the pointer to a point of the screen and clicks the left button there, through the X server.
void clickAt(int globalX, int globalY);

// Waits until every request and event the test program has exchanged with the X server so far is handled: the
// program's requests have reached the server, and what the server has for the program when this returns has been
// delivered to it and handled (a mark the server sends after it is seen going through the program's event loop).
void syncWithServer();

// The window's pixels as the X server shows them (children and frames of other windows over it included).
QImage grabFromScreen(const QWidget* widget);

// Waits until the window is mapped, exposed and, where asked, active with the X input focus, and then until it is
// placed (waitForPlaced).
bool waitForShown(QWidget* window, bool active = false, int timeoutMs = 30000);

// Waits until the window manager has placed the window: the window is shown, the frame the manager put around it is
// known (its frame extents; none where no manager runs), and its place and size stay as they are over a round trip
// through the manager, which carries out every request the program made before it; the program then sees the place,
// size and frame the server has. A test reads a window's place or size on a real display only after this, never at
// once after the show, a move or a resize. Off a real display the work the program has posted for the window is done.
bool waitForPlaced(QWidget* window, int timeoutMs = 30000);

// A window of process `pid` is mapped and viewable: a child of the root, or of a window manager's frame there.
bool processShowsAWindow(qint64 pid);

// A popup of process `pid` (a menu, a drop-down list: a window the window manager leaves alone) is shown.
bool processShowsAPopup(qint64 pid);

// The process whose window has the X input focus (its _NET_WM_PID, looked up from the focus window upwards); 0 when
// no window of a process that tells its id has it.
qint64 processWithInputFocus();

} // namespace kovartest
