#pragma once

#include <QApplication>

namespace platform {

// The program's application object. It notes how deep events are being delivered: a handler waiting for a window's
// answer never suspends while Qt delivers an event on its stack (a close or a key the handler's own code caused),
// whose frames must not be left half-way while other events run (see Handlers.h). Before each delivery it lets the
// handlers that wait beside the waits look at their ends once the event has run, and it holds back a deferred delete
// while a handler that may use the object waits (deleteLater, Handlers.h).
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// How many event deliveries are under way now, one inside the other (0 without an Application).
int eventDeliveryDepth();

} // namespace platform
