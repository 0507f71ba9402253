// The main window on a real X display, serial port 1 on a simulator pty: keys are pressed through the X server and
// reach the window that has the X input focus, as a user's keyboard does.
#pragma once

#include "support/LinkedFrameFixture.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kovartest {

// xdotool's arguments that give `window` the X input focus and press `keys` there, one after the other, as a user's
// quick keys come.
inline QStringList keysInto(const QWidget& window, const QStringList& keys)
{
    return QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId()),
                       QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")}
        + keys;
}

// Calls `seen` at every pass of the event loop while it lives, also inside the waits of the program's operations.
class EveryPass {
public:
    explicit EveryPass(std::function<void()> seen)
    {
        QObject::connect(&timer_, &QTimer::timeout, std::move(seen));
        timer_.start(0);
    }

private:
    QTimer timer_;
};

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
