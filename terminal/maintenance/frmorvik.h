#pragma once

#include "maintenance/MaintenancePanel.h"

// The development panel of the Orvik controllers: one column from stopping the controller through loading the
// transfer program and the flash loader, sending a file to ed.test, erasing and burning flash, to program loading,
// baud rate, LCD text and the binary copy.
class frmorvik : public kovar::maintenance::MaintenancePanel {
    Q_OBJECT
public:
    frmorvik();
    static const kovar::maintenance::PanelDesign& panelDesign();
};
