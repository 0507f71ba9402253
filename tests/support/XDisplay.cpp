#include "support/XDisplay.h"

#include "support/WaitUntil.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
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
#include <poll.h>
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

xcb_connection_t* programConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Counts the marks the tests' connection sets on the root window as the program's event loop handles them: a mark
// seen there comes after every event the server queued for the program before it.
class MarkCounter : public QAbstractNativeEventFilter {
public:
    explicit MarkCounter(xcb_atom_t atom) : atom_(atom) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == atom_)
            ++seen;
        return false;
    }
    quint32 seen = 0;

private:
    xcb_atom_t atom_;
};

// Where a test's own window stands on the server, as the window manager left it.
struct Placement {
    bool viewable = false;
    bool framed = false; // the manager's frame extents are known (always, where no manager runs)
    QRect area;          // the window's own area on the screen
    QMargins frame;      // what the manager draws around it
    bool operator==(const Placement&) const = default;
};

// The tests' own connection to the display beside the program's: it reads how the server has a window, lets a
// request go through the window manager and back (a size change of a window of its own that is never mapped: the
// manager carries such a change out for whoever asks, in the order its requests came), and marks a point in what
// the server sends the program.
class Probe {
public:
    // The probe of the display; none off a real display. It lives as long as the display.
    static Probe* of(XDisplay* display)
    {
        if (!display)
            return nullptr;
        if (owner() != display) {
            delete current();
            current() = new Probe(display->name());
            owner() = display;
        }
        return current();
    }
    static void closeFor(XDisplay* display)
    {
        if (owner() == display) {
            delete current();
            current() = nullptr;
            owner() = nullptr;
        }
    }

    explicit Probe(const QByteArray& display)
    {
        c_ = xcb_connect(display.constData(), nullptr);
        if (!c_ || xcb_connection_has_error(c_))
            giveUp("the tests' own connection to the display fails");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        echo_ = xcb_generate_id(c_);
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c_, 0, echo_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &events);
        markAtom_ = internAtom(c_, "_KOVAR_TEST_MARK");
        extentsAtom_ = internAtom(c_, "_NET_FRAME_EXTENTS");
        xcb_flush(c_);
    }
    ~Probe()
    {
        if (counter_ && qApp)
            qApp->removeNativeEventFilter(counter_.get());
        xcb_disconnect(c_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Waits until the window manager (or the server, where none runs) has carried out a request made now.
    bool throughManager(const QDeadlineTimer& deadline)
    {
        echoWidth_ = echoWidth_ % 50 + 1;
        const uint32_t width = echoWidth_;
        xcb_configure_window(c_, echo_, XCB_CONFIG_WINDOW_WIDTH, &width);
        xcb_flush(c_);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                const bool echoed = (event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY
                    && configure->window == echo_ && configure->width == echoWidth_;
                std::free(event);
                if (echoed)
                    return true;
            }
            if (xcb_connection_has_error(c_) || deadline.hasExpired())
                return false;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 100)));
        }
    }

    // Waits until everything the server queued for the program before now has gone through its event loop.
    bool delivered(const QDeadlineTimer& deadline)
    {
        if (!counter_) {
            counter_ = std::make_unique<MarkCounter>(markAtom_);
            qApp->installNativeEventFilter(counter_.get());
        }
        const quint32 mark = ++marks_;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, markAtom_, XCB_ATOM_CARDINAL, 32, 1, &mark);
        xcb_flush(c_);
        while (counter_->seen < mark) {
            if (xcb_connection_has_error(c_) || deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    Placement placementOf(xcb_window_t window, bool managed)
    {
        Placement p;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        p.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
        if (geometry && origin)
            p.area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        p.framed = !managed;
        if (managed) {
            xcb_get_property_reply_t* extents = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window, extentsAtom_, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            if (extents && extents->format == 32 && xcb_get_property_value_length(extents) == 16) {
                const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(extents));
                // left, right, top, bottom
                p.frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
                p.framed = true;
            }
            std::free(extents);
        }
        return p;
    }

private:
    // Plain pointers: the probe goes with its display, which ends from an exit handler of its own.
    static Probe*& current()
    {
        static Probe* probe = nullptr;
        return probe;
    }
    static XDisplay*& owner()
    {
        static XDisplay* display = nullptr;
        return display;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t echo_ = 0;
    uint16_t echoWidth_ = 1;
    xcb_atom_t markAtom_ = XCB_ATOM_NONE;
    xcb_atom_t extentsAtom_ = XCB_ATOM_NONE;
    quint32 marks_ = 0;
    std::unique_ptr<MarkCounter> counter_;
};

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
    // No auto-repeat: on a busy machine a key can stay down longer than the repeat delay between the key presses sent
    // through the server, and its repeats would be keys the test never pressed.
    server_ = spawn({"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset", "+extension", "XTEST", "-r"},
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
    Probe::closeFor(this);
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

namespace {

// The program's pending work issues its requests, and they reach the server.
void flushProgram()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    roundTrip(programConnection());
}

bool syncWithServer(const QDeadlineTimer& deadline)
{
    flushProgram();
    Probe* probe = Probe::of(XDisplay::current());
    const bool delivered = !probe || probe->delivered(deadline);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return delivered;
}

} // namespace

void syncWithServer()
{
    if (!syncWithServer(QDeadlineTimer(60000)))
        std::fprintf(stderr, "XDisplay: the program's events did not come through within 60 s\n");
}

void pressKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        runXdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), key});
}

