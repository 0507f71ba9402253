/*
 * Checks how platform::MovablePanels drags a widget it is attached to. A press records the grab
 * point in the panel's own coordinates, and a later move shifts the panel so that this point stays
 * under the pointer. The shift happens only while the left button alone is held.
 */
#include "platform/MovablePanel.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Move {
    Qt::MouseButtons buttons;
    QPoint to;       // pointer position in the panel after the press at (10, 10)
    QPoint expected; // panel position afterwards, starting at (100, 50)
};

TEST(MovablePanels, OnlyTheLeftButtonAloneDragsAndTheGrabbedPointStaysUnderThePointer)
{
    const Move cases[] = {
        {Qt::LeftButton, {15, 7}, {105, 47}},
        {Qt::RightButton, {15, 7}, {100, 50}},
        {Qt::LeftButton | Qt::RightButton, {15, 7}, {100, 50}},
        {Qt::NoButton, {15, 7}, {100, 50}},
    };
    for (const Move& c : cases) {
        QWidget window;
        window.resize(400, 300);
        auto* panel = new QWidget(&window);
        panel->setGeometry(100, 50, 80, 60);
        platform::MovablePanels drag;
        drag.attach(panel);
        window.show();

        // The press uses the right button, yet the anchor is still taken, so only the buttons held
        // during the move decide whether the panel drags.
        QTest::mousePress(panel, Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_EQ(drag.dragStartX(), 10);
        // A move from the press at (10, 10) to (15, 7) is an offset of (5, -3), so a drag takes
        // the panel from (100, 50) to (105, 47). Every other button state leaves it at (100, 50).
        QMouseEvent move(QEvent::MouseMove, QPointF(c.to), panel->mapToGlobal(QPointF(c.to)), Qt::NoButton, c.buttons,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        EXPECT_EQ(panel->pos(), c.expected) << int(c.buttons);
    }
}

TEST(MovablePanels, AnchorRoundsHalvesToEven)
{
    platform::MovablePanels drag;
    // 2.5 rounds to 2 and 3.5 to 4: a half goes to the even neighbour rather than always up.
    drag.mouseDown(2.5, 3.5);
    EXPECT_EQ(drag.dragStartX(), 2);
    EXPECT_EQ(drag.dragStartY(), 4);
}

} // namespace
