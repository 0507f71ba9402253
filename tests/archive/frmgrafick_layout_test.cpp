// The evaluation window's load (layout by the screen's width, caption, position) and the filling after the archive.
#include "GrafickFixture.h"
#include "PanelMouse.h"

#include "platform/ScreenFit.h"

#include "support/XDisplay.h"

#include <QLineEdit>
#include <QScrollArea>

using namespace grafictest;

namespace {

// The window loaded, its opening held back, so that a test can look at the load alone or fill it itself.
frmgrafick& loadHeld()
{
    // load() enables Timer3 for the opening (the first test checks this). Disabling it keeps the
    // opening from running, so a test sees the load alone.
    frmgrafick& w = frmgrafick::load();
    w.Timer3.setEnabled(false);
    return w;
}

TEST_F(GrafickTest, ScreenWidthChoosesTheLayoutAndTheLoadCentresTheWindow)
{
    ms().archiveProjectName = QStringLiteral("Anlage Nord");
    struct Case {
        QSize screen;
        bool wide;
        QPoint topLeft;
    };
    // The layout is wide only above 1350 pixels. The window is 1350 by 720 and is centred: on
    // 1600x1000 that is (1600 - 1350) / 2 = 125 and (1000 - 720) / 2 = 140. On 1351x900 it is (0,
    // 90), and on 1350x768 it is (0, 24).
    for (const Case& c : {Case{{1350, 768}, false, {0, 24}}, Case{{1351, 900}, true, {0, 90}},
                          Case{{1600, 1000}, true, {125, 140}}}) {
        SCOPED_TRACE(c.screen.width());
        platform::setScreenSize(c.screen);
        frmgrafick& w = frmgrafick::load();
        EXPECT_TRUE(w.Timer3.enabled()) << "the opening follows the load";
        w.Timer3.setEnabled(false);
        EXPECT_EQ(w.wideLayout, c.wide);
        EXPECT_EQ(w.com1bis30->isHidden(), c.wide);
        // Rows 31 to 60 form the second column, which only the wide layout shows. The page button
        // com1bis30 is hidden there instead.
        for (int i : {31, 45, 60}) {
            EXPECT_EQ(w.Commandkanal[i]->isHidden(), !c.wide) << i;
            EXPECT_EQ(w.txkanal[i]->isHidden(), !c.wide) << i;
            EXPECT_EQ(w.kanallinks[i]->isHidden(), !c.wide) << i;
            EXPECT_EQ(w.kanalrechts[i]->isHidden(), !c.wide) << i;
        }
        // Row 30 is the last row of the first column, shown in both layouts.
        EXPECT_FALSE(w.Commandkanal[30]->isHidden());
        // The second derived row, openformel2 and their labels exist only in the wide layout.
        for (QWidget* b2 : std::initializer_list<QWidget*>{w.Commandkanalb[1], w.txkanalb[1], w.kanallinksb[1],
                                                           w.kanalrechtsb[1], w.openformel2, w.txberech2, w.Label28,
                                                           w.Label27, w.Label21, w.label100})
            EXPECT_EQ(b2->isHidden(), !c.wide) << b2->objectName().toStdString();
        EXPECT_FALSE(w.Commandkanalb[0]->isHidden());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("1/4h-Daten Auswertung  <Anlage Nord>"));
        EXPECT_EQ(w.pos(), c.topLeft);
        EXPECT_FALSE(w.closeWithoutSaving);
        EXPECT_TRUE(w.keyPreview);
        // The close flag is set so that Unload does not ask to save.
        w.closeWithoutSaving = true;
        w.Unload();
        // Delivers pending deferred deletions, so the unloaded window is gone before the next case
        // loads a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(GrafickTest, OnAScreenSmallerThanItsDesignTheWindowStartsOnTheScreen)
{
    struct Case {
        QSize screen;
        QPoint topLeft;
    };
    // Where centring would put the window off the screen, it is clamped to 0. On 1280x800, x would
    // be (1280 - 1350) / 2, which is negative, so x is 0 and y is (800 - 720) / 2 = 40. On
    // 1024x600 both coordinates would be negative, giving (0, 0).
    for (const Case& c : {Case{{1280, 800}, {0, 40}}, Case{{1024, 600}, {0, 0}}}) {
        SCOPED_TRACE(c.screen.width());
        platform::setScreenSize(c.screen);
        frmgrafick& w = loadHeld();
        const QRect frame = w.frameGeometry();
        EXPECT_EQ(frame.topLeft(), c.topLeft);
        EXPECT_TRUE(QRect(QPoint(0, 0), c.screen).contains(frame.topLeft()));
        EXPECT_EQ(w.size(), QSize(1350, 720)) << "the restored window keeps its design size";
        w.closeWithoutSaving = true;
        w.Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Where the window's content scrolls, dragging the window's background still moves the chart, the list and the
// panels, and the scroll area stays where it fills the window.
TEST_F(GrafickTest, DraggingTheBackgroundMovesTheContentAlsoWhereItScrolls)
{
    platform::keepWindowsOnScreen();
    // At 1280 pixels the 1350-pixel design does not fit, so the window's content sits in a scroll
    // area.
    platform::setScreenSize({1280, 800});
    frmgrafick& w = loadHeld();
    w.show();
    QCoreApplication::processEvents();
    const QScrollArea* scroll = platform::windowScrollArea(w);
    ASSERT_TRUE(scroll) << "the design is wider than the screen";
    const QPoint chart = w.Picture1->pos();
    const QPoint button = w.comtag->pos();
    // Picture2 is the window background. A left drag of (20, 10) moves the chart and the buttons
    // by the same amount, while the scroll area keeps filling the window.
    mouseOnPanel(w.Picture2, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouseOnPanel(w.Picture2, QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.Picture1->pos(), chart + QPoint(20, 10));
    EXPECT_EQ(w.comtag->pos(), button + QPoint(20, 10));
    EXPECT_EQ(scroll->geometry(), w.rect());
}

// Shown maximized, as the program shows it, on a screen narrower than its design: the content scrolls, and the
// button at its right edge can be scrolled into view. A window manager maximizes to its own work area: on a real
// display the test's screen is the display's (narrower than the design too), not one the manager does not know.
TEST_F(GrafickTest, MaximizedOnANarrowerScreenTheWindowsContentScrolls)
{
    platform::keepWindowsOnScreen();
    if (kovartest::onRealDisplay())
        platform::setScreenSize({});
    frmgrafick& w = loadHeld();
    w.showMaximized();
    // Maximizing may be applied later by the window manager, so the test waits until the width is
    // actually below the 1350-pixel design width.
    ASSERT_TRUE(waitUntil([&] { return w.width() < 1350; })) << "the test screen is narrower than the design";
    ASSERT_TRUE(kovartest::waitForPlaced(&w));
    const QScrollArea* scroll = platform::windowScrollArea(w);
    ASSERT_TRUE(scroll);
    const QWidget* content = scroll->widget();
    // schließen2 lies inside the scrolled content's rectangle, so it can be scrolled into view.
    EXPECT_TRUE(content->rect().contains(QRect(w.schließen2->mapTo(content, QPoint(0, 0)), w.schließen2->size())));
    EXPECT_EQ(scroll->geometry(), w.rect());
}

TEST_F(GrafickTest, FillingColoursThePeriodAndTurnsTheListToItsFirstPage)
{
    struct Case {
        int screenWidth;
        int channels;
        int period;
        bool pageButtonShown;
        const char* caption; // after the press
        bool secondColumnShown;
    };
    // The page button shows in the narrow layout for any channel count, and in the wide layout
    // only above 60 channels. The wide second column shows only above 30 channels. The caption is
    // what follows the filling's own press, which leaves the list on its first page.
    const Case cases[] = {
        {1351, 150, 3, true, "31 - 90 anzeigen", true},
        {1351, 90, 1, true, "31 - 90 anzeigen", true},
        {1351, 60, 2, false, "31 - 60 anzeigen", true},
        {1351, 30, 4, false, "31 - 60 anzeigen", false},
        {1350, 60, 3, true, "31 - 60 anzeigen", false},
        {1350, 30, 3, true, "31 - 60 anzeigen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + " pixels, " + std::to_string(c.channels) + " channels");
        platform::setScreenSize({c.screenWidth, 1000});
        frmgrafick& w = loadHeld();
        w.channelCount = int16_t(c.channels);
        w.archive.viewPeriod = kovar::Variant::fromInteger(int16_t(c.period));
        // These modes are set first so that the check after FillWindow proves the filling clears
        // them.
        w.durationCurveMode = w.averageDayMode = w.alwaysQuarterHours = true;
        // The counters are reset so that only FillWindow's drawing is counted.
        redraws = locksSeen = 0;
        w.FillWindow();

        QPushButton* const periods[] = {w.comtag, w.comwoch, w.commonat, w.comjahr};
        for (int p = 1; p <= 4; ++p)
            EXPECT_EQ(frmgrafick::backColour(periods[p - 1]), p == c.period ? QColor(255, 128, 128) : QColor(224, 224, 224))
                << "period button " << p;
        EXPECT_EQ(w.weekdayNames[1], QStringLiteral("Mo"));
        EXPECT_EQ(w.weekdayNames[7], QStringLiteral("So"));
        EXPECT_FALSE(w.durationCurveMode || w.averageDayMode || w.alwaysQuarterHours);
        EXPECT_EQ(w.firstListedChannel, 1);
        EXPECT_TRUE(w.listOnFirstPage);
        EXPECT_EQ(w.com1bis30->isHidden(), !c.pageButtonShown);
        EXPECT_EQ(w.com1bis30->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w.Label101->text(), QStringLiteral("B1:"));
        EXPECT_EQ(w.kanallinks[31]->isHidden(), !c.secondColumnShown);
        EXPECT_EQ(redraws, 1) << "the press draws once";
        EXPECT_EQ(locksSeen, redraws) << "every redraw runs under the lock";
        EXPECT_FALSE(w.redrawLock);
        w.closeWithoutSaving = true;
        w.Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(GrafickTest, PageButtonOfThe150ChannelWideListShowsTheOverlappingPages)
{
    platform::setScreenSize({1600, 1000});
    frmgrafick& w = loadHeld();
    w.channelCount = 150;
    w.FillWindow();
    struct Press {
        int first;
        const char* caption;
    };
    // The wide list shows 60 rows and steps by 30, so pages overlap: 31-90, 61-120, 91-150, then
    // back to 1.
    for (const Press& p : {Press{31, "61 - 120 anzeigen"}, Press{61, "91 - 150 anzeigen"}, Press{91, "1 - 60 anzeigen"},
                           Press{1, "31 - 90 anzeigen"}}) {
        w.com1bis30->click();
        EXPECT_EQ(w.firstListedChannel, p.first);
        EXPECT_EQ(w.com1bis30->text(), QString::fromUtf8(p.caption));
        EXPECT_EQ(w.listOnFirstPage, p.first == 1);
    }
    // FillWindow's one drawing plus one for each of the four presses gives 5.
    EXPECT_EQ(redraws, 5);
}

} // namespace
