// Windows kept on the screen: content moved into a scroll area and back, frames that come after the window showed.
#include "platform/Dialogs.h"
#include "platform/ScreenFit.h"
#include "platform/System.h"

#include "support/WaitUntil.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QResizeEvent>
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
// area's height and its content scrolls to its lowest control. Offscreen the test plays the window system (an area of
// 1024 x 768, a frame that comes after the show); on a real display its window manager frames the window on the
// display's own area (and without one nothing frames it).
TEST(ScreenFit, AWindowWhoseFrameGrowsAfterItShowedEndsWhollyOnTheArea)
{
    platform::keepWindowsOnScreen();
    const bool played = !kovartest::onRealDisplay();
    if (played)
        platform::setScreenSize({1024, 768});
    const QRect area = platform::availableScreenArea();
    const QMargins framing(1, 20, 1, 5);
    struct Case {
        const char* what;
        QSize size;
        bool fixed;
        QPoint at;
    };
    for (const Case& c : {Case{"a panel of fixed size nearly as high as the area", {420, area.height() - 95}, true,
                               {area.width() - 422, 90}},
                          Case{"a window as high as the area", {600, area.height() - 8}, false, {100, 0}}}) {
        SCOPED_TRACE(c.what);
        if (played)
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
        ASSERT_TRUE(kovartest::waitForPlaced(&window));
        ASSERT_TRUE(area.contains(window.geometry()));

        if (played) {
            platform::setWindowFrame(framing);
            window.move(window.pos() + QPoint(framing.left(), framing.top()));
        }
        const auto framed = [&] { return window.geometry().marginsAdded(platform::windowFrame(window)); };
        ASSERT_TRUE(kovartest::waitForPlaced(&window));
        EXPECT_TRUE(area.contains(framed())) << framed().bottom();
        const QMargins frame = platform::windowFrame(window);
        const bool scrolls = c.size.height() + frame.top() + frame.bottom() > area.height();
        const QScrollArea* scroll = platform::windowScrollArea(window);
        ASSERT_EQ(scroll != nullptr, scrolls);
        if (scroll) {
            EXPECT_TRUE(scroll->widget()->rect().contains(QRect(lowest->pos(), lowest->size())));
        }
    }
    platform::setWindowFrame(std::nullopt);
    platform::setScreenSize({});
}

// Notes every size a window is given.
class SizesSeen : public QObject {
public:
    SizesSeen(QWidget& window, QList<QSize>& sizes) : sizes_(sizes) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes_.append(static_cast<QResizeEvent*>(event)->size());
        return false;
    }

private:
    QList<QSize>& sizes_;
};

// A window of 720 x 520 laid out by its layout: a field, a button and a hidden panel that, shown, makes the window
// higher than the area of 1024 x 768 allows for window and frame.
struct PanelWindow : QDialog {
    PanelWindow()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLineEdit(this));
        layout->addWidget(new QPushButton(QStringLiteral("Schließen"), this));
        panel->setMinimumSize(300, 640);
        panel->hide();
        layout->addWidget(panel);
        resize(720, 520);
    }
    QWidget* panel = new QWidget(this);
};