void xdotool(const QStringList& arguments)
{
    runXdotool(arguments);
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
    const QDeadlineTimer deadline(timeoutMs);
    const bool shown = waitUntil(
        [&] {
            syncWithServer();
            if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
                return false;
            return !active || (window->isActiveWindow() && QGuiApplication::focusWindow() == window->windowHandle());
        },
        int(deadline.remainingTime()));
    return shown && waitForPlaced(window, int(deadline.remainingTime()));
}

bool waitForPlaced(QWidget* window, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    XDisplay* display = XDisplay::current();
    Probe* probe = Probe::of(display);
    if (!probe) {
        // Off a real display a window's place and size are the program's own at once; what it posted may change them.
        QRect before;
        do {
            before = window->frameGeometry();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        } while ((window->frameGeometry() != before || !window->isVisible()) && !deadline.hasExpired());
        return window->isVisible() && window->frameGeometry() == before;
    }
    const bool managed = display->manager() != XDisplay::Manager::None;
    Placement last;
    bool looked = false; // `last` holds what the last round saw
    while (!deadline.hasExpired()) {
        // The program's requests reach the server, the manager carries them out, and what it answered the program
        // (the frame, the place it gave, a configure) goes through the program's event loop.
        flushProgram();
        if (!probe->throughManager(deadline) || !syncWithServer(deadline))
            break;
        QWindow* handle = window->windowHandle();
        if (!window->isVisible() || !handle || !handle->handle() || !handle->isExposed()) {
            looked = false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            continue;
        }
        const Placement now = probe->placementOf(xcb_window_t(window->winId()), managed);
        // The program sees what the server has; a move or resize it asked for since changes its own view at once. (Its
        // window system's frame, that is: a widget takes the frame into its own frame geometry only at its next move
        // or resize.)
        const bool seen = window->geometry() == now.area && handle->frameMargins() == now.frame;
        if (now.viewable && now.framed && seen && looked && last == now)
            return true;
        last = now;
        looked = true;
    }
    const QRect area = window->geometry();
    const QRect frame = window->windowHandle() ? window->windowHandle()->frameGeometry() : window->frameGeometry();
    std::fprintf(stderr,
                 "XDisplay: %s not placed: the server has %s%s (%d,%d %dx%d) in a frame of %d,%d,%d,%d, the program "
                 "sees (%d,%d %dx%d) in (%d,%d %dx%d)\n",
                 qPrintable(window->objectName()), last.viewable ? "it shown" : "it not shown",
                 last.framed ? "" : " and no frame", last.area.x(), last.area.y(), last.area.width(),
                 last.area.height(), last.frame.left(), last.frame.top(), last.frame.right(), last.frame.bottom(),
                 area.x(), area.y(), area.width(), area.height(), frame.x(), frame.y(), frame.width(), frame.height());
    return false;
}

namespace {

// A window of process `pid` is mapped and viewable: a child of the root, or of a window manager's frame there; with
// `popupOnly`, one the window manager leaves alone (a menu, a drop-down list).
bool processShows(qint64 pid, bool popupOnly)
{
    xcb_connection_t* c = programConnection();
    if (!c || pid <= 0)
        return false;
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto children = [c](xcb_window_t parent) {
        QList<xcb_window_t> list;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
            const xcb_window_t* w = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                list.append(w[i]);
            std::free(tree);
        }
        return list;
    };
    // Whether the window is viewable and, where only a popup counts, left alone by the window manager.
    const auto shown = [c](xcb_window_t w, bool popup) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool is = a && a->map_state == XCB_MAP_STATE_VIEWABLE && (!popup || a->override_redirect);
        std::free(a);
        return is;
    };
    const auto ofProcess = [&](xcb_window_t w) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p && p->format == 32 && xcb_get_property_value_length(p) == 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(p)) == uint32_t(pid);
        std::free(p);
        return ours;
    };
    for (const xcb_window_t top : children(root)) {
        if (!shown(top, popupOnly))
            continue;
        if (ofProcess(top))
            return true;
        if (popupOnly)
            continue;
        for (const xcb_window_t inner : children(top))
            if (shown(inner, false) && ofProcess(inner))
                return true;
    }
    return false;
}

} // namespace

bool processShowsAWindow(qint64 pid)
{
    return processShows(pid, false);
}

bool processShowsAPopup(qint64 pid)
{
    return processShows(pid, true);
}

qint64 processWithInputFocus()
{
    xcb_connection_t* c = programConnection();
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
