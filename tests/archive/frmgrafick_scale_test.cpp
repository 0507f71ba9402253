// The y-scale panel of the evaluation window.
#include "ChartWindowFixture.h"

#include "archive/ChartScales.h"

#include <QFrame>
#include <QTest>

using namespace chartwindowtest;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Text of the message shown when closing the panel is refused, leading space included.
const QString kInputError = QStringLiteral(" Eingabefehler!");

std::array<QLineEdit*, 5> fields(frmgrafick& w)
{
    // The fields are in the same order as the values from chartScaleValues: left maximum, left
    // minimum, left step, right maximum, right step.
    return {w.txylimax, w.txylimin, w.txylischr, w.txyremax, w.txyreschr};
}

TEST_F(ChartWindowTest, TypingTheRightMaximumWorksOutTheRightStepForCommonZeroLines)
{
    frmgrafick& w = open(30);
    w.openyskala->click();
    ASSERT_FALSE(w.picyskala->isHidden());
    w.txylimax->setText(QStringLiteral("100"));
    w.txylimin->setText(QStringLiteral("-10"));
    w.txylischr->setText(QStringLiteral("10"));

    w.txyremax->clear();
    // keyClicks types character by character, so the rule runs on each change. It sets the right
    // step to the right maximum times the left step over the left maximum: 30 × 10 / 100 = 3.
    QTest::keyClicks(w.txyremax, QStringLiteral("30"));
    EXPECT_EQ(w.txyreschr->text(), QStringLiteral("3"));
    EXPECT_EQ(w.archive.yRightStep, Variant::fromDouble(3));
    EXPECT_EQ(w.archive.yRightMax, Variant::fromText(QStringLiteral("30")));
    EXPECT_EQ(w.archive.yLeftMin, Variant::fromText(QStringLiteral("-10")));

    // In full precision.
    w.txylimax->setText(QStringLiteral("90"));
    // 10 × 10 / 90 = 1.1111…, written with a decimal comma and 14 decimal places.
    w.txyremax->setText(QStringLiteral("10"));
    EXPECT_EQ(w.txyreschr->text(), QStringLiteral("1,11111111111111"));

    // A left axis above zero: the right step field keeps its text, which goes into the value as it stands.
    w.txylimin->setText(QStringLiteral("5"));
    // A left minimum above zero turns the rule off, so the typed "2,5" is stored as text.
    w.txyreschr->setText(QStringLiteral("2,5"));
    w.txyremax->setText(QStringLiteral("50"));
    EXPECT_EQ(w.txyreschr->text(), QStringLiteral("2,5"));
    EXPECT_EQ(w.archive.yRightStep, Variant::fromText(QStringLiteral("2,5")));

    // A left step of 0 ends the rule without a word (an unexpected message would fail the test).
    w.txylimin->setText(QStringLiteral("-10"));
    // With a left step of 0 the rule stops before dividing and shows no message; only the right
    // maximum is stored.
    w.txylischr->setText(QStringLiteral("0"));
    w.txyremax->setText(QStringLiteral("40"));
    EXPECT_EQ(w.txyreschr->text(), QStringLiteral("2,5"));
    EXPECT_EQ(w.archive.yRightMax, Variant::fromText(QStringLiteral("40")));
    EXPECT_EQ(drawings(), 0) << "the rule does not draw";
}

TEST_F(ChartWindowTest, OpeningThePanelShowsTheStoredValuesAndChangesNone)
{
    frmgrafick& w = open(30);
    // The field still holds its first text ("10,0") when the panel opens for the first time.
    ASSERT_EQ(w.txyreschr->text(), QStringLiteral("10,0"));
    struct Case {
        int leftMin;
        int rightStep;
    };
    // With -10 the rule would work out 3 from the other values, with 5 it would take the field's old text.
    for (const Case c : {Case{5, 7}, Case{-10, 5}}) {
        SCOPED_TRACE(c.leftMin);
        w.archive.yLeftMin = Variant::fromInteger(int16_t(c.leftMin));
        w.archive.yRightStep = Variant::fromInteger(int16_t(c.rightStep));
        const std::array<Variant, 5> before = kovar::chartScaleValues(w.archive);
        w.openyskala->click();
        EXPECT_EQ(kovar::chartScaleValues(w.archive), before);
        const QStringList shown{w.txylimax->text(), w.txylimin->text(), w.txylischr->text(), w.txyremax->text(),
                                w.txyreschr->text()};
        EXPECT_EQ(shown, (QStringList{QStringLiteral("100"), QString::number(c.leftMin), QStringLiteral("10"),
                                      QStringLiteral("30"), QString::number(c.rightStep)}));
        // The panel is hidden so that the next click opens it again.
        w.picyskala->hide();
    }

    // A change of the right maximum takes the right step as the opening wrote it.
    w.archive.yLeftMin = Variant::fromInteger(5);
    w.archive.yRightStep = Variant::fromInteger(7);
    w.openyskala->click();
    w.txyremax->setText(QStringLiteral("50"));
    // The right step comes from the field text that the opening wrote, so it is stored as the text
    // "7".
    EXPECT_EQ(w.archive.yRightStep, Variant::fromText(QStringLiteral("7")));
}

