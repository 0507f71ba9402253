// The two channel dialogs that a row's colour button opens beside the row: pickanal for a measured channel (drawn or
// not, name, unit, colour) and pickanalb for a derived one (drawn or not, colour). Every change goes straight into
// the archive's channel metadata.
#include "archive/frmgrafick.h"

#include "archive/ChannelList.h"
#include "platform/FormControls.h"

#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/MovablePanel.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace {

using kovar::metadataValue;

// Sets element `index` of a metadata array, when there is one.
template <typename Array> void setMetadata(Array& array, int index, const kovar::Variant& value)
{
    // When metadataElement gives no element for `index`, the value is dropped without any signal,
    // so callers cannot tell that the write was skipped.
    if (kovar::Variant* element = kovar::metadataElement(array, index))
        *element = value;
}

// Auto-fill makes the widget paint its palette background, so the framed box can show a channel's
// current colour.
QFrame* colourBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::Box);
    box->setAutoFillBackground(true);
    box->setGeometry(geometry);
    return box;
}

} // namespace

// The lambdas below dereference the Commandkanal and Commandkanalb arrays, so those row buttons
// must already exist when this runs. Measured rows are numbered 1..kListRows and derived rows
// 0..4, and each lambda captures its own row index by value.
void frmgrafick::buildChannelDialogs()
{
    using namespace platform::formcontrols;

    // Fixed pixel layout: fields at y 8 and 34, the JA/NEIN pair at 60, colour at 90, and a
    // full-width close button at 118 in a 300×146 panel.
    pickanal = panel(this, QStringLiteral("pickanal"), {670, 30, 300, 146});
    label(QStringLiteral("Name:"), pickanal, QStringLiteral("labnam"), {10, 8, 60, 20});
    txnam = textBox(pickanal, QStringLiteral("txnam"), {75, 8, 215, 20});
    label(QStringLiteral("Einheit:"), pickanal, QStringLiteral("labeinh"), {10, 34, 60, 20});
    txeinh = textBox(pickanal, QStringLiteral("txeinh"), {75, 34, 80, 20});
    label(QStringLiteral("Kanal darstellen?"), pickanal, QStringLiteral("labdarst"), {10, 62, 120, 20});
    comkanalein = button(QStringLiteral("JA"), pickanal, QStringLiteral("comkanalein"), {135, 60, 70, 24});
    comkanalaus = button(QStringLiteral("NEIN"), pickanal, QStringLiteral("comkanalaus"), {210, 60, 70, 24});
    comkanalfarbe = button(QStringLiteral("Farbe auswählen"), pickanal, QStringLiteral("comkanalfarbe"), {10, 90, 120, 24});
    label(QStringLiteral("akt. Farbe:"), pickanal, QStringLiteral("labfarbe"), {140, 92, 70, 20});
    pickanalfarbe = colourBox(pickanal, QStringLiteral("pickanalfarbe"), {215, 90, 40, 24});
    closepickanal = button(QStringLiteral("Schließen"), pickanal, QStringLiteral("closepickanal"), {10, 118, 280, 24});
    platform::onEvent(comkanalein, &QPushButton::clicked, this, [this] { comkanalein_Click(); });
    platform::onEvent(comkanalaus, &QPushButton::clicked, this, [this] { comkanalaus_Click(); });
    platform::onEvent(comkanalfarbe, &QPushButton::clicked, this, [this] { comkanalfarbe_Click(); });
    platform::onEvent(closepickanal, &QPushButton::clicked, this, [this] { closepickanal_Click(); });
    // Only pickanal is handed to movablePanels; pickanalb below is not attached.
    movablePanels.attach(pickanal);

    pickanalb = panel(this, QStringLiteral("pickanalb"), {670, 630, 300, 92});
    label(QStringLiteral("Kanal darstellen?"), pickanalb, QStringLiteral("labdarstb"), {10, 8, 120, 20});
    comkanaleinb = button(QStringLiteral("JA"), pickanalb, QStringLiteral("comkanaleinb"), {135, 6, 70, 24});
    comkanalausb = button(QStringLiteral("NEIN"), pickanalb, QStringLiteral("comkanalausb"), {210, 6, 70, 24});
    comkanalfarbeb = button(QStringLiteral("Farbe auswählen"), pickanalb, QStringLiteral("comkanalfarbeb"), {10, 36, 120, 24});
    label(QStringLiteral("akt. Farbe:"), pickanalb, QStringLiteral("labfarbeb"), {140, 38, 70, 20});
    pickanalfarbeb = colourBox(pickanalb, QStringLiteral("pickanalfarbeb"), {215, 36, 40, 24});
    closepickanalb = button(QStringLiteral("Schließen"), pickanalb, QStringLiteral("closepickanalb"), {10, 64, 280, 24});
    platform::onEvent(comkanaleinb, &QPushButton::clicked, this, [this] { comkanaleinb_Click(); });
    platform::onEvent(comkanalausb, &QPushButton::clicked, this, [this] { comkanalausb_Click(); });
    platform::onEvent(comkanalfarbeb, &QPushButton::clicked, this, [this] { comkanalfarbeb_Click(); });
    platform::onEvent(closepickanalb, &QPushButton::clicked, this, [this] { closepickanalb_Click(); });

    for (int i = 1; i <= kListRows; ++i)
        platform::onEvent(Commandkanal[i], &QPushButton::clicked, this, [this, i] { Commandkanal_Click(i); });
    for (int k = 0; k < 5; ++k)
        platform::onEvent(Commandkanalb[k], &QPushButton::clicked, this, [this, k] { Commandkanalb_Click(k); });
}

