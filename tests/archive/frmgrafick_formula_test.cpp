// The formula panel of the evaluation window and the callers of the evaluation, offscreen with scripted dialogs.
#include "ChartWindowFixture.h"
#include "PanelMouse.h"

#include "archive/DerivedChannels.h"

#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include <optional>

using namespace chartwindowtest;

namespace {

using platform::MsgIcon;
using platform::MsgResult;

// The text every refused formula input shows. A test scripts it with OK before the click that
// raises the box, because the box appears during that click.
const QString kInputError = QStringLiteral("Fehlerhafte Eingabe!");

// Runs each test with the window's formula evaluation hooked, so a test can see when and how often
// it runs and can swap in its own evaluation through onEvaluate.
class FormulaPanelTest : public ChartWindowTest {
protected:
    void SetUp() override
    {
        ChartWindowTest::SetUp();
        // Only evaluateFormulas is replaced. The other hooks stay as charts() returned them after
        // the base SetUp, so their entries in `calls`, such as "formulas" and "draw", still
        // appear.
        frmgrafick::Charts charts = frmgrafick::charts();
        charts.evaluateFormulas = [this](frmgrafick& w) {
            // The entry records whether picformel is still visible when evaluation starts. A plain
            // "evaluate" therefore proves the panel hid first, as the take-over tests expect.
            calls.push_back(w.picformel->isVisibleTo(&w) ? "evaluate (panel open)" : "evaluate");
            if (onEvaluate)
                onEvaluate(w);
            else
                w.EvaluateFormulas();
        };
        // Registered before any window opens, so every window a test opens uses the hooked
        // evaluation.
        frmgrafick::registerCharts(charts);
    }

    // The window over a new archive of `channels` channels, values included; channel 1 holds 10 and channel 2 holds 4
    // on 15 March 2014, quarter 1.
    frmgrafick& openArchive(int channels, bool wide = false)
    {
        frmgrafick& w = open(channels, wide);
        // The year index counts from the base year given here: 2014 - 2010 = 4. The indices that
        // follow are month 3, day 15, quarter 1 and the channel.
        w.archive.buildNew(channels, 2010, QDate(2014, 3, 15));
        w.archive.value(4, 3, 15, 1, 1) = 10;
        w.archive.value(4, 3, 15, 1, 2) = 4;
        // Called after the archive is built and filled, so what the test checks afterwards begins
        // with its own clicks.
        forget();
        return w;
    }

    // Reads channel 0 of the derived buffer at the same year, day and quarter as the two values
    // above. That cell holds the result of formula 1. In the take-over test it is 7, from channels
    // 1 and 2 and a factor of 0.5.
    static float b1(frmgrafick& w) { return w.archive.derivedChannelBuffer().at(4, 3, 15, 1, 0); }

    // Sets the edit text directly, with no key or focus events. TypedOperandsAreTakenAsTyped uses
    // typeInto for real typing instead.
    static void setOperand(frmgrafick& w, int i, const QString& text) { w.cbospur[std::size_t(i)]->setEditText(text); }

