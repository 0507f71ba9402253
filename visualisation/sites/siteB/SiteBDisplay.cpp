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
    form.prjlab->setGeometry(place::prjlab);
    form.labDate->setGeometry(place::labDate);
    form.txtdate->setGeometry(place::txtdate);
    form.Command1->setGeometry(place::Command1);
    form.Command2->setGeometry(place::Command2);
    form.openstoer->setGeometry(place::openstoer);
    form.stoerges->setGeometry(place::stoerges);
    form.Picstoer->setGeometry(place::Picstoer);

    // The engine window, opened by a button at the engine, and dragged with the mouse.
    b.picbhkw = new PictureBox(kPanelGrey, client);
    b.picbhkw->setObjectName(QStringLiteral("picbhkw"));
    b.picbhkw->setGeometry(place::picbhkw);
    b.picbhkw->artwork = siteB::drawEnginePicture;
    b.picbhkw->setCursor(Qt::SizeAllCursor);
    b.CLOSEBHKW = new QPushButton(QStringLiteral("Fenster BHKW schließen"), b.picbhkw);
    b.CLOSEBHKW->setObjectName(QStringLiteral("CLOSEBHKW"));
    b.CLOSEBHKW->setGeometry(place::CLOSEBHKW);
    b.OPENBHKW = new QPushButton(QStringLiteral("BHKW"), client);
    b.OPENBHKW->setObjectName(QStringLiteral("OPENBHKW"));
    b.OPENBHKW->setToolTip(QStringLiteral("Fenster BHKW öffnen"));
    b.OPENBHKW->setGeometry(place::OPENBHKW);
    form.addPanel(b.picbhkw, b.OPENBHKW, b.CLOSEBHKW);
    form.addDraggable(b.picbhkw);

    const QList<QWidget*> areas = {client, b.picbhkw};
    addDisplayFields(form, siteB::displayFields(), areas);
    std::vector<DisplayField> engine;
    for (const EngineDatum& d : engineData())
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
