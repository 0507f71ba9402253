// The evaluation window and the maintenance panels on a real X display, keys pressed through the X server: Tab onto a
// button whose face the program colours shows the focus on it, and Enter on a focused button presses it as Space does.
#include "archive/GrafickFixture.h"

#include "maintenance/MaintenancePanel.h"
#include "maintenance/MaintenancePanels.h"

#include "support/XDisplay.h"

#include <QApplication>

using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

class XFocusTest : public grafictest::GrafickTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        GrafickTest::SetUp();
        // The screen is the display's own.
        platform::setScreenSize({});
    }

    // The window opened by hand on a new archive, shown with the keyboard.
    frmgrafick& openShown()
    {
        selectNewArchive();
        QPointer<frmgrafick> w = openByHand();
        EXPECT_TRUE(opened(w));
        w->activateWindow();
        EXPECT_TRUE(kovartest::waitForShown(w, true)) << "the evaluation window never got the keyboard";
        return *w;
    }

    // The control before `target` in its window's Tab order, so that Tab from it lands on `target`.
    static QWidget* beforeInTabOrder(QWidget* target)
    {
        QWidget* window = target->window();
        for (QWidget* w = target->previousInFocusChain(); w && w != target; w = w->previousInFocusChain())
            if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled()
                && w->isVisibleTo(window) && !w->focusProxy())
                return w;
        return nullptr;
    }

    // Gives the focus to the control before `target` and presses Tab through the X server: true when it lands there.
    static bool tabOnto(QWidget* target)
    {
        QWidget* before = beforeInTabOrder(target);
        if (!before)
            return false;
        before->setFocus(Qt::OtherFocusReason);
        if (!waitUntil([&] { return QApplication::focusWidget() == before; }))
            return false;
        pressKeys({QStringLiteral("Tab")});
        return waitUntil([&] { return QApplication::focusWidget() == target; });
    }

    // Tab onto the button shows the focus on it, a frame in the highlight colour inside its edge, and its face keeps
    // its colour.
    static void expectTabShowsTheFocus(QPushButton* button)
    {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_TRUE(button->isVisible());
        const QColor face = button->palette().color(QPalette::Button);
        const QImage before = kovartest::grabFromScreen(button);
        ASSERT_TRUE(tabOnto(button)) << "Tab never landed on it";
        QImage after;
        EXPECT_TRUE(waitUntil([&] { return (after = kovartest::grabFromScreen(button)) != before; }))
            << "Tab onto it changed nothing on the screen";
        // Inside the two-pixel edge, on the left: the focus frame; beside it the face.
        const int y = button->height() / 2;
        EXPECT_EQ(after.pixelColor(3, y), button->palette().color(QPalette::Highlight)) << "no focus frame";
        EXPECT_EQ(after.pixelColor(5, y), face) << "the face changed its colour";
    }
};

// Tab onto each button whose face the program colours (the six view buttons, a channel row's colour button and the
// B1 row's) shows the focus on it.
TEST_F(XFocusTest, TabOntoAButtonWithAColouredFaceShowsTheFocusOnIt)
{
    frmgrafick& w = openShown();
    for (QPushButton* button : {w.comtag, w.comwoch, w.commonat, w.comjahr, w.comdauer, w.comtagschnitt,
                                w.Commandkanal[1], w.Commandkanalb[0]})
        expectTabShowsTheFocus(button);
}

// The same on the coloured buttons of the maintenance panels that have some (peach, light blue, red): the first and the
// last of each.
TEST_F(XFocusTest, TabOntoAColouredButtonOfAMaintenancePanelShowsTheFocusOnIt)
{
    for (const char* name : {"frmquen", "frmdelsat", "frmiepcore"}) {
        SCOPED_TRACE(name);
        kovar::maintenance::openPanel(QString::fromLatin1(name));
        kovar::maintenance::MaintenancePanel* panel = kovar::maintenance::loadedPanel(QString::fromLatin1(name));
        ASSERT_NE(panel, nullptr);
        panel->activateWindow();
        ASSERT_TRUE(kovartest::waitForShown(panel, true)) << "the panel never got the keyboard";
        // The buttons whose face the program paints: a style of their own.
        QList<QPushButton*> coloured;
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->style() != QApplication::style() && b->isVisible())
                coloured.append(b);
        ASSERT_FALSE(coloured.isEmpty());
        expectTabShowsTheFocus(coloured.front());
        expectTabShowsTheFocus(coloured.back());
        panel->close();
    }
}

// Enter on the focused "Daten holen" opens its panel, as Space does.
TEST_F(XFocusTest, EnterOnAFocusedButtonPressesIt)
{
    frmgrafick& w = openShown();
    ASSERT_FALSE(w.picdownload->isVisible());
    ASSERT_TRUE(tabOnto(w.opendathol));
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return w.picdownload->isVisible(); })) << "Enter did not press \"Daten holen\"";
}

} // namespace
