// Where a window puts the focus as it opens, the focus can be seen: the phone book's row selector and the tab of
// "COM-Anschluß-Einstellungen" look different with it than without.
#include "EveryWindow.h"

#include "support/WindowWatch.h"

#include <QApplication>
#include <QImage>
#include <QTabBar>

using namespace kovartest;

namespace {

class FocusTest : public EveryWindowTest {};

TEST_F(FocusTest, WhereAWindowOpensItsFocusCanBeSeen)
{
    frmTerminal& main = startQuietly();
    // The program's windows open over its main window.
    main.show();
    phoneBookHeldOpen();
    frmtelefon& book = frmtelefon::instance();
    frmProperties properties(main, &main);
    const struct {
        QWidget* window;
        QWidget* focused; // where the window puts the focus as it opens
    } cases[] = {
        {book.form(), book.Picture1[0]},
        {&properties, properties.tabSettings->findChild<QTabBar*>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->windowTitle().toStdString());
        ASSERT_TRUE(showActive(*c.window));
        ASSERT_EQ(QApplication::focusWidget(), c.focused);
        const QImage focused = c.focused->grab().toImage();
        c.focused->clearFocus();
        const QImage unfocused = c.focused->grab().toImage();
        EXPECT_NE(focused, unfocused);
        c.window->hide();
    }
}

} // namespace
