#include "support/XDisplay.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kovartest {

namespace {

XDisplay* currentDisplay = nullptr;

[[noreturn]] void giveUp(const char* what)
{
    std::fprintf(stderr, "XDisplay: %s\n", what);
    std::fflush(stderr);
    std::_Exit(3);
}

// Starts a program that ends with this process however it ends (a test killed at its timeout included): it gets
// SIGTERM when this process is gone. It inherits this process's descriptors but `closeInChild`.
pid_t spawn(const QList<QByteArray>& arguments, int closeInChild = -1)
{
    std::vector<char*> argv;
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (closeInChild >= 0)
        ::close(closeInChild);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the request took hold.
    if (::getppid() != parent)
        ::_exit(1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// Asks the server for something and waits for the answer: every event the server queued for this client before it
// answered has then been read.
bool roundTrip(xcb_connection_t* connection)
{
    if (!connection)
        return false;
    xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    std::free(xcb_get_input_focus_reply(connection, cookie, nullptr));
    return true;
}

// A property of the root window is set, read through a connection of its own (before the application exists).
bool rootHasProperty(const QByteArray& display, const char* property)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(property)), property), nullptr);
    bool set = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4), nullptr);
        set = reply && reply->format != 0 && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return set;
}

void runXdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(30000))
        giveUp("xdotool does not start (is it installed?)");
    waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000);
    if (tool.state() != QProcess::NotRunning || tool.exitCode() != 0)
        std::fprintf(stderr, "XDisplay: xdotool %s failed: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     tool.readAllStandardError().constData());
    syncWithServer();
}

} // namespace

XDisplay::XDisplay(Manager manager, int width, int height) : manager_(manager)
{
    int fds[2];
    if (::pipe(fds) != 0)
        giveUp("no pipe");
    const QByteArray screen = QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24";
    server_ = spawn({"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset", "+extension", "XTEST"},
                    fds[0]);
    ::close(fds[1]);
    if (server_ <= 0)
        giveUp("Xvfb does not start (is it installed?)");
    // The server writes its display number once it accepts connections.
    QByteArray number;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number.append(c);
    }
    ::close(fds[0]);
    if (number.isEmpty())
        giveUp("Xvfb gave no display number");
    name_ = ':' + number;
    qputenv("DISPLAY", name_);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    if (manager_ == Manager::Openbox)
        startManager();
}

void XDisplay::startManager()
{
    // A task bar's strip at the bottom, as the desktop keeps one: openbox leaves it out of the work area.
    static QTemporaryDir folder;
    managerConfig_ = folder.filePath(QStringLiteral("rc.xml"));
    QFile rc(managerConfig_);
    if (!rc.open(QIODevice::WriteOnly))
        giveUp("cannot write the window manager's configuration");
    rc.write(QStringLiteral(
                 "<?xml version=\"1.0\"?>\n"
                 "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                 "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                 "  <placement><policy>Smart</policy></placement>\n"
                 "  <margins><top>0</top><bottom>%1</bottom><left>0</left><right>0</right></margins>\n"
                 "  <desktops><number>1</number></desktops>\n"
                 "</openbox_config>\n")
                 .arg(taskBarHeight)
                 .toUtf8());
    rc.close();
    managerPid_ = spawn({"openbox", "--sm-disable", "--config-file", managerConfig_.toLocal8Bit()});
    if (managerPid_ <= 0)
        giveUp("openbox does not start (is it installed?)");
    // The manager is up once it has claimed the screen and published its work area.
    for (int i = 0; i < 6000; ++i) {
        if (rootHasProperty(name_, "_NET_SUPPORTING_WM_CHECK") && rootHasProperty(name_, "_NET_WORKAREA"))
            return;
        int status = 0;
        if (::waitpid(managerPid_, &status, WNOHANG) == managerPid_)
            giveUp("openbox ended at its start");
        ::usleep(10000);
    }
    giveUp("openbox did not come up within 60 s");
}

XDisplay::~XDisplay()
{
    stop(managerPid_);
    stop(server_);
    if (currentDisplay == this)
        currentDisplay = nullptr;
}

XDisplay* XDisplay::current()
{
    return currentDisplay;
}

void XDisplay::startFromEnvironment()
{
    const QByteArray kind = qgetenv("KOVAR_XDISPLAY");
    if (kind.isEmpty() || currentDisplay)
        return;
    if (kind != "bare" && kind != "openbox")
        giveUp("KOVAR_XDISPLAY is neither bare nor openbox");
    // Lives until the program ends; the server goes with it.
    currentDisplay = new XDisplay(kind == "openbox" ? Manager::Openbox : Manager::None);
    std::atexit([] { delete currentDisplay; });
}

bool onRealDisplay()
{
    return XDisplay::current() != nullptr;
}

void syncWithServer()
{
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        roundTrip(x11->connection());
    // What the round trip read is in the application's queue now.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void pressKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        runXdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), key});
}

void tapModifier(const QString& key)
{
    runXdotool({QStringLiteral("keydown"), key});
    runXdotool({QStringLiteral("keyup"), key});
}

void clickAt(int globalX, int globalY)
{
    runXdotool({QStringLiteral("mousemove"), QString::number(globalX), QString::number(globalY)});
    runXdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QImage grabFromScreen(const QWidget* widget)
{
    syncWithServer();
    QScreen* screen = widget->screen();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return screen->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height()).toImage();
}

bool waitForShown(QWidget* window, bool active, int timeoutMs)
{
    return waitUntil(
        [&] {
            syncWithServer();
            if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
                return false;
            return !active || (window->isActiveWindow() && QGuiApplication::focusWindow() == window->windowHandle());
        },
        timeoutMs);
}

qint64 processWithInputFocus()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return 0;
    const char* const name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(focus);
    qint64 pid = 0;
    while (pidAtom != XCB_ATOM_NONE && window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && !pid) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (property && property->format == 32 && xcb_get_property_value_length(property) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(property));
        std::free(property);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        window = tree && tree->parent != tree->root ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
    }
    return pid;
}

} // namespace kovartest
