// Site A's controls on the window, built from the layout tables.
#include "siteA/SiteA.h"
#include "siteA/SiteALayout.h"

#include "engine/Controls.h"
#include "engine/Frames.h"
#include "engine/frmsceno.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace vis {

namespace {

using siteA::Area;
using siteA::FieldClass;
namespace place = siteA::place;

// &H000040C0, &H00C0FFC0 and &H000080FF.
const QColor kCounterWindow(192, 64, 0);
const QColor kOpenCircuits(192, 255, 192);
const QColor kCloseCircuits(255, 128, 0);

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

void setPointSize(QWidget* w, double size)
{
    QFont f = w->font();
    f.setPointSizeF(size);
    w->setFont(f);
}

void lookOf(QLabel* label, FieldClass look)
{
    const QColor background = look == FieldClass::Value      ? QColor(224, 224, 224)
                            : look == FieldClass::SetPoint ? QColor(192, 224, 255)
                                                           : QColor(255, 192, 192);
    setColour(label, QPalette::Window, background);
    setColour(label, QPalette::WindowText, Qt::black);
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignCenter);
    setPointSize(label, look == FieldClass::SetPoint ? 6.5 : 7);
}

// The small picture on the button that opens the heating-circuit window: four circuits off one header.
QIcon circuitsIcon()
{
    QPixmap icon(32, 22);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(2, 19, 30, 19);
    for (int k = 0; k < 4; ++k) {
        p.drawLine(5 + 7 * k, 19, 5 + 7 * k, 7);
        p.fillRect(2 + 7 * k, 2, 7, 5, QColor(170, 80, 60));
    }
    return QIcon(icon);
}

} // namespace

SiteAForm* siteAForm(frmsceno& form)
{
    return dynamic_cast<SiteAForm*>(form.siteForm.get());
}

