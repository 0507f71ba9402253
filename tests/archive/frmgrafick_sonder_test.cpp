// The special-functions panel of the evaluation window.
#include "ChartWindowFixture.h"
#include "PanelMouse.h"

#include "platform/Clock.h"

#include <QComboBox>
#include <QFrame>
#include <QTest>

#include <cstring>

using namespace chartwindowtest;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// The three message texts are compared character for character with the shown dialog, leading
// space and carriage return included, so any change to the window's wording must be copied here
// exactly.
const QString kInputError = QStringLiteral(" Eingabefehler!");
const QString kDeleteQuestion = QStringLiteral("Sollen die Daten wirklich gelöscht werden?");
const QString kShiftQuestion = QStringLiteral("ACHTUNG! Daten aus 2010 gehen verloren\r   FORTFAHREN??");

// Both value arrays, byte for byte.
QByteArray contents(const kovar::OpenArchive& a)
{
    // Joining the raw quarter-hour values and the derived channels lets one comparison catch a
    // write to either array, which is how the tests prove that a refused or cancelled action
    // changed nothing.
    const kovar::SlotArray& v = a.quarterHourArchive();
    const kovar::SlotArray& d = a.derivedChannelBuffer();
    return QByteArray(reinterpret_cast<const char*>(v.data()), v.byteSize()) +
           QByteArray(reinterpret_cast<const char*>(d.data()), d.byteSize());
}

// Collects every item text in order, so a test can check the first and last entries of a list.
QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

class SpecialPanelTest : public ChartWindowTest {
protected:
    void SetUp() override
    {
        ChartWindowTest::SetUp();
        // Freezing the clock at 15 March 2014, 06:15:02 fixes what the panel presets as today: day
        // 15, month 3, year 2014.
        platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
    }
    void TearDown() override
    {
        ChartWindowTest::TearDown();
        // Resetting the clock after the base teardown keeps the frozen time from reaching other
        // test suites.
        platform::Clock::reset();
    }

    // The window with a new 30-channel archive from 2010 (demand channel 3, generation channel 4) and its panel open.
    frmgrafick& openPanel()
    {
        frmgrafick& w = open(30);
        // A start year of 2010 gives the year lists 2010 to 2019 that the tests pick dates from.
        w.archive.buildNew(30, 2010, QDate(2014, 3, 15));
        // formula1Tracks[9] is the demand channel shown in cbospur[10], and formula1Tracks[10] is
        // the generation channel shown in cbospur[11].
        w.archive.formula1Tracks[9] = kovar::Variant::fromInteger(3);
        w.archive.formula1Tracks[10] = kovar::Variant::fromInteger(4);
        w.archive.applyDurationDefaults();
        w.sonderfunkt->click();
        // Clearing what opening the panel recorded means the later checks on drawings() and calls
        // count only the test's own actions.
        forget();
        return w;
    }

    // The texts go in this order: start day, month and year, then stop day, month and year. The
    // boxes must accept free text, because the "abc" case relies on it.
    static void setRange(frmgrafick& w, const QStringList& texts)
    {
        QComboBox* const boxes[] = {w.cbodatstart2, w.cbomonstart2, w.cbojahrstart2,
                                    w.cbodatstop2,  w.cbomonstop2,  w.cbojahrstop2};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setCurrentText(texts[i]);
    }

    // Only the most recent dialog is checked. defaultButton 0 is the first button; the Yes/No
    // questions pass 1, which makes the second button, No, the default.
    void expectLastMessage(const QString& text, MsgButtons buttons, MsgIcon icon, int defaultButton = 0)
    {
        // An ASSERT inside a helper returns only from the helper, so the calling test goes on
        // after a failure.
        ASSERT_FALSE(dialogs->shown().isEmpty());
        const platform::ScriptedDialogs::Shown& m = dialogs->shown().back();
        EXPECT_EQ(m.text, text);
        EXPECT_EQ(m.buttons, buttons);
        EXPECT_EQ(m.icon, icon);
        EXPECT_EQ(m.defaultButton, defaultButton);
    }
};

