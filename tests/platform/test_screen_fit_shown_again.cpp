// A window the program hides and shows again (as the forms kept for the whole run are): its second show, with the
// controls its form put in while it was hidden, opens at its design as its first did: those controls are its own, no
// panel that would make the fit resize it while the window system maps it.
#include "platform/ScreenFit.h"
#include "platform/System.h"

#include <QDialog>
#include <QLabel>
#include <QResizeEvent>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Notes every size a window is given.
class Sizes : public QObject {
public:
    explicit Sizes(QWidget& window) { window.installEventFilter(this); }
    QList<QSize> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            seen.append(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

// Shows the window and lets the window system and the fit do what they do at a show.
void showAndSettle(QWidget& window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(ScreenFit, AWindowShownAgainOpensAtItsDesign)
{
    platform::keepWindowsOnScreen();
    platform::setScreenSize({1024, 768});
    // Laid out by a layout, designed smaller than its layout would like it (its text field asks for more room).
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QTextEdit(&window));
    const QSize design(240, 180);
    window.resize(design);
    ASSERT_GT(window.sizeHint().width(), design.width());
    ASSERT_GT(window.sizeHint().height(), design.height());
    ASSERT_NO_FATAL_FAILURE(showAndSettle(window));
    ASSERT_EQ(window.size(), design);

    window.hide();
    // What the form fills in while its window is hidden: a line of its own.
    layout->insertWidget(1, new QLabel(QStringLiteral("Übertragen der Datei"), &window));
    Sizes sizes(window);
    ASSERT_NO_FATAL_FAILURE(showAndSettle(window));
    EXPECT_EQ(window.size(), design) << window.width() << " x " << window.height();
    for (const QSize& size : std::as_const(sizes.seen))
        EXPECT_EQ(size, design) << "resized as it opened again";
    platform::setScreenSize({});
}

} // namespace