void buildSiteADisplay(frmsceno& form)
{
    auto own = std::make_unique<SiteAForm>();
    SiteAForm& a = *own;
    QWidget* client = form.centralWidget();

    // The window's own controls in their places.
    form.prjlab->setGeometry(place::prjlab);
    form.labDate->setGeometry(place::labDate);
    form.txtdate->setGeometry(place::txtdate);
    form.Command1->setGeometry(place::Command1);
    form.Command2->setGeometry(place::Command2);
    form.openstoer->setGeometry(place::openstoer);
    form.stoerges->setGeometry(place::stoerges);
    form.Picstoer->setGeometry(place::Picstoer);

    // The plant picture.
    a.Picture4 = new PictureBox(kPictureGrey, client);
    a.Picture4->setObjectName(QStringLiteral("Picture4"));
    a.Picture4->setGeometry(place::Picture4);
    a.Picture4->artwork = siteA::drawPlantPicture;
    form.addDraggable(a.Picture4);

    // The heating-circuit window, opened by a button on the plant picture.
    a.pichk = new PictureBox(kPanelGrey, client);
    a.pichk->setObjectName(QStringLiteral("pichk"));
    a.pichk->setGeometry(place::pichk);
    a.pichk->artwork = siteA::drawCircuitsPicture;
    a.pichk->setCursor(Qt::SizeAllCursor);
    a.closehk = new QPushButton(QStringLiteral("Fenster Schließen"), a.pichk);
    a.closehk->setObjectName(QStringLiteral("closehk"));
    a.closehk->setGeometry(place::closehk);
    setColour(a.closehk, QPalette::Button, kCloseCircuits);
    a.openhk = new QPushButton(a.Picture4);
    a.openhk->setObjectName(QStringLiteral("openhk"));
    a.openhk->setGeometry(place::openhk);
    a.openhk->setIcon(circuitsIcon());
    a.openhk->setIconSize(QSize(32, 22));
    a.openhk->setToolTip(QStringLiteral("Fenster Heizkreise"));
    setColour(a.openhk, QPalette::Button, kOpenCircuits);
    form.addPanel(a.pichk, a.openhk, a.closehk);
    form.addDraggable(a.pichk);

    // The counter window with the counter report.
    a.Piczaehl = new PictureBox(kCounterWindow, client);
    a.Piczaehl->setObjectName(QStringLiteral("Piczaehl"));
    a.Piczaehl->setGeometry(place::Piczaehl);
    form.textzaehl = new TextBox(a.Piczaehl);
    form.textzaehl->setObjectName(QStringLiteral("textzaehl"));
    form.textzaehl->setGeometry(place::textzaehl);
    // A fixed-pitch font, so that the report's columns line up.
    QFont report(QStringLiteral("Courier New"));
    report.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")});
    report.setStyleHint(QFont::TypeWriter);
    report.setFixedPitch(true);
    report.setPointSizeF(9.75);
    form.textzaehl->setFont(report);
    setColour(form.textzaehl, QPalette::Text, kCounterWindow);
    form.textzaehl->setText(QStringLiteral("Zähler:\r\n"));
    a.puttoclip = new QPushButton(QStringLiteral("Text in Windows-Zwischenablage kopieren"), a.Piczaehl);
    a.puttoclip->setObjectName(QStringLiteral("puttoclip"));
    a.puttoclip->setGeometry(place::puttoclip);
    QObject::connect(a.puttoclip, &QPushButton::clicked, &form, &frmsceno::puttoclip_Click);
    a.closezaehl = new QPushButton(QStringLiteral("Schließen"), a.Piczaehl);
    a.closezaehl->setObjectName(QStringLiteral("closezaehl"));
    a.closezaehl->setGeometry(place::closezaehl);
    a.openzaehl = new QPushButton(QStringLiteral("Zähler anzeigen"), client);
    a.openzaehl->setObjectName(QStringLiteral("openzaehl"));
    a.openzaehl->setToolTip(QStringLiteral("Zählerfenster öffnen"));
    a.openzaehl->setGeometry(place::openzaehl);
    form.addPanel(a.Piczaehl, a.openzaehl, a.closezaehl);

    auto areaWidget = [&](Area area) -> QWidget* {
        return area == Area::Window ? client : area == Area::Picture4 ? static_cast<QWidget*>(a.Picture4) : a.pichk;
    };

    for (const siteA::DisplayField& f : siteA::displayFields()) {
        const QString array = QString::fromLatin1(f.array);
        auto* label = new QLabel(QString::fromUtf8(f.placeholder), areaWidget(f.area));
        label->setObjectName(QStringLiteral("%1_%2").arg(array).arg(f.index));
        label->setToolTip(QString::fromUtf8(f.tooltip));
        label->setGeometry(f.place);
        lookOf(label, f.look);
        form.controlArrays[array][f.index] = label;
    }
    for (const siteA::SymbolPlace& s : siteA::symbolPlaces()) {
        const QString array = QString::fromLatin1(s.array);
        auto* symbol = new FrameSymbol(areaWidget(s.area));
        symbol->setObjectName(QStringLiteral("%1_%2").arg(array).arg(s.index));
        symbol->setToolTip(QString::fromUtf8(s.tooltip));
        symbol->move(s.place);
        form.symbols[array][s.index] = symbol;
    }
    for (const auto& [input, where] : {std::pair{35, place::bdi35}, std::pair{66, place::bdi66}}) {
        auto* lamp = new Lamp(a.Picture4);
        lamp->setObjectName(QStringLiteral("bdi_%1").arg(input));
        lamp->setGeometry(where);
        form.bdi[input] = lamp;
    }
    for (const siteA::FixedLabel& l : siteA::fixedLabels()) {
        auto* label = new QLabel(QString::fromUtf8(l.text), areaWidget(l.area));
        const QString name = QString::fromLatin1(l.name);
        label->setObjectName(name);
        label->setToolTip(QString::fromUtf8(l.tooltip));
        label->setGeometry(l.place);
        if (l.area == Area::Picture4)
            setPointSize(label, 7.5);
        static const QString kHknr = QStringLiteral("Labelhknr_");
        if (name.startsWith(kHknr))
            a.Labelhknr[name.mid(kHknr.size()).toInt()] = label;
    }
    for (int k = 0; k < 4; ++k) {
        auto* label = new QLabel(QStringLiteral("Nacht"), a.pichk);
        label->setObjectName(QStringLiteral("abstx%1").arg(k + 1));
        label->setToolTip(QStringLiteral("Betriebszustand"));
        label->setGeometry(place::abstx(k));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Box);
        setPointSize(label, 7.5);
        a.abstx[size_t(k + 1)] = label;
    }

    form.siteForm = std::move(own);
}

} // namespace vis
