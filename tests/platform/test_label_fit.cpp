// The rule for labels placed by hand (installed with the control rules, as the programs install them): a text wider
// than its label is shown whole, by the free room beside the label or else by a narrower and smaller type; a text that
// fits again gives the label its place and type back.
#include "platform/FormControls.h"

#include "support/WaitUntil.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kFigure = QStringLiteral("10000392,3");
const QString kShort = QStringLiteral("96,0");

// The label shows its text whole: its width holds what it asks for in its present type.
bool whole(const QLabel* label)
{
    return label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height();
}

TEST(ControlRulesLabels, AFigureWiderThanItsLabelTakesTheRoomBesideItElseASmallerType)
{
    struct Case {
        const char* what;
        Qt::Alignment alignment;
        QRect neighbour;   // the control beside the label (at 100, 10, 48 x 18)
        bool grows;        // into free room, in its own type
    };
    const Case cases[] = {
        {"free room to the right of a figure aligned left", Qt::AlignLeft | Qt::AlignVCenter, {250, 10, 40, 18}, true},
        {"free room to the left of a figure aligned right", Qt::AlignRight | Qt::AlignVCenter, {10, 10, 40, 18}, true},
        {"a neighbour 2 px to its right", Qt::AlignLeft | Qt::AlignVCenter, {150, 10, 40, 18}, false},
        {"a neighbour 2 px to its left, aligned right", Qt::AlignRight | Qt::AlignVCenter, {58, 10, 40, 18}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(300, 40);
        auto* label = new QLabel(&window);
        label->setAlignment(c.alignment);
        const QRect design(100, 10, 48, 18);
        label->setGeometry(design);
        const QFont designFont = label->font();
        auto* neighbour = new QPushButton(&window);
        neighbour->setGeometry(c.neighbour);
        label->setText(kShort);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        label->setText(kFigure);
        ASSERT_TRUE(kovartest::waitUntil([&] { return whole(label); }))
            << label->sizeHint().width() << " in " << label->width();
        EXPECT_FALSE(label->geometry().intersects(neighbour->geometry()));
        EXPECT_TRUE(window.rect().contains(label->geometry()));
        EXPECT_EQ(label->font() == designFont, c.grows);
        EXPECT_EQ(label->width() > design.width(), c.grows);
        if (c.alignment & Qt::AlignRight) {
            EXPECT_EQ(label->geometry().right(), design.right());
        } else {
            EXPECT_EQ(label->geometry().left(), design.left());
        }

        label->setText(kShort);
        EXPECT_TRUE(kovartest::waitUntil([&] { return label->geometry() == design && label->font() == designFont; }));
    }
}

} // namespace
