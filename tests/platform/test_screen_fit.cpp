// Windows kept on the screen: content moved into a scroll area and back, frames that come after the window showed.
#include "platform/ScreenFit.h"
#include "platform/System.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using kovartest::waitUntil;

// Keys typed while a panel opens and closes all reach the field being typed in.
TEST(ScreenFit, TheFieldBeingTypedInKeepsTheFocusWhenTheContentMovesIntoTheScrollAreaAndBack)
{
    platform::keepWindowsOnScreen();
    platform::setScreenSize({800, 600});
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(new QLineEdit(&window));
    auto* panel = new QWidget(&window);
    panel->setMinimumSize(300, 900);
    panel->hide();
    layout->addWidget(panel);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The fit follows the panel by itself.
    panel->show();
    ASSERT_TRUE(waitUntil([&] { return platform::windowScrollArea(window); }));
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Tab walks the window's own controls, never the scroll area that holds them (it would hide its focus mark).
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << "Tab " << i + 1;
    }
    field->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));

    panel->hide();
    ASSERT_TRUE(waitUntil([&] { return !platform::windowScrollArea(window); }));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    platform::setScreenSize({});
}

// A window manager frames a window after it has shown, and the frame moves the window's own area down and right. The
// whole frame ends on the area: the window moves up, or, where the frame makes it higher than the area, it takes the
// area's height and its content scrolls to its lowest control.
TEST(ScreenFit, AWindowWhoseFrameGrowsAfterItShowedEndsWhollyOnTheArea)
{
    platform::keepWindowsOnScreen();
    const QRect area(0, 0, 1024, 768);
    platform::setScreenSize(area.size());
    const QMargins framing(1, 20, 1, 5);
    struct Case {
        const char* what;
        QSize size;
        bool fixed;
        QPoint at;
        bool scrolls;
    };
    for (const Case& c : {Case{"a panel of fixed size nearly as high as the area", {420, 673}, true, {602, 90}, false},
                          Case{"a window as high as the area", {600, 760}, false, {100, 0}, true}}) {
        SCOPED_TRACE(c.what);
        platform::setWindowFrame(QMargins()); // not framed yet
        QWidget window;
        auto* lowest = new QPushButton(QStringLiteral("Abbruch"), &window);
        lowest->setGeometry(10, c.size.height() - 30, 100, 28);
        if (c.fixed)
            window.setFixedSize(c.size);
        else
            window.resize(c.size);
        window.move(c.at);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(area.contains(window.geometry()));

        platform::setWindowFrame(framing);
        window.move(window.pos() + QPoint(framing.left(), framing.top()));
        EXPECT_TRUE(waitUntil([&] { return area.contains(window.geometry().marginsAdded(framing)); }))
            << window.geometry().marginsAdded(framing).bottom();
        const QScrollArea* scroll = platform::windowScrollArea(window);
        ASSERT_EQ(scroll != nullptr, c.scrolls);
        if (scroll) {
            EXPECT_TRUE(scroll->widget()->rect().contains(QRect(lowest->pos(), lowest->size())));
        }
    }
    platform::setWindowFrame(std::nullopt);
    platform::setScreenSize({});
}

// A desktop of two screens: a window the user took to the second screen stays there when it grows or shows again,
// and is bounded by that screen's area, not the first one's. The test runs in a process of its own whose test screen
// is two screens side by side.
TEST(ScreenFit, AWindowOnTheSecondScreenStaysOnItsScreen)
{
    const QRect first(0, 0, 1024, 768);
    const QRect second(1024, 0, 1920, 1080);
    if (QGuiApplication::screens().size() < 2) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("screens.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"screens": [{"name": "first", "x": 0, "y": 0, "width": 1024, "height": 768},
                                     {"name": "second", "x": 1024, "y": 0, "width": 1920, "height": 1080}]})");
        config.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
        // The child runs on its two screens, never on a real display of its own (where it would start itself again).
        env.remove(QStringLiteral("KOVAR_XDISPLAY"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ScreenFit.AWindowOnTheSecondScreenStaysOnItsScreen")});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    ASSERT_EQ(QGuiApplication::screens().at(1)->availableGeometry(), second);

    platform::keepWindowsOnScreen();
    QWidget window;
    auto* farthest = new QPushButton(QStringLiteral("Schließen"), &window);
    farthest->setGeometry(1250, 820, 100, 28);
    window.resize(1400, 900); // larger than the first screen, smaller than the second
    window.move(second.topLeft() + QPoint(200, 50));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return window.screen() == QGuiApplication::screens().at(1); }));

    window.resize(1500, 950);
    ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(1500, 950); }));
    // The fit that follows the resize runs from the events now pending.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(second.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y();
    EXPECT_EQ(window.size(), QSize(1500, 950));
    EXPECT_EQ(platform::windowScrollArea(window), nullptr);
    EXPECT_FALSE(first.intersects(window.geometry()));
}

} // namespace
