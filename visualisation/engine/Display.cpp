/*
 * Builds a site's window from its layout tables and later updates its captions. Each builder
 * creates widgets as children of the area chosen by index from `areas` and names them. It records
 * display fields in `form.controlArrays`, symbols in `form.symbols` and input lamps in `form.bdi`.
 * setCaption and captionOf find labels through the same array name and index, so the builders must
 * run first; a caption for a key that was never built is dropped or read as empty. Pictures,
 * buttons, fixed labels and day/night labels are not registered and are returned to the caller
 * instead.
 */
#include "engine/Display.h"

#include "engine/Controls.h"
#include "engine/PlantStatus.h"
#include "engine/frmsceno.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vis {

namespace {

void lookOf(QLabel* label, FieldLook look)
{
    const QColor background = look == FieldLook::Value      ? QColor(224, 224, 224)
                            : look == FieldLook::SetPoint ? QColor(192, 224, 255)
                                                          : QColor(255, 192, 192);
    setColour(label, QPalette::Window, background);
    setColour(label, QPalette::WindowText, Qt::black);
    // A QLabel paints its Window colour only with autofill on; without it the look's background
    // would not show.
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignCenter);
    setPointSize(label, look == FieldLook::SetPoint ? 6.5 : 7);
}

QString memberName(const QString& array, int index)
{
    // For example, array "x" with index 3 gives "x_3".
    return QStringLiteral("%1_%2").arg(array).arg(index);
}

} // namespace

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

void placeWindowControls(frmsceno& form, const WindowPlaces& places)
{
    form.prjlab->setGeometry(places.prjlab);
    form.labDate->setGeometry(places.labDate);
    form.txtdate->setGeometry(places.txtdate);
    form.Command1->setGeometry(places.Command1);
    form.Command2->setGeometry(places.Command2);
    form.openstoer->setGeometry(places.openstoer);
    form.stoerges->setGeometry(places.stoerges);
    form.Picstoer->setGeometry(places.Picstoer);
}

PictureBox* addPicture(QWidget* area, const char* name, const QColor& background, const QRect& place,
                       std::function<void(QPainter&)> artwork)
{
    // The area owns the picture through Qt's parent, like every widget made here, so the caller
    // never deletes it.
    auto* picture = new PictureBox(background, area);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(place);
    picture->artwork = std::move(artwork);
    return picture;
}

QPushButton* addButton(QWidget* area, const char* name, const QString& text, const QRect& place, const QString& tooltip)
{
    auto* button = new QPushButton(text, area);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setToolTip(tooltip);
    return button;
}

void addDisplayFields(frmsceno& form, const std::vector<DisplayField>& fields, const QList<QWidget*>& areas)
{
    for (const DisplayField& f : fields) {
        const QString array = QString::fromLatin1(f.array);
        auto* label = new QLabel(QString::fromUtf8(f.placeholder), areas.at(f.area));
        label->setObjectName(memberName(array, f.index));
        label->setToolTip(QString::fromUtf8(f.tooltip));
        label->setGeometry(f.place);
        lookOf(label, f.look);
        label->setVisible(f.visible);
        // A second field with the same array and index replaces the first in the map; the first
        // stays on screen, but no caption reaches it any more.
        form.controlArrays[array][f.index] = label;
    }
}

void addSymbols(frmsceno& form, const std::vector<SymbolPlace>& symbols, const QList<QWidget*>& areas)
{
    for (const SymbolPlace& s : symbols) {
        const QString array = QString::fromLatin1(s.array);
        auto* symbol = new FrameSymbol(areas.at(s.area));
        symbol->setObjectName(memberName(array, s.index));
        symbol->setToolTip(QString::fromUtf8(s.tooltip));
        // The symbol is only moved, not sized: it takes its size from its first frame in
        // FrameSymbol::setFrame.
        symbol->move(s.place);
        form.symbols[array][s.index] = symbol;
    }
}

QList<QLabel*> addFixedLabels(const std::vector<FixedLabel>& labels, const QList<QWidget*>& areas)
{
    QList<QLabel*> made;
    for (const FixedLabel& l : labels) {
        auto* label = new QLabel(QString::fromUtf8(l.text), areas.at(l.area));
        label->setObjectName(QString::fromLatin1(l.name));
        label->setToolTip(QString::fromUtf8(l.tooltip));
        label->setGeometry(l.place);
        // A point size of 0 or less keeps the font the label inherits from its area.
        if (l.pointSize > 0)
            setPointSize(label, l.pointSize);
        made.append(label);
    }
    return made;
}

void addInputLamp(frmsceno& form, int input, QWidget* area, const QRect& place)
{
    auto* lamp = new Lamp(area);
    lamp->setObjectName(QStringLiteral("bdi_%1").arg(input));
    lamp->setGeometry(place);
    // As with fields, registering the same input twice leaves only the later lamp registered.
    form.bdi[input] = lamp;
}

QLabel* addDayNightLabel(QWidget* area, int circuit, const QRect& place)
{
    auto* label = new QLabel(QStringLiteral("Nacht"), area);
    label->setObjectName(QStringLiteral("abstx%1").arg(circuit));
    label->setToolTip(QStringLiteral("Betriebszustand"));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    setPointSize(label, 7.5);
    // The label is not registered with the form, so the returned pointer is the only way to update
    // it, for example with dayOrNight.
    return label;
}

QString dayOrNight(const PlantStatus& status, int input)
{
    const std::vector<bool>& inputs = status.binaryInput;
    // A negative input, or one past the end of binaryInput, counts as not set: input 35 with 30
    // inputs gives "Tag".
    const bool night = input >= 0 && size_t(input) < inputs.size() && inputs[size_t(input)];
    return night ? QStringLiteral("Nacht") : QStringLiteral("Tag");
}

void setCaption(frmsceno& form, const QString& array, int index, const QString& text)
{
    // A missing array or member yields a null label, so nothing is written.
    if (QLabel* label = form.controlArrays.value(array).value(index))
        label->setText(text);
}

QString captionOf(const frmsceno& form, const QString& array, int index)
{
    const QLabel* label = form.controlArrays.value(array).value(index);
    return label ? label->text() : QString();
}

} // namespace vis