TEST_F(SpecialPanelTest, OpeningFillsTheListsAndPresetsToday)
{
    frmgrafick& w = open(30);
    w.archive.buildNew(30, 2010, QDate(2014, 3, 15));
    w.archive.applyDurationDefaults();
    EXPECT_EQ(w.sonderfunkt->text(), QStringLiteral("Sonderfunktionen"));
    EXPECT_EQ(w.sonderfunkt->toolTip(), QStringLiteral("Jahresdauerline,..."));
    EXPECT_EQ(w.erstjahrplus1->text(),
              QStringLiteral("      ERSTES Jahr + 1        (Daten aus erstem Jahr gehen verloren!!)"));
    EXPECT_EQ(w.txtprj->text(), QStringLiteral("500"));
    EXPECT_EQ(w.schnittdau->text(), QStringLiteral("??"));
    EXPECT_TRUE(w.picsonder->isHidden());

    // The panel is opened twice to show that the lists are refilled rather than appended: each
    // time the boxes still hold 31, 12 and 10 items.
    for (int opening = 0; opening < 2; ++opening) {
        w.sonderfunkt->click();
        EXPECT_FALSE(w.picsonder->isHidden());
        for (QComboBox* day : {w.cbodatstart2, w.cbodatstop2}) {
            EXPECT_EQ(day->count(), 31);
            EXPECT_EQ(day->currentText(), QStringLiteral("15"));
        }
        for (QComboBox* month : {w.cbomonstart2, w.cbomonstop2}) {
            EXPECT_EQ(month->count(), 12);
            EXPECT_EQ(month->currentText(), QStringLiteral("3"));
        }
        for (QComboBox* year : {w.cbojahrstart2, w.cbojahrstop2}) {
            // Ten years starting at the archive's first year, 2010, give the items 2010 through
            // 2019.
            EXPECT_EQ(items(year).first(), QStringLiteral("2010"));
            EXPECT_EQ(items(year).last(), QStringLiteral("2019"));
            EXPECT_EQ(year->count(), 10);
            EXPECT_EQ(year->currentText(), QStringLiteral("2014"));
        }
    }
    // A new archive's demand and generation channels 0 are shown, and stored, as 1.
    EXPECT_EQ(w.cbospur[10]->count(), 30);
    EXPECT_EQ(items(w.cbospur[11]).last(), QStringLiteral("S30"));
    EXPECT_EQ(w.cbospur[10]->currentText(), QStringLiteral("S1"));
    EXPECT_EQ(w.archive.formula1Tracks[10], kovar::Variant::fromInteger(1));
    // The figures fit a mean of sum / 8760 hours, 100000 / 8760 = 11,42, a maximum of mean / 0,2 =
    // 57,08 and a minimum of mean × 0,2 = 2,28.
    EXPECT_EQ(w.txjahrdausum->text(), QStringLiteral("100000"));
    EXPECT_EQ(w.txjahrdaup2->text(), QStringLiteral("0,2"));
    EXPECT_EQ(w.schnittdau->text(), QStringLiteral("11,42"));
    EXPECT_EQ(w.maxdau->text(), QStringLiteral("57,08"));
    EXPECT_EQ(w.mindau->text(), QStringLiteral("2,28"));
    // Opening the panel fills in the figures but does not redraw the chart.
    EXPECT_EQ(drawings(), 0);

    // A stored parameter that is no number: its text with "??", and the rest of the opening still runs.
    w.archive.durationCurveSum = kovar::Variant::fromText(QStringLiteral("viel"));
    // Channel 200 is beyond the 30 channels, and the list then shows its last item, S30.
    w.archive.formula1Tracks[9] = kovar::Variant::fromInteger(200);
    // The emptied day list must be refilled by the next opening, back to 31 items.
    w.cbodatstart2->clear();
    w.sonderfunkt->click();
    EXPECT_EQ(w.txjahrdausum->text(), QStringLiteral("viel"));
    EXPECT_EQ(w.schnittdau->text(), QStringLiteral("??"));
    EXPECT_EQ(w.mindau->text(), QStringLiteral("??"));
    EXPECT_EQ(w.cbospur[10]->currentText(), QStringLiteral("S30"));
    EXPECT_EQ(w.cbodatstart2->count(), 31);
}

