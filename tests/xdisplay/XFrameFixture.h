// The main window on a real X display, serial port 1 on a simulator pty: keys are pressed through the X server and
// reach the window that has the X input focus, as a user's keyboard does.
#pragma once

#include "support/LinkedFrameFixture.h"
#include "support/XDisplay.h"

#include <QApplication>

namespace kovartest {

class XFrameTest : public LinkedFrameTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        LinkedFrameTest::SetUp();
        // The screen is the display's own.
        platform::setScreenSize({});
    }

    // Starts the window with its port open, shows it and waits until it has the keyboard.
    frmTerminal& showWithPortOpen()
    {
        EXPECT_TRUE(startWithPortOpen());
        window->show();
        window->activateWindow();
        EXPECT_TRUE(waitForShown(window.get(), true)) << "the main window never got the keyboard";
        return *window;
    }
};

} // namespace kovartest
