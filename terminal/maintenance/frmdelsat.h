#pragma once

#include "maintenance/MaintenancePanel.h"

// The development panel of the Delsa controllers with the Vadidu CPU module: the program and accessory flash areas,
// the flash disk's files, the external operating system, and a column of transfers and speeds.
class frmdelsat : public kovar::maintenance::MaintenancePanel {
    Q_OBJECT
public:
    frmdelsat();
    static const kovar::maintenance::PanelDesign& panelDesign();
};