    // When set, runs instead of the window's own EvaluateFormulas, for example to throw an
    // evaluation error.
    std::function<void(frmgrafick&)> onEvaluate;
};

TEST_F(FormulaPanelTest, TheEqualsButtonsChooseTheFormulaByLayoutAndPage)
{
    struct Case {
        bool wide;
        bool secondPage;
        bool openformel2; // else openformel
        const char* caption;
        QColor colour;
    };
    const QColor yellow(255, 255, 128), red(255, 128, 128);
    // The narrow layout has only openformel, and which formula it opens follows the list page. The
    // wide layout opens formula 1 with openformel on either page, and formula 2 with openformel2.
    const Case cases[] = {
        {false, false, false, "Berechnung 1 !!", yellow},
        {false, true, false, "Berechnung 2 !!", red},
        {true, false, false, "Berechnung 1 !!", yellow},
        {true, true, false, "Berechnung 1 !!", yellow},
        {true, false, true, "Berechnung 2 !!", red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << ", second page " << c.secondPage << ", openformel2 "
                                        << c.openformel2);
        // The narrow window gets 60 channels so that a second page exists. The wide window needs
        // wide set as well as its 150 channels.
        frmgrafick& w = openArchive(c.wide ? 150 : 60, c.wide);
        w.archive.formula1Text = Variant::fromText(QStringLiteral("Wärme"));
        w.archive.formula2Text = Variant::fromText(QStringLiteral("Strom"));
        if (c.secondPage)
            w.com1bis30->click();
        // Confirms that the page actually turned before "=" is pressed. Otherwise the second-page
        // case would silently test the first page.
        ASSERT_EQ(w.listOnFirstPage, !c.secondPage);
        (c.openformel2 ? w.openformel2 : w.openformel)->click();
        // "Berechnung " has 11 characters, so index 11 is the formula digit: '1' in "Berechnung 1
        // !!".
        const bool formula1 = c.caption[11] == '1';
        EXPECT_TRUE(w.picformel->isVisibleTo(&w));
        EXPECT_EQ(w.editingFormula1, formula1);
        EXPECT_EQ(w.Label30->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w.txberech3->text(), formula1 ? QStringLiteral("Wärme") : QStringLiteral("Strom"));
        EXPECT_EQ(w.txberech3->palette().color(QPalette::Base), c.colour);
        // Each case needs a fresh window, so the previous one is unloaded without a save prompt.
        grafictest::unloadWithoutSaving();
    }

    // A click on a formula text opens the panel as its "=" does.
    frmgrafick& w = openArchive(150, true);
    // txkanalb[1] is the second derived row, which opens formula 2. txkanalb[0] opens formula 1.
    QTest::mouseClick(w.txkanalb[1], Qt::LeftButton);
    EXPECT_EQ(w.Label30->text(), QStringLiteral("Berechnung 2 !!"));
    QTest::mouseClick(w.txkanalb[0], Qt::LeftButton);
    EXPECT_EQ(w.Label30->text(), QStringLiteral("Berechnung 1 !!"));
    EXPECT_EQ(w.txkanalb[0]->toolTip(), kovar::kFormulaTooltip);
}

TEST_F(FormulaPanelTest, OpeningShowsTheStoredFormulaAndWritesBackOnlyOperatorsWithAButton)
{
    frmgrafick& w = openArchive(30);
    kovar::OpenArchive& a = w.archive;
    // Only 30 channels exist, yet track 200 is still shown as "S200" and not refused when the
    // panel opens.
    a.formula1Tracks[3] = Variant::fromInteger(200); // beyond the list
    // Stored as a double. Its button optrech2[3] gets checked, which writes the code back as an
    // integer.
    a.formula1Operators[2] = Variant::fromDouble(3);
    a.formula1Operators[4] = Variant::fromInteger(7);
    a.formula1Factor = Variant::fromSingle(8.9f);
    w.openformel->click();

    EXPECT_EQ(w.cbospur[1]->currentText(), QStringLiteral("S1"));
    EXPECT_EQ(w.cbospur[2]->currentText(), QStringLiteral("S2"));
    EXPECT_EQ(w.cbospur[3]->currentText(), QStringLiteral("S200"));
    // Operand 4 holds the default constant, shown as "1", the first item of every operand list
    // except the first.
    EXPECT_EQ(w.cbospur[4]->currentText(), QStringLiteral("1"));
    // Operand 1 lists only the channels S1..S30. Operands 2 and up list "1" first and then the 30
    // channels, which makes 31 items.
    EXPECT_EQ(w.cbospur[1]->count(), 30);
    EXPECT_EQ(w.cbospur[1]->itemText(0), QStringLiteral("S1"));
    EXPECT_EQ(w.cbospur[2]->count(), 31);
    EXPECT_EQ(w.cbospur[2]->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(w.cbospur[2]->itemText(30), QStringLiteral("S30"));
    // The factor is shown with a German decimal comma: 8.9 becomes "8,9".
    EXPECT_EQ(w.txfaktor->text(), QStringLiteral("8,9"));
    EXPECT_TRUE(w.optrech1[1]->isChecked());
    EXPECT_TRUE(w.optrech2[3]->isChecked());
    for (QRadioButton* option : w.optrech4)
        EXPECT_FALSE(option->isChecked()) << "code 7 has no button";
    EXPECT_EQ(a.formula1Operators[2], Variant::fromInteger(3)) << "written back by its button";
    EXPECT_EQ(a.formula1Operators[4], Variant::fromInteger(7)) << "stays stored";
    EXPECT_EQ(a.formula1Tracks[3], Variant::fromInteger(200)) << "the operands wait for the take-over";
    EXPECT_TRUE(calls.empty()) << "nothing is evaluated or drawn";
    // The buttons of optrech3 sit in optrechFrames[3], whose object name is Frame4.
    EXPECT_EQ(w.optrechFrames[3]->objectName(), QStringLiteral("Frame4"));
    EXPECT_EQ(w.optrech3[0]->parentWidget(), w.optrechFrames[3]);
}

TEST_F(FormulaPanelTest, OperatorAndDescriptionTakeEffectAtOnceEvenAfterAbbruch)
{
    frmgrafick& w = openArchive(30);
    const float before = b1(w);
    w.openformel->click();
    // Operator buttons and the description write to the archive at once. Operands and the factor
    // wait for closeformel, so Abbruch (notformel) discards only those.
    w.optrech3[3]->click();
    w.txberech3->setText(QStringLiteral("Vorlauf / Rücklauf"));
    setOperand(w, 2, QStringLiteral("S7"));
    w.txfaktor->setText(QStringLiteral("3"));
    w.notformel->click();

    EXPECT_FALSE(w.picformel->isVisibleTo(&w));
    EXPECT_EQ(w.archive.formula1Operators[3], Variant::fromInteger(3));
    EXPECT_EQ(w.archive.formula1Text, Variant::fromText(QStringLiteral("Vorlauf / Rücklauf")));
    // The typed S7 and factor 3 were dropped. Operand 2 keeps its stored track 2, and the factor
    // keeps its stored double 1.
    EXPECT_EQ(w.archive.formula1Tracks[2], Variant::fromInteger(2));
    EXPECT_EQ(w.archive.formula1Factor, Variant::fromDouble(1));
    EXPECT_EQ(w.archive.formula2Operators[3], Variant::fromInteger(2)) << "only the formula being edited";
    // Nothing was evaluated, so the derived value stays as it was before the panel opened.
    EXPECT_EQ(b1(w), before);
    EXPECT_TRUE(calls.empty());

    // Opening again shows what is stored, not what was typed.
    w.openformel->click();
    EXPECT_EQ(w.cbospur[2]->currentText(), QStringLiteral("S2"));
    EXPECT_EQ(w.txfaktor->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.optrech3[3]->isChecked());
    // And for the other formula while it is open.
    w.openformel2->click();
    EXPECT_EQ(w.txberech3->text(), QStringLiteral("---"));
    EXPECT_TRUE(w.optrech3[2]->isChecked());
    // The click writes only to formula 2. Formula 1's operator 5 keeps its stored code 2.
    w.optrech5[0]->click();
    EXPECT_EQ(w.archive.formula2Operators[5], Variant::fromInteger(0));
    EXPECT_EQ(w.archive.formula1Operators[5], Variant::fromInteger(2));
}

TEST_F(FormulaPanelTest, TheOperandTexts)
{
    struct Case {
        int operand;
        const char* text;
        int track; // -1: refused
    };
    // Operand 1 must be a channel: a bare number or "S<n>" is accepted, while lowercase "s", "S"
    // alone or empty is refused. Any other operand stores 0, the constant 1, for text not in
    // "S<n>" form such as "1", "x5", "s5" or "5". "S" followed by no number is refused for every
    // operand.
    const Case cases[] = {
        {2, "1", 0},    {2, "x5", 0},   {8, "s5", 0},  {5, "S12", 12}, {3, "5", 0},
        {1, "7", 7},    {1, "S9", 9},   {1, "s5", -1}, {1, "S", -1},   {1, "", -1},
        {4, "S", -1},   {6, "Sx", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "operand " << c.operand << " \"" << c.text << "\"");
        frmgrafick& w = openArchive(30);
        w.openformel->click();
        // The factor is valid in every case. The check after the click shows it is stored before
        // any operand is read, even when an operand is then refused.
        w.txfaktor->setText(QStringLiteral("2,5"));
        setOperand(w, c.operand, QString::fromUtf8(c.text));
        if (c.track < 0)
            dialogs->expectMessage(kInputError, MsgResult::OK);
        w.closeformel->click();

        EXPECT_EQ(w.archive.formula1Factor, Variant::fromSingle(2.5f)) << "the factor is taken first";
        if (c.track >= 0) {
            // The accepted track is stored as a 16-bit integer variant. For example, "S12" on
            // operand 5 stores 12.
            EXPECT_EQ(w.archive.formula1Tracks[std::size_t(c.operand)], Variant::fromInteger(int16_t(c.track)));
            EXPECT_FALSE(w.picformel->isVisibleTo(&w));
        } else {
            EXPECT_EQ(dialogs->shown().back().icon, MsgIcon::Exclamation);
            EXPECT_TRUE(w.picformel->isVisibleTo(&w)) << "the panel stays open";
            EXPECT_TRUE(calls.empty()) << "nothing evaluated";
            // The operands before the failing one are taken, the failing one and those after it are not.
            EXPECT_EQ(w.archive.formula1Tracks[1], Variant::fromInteger(1));
            EXPECT_EQ(w.archive.formula1Tracks[2], Variant::fromInteger(2));
        }
        grafictest::unloadWithoutSaving();
    }
}

// Operands typed with the keys and left by a click on the button are taken as typed: the lists' items ("S5", "S50")
// neither complete nor replace them, whatever their case.
TEST_F(FormulaPanelTest, TypedOperandsAreTakenAsTyped)
{
    struct Case {
        int operand;
        const char* typed;
        int track; // -1: refused
    };
    // With 60 channels, "S5" is a prefix of S50..S59, so completion or matching against the list
    // would change it. Lowercase "s5" or a leading space must likewise survive as typed. " 5"
    // still reads as track 5 for operand 1.
    const Case cases[] = {
        {2, "s5", 0}, {1, "s5", -1}, {2, "S5", 5}, {1, "S5", 5}, {3, "5", 0}, {3, " 5", 0}, {1, "5", 5}, {1, " 5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "operand " << c.operand << " \"" << c.typed << "\"");
        frmgrafick& w = openArchive(60);
        // The window is made active so that the typed keys reach the combo box.
        activate(w);
        w.openformel->click();
        QComboBox* box = w.cbospur[std::size_t(c.operand)];
        typeInto(box, QString::fromUtf8(c.typed));
        if (c.track < 0)
            dialogs->expectMessage(kInputError, MsgResult::OK);
        // A real mouse click moves focus off the box before the take-over reads it, unlike click()
        // on the button.
        QTest::mouseClick(w.closeformel, Qt::LeftButton);

        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.typed));
        if (c.track >= 0) {
            EXPECT_EQ(w.archive.formula1Tracks[std::size_t(c.operand)], Variant::fromInteger(int16_t(c.track)));
            EXPECT_FALSE(w.picformel->isVisibleTo(&w));
        } else {
            ASSERT_EQ(dialogs->shown().size(), 1);
            // The refused operand keeps its stored track 1.
            EXPECT_EQ(w.archive.formula1Tracks[std::size_t(c.operand)], Variant::fromInteger(1));
            EXPECT_TRUE(w.picformel->isVisibleTo(&w));
        }
        grafictest::unloadWithoutSaving();
    }
}