// A window opens at its design, the size its form gave it, however its layout and the window system size it meanwhile:
// the controls shown with it are no panel, and a panel that opens and closes again gives back the room it took and no
// more. A message box shown without a loop of its own takes the size its text and buttons need, also where its text
// on one line is wider than the area.
TEST(ScreenFit, AWindowOpensAtItsDesignAndAPanelGivesBackOnlyItsRoom)
{
    platform::keepWindowsOnScreen();
    platform::setScreenSize({1024, 768});
    PanelWindow window;
    QWidget* panel = window.panel;
    ASSERT_LT(window.sizeHint().width(), 720);
    // Every size the window takes from its show on: a window system maps it at the size asked last, whichever that was.
    QList<QSize> sizes;
    SizesSeen seen(window, sizes);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(kovartest::waitForPlaced(&window));
    EXPECT_EQ(window.size(), QSize(720, 520));
    for (const QSize& size : std::as_const(sizes))
        EXPECT_EQ(size, QSize(720, 520)) << "resized as it opened";

    panel->show();
    ASSERT_TRUE(waitUntil([&] { return window.height() > 640; }));
    panel->hide();
    EXPECT_TRUE(waitUntil([&] { return window.size() == QSize(720, 520); }))
        << window.width() << " x " << window.height();
    EXPECT_EQ(platform::windowScrollArea(window), nullptr);

    // A window system that reports a size below what the layout asks (the server of a display without a window manager
    // takes any size it is told): the window scrolls no content it can show at the size its layout asks.
    if (const kovartest::XDisplay* x = kovartest::XDisplay::current();
        x && x->manager() == kovartest::XDisplay::Manager::None) {
        const int below = window.minimumHeight() - 30;
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(window.winId()),
                                                      QStringLiteral("720"), QString::number(below)});
        ASSERT_TRUE(waitUntil([&] { return window.height() == below; }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(platform::windowScrollArea(window), nullptr);
    }

    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Der Regler wurde gestoppt. ");
    platform::QtDialogs dialogs;
    dialogs.showMessage({text, {}, platform::MsgButtons::OK, platform::MsgIcon::Exclamation}, {});
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        return box != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    ASSERT_TRUE(kovartest::waitForPlaced(box));
    EXPECT_EQ(platform::windowScrollArea(*box), nullptr);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(label);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint()), label->size())));
    box->button(QMessageBox::Ok)->click();
    platform::setScreenSize({});
}

// A panel that opens and closes again before the window system has answered the grow: the window is moved up to keep
// its grown frame on the area while the answer is on its way, and a move asks for a size as well. The window still
// ends at its design, whenever the close comes (at once, after one pass of events, a little later).
TEST(ScreenFit, APanelClosedBeforeTheGrowIsAnsweredStillGivesBackItsRoom)
{
    platform::keepWindowsOnScreen();
    platform::setScreenSize({1024, 768});
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        PanelWindow window;
        QWidget* panel = window.panel;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(kovartest::waitForPlaced(&window));

        panel->show();
        ASSERT_TRUE(waitUntil([&] { return window.height() > 640; }));
        if (round % 3 == 1)
            QCoreApplication::processEvents();
        else if (round % 3 == 2)
            QTest::qWait(5 * (round % 4));
        panel->hide();
        EXPECT_TRUE(waitUntil([&] { return window.size() == QSize(720, 520); }))
            << window.width() << " x " << window.height();
        ASSERT_TRUE(kovartest::waitForPlaced(&window));
        EXPECT_EQ(window.size(), QSize(720, 520));
    }
    platform::setScreenSize({});
}

// A window opened maximized again, larger than the area in its restored size (as the evaluation window is): however
// the window manager frames and places it meanwhile (it may give up the maximize at the fit's request, and carry the
// request out only after its own placing), the window ends wholly on the area, where the program sees it. Each round
// the window manager gets another chance to answer in another order.
TEST(ScreenFit, AWindowOpenedMaximizedAgainEndsWhollyOnTheArea)
{
    platform::keepWindowsOnScreen();
    const bool played = !kovartest::onRealDisplay();
    if (played)
        platform::setScreenSize({1280, 800});
    const QRect area = platform::availableScreenArea();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QMainWindow window;
        auto* content = new QWidget;
        (new QPushButton(QStringLiteral("Abbruch"), content))->setGeometry(10, 690, 100, 28);
        window.setCentralWidget(content);
        window.resize(1350, 720);
        for (int shown = 0; shown < 2; ++shown) {
            window.showMaximized();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ASSERT_TRUE(kovartest::waitForPlaced(&window));
            const QRect framed = window.geometry().marginsAdded(platform::windowFrame(window));
            ASSERT_TRUE(area.contains(framed)) << "shown " << shown + 1 << " at " << framed.x() << "," << framed.y()
                                               << " " << framed.width() << "x" << framed.height();
            window.hide();
        }
    }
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
        // The child's screens are the test screens, also when this run is on a real X display: it starts none.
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
