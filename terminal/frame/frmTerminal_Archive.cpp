// The main window's side of the evaluation window: its owner, and the toolbar key "grafick" (also the controller's
// request) that opens and closes it.
#include "frame/frmTerminal.h"

#include "archive/frmgrafick.h"

#include "charts/ChartLayer.h"
#include "charts/frmgraph96.h"

#include "shared/ModuleState.h"

#include <QPointer>

void frmTerminal::wireArchiveWindow()
{
    frmgrafick::Owner owner;
    owner.window = this;
    QPointer<frmTerminal> alive(this);
    owner.startTimer20 = [alive](kovar::LinkLine line) {
        if (alive)
            alive->startTimer20(line);
    };
    owner.startTimer31 = [alive](kovar::LinkLine line) {
        if (alive)
            alive->startTimer31(line);
    };
    frmgrafick::install(owner);
    frmgrafick::installFormulas();
    kovar::installCharts();
    kovar::installDayChartWindow();
}

void frmTerminal::mnugrafick_Click()
{
    kovar::ModuleState& ms = kovar::moduleState();
    if (ms.archiveFormOpen) {
        // A second request closes the window it opened, with saving.
        if (frmgrafick* open = frmgrafick::loaded()) {
            QPointer<frmgrafick> window(open);
            frmgrafick::press(open->schließen);
            // After a failed save the user may keep the window open; it then stays the one this flag names.
            if (window && !window->closed())
                return;
        }
        ms.archiveFormOpen = false;
        return;
    }
    if (frmgrafick* open = frmgrafick::loaded(); open && open->openedByCollection()) {
        // The collection's window is downloading: it comes to the front, and no later request may close it.
        open->raise();
        open->activateWindow();
        return;
    }
    ms.archiveFormOpen = true;
    ms.archiveProjectName = ms.projectName;
    QPointer<frmTerminal> alive(this);
    frmgrafick::showModal();
    if (alive && !programEnded_)
        saveeinst();
}
