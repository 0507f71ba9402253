#include "platform/Application.h"

namespace platform {

namespace {

int deliveries = 0;

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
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
