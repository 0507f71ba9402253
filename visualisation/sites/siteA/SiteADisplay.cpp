// Site A's controls on the window, built from the layout tables.
#include "siteA/SiteA.h"
#include "siteA/SiteALayout.h"

#include "engine/Controls.h"
#include "engine/Display.h"
#include "engine/Frames.h"
#include "engine/frmsceno.h"

#include "platform/FormControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace vis {

namespace {

namespace place = siteA::place;

// &H000040C0, &H00C0FFC0 and &H000080FF.
const QColor kCounterWindow(192, 64, 0);
const QColor kOpenCircuits(192, 255, 192);
const QColor kCloseCircuits(255, 128, 0);

// The small picture on the button that opens the heating-circuit window: four circuits off one header.
QIcon circuitsIcon()
{
    // The pixmap is 32 by 22, the same size openhk's icon size is set to below, so the picture is
    // drawn without scaling.
    QPixmap icon(32, 22);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(2, 19, 30, 19);
    // Circuit k's riser stands at x = 5 + 7k (5, 12, 19, 26) and runs from the header at y 19 up
    // to y 7, where a 7-wide box from x = 2 + 7k sits centred on it, 3 pixels either side.
    for (int k = 0; k < 4; ++k) {
        p.drawLine(5 + 7 * k, 19, 5 + 7 * k, 7);
        p.fillRect(2 + 7 * k, 2, 7, 5, QColor(170, 80, 60));
    }
    return QIcon(icon);
}

} // namespace

SiteAForm* siteAForm(frmsceno& form)
{
    // Gives nullptr both when siteForm is empty and when it holds another site's part.
    return dynamic_cast<SiteAForm*>(form.siteForm.get());
}

void buildSiteADisplay(frmsceno& form)
{
    // The site part is filled through the reference a and moved into form.siteForm only as the
    // last step, so siteAForm(form) returns nullptr for the whole build.
    auto own = std::make_unique<SiteAForm>();
    SiteAForm& a = *own;
    QWidget* client = form.centralWidget();

    placeWindowControls(form, place::window);

    // The plant picture.
    a.Picture4 = addPicture(client, "Picture4", kPictureGrey, place::Picture4, siteA::drawPlantPicture);
    form.addDraggable(a.Picture4);

    // The heating-circuit window, opened by a button on the plant picture.
    a.pichk = addPicture(client, "pichk", kPanelGrey, place::pichk, siteA::drawCircuitsPicture);
    a.pichk->setCursor(Qt::SizeAllCursor);
    a.closehk = addButton(a.pichk, "closehk", QStringLiteral("Fenster Schließen"), place::closehk);
    platform::formcontrols::setFaceColour(a.closehk, kCloseCircuits);
    a.openhk = addButton(a.Picture4, "openhk", QString(), place::openhk, QStringLiteral("Fenster Heizkreise"));
    a.openhk->setIcon(circuitsIcon());
    a.openhk->setIconSize(QSize(32, 22));
    platform::formcontrols::setFaceColour(a.openhk, kOpenCircuits);
    form.addPanel(a.pichk, a.openhk, a.closehk);
    form.addDraggable(a.pichk);

    // The counter window with the counter report.
    a.Piczaehl = addPicture(client, "Piczaehl", kCounterWindow, place::Piczaehl);
    // The report box hangs on the counter window but is kept on the form, as textzaehl, not in the
    // site part.
    form.textzaehl = new TextBox(a.Piczaehl);
    form.textzaehl->setObjectName(QStringLiteral("textzaehl"));
    form.textzaehl->setGeometry(place::textzaehl);
    // A fixed-pitch font, so that the report's columns line up.
    QFont report(QStringLiteral("Courier New"));
    // The families list falls back to DejaVu Sans Mono where Courier New is missing, and the
    // type-writer hint asks for some fixed-pitch face if neither is there.
    report.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")});
    report.setStyleHint(QFont::TypeWriter);
    report.setFixedPitch(true);
    report.setPointSizeF(9.75);
    form.textzaehl->setFont(report);
    setColour(form.textzaehl, QPalette::Text, kCounterWindow);
    form.textzaehl->setText(QStringLiteral("Zähler:\r\n"));
    a.puttoclip =
        addButton(a.Piczaehl, "puttoclip", QStringLiteral("Text in Windows-Zwischenablage kopieren"), place::puttoclip);
    QObject::connect(a.puttoclip, &QPushButton::clicked, &form, &frmsceno::puttoclip_Click);
    a.closezaehl = addButton(a.Piczaehl, "closezaehl", QStringLiteral("Schließen"), place::closezaehl);
    a.openzaehl = addButton(client, "openzaehl", QStringLiteral("Zähler anzeigen"), place::openzaehl,
                            QStringLiteral("Zählerfenster öffnen"));
    form.addPanel(a.Piczaehl, a.openzaehl, a.closezaehl);

    // The order must follow the enum Area in SiteALayout.h (Window, Picture4, pichk), since a
    // table row names its area by that value.
    const QList<QWidget*> areas = {client, a.Picture4, a.pichk};
    addDisplayFields(form, siteA::displayFields(), areas);
    addSymbols(form, siteA::symbolPlaces(), areas);
    addInputLamp(form, 35, a.Picture4, place::bdi35);
    addInputLamp(form, 66, a.Picture4, place::bdi66);
    // Labels named Labelhknr_ plus a number are also kept by that number: Labelhknr_3 gives
    // mid(10) = "3", so a.Labelhknr[3].
    for (QLabel* label : addFixedLabels(siteA::fixedLabels(), areas)) {
        static const QString kHknr = QStringLiteral("Labelhknr_");
        if (label->objectName().startsWith(kHknr))
            a.Labelhknr[label->objectName().mid(kHknr.size()).toInt()] = label;
    }
    // Day/night labels 1 to 4 go to abstx slots 1 to 4 at place abstx(k - 1); k = 1 gives
    // circuit(0) + 4 = 10, so x 10, y 52.
    for (int k = 1; k <= 4; ++k)
        a.abstx[size_t(k)] = addDayNightLabel(a.pichk, k, place::abstx(k - 1));

    form.siteForm = std::move(own);
}

} // namespace vis
