// The channel dialogs of the evaluation window's list, and the axis boxes of the derived rows.
#include "ChartWindowFixture.h"

#include <QFrame>
#include <QMouseEvent>

using namespace chartwindowtest;
using platform::ScriptedDialogs;

namespace {

// A scripted colour-dialog answer that returns this colour.
ScriptedDialogs::Expectation colourAnswer(const QColor& colour)
{
    ScriptedDialogs::Expectation e;
    e.kind = ScriptedDialogs::Kind::Color;
    e.color = colour;
    return e;
}

// A scripted colour dialog that the user cancels.
ScriptedDialogs::Expectation colourCancelled()
{
    ScriptedDialogs::Expectation e;
    e.kind = ScriptedDialogs::Kind::Color;
    e.cancel = true;
    return e;
}

TEST_F(ChartWindowTest, TheChannelDialogOpensBesideItsRowFurtherRightForAHiddenChannel)
{
    struct Case {
        bool wide;
        int row;
        bool shown;
        QPoint topLeft;
    };
    // At the same top, the dialog of a hidden channel opens 35 px further right than that of a
    // shown one, e.g. 635 becomes 670 in the narrow layout.
    const Case cases[] = {
        {false, 3, true, {635, 70}},
        {false, 3, false, {670, 70}},
        {true, 45, true, {970, 310}},
        {true, 45, false, {1005, 310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + (c.shown ? " shown" : " hidden"));
        frmgrafick& w = open(60, c.wide);
        // The shown flag is set before the click because the dialog's place depends on it.
        w.archive.channelShown[std::size_t(c.row)] = Variant::fromBoolean(c.shown);
        w.Commandkanal[c.row]->click();
        EXPECT_FALSE(w.pickanal->isHidden());
        EXPECT_EQ(w.pickanal->pos(), c.topLeft);
        EXPECT_EQ(w.dialogChannel, c.row);
        EXPECT_EQ(w.txnam->text(), QStringLiteral("Kanal %1").arg(c.row));
        EXPECT_EQ(w.txeinh->text(), QStringLiteral("kW"));
        // The colour box shows the channel's stored colour.
        EXPECT_EQ(frmgrafick::backColour(w.pickanalfarbe), kovar::colourOfRgbLong(Variant::fromLong(c.row * 1000)));
        // Unloading without saving lets the next case open a fresh window.
        grafictest::unloadWithoutSaving();
    }
}

TEST_F(ChartWindowTest, JaAndNeinSetTheFlagTakeNameAndUnitAndRedrawOnceSchliessenOnlyTakesThem)
{
    frmgrafick& w = open(30);
    struct Case {
        QPushButton* frmgrafick::*button;
        bool shownBefore;
        bool shownAfter;
        int drawings;
    };
    // Ja and Nein set the flag and redraw once; Schließen keeps the flag and draws nothing; all
    // three take the edited name and unit and hide the dialog.
    const Case cases[] = {
        {&frmgrafick::comkanalein, false, true, 1},
        {&frmgrafick::comkanalaus, true, false, 1},
        {&frmgrafick::closepickanal, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((w.*c.button)->text().toStdString());
        // Each case starts from forget(), so drawings() counts this case's redraws.
        forget();
        w.archive.channelShown[4] = Variant::fromBoolean(c.shownBefore);
        w.Commandkanal[4]->click();
        w.txnam->setText(QStringLiteral("Rücklauf HK2"));
        w.txeinh->setText(QStringLiteral("°C"));
        (w.*c.button)->click();
        EXPECT_TRUE(w.pickanal->isHidden());
        EXPECT_EQ(w.archive.channelShown[4].toBool(), c.shownAfter);
        EXPECT_EQ(w.archive.channelNames[4].toString(), QStringLiteral("Rücklauf HK2"));
        EXPECT_EQ(w.archive.channelUnits[4].toString(), QStringLiteral("°C"));
        EXPECT_EQ(drawings(), c.drawings);
        // Name, unit and list are put back so the next case starts from "Kanal 4" in kW.
        w.archive.channelNames[4] = Variant::fromText(QStringLiteral("Kanal 4"));
        w.archive.channelUnits[4] = Variant::fromText(QStringLiteral("kW"));
        w.RefreshChannelsAndRedraw();
    }
    // "Schließen": the new name is in the list only from the next drawing on.
    w.Commandkanal[4]->click();
    w.txnam->setText(QStringLiteral("Vorlauf"));
    w.closepickanal->click();
    EXPECT_EQ(w.txkanal[4]->text(), QStringLiteral("04: Kanal 4 (kW)"));
    // The next day's drawing refreshes the list labels.
    w.plustag->click();
    EXPECT_EQ(w.txkanal[4]->text(), QStringLiteral("04: Vorlauf (kW)"));
    // "NEIN" turns the colour button white.
    w.Commandkanal[5]->click();
    w.comkanalaus->click();
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanal[5]), QColor(255, 255, 255));
}

TEST_F(ChartWindowTest, TheColourChooserStartsFromTheLastColourChosenAndCancelChangesNothing)
{
    frmgrafick& w = open(30);
    w.Commandkanal[2]->click();
    // Before the click, the chooser is scripted to answer with this colour.
    dialogs->expect(colourAnswer(QColor(0, 128, 255)));
    w.comkanalfarbe->click();
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("#000000")) << "black before the first choice";
    // (0, 128, 255) is stored as 0 | 128 << 8 | 255 << 16 = 0xFF8000.
    EXPECT_EQ(w.archive.channelColours[2], Variant::fromLong(0xFF8000)); // red in the lowest byte
    EXPECT_EQ(frmgrafick::backColour(w.pickanalfarbe), QColor(0, 128, 255));
    EXPECT_FALSE(w.pickanal->isHidden()) << "the dialog stays open";
    EXPECT_EQ(drawings(), 1);

