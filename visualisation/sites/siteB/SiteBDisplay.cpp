// Site B's controls on the window, built from the layout tables.
#include "siteB/SiteB.h"
#include "siteB/SiteBLayout.h"

#include "engine/Controls.h"
#include "engine/Display.h"
#include "engine/Frames.h"
#include "engine/frmsceno.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vis {

namespace place = siteB::place;

SiteBForm* siteBForm(frmsceno& form)
{
    return dynamic_cast<SiteBForm*>(form.siteForm.get());
}

void buildSiteBDisplay(frmsceno& form)
{
    auto own = std::make_unique<SiteBForm>();
    SiteBForm& b = *own;

    // The plant is drawn on the window itself.
    PictureBox* client = form.clientArea;
    client->artwork = siteB::drawPlantPicture;
    placeWindowControls(form, place::window);

    // The engine window, opened by a button at the engine, and dragged with the mouse.
    b.picbhkw = addPicture(client, "picbhkw", kPanelGrey, place::picbhkw, siteB::drawEnginePicture);
    b.picbhkw->setCursor(Qt::SizeAllCursor);
    b.CLOSEBHKW = addButton(b.picbhkw, "CLOSEBHKW", QStringLiteral("Fenster BHKW schließen"), place::CLOSEBHKW);
    b.OPENBHKW = addButton(client, "OPENBHKW", QStringLiteral("BHKW"), place::OPENBHKW,
                           QStringLiteral("Fenster BHKW öffnen"));
    form.addPanel(b.picbhkw, b.OPENBHKW, b.CLOSEBHKW);
    form.addDraggable(b.picbhkw);

    const QList<QWidget*> areas = {client, b.picbhkw};
    addDisplayFields(form, siteB::displayFields(), areas);
    std::vector<DisplayField> engine;
    for (const EngineDatum& d : engineData())
        // The engine's thermal power is written and never seen.
        engine.push_back({"fbhkw", d.index, d.tooltip, d.placeholder, FieldLook::Value, siteB::Area::picbhkw, d.place,
                          d.index != 8});
    addDisplayFields(form, engine, areas);
    addSymbols(form, siteB::symbolPlaces(), areas);
    addFixedLabels(siteB::fixedLabels(), areas);
    addInputLamp(form, 35, client, place::bdi35);
    addInputLamp(form, 66, client, place::bdi66);
    b.abstx1 = addDayNightLabel(client, 1, place::abstx1);

    form.siteForm = std::move(own);
}

} // namespace vis
