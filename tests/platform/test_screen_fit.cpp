// Windows kept on the screen: content moved into a scroll area and back.
#include "platform/ScreenFit.h"
#include "platform/System.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Keys typed while a panel opens and closes all reach the field being typed in.
TEST(ScreenFit, TheFieldBeingTypedInKeepsTheFocusWhenTheContentMovesIntoTheScrollAreaAndBack)
{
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

    panel->show();
    platform::fitWindowToContent(window);
    ASSERT_TRUE(platform::windowScrollArea(window));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));

    panel->hide();
    platform::fitWindowToContent(window);
    ASSERT_FALSE(platform::windowScrollArea(window));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    platform::setScreenSize({});
}

} // namespace
