// The menu bar never holds the keyboard unseen: keys pressed through the X server, as a user's keyboard gives them,
// with serial port 1 on a simulator pty.
#include "xdisplay/XFrameFixture.h"

#include "platform/ScreenFit.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

class MenuBarKeysTest : public kovartest::XFrameTest {
protected:
    // The window shown with the keyboard in the view's control: the terminal text area, or in remote operation the
    // remote display.
    frmTerminal& showWithFocusInView(bool remote)
    {
        frmTerminal& w = showWithPortOpen();
        if (remote)
            w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
        focusOfView()->setFocus();
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == focusOfView(); }));
        return w;
    }

    QWidget* focusOfView() const { return window->link.fields.remoteActive() ? window->Picture1 : window->txtterm; }

    // Presses the keys and waits until the marker key's character reached the line: what was sent before it.
    QByteArray sentBefore(const QStringList& keys, const QByteArray& marker)
    {
        pressKeys(keys);
        EXPECT_TRUE(waitUntil([&] { return serialSent.contains(marker); })) << serialSent.bytes().toStdString();
        const QByteArray sent = serialSent.bytes();
        serialSent.clear();
        return sent.left(sent.indexOf(marker));
    }

    QImage barPixels() { return kovartest::grabFromScreen(window->menuBar()); }
};

// Escape that closes a menu opened with Alt and its letter gives the keyboard back: the next keys reach the line, in
// the terminal view and in remote operation.
TEST_F(MenuBarKeysTest, EscapeThatClosesAMenuGivesTheKeyboardBack)
{
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote operation" : "terminal view");
        if (window)
            window.reset();
        frmTerminal& w = showWithFocusInView(remote);
        pressKeys({QStringLiteral("alt+a")});
        ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == w.mnuCall; }));
        pressKeys({QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
        serialSent.clear();
        pressKeys({QStringLiteral("F11")});
        EXPECT_TRUE(waitUntil([&] { return serialSent.contains("\x01lu\r"); })) << serialSent.bytes().toStdString();
        EXPECT_EQ(sentBefore({QStringLiteral("ctrl+b"), QStringLiteral("z")}, "z"), QByteArray("\x01lu\r\x02"));
    }
}

// The window changing its size while a menu is open (the window manager maximizing it late, say) leaves the bar
// without a marked title; the Escape that closes the menu still gives the keyboard back.
TEST_F(MenuBarKeysTest, EscapeGivesTheKeyboardBackAfterTheWindowChangedItsSizeUnderTheOpenMenu)
{
    frmTerminal& w = showWithFocusInView(false);
    pressKeys({QStringLiteral("alt+a")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == w.mnuCall; }));
    const int barWidth = w.menuBar()->width();
    w.resize(w.width() - 60, w.height());
    ASSERT_TRUE(waitUntil([&] { return w.menuBar()->width() != barWidth; })) << "the window kept its size";
    pressKeys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    serialSent.clear();
    EXPECT_EQ(sentBefore({QStringLiteral("x")}, "x"), QByteArray());
    EXPECT_EQ(QApplication::focusWidget(), focusOfView());
}

