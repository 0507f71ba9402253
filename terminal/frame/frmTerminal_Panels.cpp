// The maintenance panels of the device menu and what they use of the main window.
#include "frame/frmTerminal.h"

#include "maintenance/MaintenancePanels.h"

#include "phonebook/frmtelefon.h"

#include <QPointer>

void frmTerminal::installDevicePanels()
{
    // Each service callback holds a guarded pointer, so once the window is destroyed the two
    // setters do nothing.
    QPointer<frmTerminal> self(this);
    kovar::maintenance::MainWindowServices services;
    services.MSComm1 = &MSComm1;
    services.Winsock1 = &Winsock1;
    services.setPanelText = [self](const QString& key, const QString& text) {
        if (self)
            self->setPanelText(key, text);
    };
    services.writeToTerminal = [self](const QString& text) {
        if (self)
            self->writeToTerminal(text);
    };
    // With the window gone, both queries answer true, as if the program had ended.
    services.programEnded = [self] { return !self || self->programEnded(); };
    services.shuttingDown = [self] { return !self || self->shuttingDown(); };
    // Dialling is under way while the window's Timer23 or Timer24 runs, or the phone book exists
    // with Timer14 or Timer15 running; without the window it is false.
    services.dialUnderWay = [self] {
        const bool book = frmtelefon::exists()
                          && (frmtelefon::instance().Timer14.enabled() || frmtelefon::instance().Timer15.enabled());
        return self && (self->Timer23.enabled() || self->Timer24.enabled() || book);
    };
    kovar::maintenance::setMainWindowServices(std::move(services));
    setDevicePanelOpener([](const QString& panel) { kovar::maintenance::openPanel(panel); });
    installBatramMenus();
    // The panels go before the services are emptied.
    connect(this, &QObject::destroyed, [] {
        kovar::maintenance::destroyPanels();
        kovar::maintenance::setMainWindowServices({});
    });
}