    // Another channel's choice starts from that colour; Cancel leaves colour and chart as they were.
    w.Commandkanal[3]->click();
    dialogs->expect(colourCancelled());
    w.comkanalfarbe->click();
    // The chooser starts from the last colour chosen on any channel, not from channel 3's own
    // colour 3000.
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("#0080ff"));
    EXPECT_EQ(w.archive.channelColours[3], Variant::fromLong(3000));
    EXPECT_EQ(frmgrafick::backColour(w.pickanalfarbe), kovar::colourOfRgbLong(Variant::fromLong(3000)));
    EXPECT_EQ(drawings(), 1);

    // The derived dialog shares the chooser.
    w.Commandkanalb[3]->click();
    dialogs->expect(colourAnswer(QColor(10, 20, 30)));
    w.comkanalfarbeb->click();
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("#0080ff"));
    // The same packing is used here: 10 | 20 << 8 | 30 << 16. The choice adds a second redraw.
    EXPECT_EQ(w.archive.derivedColours[3], Variant::fromLong(10 | 20 << 8 | 30 << 16));
    EXPECT_EQ(drawings(), 2);
}

TEST_F(ChartWindowTest, TheMeasuredDialogCanBeDraggedWithTheLeftButton)
{
    frmgrafick& w = open(30);
    w.Commandkanal[1]->click();
    const QPoint start = w.pickanal->pos();
    // A press at (10, 10) and a move to (30, 25) with the left button held must shift the dialog
    // by (20, 15).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), w.pickanal->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.pickanal, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 25), w.pickanal->mapToGlobal(QPointF(30, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.pickanal, &move);
    EXPECT_EQ(w.pickanal->pos(), start + QPoint(20, 15));
}

TEST_F(ChartWindowTest, DerivedDialogsEditTheChannelTheirRowShowsAndOpenByTheirRow)
{
    frmgrafick& w = open(60);
    // The derived dialog's place is tied to picsonder's position. Shown rows 2 and 4 open at x
    // 155, and hidden row 3 opens 35 px further right, at 190.
    w.picsonder->move(100, 50);
    struct Place {
        int row;
        QPoint topLeft;
    };
    // Derived channels 0, 2 and 4 are shown, 1 and 3 hidden.
    for (const Place p : {Place{0, {635, 630}}, Place{2, {155, 305}}, Place{3, {190, 315}}, Place{4, {155, 75}}}) {
        w.Commandkanalb[p.row]->click();
        EXPECT_EQ(w.pickanalb->pos(), p.topLeft) << "row " << p.row;
        EXPECT_EQ(w.derivedDialogChannel, p.row);
    }

    // The narrow layout's second page: derived row 0 is B2.
    w.com1bis30->click();
    forget();
    w.Commandkanalb[0]->click();
    EXPECT_EQ(w.derivedDialogChannel, 1);
    EXPECT_EQ(w.pickanalb->pos(), QPoint(670, 630)) << "B2 is hidden";
    // Ja marks B2 shown, hides the dialog and redraws once.
    w.comkanaleinb->click();
    EXPECT_TRUE(w.pickanalb->isHidden());
    EXPECT_TRUE(w.archive.derivedShown[1].toBool());
    EXPECT_TRUE(w.archive.derivedShown[0].toBool()) << "B1 untouched";
    EXPECT_EQ(drawings(), 1);
    w.Commandkanalb[0]->click();
    // Schließen hides the dialog without drawing.
    w.closepickanalb->click();
    EXPECT_TRUE(w.pickanalb->isHidden());
    EXPECT_EQ(drawings(), 1);

    // Its axis boxes move B2; a derived axis click draws once for the box and once for its partner.
    ASSERT_TRUE(w.kanalrechtsb[0]->isChecked());
    w.kanallinksb[0]->click();
    EXPECT_FALSE(w.archive.derivedRightAxis[1].toBool());
    EXPECT_FALSE(w.kanalrechtsb[0]->isChecked());
    EXPECT_FALSE(w.archive.derivedRightAxis[0].toBool());
    // The one draw for Ja plus two for the axis click, one for the box and one for its partner.
    EXPECT_EQ(drawings(), 3);
    EXPECT_FALSE(w.redrawLock) << "no lock after a derived row's click";
}

} // namespace
