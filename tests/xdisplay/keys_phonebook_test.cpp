// The phone book over the main window on a real X display, keys pressed through the X server: a row selector shows
// that it has the keyboard.
#include "xdisplay/XFrameFixture.h"

#include "phonebook/frmtelefon.h"

#include "shared/Settings.h"

#include "support/FocusMark.h"

#include <QLineEdit>

using kovartest::grabFromScreen;
using kovartest::pressKeys;
using kovartest::showsFocusMark;
using kovartest::waitUntil;

namespace {

class PhoneBookKeysTest : public kovartest::XFrameTest {
protected:
    // The phone book shown over the main window, with the keyboard; it stays open while the test looks at it.
    frmtelefon& showPhoneBook()
    {
        showWithPortOpen();
        kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(0);
        frmtelefon& book = openPhoneBook();
        book.Timer99.setEnabled(false);
        book.form()->activateWindow();
        EXPECT_TRUE(kovartest::waitForShown(book.form(), true)) << "the phone book never got the keyboard";
        return book;
    }

    // A click of the user's into the control, through the X server.
    static void clickInto(QWidget* control)
    {
        const QPoint centre = control->mapToGlobal(control->rect().center());
        kovartest::clickAt(centre.x(), centre.y());
        EXPECT_TRUE(waitUntil([&] { return control->hasFocus(); })) << control->objectName().toStdString();
    }
};

// A row selector that Tab or Shift+Tab reaches shows at once that it has the keyboard, and shows nothing once Tab has
// gone on.
TEST_F(PhoneBookKeysTest, ARowSelectorShowsItsMarkAfterTabAndShiftTab)
{
    frmtelefon& book = showPhoneBook();
    QWidget* selector = book.Picture1[1];
    clickInto(book.txtversch[0]);

    pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return selector->hasFocus(); })) << "Tab from row 1's last cell";
    EXPECT_TRUE(showsFocusMark(grabFromScreen(selector), selector)) << "after Tab";

    pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return book.nr[1]->hasFocus(); }));
    EXPECT_FALSE(showsFocusMark(grabFromScreen(selector), selector)) << "after Tab went on";

    pressKeys({QStringLiteral("shift+Tab")});
    ASSERT_TRUE(waitUntil([&] { return selector->hasFocus(); })) << "Shift+Tab back";
    EXPECT_TRUE(showsFocusMark(grabFromScreen(selector), selector)) << "after Shift+Tab";
}

} // namespace