// dialogColour is shared by both dialogs, so the last accepted colour seeds the next picker in
// either one.
std::optional<QColor> frmgrafick::chooseColour()
{
    Operation running(*this);
    const std::optional<QColor> chosen = platform::Dialogs::instance().colorDialog(dialogColour);
    // The window can be closed while the modal picker is open. In that case, or on cancel, nothing
    // is stored and dialogColour is left as it was.
    if (closed_ || !chosen)
        return std::nullopt;
    dialogColour = *chosen;
    return chosen;
}

// --- measured channels ---------------------------------------------------------------------------------------------

void frmgrafick::Commandkanal_Click(int Index)
{
    // dialogChannel holds until the next row click, and every pickanal handler writes to this
    // channel.
    dialogChannel = kovar::listedChannel(firstListedChannel, Index);
    pickanal->show();
    pickanal->raise();
    // Colours are kept in the metadata as RGB longs and converted for display here.
    setBackColour(pickanalfarbe, kovar::colourOfRgbLong(metadataValue(archive.channelColours, dialogChannel)));
    txnam->setText(metadataValue(archive.channelNames, dialogChannel).toString());
    txeinh->setText(metadataValue(archive.channelUnits, dialogChannel).toString());
    // Beside the row; a little further right for a hidden channel.
    const bool shown = metadataValue(archive.channelShown, dialogChannel).toBool();
    // Rows above 30 stand in the second column, and a hidden channel sits 35 px further right. For
    // example, row 35 goes to (970 or 1005, 110), and row 5 goes to (635 or 670, 110).
    if (Index > 30)
        pickanal->move(shown ? 970 : 1005, (Index - 30) * 20 + 10);
    else
        pickanal->move(shown ? 635 : 670, Index * 20 + 10);
}

// JA, NEIN and Schließen all go through this step, so name and unit edits are kept whichever one
// closes the panel. The colour button does not call it, and the panel stays open after a colour
// change.
void frmgrafick::takeChannelDialogFields()
{
    setMetadata(archive.channelNames, dialogChannel, kovar::Variant::fromText(txnam->text()));
    setMetadata(archive.channelUnits, dialogChannel, kovar::Variant::fromText(txeinh->text()));
    pickanal->hide();
}