TEST_F(ChartWindowTest, ClosingRefusesScalesThatCannotDrawAChartAndPutsTheOldValuesBack)
{
    frmgrafick& w = open(30);
    struct Case {
        const char* label;
        std::array<const char*, 5> texts;
    };
    const Case refused[] = {
        {"no number", {"abc", "-10", "10", "30", "3"}},
        {"maximum equal to minimum", {"100", "100", "10", "30", "3"}},
        {"step 0", {"100", "-10", "0", "30", "3"}},
        {"negative step", {"100", "-10", "-1", "30", "3"}},
        {"over 32767 steps", {"100", "-10", "0,001", "30", "3"}},
        {"right step 0", {"100", "-10", "10", "30", "0"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        const std::array<Variant, 5> before = kovar::chartScaleValues(w.archive);
        w.openyskala->click();
        for (std::size_t i = 0; i < 5; ++i)
            fields(w)[i]->setText(QString::fromUtf8(c.texts[i]));
        dialogs->expectMessage(kInputError, MsgResult::OK);
        w.closepicy->click();
        ASSERT_FALSE(dialogs->shown().isEmpty());
        EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);
        EXPECT_FALSE(w.picyskala->isHidden()) << "the panel stays open";
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(fields(w)[i]->text(), QString::fromUtf8(c.texts[i])) << "field " << i;
        // While the panel is open, typing changes the stored values; a refused close puts back the
        // values from before the opening.
        EXPECT_EQ(kovar::chartScaleValues(w.archive), before) << "the values of before the opening";
        EXPECT_EQ(drawings(), 0);
        w.picyskala->hide();
    }

    w.openyskala->click();
    const std::array<const char*, 5> valid{"120,5", "-20", "10", "50", "4,5"};
    for (std::size_t i = 0; i < 5; ++i)
        fields(w)[i]->setText(QString::fromUtf8(valid[i]));
    w.closepicy->click();
    EXPECT_TRUE(w.picyskala->isHidden());
    const std::array<Variant, 5> typed = kovar::chartScaleValues(w.archive);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(typed[i], Variant::fromText(QString::fromUtf8(valid[i]))) << "as typed: " << valid[i];
    ASSERT_EQ(drawings(), 1);
    ASSERT_TRUE(views.back().scales);
    EXPECT_EQ(views.back().scales->leftMax, 120.5);
    EXPECT_EQ(views.back().scales->rightStep, 4.5);
}

TEST_F(ChartWindowTest, StoredScalesThatCannotDrawReachTheDrawingAsNoScaleAndStayStored)
{
    frmgrafick& w = open(30);
    // A maximum of 100 and a minimum of "100,0" are equal, so no scale can be drawn from them.
    w.archive.yLeftMax = Variant::fromInteger(100);
    w.archive.yLeftMin = Variant::fromText(QStringLiteral("100,0"));
    const std::array<Variant, 5> stored = kovar::chartScaleValues(w.archive);
    w.comtag->click();
    ASSERT_EQ(drawings(), 1);
    // The drawing receives no scales, but it still gets the stored values, and those stay
    // unchanged.
    EXPECT_FALSE(views.back().scales) << "frame, time axis and title only";
    EXPECT_EQ(views.back().scaleValues, stored);
    EXPECT_EQ(kovar::chartScaleValues(w.archive), stored);
}

TEST_F(ChartWindowTest, TheQuarterHourBoxSwitchesAlwaysQuarterHoursAndRedraws)
{
    frmgrafick& w = open(30);
    EXPECT_EQ(w.Label40->text(), QStringLiteral(": immer 1/4h Werte anzeigen"));
    // Each click toggles the flag and draws once; the first drawing records the box as on.
    w.checkviertel->click();
    EXPECT_TRUE(w.alwaysQuarterHours);
    w.checkviertel->click();
    EXPECT_FALSE(w.alwaysQuarterHours);
    ASSERT_EQ(drawings(), 2);
    EXPECT_TRUE(views[0].alwaysQuarterHours);
    EXPECT_FALSE(views[1].alwaysQuarterHours);

    // A new opening clears it, box and all.
    w.checkviertel->click();
    // Filling the window again clears both the flag and the check box.
    w.FillWindow();
    EXPECT_FALSE(w.alwaysQuarterHours);
    EXPECT_FALSE(w.checkviertel->isChecked());
}

} // namespace
