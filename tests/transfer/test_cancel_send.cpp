// The progress and cancel dialog: its display rules with a set clock, and the window's buttons and activation.
#include "transfer/CancelSendDisplay.h"
#include "transfer/frmCancelSend.h"

#include "shared/ModuleState.h"

#include "platform/Clock.h"

#include "support/FrameFixture.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using kovar::transfer::CancelSendDisplay;

namespace {

// Every time in these tests is an offset from this fixed start, so elapsed seconds, shares and
// speeds come out exact.
const QDateTime kStart(QDate(2024, 12, 11), QTime(9, 30, 0));

class CancelSendDisplayTest : public ::testing::Test {
protected:
    // The module state is shared with the singleton window, so it is cleared before and after each
    // test; otherwise a brake level or transfer position could carry into the next test.
    void SetUp() override { kovar::moduleState() = {}; }
    void TearDown() override { kovar::moduleState() = {}; }

    // A reference to the same global state that CancelSendDisplay and frmCancelSend read and
    // write.
    kovar::ModuleState& ms = kovar::moduleState();
    // tick writes only the panels it has a value for, so a field set beforehand survives a tick
    // that skips it.
    CancelSendDisplay::Panels panels;
};

} // namespace

// From level 0, five steps give 1, 2, 3, off, 1. The text is the level digit, or empty when off.
// The colour is red at any level and grey (200, 200, 200) when off.
TEST_F(CancelSendDisplayTest, BrakeStepsOneTwoThreeRedThenOffGrey)
{
    QStringList texts;
    QList<QColor> colours;
    for (int click = 0; click < 5; ++click) {
        const CancelSendDisplay::Brake b = CancelSendDisplay::stepBrake(ms);
        texts << b.text;
        colours << b.colour;
    }
    EXPECT_EQ(texts, QStringList({"1", "2", "3", "", "1"}));
    EXPECT_EQ(colours.at(0), QColor(255, 0, 0));
    EXPECT_EQ(colours.at(2), QColor(255, 0, 0));
    EXPECT_EQ(colours.at(3), QColor(200, 200, 200));
    EXPECT_EQ(ms.brakeLevel, 1);
}

// activate resets only when fewer than 2000 bytes have gone. At 2000 it returns false and leaves
// the brake and start alone. At 1999 it returns true, sets the brake to 0 and moves the start to
// the activation time.
TEST_F(CancelSendDisplayTest, ActivationResetsClockAndBrakeOnlyBelow2000Bytes)
{
    ms.transferStart = kStart;
    ms.brakeLevel = 2;
    ms.transferPosition = 2000;
    EXPECT_FALSE(CancelSendDisplay::activate(ms, kStart.addSecs(60)));
    EXPECT_EQ(ms.brakeLevel, 2) << "after a transfer of 2000 bytes or more the brake carries over";
    EXPECT_EQ(ms.transferStart, kStart);

    ms.transferPosition = 1999;
    EXPECT_TRUE(CancelSendDisplay::activate(ms, kStart.addSecs(60)));
    EXPECT_EQ(ms.brakeLevel, 0);
    EXPECT_EQ(ms.transferStart, kStart.addSecs(60));
}

// 985 of 1970 is 50.0 %, written with a decimal comma; 985 bytes in 10 s is 98,5 Byte/s. The
// percentage and time texts end in a blank.
TEST_F(CancelSendDisplayTest, PanelsFromPositionLengthAndClock)
{
    // Position of the frame being sent, 10 s after the start: share and speed use it.
    ms.transferStart = kStart;
    ms.transferPosition = 985;
    ms.transferLength = 1970;
    ms.transferErrors = 2;
    CancelSendDisplay::tick(ms, kStart.addSecs(10), panels);
    EXPECT_EQ(panels.byte, QStringLiteral("Byte: 985"));
    EXPECT_EQ(panels.proz, QStringLiteral("50,0% "));
    EXPECT_EQ(panels.time, QStringLiteral("00:00:10 "));
    EXPECT_EQ(panels.speed, QStringLiteral("98,5 Byte/s"));
    EXPECT_EQ(panels.errors, QStringLiteral("Fehler: 2"));

    // The elapsed time wraps after 24 hours.
    CancelSendDisplay::tick(ms, kStart.addSecs(25 * 3600 + 61), panels);
    EXPECT_EQ(panels.time, QStringLiteral("01:01:01 "));

    // The last TY frame's nominal end passes the length: more than 100 %.
    ms.transferPosition = 131072;
    ms.transferLength = 65536;
    // The share is not capped: 131072 / 65536 gives 200,0 %.
    CancelSendDisplay::tick(ms, kStart.addSecs(10), panels);
    EXPECT_EQ(panels.proz, QStringLiteral("200,0% "));
}

TEST_F(CancelSendDisplayTest, NoPercentageForAnEmptyFileNoSpeedBeforeOneTick)
{
    ms.transferStart = kStart;
    ms.transferPosition = 0;
    ms.transferLength = 0;
    panels.proz = QStringLiteral("earlier");
    panels.speed = QStringLiteral("earlier");
    // 0.00001 day is exactly 864 ms, so the first tick is not above it and keeps the old speed; at
    // 900 ms the speed shows, and 0 bytes gives 0,0.
    CancelSendDisplay::tick(ms, kStart.addMSecs(864), panels);
    EXPECT_EQ(panels.proz, QStringLiteral("earlier")) << "an empty file never shows a share";
    EXPECT_EQ(panels.speed, QStringLiteral("earlier")) << "0.864 s is not above 0.00001 day";
    CancelSendDisplay::tick(ms, kStart.addMSecs(900), panels);
    EXPECT_EQ(panels.speed, QStringLiteral("0,0 Byte/s"));
}

