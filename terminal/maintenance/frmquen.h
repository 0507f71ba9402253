#pragma once

#include "maintenance/MaintenancePanel.h"

// The development panel of the Quenta controllers: the program and accessory flash areas, the renewal of the
// operating system step by step in a red frame, and a column of transfers and speeds.
class frmquen : public kovar::maintenance::MaintenancePanel {
    Q_OBJECT
public:
    frmquen();
    static const kovar::maintenance::PanelDesign& panelDesign();
};
