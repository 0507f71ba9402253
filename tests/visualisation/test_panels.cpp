// The pop-up panels, dragging the pictures, printing the window and copying the counter report.
#include "PrintTestOf.h"
#include "SiteAWindow.h"

#include "platform/ScreenFit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using kovartest::SiteAWindowTest;
using kovartest::waitUntil;

namespace {

// Uses the full Site A window from the fixture, with all of its panels and pictures.
class PanelTest : public SiteAWindowTest {};

TEST_F(PanelTest, OpenButtonsToggleTheirPanelsAndCloseButtonsHideThem)
{
    open();
    struct Panel {
        const char* panel;
        const char* openButton;
        const char* closeButton;
    };
    // Each panel with its open and close buttons, all run through the same checks.
    for (const Panel& p : {Panel{"Picstoer", "openstoer", "closestoer"}, Panel{"Piczaehl", "openzaehl", "closezaehl"},
                           Panel{"pichk", "openhk", "closehk"}}) {
        SCOPED_TRACE(p.panel);
        QWidget* panel = widget(p.panel);
        // The panel's place is noted so that the last check can show that hiding and showing leave
        // it where it was.
        const QRect place = panel->geometry();
        // The panels start hidden, so this first close acts on a hidden panel.
        click(p.closeButton);
        EXPECT_TRUE(panel->isHidden()) << "closing a hidden panel changes nothing";
        click(p.openButton);
        EXPECT_FALSE(panel->isHidden());
        click(p.openButton);
        EXPECT_TRUE(panel->isHidden()) << "the open button toggles";
        click(p.openButton);
        click(p.closeButton);
        EXPECT_TRUE(panel->isHidden());
        EXPECT_EQ(panel->geometry(), place);
    }
}

TEST_F(PanelTest, OpenPanelIsVisibleOnTheScreen)
{
    frmsceno& w = open();
    w.show();
    QWidget* faults = widget("Picstoer");
    // A point 3 pixels in from the panel's left edge and halfway down, in window coordinates,
    // where the open fault panel paints red.
    const QPoint edge = faults->mapTo(&w, QPoint(3, faults->height() / 2));
    // While the panel is hidden, the window grab must not show red there.
    EXPECT_NE(w.grab().toImage().pixelColor(edge), QColor(255, 0, 0));
    click("openstoer");
    EXPECT_EQ(w.grab().toImage().pixelColor(edge), QColor(255, 0, 0));
}

TEST_F(PanelTest, LeftButtonDragsAPictureByTheMouseOffsetFromWhereItWentDown)
{
    frmsceno& w = open();
    click("openhk");
    QWidget* pichk = widget("pichk");
    // Positions passed to press and moveTo are local to pichk, so the drag offset is the event
    // position minus the anchor.
    const QPoint start = pichk->pos();
    // A free spot of the window's picture, beside the first circuit's pipes.
    const QPointF spot(116, 200);

    press(pichk, spot, Qt::LeftButton, Qt::LeftButton);
    // The press stores the anchor in the window, not in the picture.
    EXPECT_EQ(w.dragStartX(), 116);
    EXPECT_EQ(w.dragStartY(), 200);
    moveTo(pichk, spot + QPointF(10, 0), Qt::LeftButton);
    EXPECT_EQ(pichk->pos(), start + QPoint(10, 0)) << "a drag of 10 pixels to the right";
    // The mouse is back over the grabbed point; a quick movement moves by its whole offset at once.
    moveTo(pichk, spot + QPointF(60, 25), Qt::LeftButton);
    EXPECT_EQ(pichk->pos(), start + QPoint(70, 25));
    mouse(pichk, QEvent::MouseButtonRelease, spot, Qt::LeftButton, Qt::NoButton);
    // Moves with no button held are ignored.
    moveTo(pichk, spot + QPointF(5, 5), Qt::NoButton);
    EXPECT_EQ(pichk->pos(), start + QPoint(70, 25)) << "no button, no drag";

    // The anchor is rounded halves to even.
    press(pichk, QPointF(10.5, 3.5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(w.dragStartX(), 10);
    EXPECT_EQ(w.dragStartY(), 4);
}

TEST_F(PanelTest, RightButtonDoesNotDragAndLeftWithRightStopsTheDrag)
{
    frmsceno& w = open();
    click("openhk");
    QWidget* pichk = widget("pichk");
    const QPoint start = pichk->pos();
    const QPointF spot(116, 200);

    press(pichk, spot, Qt::RightButton, Qt::RightButton);
    // A right-button drag does not move the picture.
    moveTo(pichk, spot + QPointF(30, 30), Qt::RightButton);
    EXPECT_EQ(pichk->pos(), start);

    press(pichk, spot, Qt::LeftButton, Qt::LeftButton);
    moveTo(pichk, spot + QPointF(10, 0), Qt::LeftButton);
    ASSERT_EQ(pichk->pos(), start + QPoint(10, 0));
    // The right button goes down as well: it sets the anchor, and nothing moves while both are held.
    press(pichk, spot, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    moveTo(pichk, spot + QPointF(40, 20), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(pichk->pos(), start + QPoint(10, 0));
    // Released again, the left button alone drags on from the anchor the right button set.
    mouse(pichk, QEvent::MouseButtonRelease, spot, Qt::RightButton, Qt::LeftButton);
    moveTo(pichk, spot + QPointF(5, 0), Qt::LeftButton);
    // The 10 pixels from before plus 5 from this move.
    EXPECT_EQ(pichk->pos(), start + QPoint(15, 0));
    EXPECT_EQ(w.dragStartX(), 116);
}

TEST_F(PanelTest, ControlsOnAPictureKeepTheirMouseEventsAndOneAnchorServesAllPictures)
{
    frmsceno& w = open();
    click("openhk");
    QWidget* plant = widget("Picture4");
    QWidget* pichk = widget("pichk");
    const QPoint plantStart = plant->pos();
    const QPoint pichkStart = pichk->pos();

    // Display fields and labels lying on a picture take their own presses, so pressing and moving
    // on them neither sets an anchor nor moves the picture below.
    for (const char* onIt : {"aitx_2", "pkes_1", "bdi_35", "Labelhknr_0"}) {
        SCOPED_TRACE(onIt);
        QWidget* child = widget(onIt);
        press(child, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
        moveTo(child, QPointF(40, 30), Qt::LeftButton);
        EXPECT_EQ(plant->pos(), plantStart);
        // The anchor stays at its starting value of 0 because no press has reached a picture in
        // this test.
        EXPECT_EQ(w.dragStartX(), 0) << "no drag started";
    }
    // labHK1 lies on pichk and keeps its mouse events as well.
    press(widget("labHK1"), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
    moveTo(widget("labHK1"), QPointF(40, 30), Qt::LeftButton);
    EXPECT_EQ(pichk->pos(), pichkStart);

    // The anchor taken on one picture serves the drag of another.
    press(pichk, QPointF(116, 200), Qt::LeftButton, Qt::LeftButton);
    // The move on Picture4 is measured from the anchor taken on pichk: (126 − 116, 207 − 200) =
    // (10, 7).
    moveTo(plant, QPointF(126, 207), Qt::LeftButton);
    EXPECT_EQ(plant->pos(), plantStart + QPoint(10, 7));
    // Only the picture under the moving mouse follows it.
    EXPECT_EQ(pichk->pos(), pichkStart);
}

TEST_F(PanelTest, PanelDraggedOutOfViewReopensInTheSamePlace)
{
    open();
    click("openhk");
    QWidget* pichk = widget("pichk");
    press(pichk, QPointF(116, 200), Qt::LeftButton, Qt::LeftButton);
    // A move far to the upper left; nothing clamps the picture to the window.
    moveTo(pichk, QPointF(-2000, -1500), Qt::LeftButton);
    const QPoint away = pichk->pos();
    EXPECT_LT(away.x() + pichk->width(), 0) << "no bounds";
    click("closehk");
    click("openhk");
    EXPECT_FALSE(pichk->isHidden());
    // Hiding and showing the panel keeps even a position off the window.
    EXPECT_EQ(pichk->pos(), away);
}

TEST_F(PanelTest, DraggedPlantPictureLeavesTheWindowsGreyBehind)
{
    frmsceno& w = open();
    w.show();
    QWidget* plant = widget("Picture4");
    // A point covered by a display field of the plant picture.
    const QPoint covered = widget("aitx_43")->mapTo(&w, QPoint(2, 2));
    EXPECT_NE(w.grab().toImage().pixelColor(covered), QColor(192, 192, 192));
    press(plant, QPointF(300, 10), Qt::LeftButton, Qt::LeftButton);
    // The mouse moves (300, 300) from where it went down, so the picture moves by the same amount.
    moveTo(plant, QPointF(600, 310), Qt::LeftButton);
    // The plant picture started at (8, 106).
    EXPECT_EQ(plant->pos(), QPoint(8 + 300, 106 + 300));
    // The uncovered spot now shows the window's grey background.
    EXPECT_EQ(w.grab().toImage().pixelColor(covered), QColor(192, 192, 192));
}

TEST_F(PanelTest, KeyTypedIntoTheCounterReportStillQuits)
{
    frmsceno& w = open();
    click("openzaehl");
    // A key typed into the counter report ends the window, just as a letter in the date field
    // does.
    QTest::keyClick(w.textzaehl, Qt::Key_A);
    EXPECT_EQ(exits, (QList<int>{0}));
}

// --- copy ---------------------------------------------------------------------------------------------------------

class ClipboardTest : public PanelTest {
protected:
    void TearDown() override
    {
        // The clipboard is made to accept text again before the base teardown, so the refusal does
        // not reach the next test.
        platform::setClipboardRefused(false);
        PanelTest::TearDown();
    }
};

TEST_F(ClipboardTest, CopiesTheReportAsItStands)
{
    frmsceno& w = open();
    // Text already on the clipboard must be replaced, not kept.
    platform::setClipboardText(QStringLiteral("vorher"));
    click("puttoclip");
    // Before any block, the report holds only its heading.
    EXPECT_EQ(platform::clipboardText(), QStringLiteral("Zähler:\r\n")) << "before the first block";

    platform::Clock::set(QDateTime(QDate(2024, 5, 17), QTime(14, 5, 0)));
    // The fixture's parse() feeds a counter record straight to the window; the fixed clock
    // supplies the time in the report's head.
    parse("ZZ001 1 080000000125\r\n");
    click("puttoclip");
    const QString copied = platform::clipboardText();
    EXPECT_EQ(copied, w.textzaehl->text());
    // The head is compared only up to the tens digit of the seconds, which the time set just
    // before must still show.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Zähler:  Halvoria Brennig  17.05.2024 14:05:0")));
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\nWärme BHKW:                    12,5 kWh           0,0 kWh")));
    // Each report line ends with the counter's column, including a trailing space.
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\r\nKessel Betrieb:                 0,0 Bh            0,0 Bh            0,0 Bh ")));
}

TEST_F(ClipboardTest, ClipboardThatRefusesTheTextIsReportedAndTheWindowGoesOn)
{
    frmsceno& w = open();
    platform::setClipboardRefused(true);
    // The expected message is registered before the click so that the scripted dialog answers it.
    dialogs->expectMessage(QStringLiteral("Der Text kann nicht in die Zwischenablage kopiert werden."),
                           platform::MsgResult::OK);
    click("puttoclip");
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(dialogs->shown().last().title, w.windowTitle());
    // Timer4 is still running after the warning, and no exit was asked for.
    EXPECT_TRUE(w.Timer4.enabled());
    EXPECT_TRUE(exits.isEmpty());
}

// --- print --------------------------------------------------------------------------------------------------------

class PrintTest : public kovartest::PrintTestOf<PanelTest> {};

// The print shows the whole client area, also where the user has made the window smaller than it and its content
// scrolls.
TEST_F(PrintTest, PrintsTheClientAreaWithItsTitleAndTheOpenFaultWindow)
{
    // The printed PDF pages are read as images, which needs the pdftoppm tool, so the test is
    // skipped when it cannot be found.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm not installed";
    // Keeps the window within the screen, so the later resize applies as given.
    platform::keepWindowsOnScreen();
    frmsceno& w = open();
    w.show();
    click("openstoer");
    QWidget* client = w.clientArea;
    // The same checks run first at the shown size and then with the window shrunk below its client
    // area.
    for (const bool shrunk : {false, true}) {
        SCOPED_TRACE(shrunk ? "shrunk" : "as shown");
        if (shrunk) {
            // 400 by 300 is smaller than the client area, so the window gains a scroll area; the
            // wait is for it to appear.
            w.resize(400, 300);
            ASSERT_TRUE(waitUntil([&] { return platform::windowScrollArea(w); }));
            ASSERT_LT(w.width(), client->width());
        }
        click("Command2");
        EXPECT_TRUE(w.prjlab->isHidden()) << "the title is shown only while printing";
        const QStringList files = pdfs();
        // Each pass prints once into the same folder, so the shrunk pass finds its PDF as the
        // second file.
        ASSERT_EQ(files.size(), shrunk ? 2 : 1);

        const QRect title = w.prjlab->geometry();
        // Without the title, its place is the window's grey.
        const QImage screen = client->grab().toImage();
        // The title label is hidden again after printing, so every pixel of its rectangle on
        // screen must be the window grey.
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                ASSERT_EQ(screen.pixelColor(x, y), QColor(192, 192, 192)) << x << "," << y;

        const QImage image = page(files.last());
        ASSERT_FALSE(image.isNull());
        // printedArea() finds the printed client area on the page image.
        const QRect area = printedArea(image);
        ASSERT_TRUE(area.isValid());
        // The printed area's width-to-height ratio must match the client area's within 0.02.
        EXPECT_NEAR(double(area.width()) / area.height(), double(client->width()) / client->height(), 0.02)
            << "scaled without changing its proportions";
        EXPECT_GT(area.width(), image.width() * 8 / 10) << "as large as the page takes it";

        // pixelsOf() maps a rectangle of the client area, sized client->size(), onto the printed
        // area and returns its page pixels.
        const QList<QColor> titlePixels = pixelsOf(image, area, client->size(), title);
        const auto dark =
            std::count_if(titlePixels.begin(), titlePixels.end(), [](const QColor& c) { return c.lightness() < 90; });
        // More than 50 dark pixels where the screen shows plain grey means the title was printed.
        EXPECT_GT(dark, 50) << "the title is printed where the screen shows grey";

        const QList<QColor> faultPixels = pixelsOf(image, area, client->size(), w.Picstoer->geometry());
        const auto red = std::count_if(faultPixels.begin(), faultPixels.end(), [](const QColor& c) {
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        });
        // At least one pixel in twenty of the fault panel's rectangle must be strongly red.
        EXPECT_GT(red, faultPixels.size() / 20) << "the open fault window is printed in red";
    }
}

TEST_F(PrintTest, FailingPrintIsReportedAndTheLinkAndTimersGoOn)
{
    // A print folder below a plain file cannot be made.
    const QString file = QDir(printed.path()).filePath(QStringLiteral("datei"));
    QFile(file).open(QIODevice::WriteOnly);
    // KOVAR_PRINT_TO points the print below that file, so printing fails.
    qputenv("KOVAR_PRINT_TO", QFile::encodeName(file + QStringLiteral("/druck")));

    frmsceno& w = openLinked();
    terminal.hand("AI001 1 010002150\r\nVISEND1");
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));

    dialogs->expectMessage(QStringLiteral("Die Visualisierung kann nicht gedruckt werden."), platform::MsgResult::OK);
    click("Command2");
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(dialogs->shown().last().title, w.windowTitle());
    // The title is hidden again after a failed print too.
    EXPECT_TRUE(w.prjlab->isHidden());
    EXPECT_TRUE(w.Timer4.enabled());

    terminal.hand("AI001 1 010002160\r\nVISEND2");
    // A new value after the failed print shows that the link still delivers blocks.
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("aitx_1")) == QStringLiteral("21,6°C"); }));
    // A second request shows that the cycle still answers blocks.
    EXPECT_TRUE(waitUntil([&] { return terminal.count("neuanf") >= 2; }));
    EXPECT_TRUE(exits.isEmpty());
}

} // namespace