// 799 of 100000 is 0.799 %, below 0.8 %, so tick moves the start to now and the time reads zero.
// At 800 (0.8 %) the start stays at +30 s; at +40 s, 800 bytes over 10 s gives 80,0 Byte/s.
TEST_F(CancelSendDisplayTest, ClockFollowsWhileTheShareIsBelowPoint8Percent)
{
    ms.transferStart = kStart;
    ms.transferLength = 100000;
    ms.transferPosition = 799;
    CancelSendDisplay::tick(ms, kStart.addSecs(30), panels);
    EXPECT_EQ(ms.transferStart, kStart.addSecs(30));
    EXPECT_EQ(panels.time, QStringLiteral("00:00:00 "));
    ms.transferPosition = 800;
    CancelSendDisplay::tick(ms, kStart.addSecs(40), panels);
    EXPECT_EQ(ms.transferStart, kStart.addSecs(30));
    EXPECT_EQ(panels.time, QStringLiteral("00:00:10 "));
    EXPECT_EQ(panels.speed, QStringLiteral("80,0 Byte/s"));
}

TEST_F(CancelSendDisplayTest, TheWindowsButtonsTimerAndActivation)
{
    kovartest::ScopedTimeScale scale(0.02);
    frmCancelSend& form = frmCancelSend::instance();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Dateiübertragung"));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    ms.transferStop = false;
    ms.transferPosition = 0;
    form.showTransfer(QStringLiteral("Übertragen der Datei - /tmp/a.epr"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Übertragen der Datei - /tmp/a.epr"));
    form.Form_Activate();
    EXPECT_TRUE(form.Timer1.enabled());
    // Activation with position 0 set the brake to 0, so two clicks reach level 2.
    form.Command2_Click();
    form.Command2_Click();
    EXPECT_EQ(form.Label3->text(), QStringLiteral("2"));
    EXPECT_EQ(form.brakeColour(), QColor(255, 0, 0));

    // The pinned clock makes the timer's ticks measure from kStart; it is reset before the next
    // steps use real time.
    platform::Clock::set(kStart);
    ms.transferStart = kStart;
    ms.transferLength = 1000;
    ms.transferPosition = 500;
    ms.transferErrors = 1;
    ASSERT_TRUE(kovartest::waitUntil([&] { return form.panelText(QStringLiteral("byte")) == QStringLiteral("Byte: 500"); }));
    EXPECT_EQ(form.panelText(QStringLiteral("proz")), QStringLiteral("50,0% "));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Fehler: 1"));
    platform::Clock::reset();

    // Losing the focus while the transfer runs: it shows itself again; its display stops until it is active again.
    form.hide();
    // With transferStop false, deactivation disables the timer and the window shows itself again.
    form.Form_Deactivate();
    EXPECT_FALSE(form.Timer1.enabled());
    EXPECT_TRUE(kovartest::waitUntil([&] { return form.isVisible(); }));

    form.Command1_Click();
    EXPECT_TRUE(ms.transferStop);
    form.hide();
    form.Form_Deactivate();
    // The predicate never holds, so this only waits 50 before checking that the window did not
    // reappear.
    kovartest::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(form.isVisible()) << "after the transfer ended the dialog stays hidden";

    // The next activation below 2000 bytes turns the brake off again.
    ms.transferPosition = 0;
    form.Form_Activate();
    EXPECT_EQ(form.Label3->text(), QString());
    EXPECT_EQ(form.brakeColour(), QColor(200, 200, 200));
    EXPECT_EQ(ms.brakeLevel, 0);
    form.hide();
}

TEST_F(CancelSendDisplayTest, BrakeButtonFaceShowsExactlyTheColourOfItsLevel)
{
    frmCancelSend& form = frmCancelSend::instance();
    ms.transferPosition = 0;
    form.Form_Activate();
    ASSERT_EQ(ms.brakeLevel, 0);
    // From 0, four clicks cycle through 1, 2, 3 and back to 0; each level's face is checked at
    // corners and edge midpoints.
    for (const int level : {1, 2, 3, 0}) {
        SCOPED_TRACE(level);
        form.Command2->click();
        ASSERT_EQ(ms.brakeLevel, level);
        const QColor expected = level > 0 ? QColor(255, 0, 0) : QColor(200, 200, 200);
        const QImage button = form.Command2->grab().toImage();
        // Inside the button's edge, where the caption does not reach.
        const QRect face = button.rect().adjusted(3, 3, -4, -4);
        for (const QPoint at : {face.topLeft(), face.topRight(), face.bottomLeft(), face.bottomRight(),
                                QPoint(face.left(), face.center().y()), QPoint(face.center().x(), face.top())})
            EXPECT_EQ(QColor(button.pixel(at)).name().toStdString(), expected.name().toStdString())
                << at.x() << "," << at.y();
    }
    form.hide();
}
