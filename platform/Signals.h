#pragma once

#include <functional>

class QObject;
class QWidget;

namespace platform {

// SIGTERM and SIGHUP (the session or the system shutting down) and SIGINT (Ctrl-C in the terminal that started the
// program) are caught from now on instead of ending the process at once. A signal that comes before anything handles
// it is kept until a handler is registered. The signal handler only writes to a socket pair; the event loop does the
// rest. Call it first thing in main, so that no moment of the start is left to the signals' default action.
void catchTerminateSignals();

// `onTerminate` runs in the event loop for every SIGTERM, SIGHUP or SIGINT from now on (also for one caught before this
// call), for as long as `context` lives. Catches the signals if that was not done yet.
void onTerminateSignal(QObject& context, std::function<void()> onTerminate);

// SIGTERM, SIGHUP and SIGINT close `window` the way its close box does.
void closeWindowOnTerminate(QWidget& window);

// A write past the process's file-size limit fails with "File too large" (EFBIG), which the writer reports, instead
// of ending the process with SIGXFSZ.
void failWritesPastTheFileSizeLimit();

} // namespace platform
