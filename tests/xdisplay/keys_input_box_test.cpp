// "Entwicklung" > "Neustartzähler" answered with real keys on a real X display: Return stores the typed counter,
// Escape keeps the stored one.
#include "xdisplay/XFrameFixture.h"

#include "support/WindowWatch.h"

#include "shared/SettingsLoader.h"

#include <QInputDialog>

using kovartest::RealDialogs;
using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

class InputBoxKeysTest : public kovartest::XFrameTest {
protected:
    // Opens "Neustartzähler" from the menu "Entwicklung" by the keyboard (its last item but one) and types `keys` into
    // the box once it has the keyboard; returns when the box has closed.
    void answerRestartCounter(const QStringList& keys)
    {
        // The main window with the keyboard: without a window manager, a box that closed leaves it with no window.
        window->activateWindow();
        ASSERT_TRUE(kovartest::waitForShown(window.get(), true));
        bool answered = false;
        kovartest::whenShownModally<QInputDialog>([&](QInputDialog& box) {
            EXPECT_EQ(box.labelText(), QStringLiteral("Neustartzähler"));
            EXPECT_TRUE(kovartest::waitForShown(&box, true)) << "the box never got the keyboard";
            pressKeys(keys);
            answered = true;
        });
        pressKeys({QStringLiteral("alt+e"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
        EXPECT_TRUE(waitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
    }
};

TEST_F(InputBoxKeysTest, EscapeInTheRestartCounterBoxKeepsTheStoredCounter)
{
    frmTerminal& w = showWithPortOpen();
    w.txtterm->setFocus();
    RealDialogs real(*dialogs);

    answerRestartCounter({QStringLiteral("ctrl+a"), QStringLiteral("4"), QStringLiteral("Return")});
    ASSERT_EQ(readStoredSettings().terminal.restartCounter.toString(), QStringLiteral("4"));

    answerRestartCounter(
        {QStringLiteral("ctrl+a"), QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("Escape")});
    EXPECT_EQ(readStoredSettings().terminal.restartCounter.toString(), QStringLiteral("4"));
    EXPECT_EQ(kovar::settings().terminal.restartCounter.toString(), QStringLiteral("4"));
}

} // namespace
