// The evaluation window and the maintenance panels on a real X display, keys pressed through the X server: Tab onto a
// button whose face the program colours shows the focus on it, Enter on a focused button presses it as Space does, and
// the keys pressed while the window opens another archive file act on nothing.
#include "archive/GrafickFixture.h"

#include "maintenance/MaintenancePanel.h"
#include "maintenance/MaintenancePanels.h"

#include "support/FocusMark.h"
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

// Enter on "neuer Pfad für Datendatei" chooses a file that holds no archive yet, and the window opens it anew. The
// keys pressed while it does (Enter, Space and a letter once more; the test's boxes show no window, so the keys reach
// the evaluation window, as they do between the real boxes) act on nothing: the button, disabled meanwhile, keeps the
// keyboard and shows it, the window stays open and opens the archive chosen, and the button has the keyboard again.
TEST_F(XFocusTest, KeysWhileTheWindowOpensAnotherArchiveFileActOnNothing)
{
    frmgrafick& w = openShown();
    QPointer<frmgrafick> window(&w);
    const QString nord = w.archivePath;
    const QString fresh = path(QStringLiteral("neu.dat"));
    ASSERT_TRUE(tabOnto(w.neupfad));

    bool pressed = false;
    QWidget* focusMeanwhile = nullptr;
    bool markMeanwhile = false;
    dialogs->expectFile(QStringLiteral("Datenarchivierungsdatei auswählen"), fresh);
    dialogs->expectMessage(QStringLiteral("bisher keine Datenarchivierungsdatei für <Anlage Nord> angelegt!"),
                           platform::MsgResult::OK, [&] {
                               if (!pressed && window) {
                                   pressed = true;
                                   EXPECT_FALSE(window->neupfad->isEnabled());
                                   pressKeys({QStringLiteral("Return"), QStringLiteral("space"), QStringLiteral("x")});
                                   focusMeanwhile = QApplication::focusWidget();
                                   markMeanwhile = kovartest::showsFocusMark(kovartest::grabFromScreen(window->neupfad),
                                                                             window->neupfad);
                               }
                               return true;
                           });
    dialogs->expectFile(QStringLiteral("Datenarchivierungsdatei anlegen"), nord);
    dialogs->expectMessage(QStringLiteral("Die Datei %1 enthält bereits 1/4h-Daten. Soll sie eingelesen werden?").arg(nord),
                           platform::MsgResult::Yes);
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return pressed && (!window || window->closed() || !window->openingRunning()); }));

    ASSERT_TRUE(window && !window->closed()) << "the keys closed the window";
    EXPECT_EQ(focusMeanwhile, window.data())
        << "the keyboard went to " << (focusMeanwhile ? focusMeanwhile->objectName().toStdString() : "nothing");
    EXPECT_TRUE(markMeanwhile) << "the disabled button does not show that it has the keyboard";
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_TRUE(window->archiveLoaded);
    EXPECT_EQ(window->archivePath, nord);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == window->neupfad; }))
        << "the button does not have the keyboard again";
}

} // namespace
