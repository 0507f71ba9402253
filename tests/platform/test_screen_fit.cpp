// Windows kept on the screen: content moved into a scroll area and back, frames that come after the window showed.
#include "platform/ScreenFit.h"
#include "platform/System.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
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

} // namespace
