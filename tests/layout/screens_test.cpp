// Every window of the three programs on ordinary laptop screens: it lies wholly on the screen's available area, and
// every enabled button and input of it, also in the panels that make it grow, can be seen or scrolled into view; so
// too where no window manager carries out a maximize, and where the user makes a window smaller than what it shows.
#include "EveryWindow.h"

#include "platform/ScreenFit.h"
#include "platform/System.h"

#include "support/WaitUntil.h"
#include "support/XDisplay.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kovartest;

namespace {

bool input(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QPlainTextEdit*>(w);
}

bool compound(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// The window's own enabled buttons and inputs that are shown (not the parts of compound controls).
QList<QWidget*> inputs(QWidget* window)
{
    const QScrollArea* scroll = platform::windowScrollArea(*window);
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !input(w) || !w->isVisible() || !w->isEnabled())
            continue;
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || (compound(p) && p != scroll);
        if (!part)
            found.append(w);
    }
    return found;
}

// The window lies wholly on the available area, and each of its enabled buttons and inputs can be reached.
void expectReachable(QWidget* window)
{
    const QRect area = platform::availableScreenArea();
    // A window manager frames and places the window in its own time.
    EXPECT_TRUE(waitForPlaced(window)) << pathOf(window).toStdString();
    // The frame the window system knows now (the widget's own takes a later frame only at its next move or resize).
    const QRect framed = window->geometry().marginsAdded(platform::windowFrame(*window));
    EXPECT_TRUE(area.contains(framed)) << pathOf(window).toStdString() << " at " << framed.x() << "," << framed.y()
                                       << " " << framed.width() << "x" << framed.height();
    if (const QScrollArea* scroll = platform::windowScrollArea(*window)) {
        const QSize content = scroll->widget()->size();
        const QSize shown = scroll->viewport()->size();
        EXPECT_TRUE(content.width() > shown.width() || content.height() > shown.height())
            << pathOf(window).toStdString() << " scrolls only where it is smaller than what it shows";
    }
    const QList<QWidget*> controls = inputs(window);
    EXPECT_FALSE(controls.isEmpty()) << pathOf(window).toStdString();
    for (QWidget* control : controls) {
        const QString why = unreachable(window, control);
        EXPECT_TRUE(why.isEmpty()) << pathOf(control).toStdString() << ": " << why.toStdString();
    }
}

void settle()
{
    Revealed::settle();
    Revealed::settle();
}

class ScreensTest : public EveryWindowTest, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override
    {
        EveryWindowTest::SetUp();
        platform::keepWindowsOnScreen();
        if (!onRealDisplay()) {
            platform::setScreenSize(GetParam());
            return;
        }
        // A real display's screen is its own, with the area its window manager leaves.
        if (QGuiApplication::primaryScreen()->size() != GetParam())
            GTEST_SKIP() << "the display's screen is of another size";
        platform::setScreenSize({});
    }
};

TEST_P(ScreensTest, EveryWindowLiesOnTheScreenAndEveryControlCanBeReached)
{
    forEveryWindow([](QWidget* window) {
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->objectName().toStdString());
        Revealed revealed(window);
        settle();
        expectReachable(window);
    });

    // The phone book's panels make it grow: each alone and all of them open at once.
    frmtelefon& book = frmtelefon::instance();
    QDialog* view = phoneBookHeldOpen();
    view->show();
    const auto openCollectionMode = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), book.viertthumb[1]->mapToGlobal(QPointF(4, 4)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(book.viertthumb[1], &press);
    };
    const auto openStart = [&] { book.comautohol->click(); };
    const auto openSwap = [&] { book.Command2->click(); };
    const auto closeAll = [&] {
        book.closedathol->click();
        book.abbruch->click();
        if (book.Picture2->isVisible())
            book.Command3->click();
    };
    closeAll();
    settle();
    const QSize closed = view->size();
    for (const auto& open : std::vector<std::function<void()>>{openCollectionMode, openStart, openSwap}) {
        open();
        settle();
        expectReachable(view);
        closeAll();
        settle();
    }
    openCollectionMode();
    openStart();
    openSwap();
    settle();
    expectReachable(view);
    closeAll();
    settle();
    EXPECT_TRUE(waitUntil([&] { return view->size() == closed; }))
        << "the panels give their room back: " << view->width() << " x " << view->height();
    EXPECT_EQ(platform::windowScrollArea(*view), nullptr);
}

// Opened maximized, as the program opens it, where no window manager carries the maximize out: the window system
// leaves the window at its restored place and size though it asked to be maximized. It lies on the area all the same,
// and every control can be scrolled into view.
TEST_P(ScreensTest, TheEvaluationWindowOpenedMaximizedWithoutAWindowManagerLiesOnTheScreen)
{
    startQuietly();
    frmgrafick& w = frmgrafick::load();
    w.Timer3.setEnabled(false);
    const QRect restored = w.geometry();
    ASSERT_EQ(restored.size(), QSize(1350, 720));
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // This window system did carry the maximize out; the test puts the window back where none does.
    w.setGeometry(restored);
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    ASSERT_EQ(w.geometry(), restored);
    ASSERT_TRUE(waitUntil([&] { return platform::availableScreenArea().contains(w.frameGeometry()); }))
        << w.frameGeometry().right();
    settle();
    ASSERT_TRUE(platform::windowScrollArea(w));
    expectReachable(&w);
}

INSTANTIATE_TEST_SUITE_P(LaptopScreens, ScreensTest, ::testing::Values(QSize(1280, 800), QSize(1024, 768)));

// However a window became smaller than what it shows (here by the user's hand, on a screen that holds it whole), its
// content scrolls to every control; made large enough again, it shows no scroll bars.
class ShrunkWindowTest : public EveryWindowTest {
protected:
    void SetUp() override
    {
        EveryWindowTest::SetUp();
        platform::keepWindowsOnScreen();
        platform::setScreenSize({1920, 1080});
    }
};

TEST_F(ShrunkWindowTest, AWindowShrunkBelowItsDesignScrollsToEveryControlAndEnlargedShowsNoScrollBars)
{
    startQuietly();
    frmgrafick& evaluation = frmgrafick::load();
    evaluation.Timer3.setEnabled(false);
    frmsceno::setExitHook([](int) {});
    frmsceno visualisation(vis::siteAConfig());
    struct Case {
        QWidget* window;
        QSize shrunk;
    };
    for (const Case& c : {Case{&evaluation, {900, 600}}, Case{&visualisation, {500, 350}}}) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        settle();
        ASSERT_EQ(platform::windowScrollArea(*c.window), nullptr) << "at its design size it shows everything";
        const QSize design = c.window->size();

        c.window->resize(c.shrunk);
        ASSERT_TRUE(waitUntil([&] { return platform::windowScrollArea(*c.window); }));
        settle();
        EXPECT_EQ(c.window->size(), c.shrunk);
        expectReachable(c.window);

        c.window->resize(design);
        const QScrollArea* scroll = platform::windowScrollArea(*c.window);
        EXPECT_TRUE(waitUntil([&] {
            return !scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible();
        }));
        c.window->hide();
    }
}

} // namespace