TEST_F(FormulaPanelTest, TheFactorIsTheStrictGermanNumberAndComesBeforeTheOperands)
{
    struct Case {
        const char* text;
        std::optional<float> factor;
    };
    // Only the comma decimal form is accepted. "1.5" with a dot is refused, as are "" and "abc",
    // while a negative value such as "-0,5" is accepted.
    const Case cases[] = {{"8,9", 8.9f}, {"", {}}, {"1.5", {}}, {"abc", {}}, {"-0,5", -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frmgrafick& w = openArchive(30);
        w.openformel->click();
        w.txfaktor->setText(QString::fromUtf8(c.text));
        // Operand 1 is valid. Where the factor is refused, this operand is still not stored, so
        // the factor is checked first and stops the take-over.
        setOperand(w, 1, QStringLiteral("S9"));
        if (!c.factor)
            dialogs->expectMessage(kInputError, MsgResult::OK);
        w.closeformel->click();
        if (c.factor) {
            EXPECT_EQ(w.archive.formula1Factor, Variant::fromSingle(*c.factor));
            EXPECT_EQ(w.archive.formula1Tracks[1], Variant::fromInteger(9));
        } else {
            // The refused factor leaves the stored double 1 in place.
            EXPECT_EQ(w.archive.formula1Factor, Variant::fromDouble(1));
            EXPECT_EQ(w.archive.formula1Tracks[1], Variant::fromInteger(1)) << "no operand taken";
            EXPECT_TRUE(w.picformel->isVisibleTo(&w));
        }
        grafictest::unloadWithoutSaving();
    }
}

TEST_F(FormulaPanelTest, TheTakeOverHidesEvaluatesOnceAndRedrawsOnce)
{
    frmgrafick& w = openArchive(30);
    w.openformel->click();
    // Operator code 0 on operator 1 replaces the default "-" between S1 and S2. The result becomes
    // (10 + 4), multiplied by the constant 1 operands and by 0.5, giving 7.
    w.optrech1[0]->click();
    w.txfaktor->setText(QStringLiteral("0,5"));
    w.closeformel->click();

    EXPECT_FALSE(w.picformel->isVisibleTo(&w));
    // The take-over first hides the panel, so the evaluation is logged without "(panel open)". It
    // then evaluates once, rebuilds the formula display and draws once.
    EXPECT_EQ(calls, (std::vector<std::string>{"evaluate", "formulas", "draw"}));
    EXPECT_EQ(b1(w), 7.0f) << "(10 + 4) * 1 ... * 0.5";
    EXPECT_EQ(w.archive.formula1Factor, Variant::fromSingle(0.5f));
}

TEST_F(FormulaPanelTest, AnOverflowInTheTakeOverIsAnInputErrorAfterThePanelHid)
{
    frmgrafick& w = openArchive(30);
    // Channel 1 is set to 1e9, so the default S1 - S2 is about 1e9.
    w.archive.value(4, 3, 15, 1, 1) = 1e9f;
    w.openformel->click();
    // "1" followed by 30 zeros is 1e30. Multiplied by about 1e9, that gives roughly 1e39, which is
    // above the float maximum of about 3.4e38.
    w.txfaktor->setText(QStringLiteral("1") + QString(30, QLatin1Char('0')));
    dialogs->expectMessage(kInputError, MsgResult::OK);
    w.closeformel->click();
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().back().icon, MsgIcon::Exclamation);
    EXPECT_FALSE(w.picformel->isVisibleTo(&w));
    // After the overflow box, neither the formula display nor the drawing runs. The factor itself
    // was already stored.
    EXPECT_EQ(calls, std::vector<std::string>{"evaluate"}) << "no redraw after the error";
    EXPECT_EQ(w.archive.formula1Factor, Variant::fromSingle(1e30f));
}

