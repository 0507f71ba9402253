// The fractal window and its engine: counts and colours of the start region, zooming, the read-outs, the rendering
// and the menu and toolbar entries that open the small tool windows.
#include "frame/frmfrak.h"

#include "phonebook/frmedit.h"

#include "shared/EntryProtocol.h"

#include "support/FileChecks.h"
#include "support/FrameFixture.h"
#include "support/WindowWatch.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace kovartest;

namespace {

struct Pixel {
    int column;
    int row;
    int count;
    QRgb colour;
};

// Sum of the counts over the rendered rows 0..553 and columns 0..707, and how many points never escaped (shown
// white, as are the points that escape at the last step).
std::pair<qint64, int> sums(const FractalCountGrid& grid, const QImage& picture)
{
    qint64 sum = 0;
    int inside = 0;
    for (int r = 0; r <= 553; ++r)
        for (int c = 0; c <= 707; ++c) {
            sum += grid.at(c, r);
            if (grid.at(c, r) == 75 && picture.pixel(c, r) == qRgb(255, 255, 255))
                ++inside;
        }
    return {sum, inside};
}

TEST(FractalEngine, StartRegionHasTheExpectedCountsAndColours)
{
    FractalCountGrid grid;
    FractalEngine engine(grid);
    QImage picture(708, 554, QImage::Format_RGB32);
    int rows = 0;
    engine.render(picture, [&](int row) { EXPECT_EQ(row, rows++); });
    EXPECT_EQ(rows, 554) << "rows 0 to 553";

    const Pixel pixels[] = {
        {0, 0, 1, qRgb(3, 3, 6)},          // -2.5 - 1.25i escapes at once
        {442, 276, 75, qRgb(255, 255, 255)}, // inside the set
        {707, 553, 2, qRgb(7, 7, 12)},     // the last row and column are rendered too
        {200, 300, 13, qRgb(45, 45, 80)},  // blue saturates before red and green
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(grid.at(p.column, p.row), p.count) << p.column << "," << p.row;
        EXPECT_EQ(picture.pixel(p.column, p.row), p.colour) << p.column << "," << p.row;
    }
    // Near the set's edge a single rounding differs from the specified order of operations; the sums catch it.
    EXPECT_EQ(sums(grid, picture), std::make_pair(qint64(5906018), 61056));
    EXPECT_EQ(grid.at(708, 0), 0) << "nothing beyond the picture";
    EXPECT_EQ(engine.countAt(441.6, 276.4), std::optional<int16_t>(75));
    for (auto [x, y] : {std::pair{-1.0, 0.0}, {0.0, 811.0}, {811.0, 5.0}, {5.0, -0.6}})
        EXPECT_FALSE(engine.countAt(x, y)) << x << "," << y;
}

class FractalWindowTest : public ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        platform::setScreenSize(QSize(1280, 1024));
        FractalCountGrid::shared().clear();
        window = std::make_unique<frmfrak>();
        // Repaints reach the screen only once the window is there. The rendering, half a second after the window is
        // made, is held off until the load that follows that wait: on a slow machine it would start during the wait,
        // before a test looks.
        window->Timer1.setEnabled(false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Form_Load();
    }
    void TearDown() override
    {
        window.reset();
        platform::Clock::reset();
        platform::Dialogs::setApplicationTitle(QStringLiteral("Kovar"));
        platform::setScreenSize({});
        ScriptedDialogsTest::TearDown();
    }

    QStringList regionTexts() const
    {
        return {window->frqtxt->text(), window->Uefftxt->text(), window->U3efftxt->text(), window->U5efftxt->text()};
    }
    // Press, move and release as the mouse would, with the button mask of each event.
    void drag(int fromX, int fromY, int toX, int toY)
    {
        window->Picfrak_MouseDown(1, 0, fromX, fromY);
        window->Picfrak_MouseMove(1, 0, toX, toY);
        window->Picfrak_MouseUp(1, 0, toX, toY);
    }

    std::unique_ptr<frmfrak> window;
};