void frmgrafick::comkanalein_Click()
{
    // The shown flag is written before the fields are taken and the panel hidden; only then is the
    // list redrawn from the metadata.
    setMetadata(archive.channelShown, dialogChannel, kovar::Variant::fromBoolean(true));
    takeChannelDialogFields();
    RefreshChannelsAndRedraw();
}

void frmgrafick::comkanalaus_Click()
{
    setMetadata(archive.channelShown, dialogChannel, kovar::Variant::fromBoolean(false));
    takeChannelDialogFields();
    RefreshChannelsAndRedraw();
}

// Nothing is redrawn here, so a changed name reaches the row text only on a later refresh.
void frmgrafick::closepickanal_Click()
{
    // The list shows a new name with the next redraw.
    takeChannelDialogFields();
}

void frmgrafick::comkanalfarbe_Click()
{
    // On cancel or a closed window, the metadata, the swatch and the chart are all left untouched.
    const std::optional<QColor> colour = chooseColour();
    if (!colour)
        return;
    // The colour is stored as an RGB long, the swatch updated, and the chart redrawn. The dialog
    // stays open.
    setMetadata(archive.channelColours, dialogChannel, kovar::Variant::fromLong(kovar::rgbLongOf(*colour)));
    setBackColour(pickanalfarbe, *colour);
    RefreshChannelsAndRedraw();
}

// --- derived channels ------------------------------------------------------------------------------------------------

void frmgrafick::Commandkanalb_Click(int Index)
{
    // The derived channel depends on the row, the layout width and the current page, so the same
    // row can edit different channels.
    derivedDialogChannel = kovar::derivedChannelOfRow(Index, wideLayout, listOnFirstPage);
    pickanalb->show();
    pickanalb->raise();
    setBackColour(pickanalfarbeb, kovar::colourOfRgbLong(metadataValue(archive.derivedColours, derivedDialogChannel)));
    // A hidden derived channel is shifted 35 px right, matching the measured dialog.
    const int shift = metadataValue(archive.derivedShown, derivedDialogChannel).toBool() ? 0 : 35;
    // Rows 0 and 1 use fixed positions at y 630. Rows 2..4 are placed relative to picsonder: a
    // hidden row 3, for example, goes to (picsonder.x + 90, picsonder.y + 265).
    switch (Index) {
    case 0:
        pickanalb->move(635 + shift, 630);
        break;
    case 1:
        pickanalb->move(970 + shift, 630);
        break;
    default: {
        // Rows 2..4 stand on the special-functions panel.
        const int top = Index == 2 ? 255 : Index == 3 ? 265 : 25;
        pickanalb->move(picsonder->x() + 55 + shift, picsonder->y() + top);
        break;
    }
    }
}

void frmgrafick::comkanaleinb_Click()
{
    // A derived channel has no name or unit fields, so only the shown flag is written before
    // hiding and redrawing.
    setMetadata(archive.derivedShown, derivedDialogChannel, kovar::Variant::fromBoolean(true));
    pickanalb->hide();
    RefreshChannelsAndRedraw();
}

void frmgrafick::comkanalausb_Click()
{
    setMetadata(archive.derivedShown, derivedDialogChannel, kovar::Variant::fromBoolean(false));
    pickanalb->hide();
    RefreshChannelsAndRedraw();
}

void frmgrafick::closepickanalb_Click()
{
    // Closing only hides the panel, because colour changes were already stored and drawn.
    pickanalb->hide();
}

void frmgrafick::comkanalfarbeb_Click()
{
    // The same shared picker as the measured dialog, writing instead to derivedColours for
    // derivedDialogChannel.
    const std::optional<QColor> colour = chooseColour();
    if (!colour)
        return;
    setMetadata(archive.derivedColours, derivedDialogChannel, kovar::Variant::fromLong(kovar::rgbLongOf(*colour)));
    setBackColour(pickanalfarbeb, *colour);
    RefreshChannelsAndRedraw();
}