// The bar holding the keyboard after Alt alone keeps its title marked when the window changes its size, also when the
// window becomes smaller than its content and the content goes into a scroll area: Down opens the marked title's menu,
// and the Escape that closes it gives the keyboard back.
TEST_F(MenuBarKeysTest, AltAloneKeepsTheMarkWhenTheWindowChangesItsSize)
{
    struct Row {
        const char* name;
        std::function<QSize(QSize)> size;
        bool scrolls;
    };
    const Row rows[] = {{"a little narrower", [](QSize s) { return s - QSize(60, 0); }, false},
                        {"smaller than its content", [](QSize) { return QSize(600, 400); }, true}};
    platform::keepWindowsOnScreen(); // as the program runs
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (window)
            window.reset();
        frmTerminal& w = showWithFocusInView(false);
        kovartest::tapModifier(QStringLiteral("alt"));
        ASSERT_TRUE(
            waitUntil([&] { return QApplication::focusWidget() == w.menuBar() && w.menuBar()->activeAction(); }));
        pressKeys({QStringLiteral("Right")});
        ASSERT_TRUE(waitUntil([&] { return w.menuBar()->activeAction() == w.mnuPort->menuAction(); }));
        const int barWidth = w.menuBar()->width();
        w.resize(row.size(w.size()));
        ASSERT_TRUE(waitUntil([&] { return w.menuBar()->width() != barWidth; })) << "the window kept its size";
        ASSERT_TRUE(waitUntil([&] { return (platform::windowScrollArea(w) != nullptr) == row.scrolls; }));
        EXPECT_EQ(w.menuBar()->activeAction(), w.mnuPort->menuAction());
        EXPECT_EQ(QApplication::focusWidget(), w.menuBar());
        pressKeys({QStringLiteral("Down")});
        EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == w.mnuPort; }));
        serialSent.clear();
        pressKeys({QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == focusOfView(); }));
        EXPECT_EQ(sentBefore({QStringLiteral("x")}, "x"), QByteArray());
    }
}

// A key typed into an open menu is the menu's; after the Escape that closes it, keys reach the line again.
TEST_F(MenuBarKeysTest, KeyTypedIntoAnOpenMenuIsDroppedAndTheNextAfterEscapeIsSent)
{
    frmTerminal& w = showWithFocusInView(false);
    pressKeys({QStringLiteral("alt+g")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == w.mnubat; }));
    serialSent.clear();
    EXPECT_EQ(sentBefore({QStringLiteral("x"), QStringLiteral("Escape"), QStringLiteral("y")}, "y"), QByteArray());
    EXPECT_EQ(QApplication::focusWidget(), focusOfView());
}

// Alt pressed alone gives the menu bar the keyboard: its first title is marked, and the keys are the bar's until Alt
// again, Escape or a click elsewhere gives the keyboard back.
TEST_F(MenuBarKeysTest, AltAloneMarksTheFirstTitleUntilTheKeyboardIsGivenBack)
{
    struct Row {
        const char* name;
        std::function<void(frmTerminal&)> giveBack;
    };
    const Row rows[] = {
        {"Escape", [](frmTerminal&) { pressKeys({QStringLiteral("Escape")}); }},
        {"Alt", [](frmTerminal&) { kovartest::tapModifier(QStringLiteral("alt")); }},
        {"Click",
         [](frmTerminal& w) {
             const QPoint at = w.Picture1->mapToGlobal(w.Picture1->rect().center());
             kovartest::clickAt(at.x(), at.y());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (window)
            window.reset();
        frmTerminal& w = showWithFocusInView(true);
        const QRect first = w.menuBar()->actionGeometry(w.mnuFile->menuAction());
        const QImage before = barPixels().copy(first);
        // The first title as it shows while its menu is open (Down opens it from the bar).
        kovartest::tapModifier(QStringLiteral("alt"));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.menuBar(); }));
        pressKeys({QStringLiteral("Down")});
        ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == w.mnuFile; }));
        QImage open;
        ASSERT_TRUE(waitUntil([&] { return (open = barPixels().copy(first)) != before; }));
        pressKeys({QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.Picture1; }));

        kovartest::tapModifier(QStringLiteral("alt"));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.menuBar(); }));
        EXPECT_TRUE(waitUntil([&] { return barPixels().copy(first) == open; }))
            << "the first title is not marked as an open menu's title";
        serialSent.clear();
        pressKeys({QStringLiteral("1")});
        row.giveBack(w);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.Picture1; }));
        EXPECT_TRUE(waitUntil([&] { return barPixels().copy(first) == before; })) << "the mark stays";
        EXPECT_EQ(sentBefore({QStringLiteral("1")}, "1"), QByteArray()) << "the 1 typed while the bar had the keyboard";
    }
}

} // namespace
