#include "platform/Application.h"

#include "platform/Handlers.h"

#include <QThread>

namespace platform {

namespace {

int deliveries = 0;

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (receiver && QThread::currentThread() == thread()) {
        // A handler that waits may still use the object: its deferred delete waits too.
        if (event->type() == QEvent::DeferredDelete && detail::holdsDeferredDelete(receiver))
            return true;
        detail::beforeDelivery(receiver, event);
    }
    struct Delivery {
        Delivery() { ++deliveries; }
        ~Delivery() { --deliveries; }
    } const delivery;
    return QApplication::notify(receiver, event);
}

int eventDeliveryDepth()
{
    return deliveries;
}

} // namespace platform
