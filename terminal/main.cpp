#include "frame/frmTerminal.h"

#include "platform/System.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGHUP (the session or the system shutting down) close the main window the way its close box does, so
// that the settings are saved and the port is drained. The handler only writes to a socket pair; the event loop does
// the rest.
int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

void closeWindowOnTerminate(QMainWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &byte, 1);
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    platform::installGermanQtTranslation();
    // The program ends through the main window's unload, not when its last window disappears.
    app.setQuitOnLastWindowClosed(false);

    frmTerminal window;
    if (window.programEnded())
        return window.exitCode();
    closeWindowOnTerminate(window);
    // The window is designed to open maximized.
    window.showMaximized();
    return app.exec();
}