TEST_F(SpecialPanelTest, ClosingTakesTheChannelsComputesAndRedraws)
{
    frmgrafick& w = openPanel();
    // Demand channel 7 holds 30 and generation channel 9 holds 50 at the same first four indices,
    // so feed-in in derived channel 2 is 50 − 30 = 20.
    w.archive.value(2, 5, 5, 5, 7) = 30;
    w.archive.value(2, 5, 5, 5, 9) = 50;
    // "7" without the S and "S9" with it are both taken as channel numbers.
    w.cbospur[10]->setCurrentText(QStringLiteral("7"));
    w.cbospur[11]->setCurrentText(QStringLiteral("S9"));
    w.closesonder->click();
    EXPECT_EQ(w.archive.formula1Tracks[9], kovar::Variant::fromInteger(7));
    EXPECT_EQ(w.archive.formula1Tracks[10], kovar::Variant::fromInteger(9));
    EXPECT_EQ(w.archive.derivedValue(2, 5, 5, 5, 2), 20.0f);
    EXPECT_EQ(w.archive.derivedValue(2, 5, 5, 5, 3), 0.0f);
    EXPECT_TRUE(w.picsonder->isHidden());
    EXPECT_EQ(drawings(), 1);

    // The check box recomputes at once with feed-in negated.
    w.sonderfunkt->click();
    forget();
    // The check box recomputes at once and redraws once, yet leaves the panel open and shows no
    // message, unlike "Schließen", which also hides the panel.
    w.einspeisnegativ->click();
    EXPECT_TRUE(w.feedInNegative);
    EXPECT_EQ(w.archive.derivedValue(2, 5, 5, 5, 2), -20.0f);
    EXPECT_EQ(drawings(), 1);
    EXPECT_FALSE(w.picsonder->isHidden());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(SpecialPanelTest, ChannelTextThatIsNoNumberIsRefused)
{
    frmgrafick& w = openPanel();
    const QByteArray before = contents(w.archive);
    struct Case {
        const char* demand;
        const char* generation;
        int storedDemand;
    };
    // "S" alone and "s5" are no channel; a failing generation leaves the demand taken.
    for (const Case c : {Case{"S12", "S", 12}, Case{"s5", "S6", 12}, Case{"S8", "x", 8}}) {
        SCOPED_TRACE(c.demand);
        // Scripting the answer before the click lets the message box return OK without blocking
        // the test.
        dialogs->expectMessage(kInputError, MsgResult::OK);
        w.cbospur[10]->setCurrentText(QString::fromUtf8(c.demand));
        w.cbospur[11]->setCurrentText(QString::fromUtf8(c.generation));
        w.closesonder->click();
        expectLastMessage(kInputError, MsgButtons::OK, MsgIcon::Exclamation);
        // storedDemand carries over from case to case. "s5" in the second case is refused, so the
        // 12 taken in the first case stays, and the generation channel is never taken, so it keeps
        // 4.
        EXPECT_EQ(w.archive.formula1Tracks[9], kovar::Variant::fromInteger(int16_t(c.storedDemand)));
        EXPECT_EQ(w.archive.formula1Tracks[10], kovar::Variant::fromInteger(4));
        EXPECT_FALSE(w.picsonder->isHidden());
    }
    // With either channel refused, no values are computed and nothing is drawn.
    EXPECT_EQ(contents(w.archive), before);
    EXPECT_EQ(drawings(), 0);
}

// A demand channel typed with the keys and left by a click on "Schließen" is taken as typed: "s1" is no channel,
// however much it looks like the item "S1".
TEST_F(SpecialPanelTest, TypedChannelsAreTakenAsTyped)
{
    struct Case {
        const char* typed;
        int demand; // -1: refused
    };
    for (const Case c : {Case{"s1", -1}, Case{"S5", 5}, Case{"5", 5}, Case{" 5", 5}}) {
        SCOPED_TRACE(c.typed);
        // Each case gets a fresh window, so a refused case cannot leave a typed channel behind for
        // the next one.
        frmgrafick& w = openPanel();
        activate(w);
        // Typing with the keys, rather than setCurrentText, leaves the text in the box's editor
        // the way a user leaves it.
        typeInto(w.cbospur[10], QString::fromUtf8(c.typed));
        if (c.demand < 0)
            dialogs->expectMessage(kInputError, MsgResult::OK);
        // A real mouse click moves the focus out of the box, the same way a user leaves it.
        QTest::mouseClick(w.closesonder, Qt::LeftButton);

        // In every case the box keeps exactly what was typed; no matching item such as "S1"
        // replaces it.
        EXPECT_EQ(w.cbospur[10]->currentText(), QString::fromUtf8(c.typed));
        if (c.demand >= 0) {
            EXPECT_EQ(w.archive.formula1Tracks[9], kovar::Variant::fromInteger(int16_t(c.demand)));
            EXPECT_TRUE(w.picsonder->isHidden());
        } else {
            expectLastMessage(kInputError, MsgButtons::OK, MsgIcon::Exclamation);
            EXPECT_EQ(w.archive.formula1Tracks[9], kovar::Variant::fromInteger(3));
            EXPECT_FALSE(w.picsonder->isHidden());
        }
        grafictest::unloadWithoutSaving();
    }
}

TEST_F(SpecialPanelTest, OverflowInFeedInIsAnInputError)
{
    frmgrafick& w = openPanel();
    const float big = std::numeric_limits<float>::max();
    w.archive.value(0, 1, 1, 1, 3) = 30;
    w.archive.value(0, 1, 1, 1, 4) = 50;
    // In the second slot, generation minus demand is max − (−max), which is beyond float range.
    // The computation stops there, after the first slot already holds 50 − 30 = 20.
    w.archive.value(0, 1, 1, 2, 3) = -big;
    w.archive.value(0, 1, 1, 2, 4) = big;
    // From "Schließen" and from the check box alike; the slots written before stay, the panel stays open.
    dialogs->expectMessage(kInputError, MsgResult::OK);
    w.closesonder->click();
    expectLastMessage(kInputError, MsgButtons::OK, MsgIcon::Exclamation);
    EXPECT_EQ(w.archive.derivedValue(0, 1, 1, 1, 2), 20.0f);
    EXPECT_FALSE(w.picsonder->isHidden());
    dialogs->expectMessage(kInputError, MsgResult::OK);
    w.einspeisnegativ->click();
    expectLastMessage(kInputError, MsgButtons::OK, MsgIcon::Exclamation);
    // −20 shows that the negated pass rewrote the first slot before it failed at the same second
    // slot.
    EXPECT_EQ(w.archive.derivedValue(0, 1, 1, 1, 2), -20.0f);
    // A failed computation redraws nothing, whichever control started it.
    EXPECT_EQ(drawings(), 0);
}

TEST_F(SpecialPanelTest, FeedInIsPositiveAgainAfterTheWindowIsLoadedAgain)
{
    {
        frmgrafick& w = openPanel();
        w.einspeisnegativ->click();
        // An ASSERT here stops the block, so the formula check never runs with negation off.
        ASSERT_TRUE(w.feedInNegative);
        // Every evaluation of the formulas computes feed-in with the current negation.
        w.archive.value(2, 5, 5, 5, 3) = 30;
        w.archive.value(2, 5, 5, 5, 4) = 50;
        // A direct call to EvaluateFormulas also honours the negation, not just the panel's
        // controls.
        w.EvaluateFormulas();
        EXPECT_EQ(w.archive.derivedValue(2, 5, 5, 5, 2), -20.0f);
    }
    // Loading the window again sets both the flag and the check box back to off.
    grafictest::unloadWithoutSaving();
    frmgrafick& w = openPanel();
    EXPECT_FALSE(w.feedInNegative);
    EXPECT_FALSE(w.einspeisnegativ->isChecked());
    w.archive.value(2, 5, 5, 5, 3) = 30;
    w.archive.value(2, 5, 5, 5, 4) = 50;
    w.closesonder->click();
    EXPECT_EQ(w.archive.derivedValue(2, 5, 5, 5, 2), 20.0f);
}

TEST_F(SpecialPanelTest, PanelIsDraggedWithTheLeftButtonAlone)
{
    frmgrafick& w = openPanel();
    QWidget* panel = w.picsonder;
    const QPoint start = panel->pos();
    using grafictest::mouseOnPanel;
    mouseOnPanel(panel, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // A move with the right button also held does not drag the panel.
    mouseOnPanel(panel, QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(panel->pos(), start);
    mouseOnPanel(panel, QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton);
    // Moving from the press point (5, 5) to (25, 15) moves the panel by the same (20, 10).
    EXPECT_EQ(panel->pos(), start + QPoint(20, 10));
}

TEST_F(SpecialPanelTest, SpezialDoesNothing)
{
    frmgrafick& w = openPanel();
    const QByteArray before = contents(w.archive);
    EXPECT_EQ(w.spezial->text(), QStringLiteral("Spezial"));
    w.spezial->click();
    EXPECT_EQ(contents(w.archive), before);
    // An empty calls list means the click caused no evaluation, no redraw and no other recorded
    // call.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(SpecialPanelTest, CurveShowsItsFiguresAndRedrawsOnlyInTheYearDurationView)
{
    frmgrafick& w = openPanel();
    struct Case {
        bool durationCurves;
        int period;
        int drawings;
    };
    // Only duration-curve mode with view period 4 redraws; period 3, or the other mode, updates
    // only the figures.
    for (const Case c : {Case{true, 4, 1}, Case{true, 3, 0}, Case{false, 4, 0}}) {
        w.durationCurveMode = c.durationCurves;
        w.archive.viewPeriod = kovar::Variant::fromInteger(int16_t(c.period));
        forget();
        w.jahrdauwerte->click();
        EXPECT_EQ(drawings(), c.drawings) << c.durationCurves << " " << c.period;
    }
    const QStringList figures{w.schnittdau->text(), w.maxdau->text(), w.mindau->text(), w.m0dau->text(),
                              w.mdau->text(),       w.cdau->text(),   w.bdau->text()};
    EXPECT_EQ(figures, (QStringList{"11,42", "57,08", "2,28", "0,0400", "0,2000", "0,2000", "0,9600"}));
    // 57.0776… is 100000 / (8760 × 0,2), the curve's maximum, written into derived channel 4 at
    // the first slot.
    EXPECT_EQ(w.archive.derivedValue(1, 1, 1, 1, 4), 57.0776252746582f);
    EXPECT_EQ(w.archive.durationCurveHours, kovar::Variant::fromText(QStringLiteral("8760")));

    // An error: the box, no redraw, the typed texts stay in the boxes and in the parameters.
    const QByteArray before = contents(w.archive);
    w.durationCurveMode = true;
    w.archive.viewPeriod = kovar::Variant::fromInteger(4);
    forget();
    // A maximum ratio of 1 is taken into the parameter and shown in mdau before the check fails.
    w.txjahrdaup1->setText(QStringLiteral("1"));
    dialogs->expectMessage(kInputError, MsgResult::OK);
    w.jahrdauwerte->click();
    expectLastMessage(kInputError, MsgButtons::OK, MsgIcon::Exclamation);
    EXPECT_EQ(w.txjahrdaup1->text(), QStringLiteral("1"));
    EXPECT_EQ(w.archive.durationCurveMaxRatio, kovar::Variant::fromText(QStringLiteral("1")));
    EXPECT_EQ(w.mdau->text(), QStringLiteral("1,0000"));
    // cdau comes after the failing check, so it keeps 0,2000 from the earlier run.
    EXPECT_EQ(w.cdau->text(), QStringLiteral("0,2000")) << "not reached: keeps the last figure";
    EXPECT_EQ(contents(w.archive), before);
    EXPECT_EQ(drawings(), 0);
}

TEST_F(SpecialPanelTest, DeletionAsksAndDeletesTheBox)
{
    frmgrafick& w = openPanel();
    // The range set below runs from 1 March to 31 May 2012, that is year index 2 from 2010. The
    // checks after deletion show that month index 4 lies inside it and month index 6 outside.
    w.archive.value(2, 4, 10, 5, 6) = 5;
    w.archive.derivedValue(2, 4, 10, 5, 1) = 6;
    w.archive.value(2, 6, 10, 5, 6) = 7;
    setRange(w, {"1", "3", "2012", "31", "5", "2012"});
    const QByteArray before = contents(w.archive);

    // Answering No leaves both arrays exactly as they were.
    dialogs->expectMessage(kDeleteQuestion, MsgResult::No);
    w.loeschdaten->click();
    expectLastMessage(kDeleteQuestion, MsgButtons::YesNo, MsgIcon::Question, 1);
    EXPECT_EQ(contents(w.archive), before);

    dialogs->expectMessage(kDeleteQuestion, MsgResult::Yes);
    w.loeschdaten->click();
    // Yes writes −997 into both the raw and the derived value inside the range, and the slot
    // outside the range keeps its 7.
    EXPECT_EQ(w.archive.value(2, 4, 10, 5, 6), -997.0f);
    EXPECT_EQ(w.archive.derivedValue(2, 4, 10, 5, 1), -997.0f);
    EXPECT_EQ(w.archive.value(2, 6, 10, 5, 6), 7.0f);
    EXPECT_TRUE(calls.empty()) << "no evaluation, no redraw";
    EXPECT_FALSE(w.picsonder->isHidden());
}

TEST_F(SpecialPanelTest, DateFieldsAreCheckedBeforeTheQuestion)
{
    frmgrafick& w = openPanel();
    const QByteArray before = contents(w.archive);
    // Each case breaks one field: a day that is no number, day 32, month 0, a start year before
    // 2010 and a stop year after 2019. Each one is refused before the question, so only one OK is
    // scripted.
    const QStringList cases[] = {
        {"abc", "3", "2012", "31", "5", "2012"},
        {"1", "3", "2012", "32", "5", "2012"},
        {"1", "0", "2012", "31", "5", "2012"},
        {"1", "3", "2009", "31", "5", "2012"},
        {"1", "3", "2012", "31", "5", "2020"},
    };
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c.join(QLatin1Char('.')).toStdString());
        setRange(w, c);
        dialogs->expectMessage(kInputError, MsgResult::OK);
        w.loeschdaten->click();
        expectLastMessage(kInputError, MsgButtons::OK, MsgIcon::Exclamation);
        EXPECT_EQ(contents(w.archive), before);
        EXPECT_EQ(w.cbodatstart2->currentText(), c[0]) << "the typed texts stay";
    }
}

TEST_F(SpecialPanelTest, FirstYearShiftAsksAndMovesTheArchiveOn)
{
    frmgrafick& w = openPanel();
    w.archive.value(1, 8, 8, 8, 8) = 11;
    const QByteArray before = contents(w.archive);

    dialogs->expectMessage(kShiftQuestion, MsgResult::No);
    w.erstjahrplus1->click();
    expectLastMessage(kShiftQuestion, MsgButtons::YesNo, MsgIcon::Question, 1);
    EXPECT_EQ(contents(w.archive), before);
    EXPECT_EQ(w.archive.archiveStartYear, kovar::Variant::fromInteger(2010));

    dialogs->expectMessage(kShiftQuestion, MsgResult::Yes);
    w.erstjahrplus1->click();
    EXPECT_EQ(w.archive.archiveStartYear, kovar::Variant::fromInteger(2011));
    // After Yes, the start year becomes 2011 and the value at year index 1 moves to index 0; index
    // 1 then reads −997.
    EXPECT_EQ(w.archive.value(0, 8, 8, 8, 8), 11.0f);
    EXPECT_EQ(w.archive.value(1, 8, 8, 8, 8), -997.0f);
    EXPECT_TRUE(calls.empty()) << "no evaluation, no redraw";
}

} // namespace
