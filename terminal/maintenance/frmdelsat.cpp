/*
 * Builds the Vadidu variant of the shared Delsa design once, in a static, on first use. It sets
 * the name, caption, reset wait, program erase command and question, and both flash addresses, and
 * leaves every other DelsaVariant field at its default.
 */
#include "maintenance/frmdelsat.h"

#include "maintenance/DelsaPanelDesign.h"

using namespace kovar::maintenance;

const PanelDesign& frmdelsat::panelDesign()
{
    static const PanelDesign design = [] {
        DelsaVariant v;
        v.name = QStringLiteral("frmdelsat");
        v.caption = QStringLiteral("Entwicklung Delsa (Vadidu)");
        v.resetTicks = 60;
        v.programErase = "rtflash -S 10 -A 19 -D";
        v.programEraseQuestion = QStringLiteral("Sollen Flash (Flash Top) Sector 10 - 29 gelöscht werden");
        v.programAddress = "20140000";
        v.accessoryAddress = "203C0000";
        v.accessoryEraseQuestion = QStringLiteral("Soll Flash (Flash Top) Sector 30 gelöscht werden");
        return delsaPanelDesign(v);
    }();
    return design;
}

frmdelsat::frmdelsat() : MaintenancePanel(panelDesign()) {}