TEST_F(FractalWindowTest, LoadShowsTheStartRegionAndRendersHalfASecondLaterWithTheButtonHidden)
{
    frmfrak& w = *window;
    EXPECT_EQ(regionTexts(), QStringList({"-2,50000", "1,50000", "-1,25000", "1,25000"}));
    EXPECT_EQ(w.gtxt->text(), QStringLiteral("4,0"));
    EXPECT_EQ(w.itxt->text(), QStringLiteral("75"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fraktal"));
    EXPECT_EQ(w.Picfrak->size(), QSize(707, 553));
    EXPECT_EQ(w.pos(), QPoint((1280 - w.width()) / 2, (1024 - w.height()) / 2));
    EXPECT_TRUE(w.Timer1.enabled());
    EXPECT_EQ(w.Timer1.interval(), 500);

    // Not rendered yet: count 0 and position 0 show as empty.
    w.Picfrak_MouseMove(0, 0, 0, 276);
    EXPECT_EQ(w.Text1->text(), QString());
    EXPECT_EQ(w.Text3->text(), QString());
    EXPECT_EQ(w.Text2->text(), QStringLiteral("276"));

    int paints = 0;
    bool buttonShownWhilePainting = false;
    PaintWatch watch(w.Picfrak, [&] {
        if (!w.Timer1.inHandler())
            return; // a paint outside the rendering
        ++paints;
        buttonShownWhilePainting = buttonShownWhilePainting || w.Command1->isVisible();
    });
    ASSERT_TRUE(waitUntil([&] { return !w.Timer1.enabled() && w.Command1->isVisible(); }));
    EXPECT_GE(paints, 1) << "the finished rows are shown during the rendering";
    EXPECT_FALSE(buttonShownWhilePainting);

    w.Picfrak_MouseMove(0, 0, 442, 276);
    EXPECT_EQ(w.Text1->text(), QStringLiteral("75"));
    w.Picfrak_MouseMove(0, 0, 0, 0);
    EXPECT_EQ(w.Text1->text(), QStringLiteral("1"));
    EXPECT_EQ(w.Text3->text(), QString());
    // Columns beyond the picture hold no count yet; off the grid there is none to read.
    for (auto [x, y] : {std::pair{750, 600}, {-40, 100}, {300, 900}}) {
        w.Picfrak_MouseMove(1, 0, x, y);
        EXPECT_EQ(w.Text1->text(), QString()) << x << "," << y;
    }

    // The application title stays "Fraktal" for later message boxes.
    dialogs->expectMessage(QStringLiteral("Verbindung beendet"), platform::MsgResult::OK);
    platform::msgBox(QStringLiteral("Verbindung beendet"));
    EXPECT_EQ(dialogs->shown().last().title, QStringLiteral("Fraktal"));
}

// A rectangle dragged either way zooms to the same region; the zoom rectangle follows the left button only.
TEST_F(FractalWindowTest, DraggingARectangleZoomsIntoIt)
{
    frmfrak& w = *window;
    const QStringList zoomed = {"-1,93423", "-,80269", "-1,02396", "-,11980"};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        w.Form_Load();
        if (reversed)
            drag(300, 250, 100, 50);
        else
            drag(100, 50, 300, 250);
        EXPECT_EQ(regionTexts(), zoomed);
        EXPECT_TRUE(w.Timer1.enabled()) << "the new region is rendered half a second later";
        EXPECT_TRUE(w.Shape1->isVisible());
        EXPECT_EQ(w.Shape1->geometry(), QRect(100, 50, 200, 200));
        w.Timer1_Timer();
        EXPECT_EQ(sums(FractalCountGrid::shared(), w.picture).first, 3132868);
    }
    w.Picfrak_MouseMove(0, 0, 10, 10);
    EXPECT_FALSE(w.Shape1->isVisible());
    w.Picfrak_MouseMove(2, 0, 10, 10);
    EXPECT_FALSE(w.Shape1->isVisible());

    // A click without moving makes the region one point: one colour everywhere.
    w.Form_Load();
    w.Picfrak_MouseDown(2, 0, 100, 50);
    w.Picfrak_MouseUp(2, 0, 100, 50);
    w.Timer1_Timer();
    bool oneColour = true;
    for (int r = 0; r <= 553 && oneColour; ++r)
        for (int c = 0; c <= 707 && oneColour; ++c)
            oneColour = w.picture.pixel(c, r) == qRgb(3, 3, 6);
    EXPECT_TRUE(oneColour);
}

// The time read-out shows renderings over 0.864 s with two decimals and leaves shorter ones out.
TEST_F(FractalWindowTest, TimeReadOutShowsOnlyRenderingsOverAbout0point9Seconds)
{
    frmfrak& w = *window;
    w.Timer1.setEnabled(false);
    const QDateTime start(QDate(2024, 12, 11), QTime(9, 5, 7));
    struct Case {
        int ms;
        QString shown;
    };
    const Case cases[] = {
        {2500, QStringLiteral("benötigte Zeit: 2,50 s")},
        {900, QStringLiteral("benötigte Zeit: ,90 s")},
        {500, QStringLiteral("benötigte Zeit: ,90 s")}, // unchanged
        {864, QStringLiteral("benötigte Zeit: ,90 s")}, // not over the limit
        {61000, QStringLiteral("benötigte Zeit: 61,00 s")},
    };
    for (const Case& c : cases) {
        platform::Clock::freeze(start);
        // The clock moves on while the rows are rendered.
        PaintWatch watch(w.Picfrak, [&] { platform::Clock::freeze(start.addMSecs(c.ms)); });
        w.Timer1_Timer();
        EXPECT_EQ(w.Text4->text(), c.shown) << c.ms;
    }
}

class ToolWindowsTest : public FrameTest {};

// "Fraktal berechnen" shows the window modally and saves no settings; "looksnap" and "drucken" open the protocol
// file's editor while the selected plant has one.
TEST_F(ToolWindowsTest, MenuAndToolbarOpenTheirWindowsModally)
{
    frmTerminal& w = start();
    w.Timer26.setEnabled(false); // the port stays closed
    const QString settings = home.filePath(QStringLiteral("einst.par"));
    const ino_t before = inodeOf(settings);
    ASSERT_NE(before, ino_t(0));

    bool modal = false;
    whenShownModally<frmfrak>([&](frmfrak& f) {
        modal = f.isModal() && f.parent() == &w;
        f.Command1->click();
    });
    w.frakt->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(inodeOf(settings), before) << "no saveeinst";
    EXPECT_EQ(platform::Dialogs::applicationTitle(), QStringLiteral("Fraktal"));
    platform::Dialogs::setApplicationTitle(QStringLiteral("Kovar"));

    // Without a valid protocol file the keys do not open the editor: "looksnap" opens the snapshot view instead.
    kovar::ModuleState& ms = kovar::moduleState();
    ms.protocolFilePath = home.filePath(QStringLiteral("anlage.txt"));
    ASSERT_TRUE(writeFileBytes(ms.protocolFilePath, "neu angelegt am:  11.12.2024\r\n"));
    QAction* looksnap = w.tbrButton(QStringLiteral("looksnap"));
    looksnap->trigger();
    EXPECT_TRUE(looksnap->isChecked());
    EXPECT_FALSE(w.txtsnapshot->isHidden());
    looksnap->trigger();
    EXPECT_TRUE(w.txtsnapshot->isHidden());

    ms.protocolFileValid = true;
    for (const char* key : {"looksnap", "drucken"}) {
        for (bool pressed : {false, true}) {
            looksnap->setChecked(pressed);
            QString caption;
            whenShownModally<frmedit>([&](frmedit& e) {
                caption = e.isModal() ? e.windowTitle() : QStringLiteral("not modal");
                e.Command1->click();
            });
            w.tbrButton(QString::fromLatin1(key))->trigger();
            EXPECT_EQ(caption, QStringLiteral("Editor ") + ms.protocolFilePath) << key;
            EXPECT_EQ(looksnap->isChecked(), pressed) << key << " leaves the pressed state to the snapshot view";
        }
    }
}

} // namespace
