// Captions that grow to their text in a window laid out by hand, and the neighbours that make room for them.
#include "platform/FormControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace fc = platform::formcontrols;

namespace {

// The caption text is passed twice, so it also fills the third argument, where the button and box
// calls below pass a name such as "beside".
QLabel* label(const QString& text, QWidget* parent, const QRect& place)
{
    return fc::label(text, parent, text, place);
}

// Worked gaps: grows ends at x 43 and beside starts at 49, a designed gap of 5, so beside must
// land 4 past the grown edge; wrapped ends at y 45 and below starts at 48, a gap of 2, so below
// must keep that gap under the new height.
TEST(FormControls, CaptionsGrowAndOnlyTheNeighboursInTheirWayMove)
{
    QWidget window;
    window.setFixedSize(200, 120);
    QLabel* grows = label(QStringLiteral("eine lange Beschriftung"), &window, {4, 4, 40, 16});
    QPushButton* beside = fc::button(QStringLiteral("OK"), &window, QStringLiteral("beside"), {49, 2, 40, 22});
    QPushButton* next = fc::button(QStringLiteral("Abbrechen"), &window, QStringLiteral("next"), {160, 2, 36, 22});
    QLabel* apart = label(QStringLiteral("x"), &window, {150, 40, 20, 16});
    QLabel* wrapped = label(QStringLiteral("ein Text über mehrere Zeilen hinweg"), &window, {4, 30, 70, 16});
    wrapped->setWordWrap(true);
    QLabel* below = label(QStringLiteral("darunter"), &window, {4, 48, 60, 16});
    // Its right edge is 150 + 46 - 1 = 195, and the check expects that edge to stay while the
    // label widens leftwards.
    QLabel* right = label(QStringLiteral("rechtsbündig lang"), &window, {150, 24, 46, 16});
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // apart shows only "x", but the reserved texts must fit too, so its width is checked against
    // the widest of them.
    fc::reserveCaptions(apart, {QStringLiteral("y"), QStringLiteral("breitester Zustand")});

    // Called once, after every control is placed and every reservation is made, so the fit sees
    // the whole design.
    fc::fitCaptions(window);

    // The hint is expanded to the designed 40x16, so a caption whose text is short would keep its
    // designed size rather than shrink.
    EXPECT_EQ(grows->geometry(), QRect(QPoint(4, 4), grows->sizeHint().expandedTo(QSize(40, 16))));
    EXPECT_EQ(beside->x(), grows->geometry().right() + 1 + 4) << "a designed gap of 4 or more keeps 4";
    EXPECT_GE(beside->width(), beside->fontMetrics().horizontalAdvance(QStringLiteral("OK")));
    EXPECT_GE(next->x(), beside->geometry().right() + 1) << "the chain of neighbours makes room";
    EXPECT_GE(next->width(), next->fontMetrics().horizontalAdvance(QStringLiteral("Abbrechen")));
    EXPECT_EQ(apart->pos(), QPoint(150, 40)) << "not in the way of any grown control";
    EXPECT_GE(apart->width(), QLabel(QStringLiteral("breitester Zustand")).sizeHint().width());
    EXPECT_EQ(wrapped->width(), 70) << "a wrapped label keeps its width";
    EXPECT_EQ(wrapped->height(), wrapped->heightForWidth(70));
    EXPECT_EQ(below->y(), wrapped->geometry().bottom() + 1 + 2) << "a designed gap under 4 stays as it was";
    EXPECT_EQ(below->x(), 4);
    EXPECT_EQ(right->geometry().right(), 195) << "a right-aligned label grows to the left where there is room";
    EXPECT_EQ(right->width(), right->sizeHint().width());
    // next started at 160 with width 36 in a 200-wide window; once pushed right, it no longer fits
    // unless the window widens.
    EXPECT_GE(window.width(), next->geometry().right() + 1) << "the window grows around what it holds";
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "and stays of fixed size";
}

TEST(FormControls, AFitKeepsTheRowsAndColumnsOfTheDesignAndTheGapsBetweenButtons)
{
    QWidget window;
    // First caption spans x 4 to 63 and the boxes start at 70, a designed gap of 6.
    window.setFixedSize(300, 200);
    // A column of captions beside a column of boxes; only the first caption is too narrow for its text.
    label(QStringLiteral("Summe (Vorgabe) über alles:"), &window, {4, 4, 60, 20});
    label(QStringLiteral("Ende:"), &window, {4, 30, 60, 20});
    QLineEdit* first = fc::textBox(&window, QStringLiteral("first"), {70, 4, 50, 20});
    QLineEdit* second = fc::textBox(&window, QStringLiteral("second"), {70, 30, 50, 20});
    // A wrapped heading that grows down onto the box under it; the row's caption stands clear of the heading.
    QLabel* heading = label(QStringLiteral("eine Anleitung über mehrere Zeilen hinweg"), &window, {4, 60, 100, 16});
    heading->setWordWrap(true);
    QLineEdit* rowBox = fc::textBox(&window, QStringLiteral("rowBox"), {4, 80, 60, 20});
    QLabel* rowCaption = label(QStringLiteral("Start:"), &window, {150, 80, 60, 20});
    // Two buttons 23 pixels apart; the first grows.
    QPushButton* ok = fc::button(QStringLiteral("Übernehmen"), &window, QStringLiteral("ok"), {4, 160, 20, 24});
    QPushButton* cancel = fc::button(QStringLiteral("Abbrechen"), &window, QStringLiteral("cancel"), {47, 160, 80, 24});

    fc::fitCaptions(window);

    EXPECT_GT(first->x(), 70) << "moved out of the grown caption's way";
    EXPECT_EQ(second->x(), first->x()) << "its column moves with it";
    // The box has moved, yet the designed rectangle is still reported as placed, so a later fit
    // can start from the design again.
    EXPECT_EQ(fc::designedGeometry(second), QRect(70, 30, 50, 20));
    EXPECT_GT(rowBox->y(), 80);
    EXPECT_EQ(rowCaption->y(), rowBox->y()) << "its row moves with it";
    EXPECT_EQ(cancel->x() - ok->geometry().right() - 1, 23) << "buttons keep their designed gap";
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_TRUE(window.rect().contains(cancel->geometry()));
}

TEST(FormControls, ControlsInALayoutGetTheirWidestReservedTextAsMinimum)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* state = new QLabel(QStringLiteral("aus"), &window);
    row->addWidget(state);
    fc::reserveCaptions(state, {QStringLiteral("verbunden mit der Gegenstelle")});
    // Inside a layout the fit checks only that the minimum width covers the widest reserved text,
    // not any position, and that the shown text stays the same.
    fc::fitCaptions(window);
    QLabel widest(QStringLiteral("verbunden mit der Gegenstelle"));
    EXPECT_GE(state->minimumWidth(), widest.sizeHint().width());
    EXPECT_EQ(state->text(), QStringLiteral("aus"));
}

} // namespace
