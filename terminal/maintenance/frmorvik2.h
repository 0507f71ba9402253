#pragma once

#include "maintenance/MaintenancePanel.h"

// The development panel of the Orvik module station: the Orvik panel's column for flash bank 1, with the raw copy
// into ed.test.
class frmorvik2 : public kovar::maintenance::MaintenancePanel {
    Q_OBJECT
public:
    frmorvik2();
    static const kovar::maintenance::PanelDesign& panelDesign();
};
