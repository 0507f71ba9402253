/*
 * Lets terminate signals end the program through the Qt event loop. The signal handler only writes
 * one byte per signal into a non-blocking socket pair. A dispatcher, made on first registration
 * and owned by the application object, reads the other end and calls each registered handler once
 * per byte. A byte written before any dispatcher exists stays in the pair and is handled once one
 * is made.
 */
#include "platform/Signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write() may change errno, and the interrupted code may be about to read it, so errno is
    // saved here and put back afterwards.
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a flood of signals fills the pair and loses bytes, never blocks the handler.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

// The one reader of the pair: it takes every byte and tells every registered handler once per signal.
class TerminateDispatcher : public QObject {
public:
    // The notifier watches the reading end, which is the opposite end from the one onSignal writes
    // to.
    TerminateDispatcher() : QObject(QCoreApplication::instance()), notifier_(signalPipe[1], QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &TerminateDispatcher::dispatch);
    }

    void add(QObject& context, std::function<void()> handler)
    {
        handlers_.push_back({QPointer<QObject>(&context), std::move(handler)});
    }

private:
    void dispatch()
    {
        // Each byte stands for one signal: three signals give three bytes, so every handler runs
        // three times.
        int signals = 0;
        char bytes[64];
        for (;;) {
            const ssize_t n = ::read(signalPipe[1], bytes, sizeof bytes);
            // The pair is non-blocking: once it is empty, read returns -1 (EAGAIN) and the loop
            // ends.
            if (n <= 0)
                break;
            signals += int(n);
        }
        for (int i = 0; i < signals; ++i) {
            // A copy: a handler may run events, in which further signals and registrations come.
            const auto handlers = handlers_;
            for (const auto& [context, handler] : handlers)
                if (context && handler)
                    handler();
        }
        // Handlers whose context object was destroyed are removed only after all calls, so the
        // copies iterated above stay untouched.
        std::erase_if(handlers_, [](const auto& h) { return h.first.isNull(); });
    }

    QSocketNotifier notifier_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> handlers_;
};

TerminateDispatcher& dispatcher()
{
    // Held by QPointer, so a new dispatcher is made if the application object has deleted the old
    // one.
    static QPointer<TerminateDispatcher> instance;
    if (!instance)
        instance = new TerminateDispatcher;
    return *instance;
}

} // namespace

void catchTerminateSignals()
{
    // Set up once; later calls do nothing.
    if (signalPipe[0] >= 0)
        return;
    // If the pair cannot be made, no handler is installed and the three signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void onTerminateSignal(QObject& context, std::function<void()> onTerminate)
{
    catchTerminateSignals();
    // Without a pair no signal ever arrives, so the handler is not registered.
    if (signalPipe[0] < 0)
        return;
    dispatcher().add(context, std::move(onTerminate));
}

void closeWindowOnTerminate(QWidget& window)
{
    QPointer<QWidget> target(&window);
    onTerminateSignal(window, [target] {
        if (target)
            target->close();
    });
}

void failWritesPastTheFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
