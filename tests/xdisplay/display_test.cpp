// The real X display the tests of windows and keys run on: its screen, its window manager, and a key pressed
// through the server reaching the controller's line.
#include "xdisplay/XFrameFixture.h"

#include <QGuiApplication>
#include <QScreen>

using kovartest::XDisplay;
using kovartest::XFrameTest;

TEST(XDisplayTest, TheScreenIsTheServersAndTheManagerKeepsTheTaskBarFree)
{
    ASSERT_TRUE(kovartest::onRealDisplay());
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 1280, 800));
    const int bar = XDisplay::current()->manager() == XDisplay::Manager::Openbox ? XDisplay::taskBarHeight : 0;
    EXPECT_TRUE(kovartest::waitUntil([&] { return screen->availableGeometry() == QRect(0, 0, 1280, 800 - bar); }))
        << "available " << screen->availableGeometry().height();
}

TEST_F(XFrameTest, AKeyPressedThroughTheServerReachesTheLine)
{
    frmTerminal& w = showWithPortOpen();
    w.txtterm->setFocus();
    kovartest::pressKeys({QStringLiteral("x"), QStringLiteral("ctrl+a"), QStringLiteral("Return")});
    EXPECT_TRUE(kovartest::waitUntil([&] { return serialSent.contains("x\x01\r"); })) << serialSent.bytes().toStdString();
}
