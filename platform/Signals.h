#pragma once

class QWidget;

namespace platform {

// SIGTERM and SIGHUP (the session or the system shutting down) close `window` the way its close box does. The signal
// handler only writes to a socket pair; the event loop does the rest.
void closeWindowOnTerminate(QWidget& window);

} // namespace platform