TEST_F(FormulaPanelTest, OnlyTheLeftButtonDragsThePanel)
{
    frmgrafick& w = openArchive(30);
    w.openformel->click();
    QWidget* panel = w.picformel;
    const QPoint start = panel->pos();
    auto mouse = [panel](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        grafictest::mouseOnPanel(panel, type, at, button, held);
    };
    // A drag starts only from a left-button press. After a right press, moves leave the panel in
    // place, even a move with the left button also held.
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(panel->pos(), start);
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // After a left press at (5, 5), a move to (25, 15) shifts the panel by the same offset, (20,
    // 10).
    mouse(QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), start + QPoint(20, 10));
}

TEST_F(FormulaPanelTest, TheFormulaTextsAreRebuiltByEveryRedraw)
{
    // The real display, as the program registers it.
    frmgrafick::Charts charts = frmgrafick::charts();
    // The real BuildFormulaDisplay is used instead of the fixture's hook, so the texts are
    // actually rebuilt.
    charts.buildFormulaDisplay = [](frmgrafick& w) { w.BuildFormulaDisplay(); };
    frmgrafick::registerCharts(charts);
    frmgrafick& w = openArchive(60);
    w.archive.formula2Text = Variant::fromText(QStringLiteral("Strom"));
    w.archive.formula2Factor = Variant::fromSingle(8.9f);
    w.RefreshChannelsAndRedraw();
    // The display lists S1, the operator, S2, the six constant operands 3..8 as "*1", and finally
    // the factor.
    EXPECT_EQ(w.txkanalb[0]->text(), QStringLiteral("<S1>-<S2>*1*1*1*1*1*1*1"));
    EXPECT_EQ(w.txberech1->text(), QStringLiteral("---"));
    // In the narrow layout, the second page's derived row shows formula 2. Its factor appears last
    // as "8,9", and its text "Strom" moves into txberech1.
    w.com1bis30->click();
    EXPECT_EQ(w.txkanalb[0]->text(), QStringLiteral("<S1>-<S2>*1*1*1*1*1*1*8,9"));
    EXPECT_EQ(w.txberech1->text(), QStringLiteral("Strom"));
}

// By hand, an evaluation error is shown in a box, and what follows it still runs.
TEST_F(FormulaPanelTest, ClosingTheDownloadPanelReportsAnEvaluationErrorAndRedraws)
{
    frmgrafick& w = openArchive(30);
    // The throw stands in for the window's evaluation when the download panel closes.
    onEvaluate = [](frmgrafick&) { throw kovar::FormulaOverflow(0, 1, 1, 1, 0); };
    w.opendathol_Click();
    dialogs->expectMessage(QStringLiteral("BERECHNUNGSFEHLER (Überlauf)"), MsgResult::OK);
    w.closedathol->click();
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().back().icon, MsgIcon::Exclamation);
    // Unlike the overflow in the formula take-over, the error here is shown and the formula
    // display and the drawing still run after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"evaluate", "formulas", "draw"}));
    EXPECT_FALSE(w.picdownload->isVisibleTo(&w));
}

} // namespace
