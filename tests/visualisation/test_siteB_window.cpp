// Site B's window in motion: its animation table stepped by hand, the engine drive, and the engine window on the
// screen, opened, dragged, closed and printed.
#include "PrintTestOf.h"
#include "SiteBWindow.h"

#include "engine/Frames.h"

#include <QImage>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

using kovartest::SiteBWindowTest;

namespace {

// Fixture for animation tests that step the animation by calling Timer4_Timer themselves;
// EngineWindowTest builds on it, so its drag and screen checks also run with a still timer.
class SiteBAnimationTest : public SiteBWindowTest {
protected:
    // The window with its animation timer stopped, so that only the test's ticks step it.
    frmsceno& openStill()
    {
        frmsceno& w = open();
        w.Timer4.setEnabled(false);
        return w;
    }
};

// Builds the form that frame() reports, so the two compare directly: frameId("pmpdreh", 4) gives
// "pmpdreh(4)".
QString frameId(const char* set, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(set)).arg(index);
}

// The plant's animation table in its order: symbol, the states any of which turns it, frames, phase, offset, stopped.
struct Row {
    const char* symbol;
    QList<const char*> states;
    const char* frames;
    vis::Phase phase;
    // Added to the row's phase counter while the symbol runs.
    int offset;
    // The frame shown whenever none of the row's states is set, before any tick included.
    int stopped;
};

// Compared with siteBConfig().animation position by position, so its order must match the table's.
// The last two rows follow the pump phase shifted by 4 and rest on frame 4; the others rest on
// frame 0.
const QList<Row> kTable = {
    {"bhkwbl", {"engineRunning"}, "bhkwdre", vis::Phase::Wheel, 0, 0},
    {"bhkwmotor", {"engineRunning"}, "bhkwmot", vis::Phase::Motor, 0, 0},
    {"pbhkw", {"engineHeatingPumpOn", "enginePumpOn"}, "pmpdreh", vis::Phase::Pump, 0, 0},
    {"phk", {"heatingPumpOn"}, "pmpdreh", vis::Phase::Pump, 0, 0},
    {"pkes", {"boilerPumpOn"}, "pmpdreh", vis::Phase::Pump, 0, 0},
    {"feukes", {"burnerOn"}, "feuflak", vis::Phase::Pump, 0, 0},
    {"pwwlp", {"loadingPumpOn"}, "pmpdreh", vis::Phase::Pump, 0, 0},
    {"pwwsp", {"feedPumpOn"}, "pmpdreh", vis::Phase::Pump, 0, 0},
    {"pwwzp", {"circulationPumpOn"}, "pmpdreh", vis::Phase::Pump, 0, 0},
    {"pbhkw2", {"engineHeatingPumpOn"}, "pmpdreh", vis::Phase::Pump, 4, 4},
    {"pbhkw3", {"engineWaterPumpOn"}, "pmpdreh", vis::Phase::Pump, 4, 4},
};

// Every animation step drives element 1 of its symbol, so "phk" is looked up as "phk_1".
QString symbolOf(const Row& r)
{
    return QStringLiteral("%1_1").arg(QLatin1String(r.symbol));
}

TEST_F(SiteBAnimationTest, TheTableGivesItsSymbolsTheirFramesInThePlantsOrder)
{
    const QList<vis::AnimationStep> steps = vis::siteBConfig().animation;
    // Stops before the loop indexes past the shorter list when the sizes differ.
    ASSERT_EQ(steps.size(), kTable.size());
    for (int i = 0; i < steps.size(); ++i) {
        const vis::AnimationStep& s = steps[i];
        const Row& r = kTable[i];
        SCOPED_TRACE(r.symbol);
        EXPECT_EQ(s.symbol, QLatin1String(r.symbol));
        EXPECT_EQ(s.index, 1);
        QStringList states;
        // Only the array names are compared with the row; each element must also be 1, checked
        // inside the loop.
        for (const vis::StatusElement& e : s.states) {
            states << e.array;
            EXPECT_EQ(e.index, 1);
        }
        QStringList expected;
        for (const char* state : r.states)
            expected << QLatin1String(state);
        EXPECT_EQ(states, expected);
        EXPECT_EQ(s.frames, QLatin1String(r.frames));
        EXPECT_EQ(s.phase, r.phase);
        EXPECT_EQ(s.offset, r.offset);
        EXPECT_EQ(s.stoppedFrame, r.stopped);
    }
}

// Sets element 1 of one state at a time for four ticks and checks that exactly the rows listing
// that state run, then that element 2 of every state turns nothing.
TEST_F(SiteBAnimationTest, EachStateTurnsItsSymbolsAndNoOther)
{
    frmsceno& w = openStill();
    for (const Row& r : kTable)
        EXPECT_EQ(frame(symbolOf(r)), frameId(r.frames, r.stopped)) << r.symbol << " before any tick";

    // Each state of the table once; binaryInput is absent because no row lists it.
    const char* states[] = {"engineRunning", "engineHeatingPumpOn", "enginePumpOn", "heatingPumpOn", "boilerPumpOn",
                            "burnerOn", "loadingPumpOn", "feedPumpOn", "circulationPumpOn", "engineWaterPumpOn"};
    for (const char* state : states) {
        SCOPED_TRACE(state);
        set(state, 1, true);
        for (int tick = 0; tick < 4; ++tick) {
            w.Timer4_Timer();
            for (const Row& r : kTable) {
                // A row runs when it lists the current state; pbhkw lists two, so both
                // engineHeatingPumpOn and enginePumpOn turn it.
                const bool running =
                    std::any_of(r.states.begin(), r.states.end(), [&](const char* s) { return !std::strcmp(s, state); });
                // Picks which of the window's three counters the row follows; the burner's flame
                // row follows the pump counter too.
                const int phase = r.phase == vis::Phase::Wheel ? w.wheelPhase
                                : r.phase == vis::Phase::Motor ? w.motorPhase
                                                               : w.pumpPhase;
                // Read after the tick, so the counter has already advanced; e.g. pbhkw2 at
                // pumpPhase 2 shows "pmpdreh(6)".
                EXPECT_EQ(frame(symbolOf(r)), running ? frameId(r.frames, phase + r.offset)
                                                                 : frameId(r.frames, r.stopped))
                    << r.symbol << " on tick " << tick;
            }
        }
        set(state, 1, false);
    }
    // Elements other than 1 turn nothing.
    for (const char* state : states)
        set(state, 2, true);
    w.Timer4_Timer();
    for (const Row& r : kTable)
        EXPECT_EQ(frame(symbolOf(r)), frameId(r.frames, r.stopped)) << r.symbol;
}

// BH034 with a raw value above five sets engineHeatingPumpOn, and the pbhkw row lists that state,
// so the pump turns with enginePumpOn cleared.
TEST_F(SiteBAnimationTest, HeatingPumpOfTheEngineTurnsTheEnginePumpWithoutItsOwnState)
{
    frmsceno& w = openStill();
    parse("BPU01 0 000\r\nBH034 0 0000450\r\n");
    // Confirms the starting state the loop relies on: enginePumpOn clear and engineHeatingPumpOn
    // set.
    ASSERT_FALSE(w.statusArrays.enginePumpOn[1]);
    ASSERT_TRUE(w.statusArrays.engineHeatingPumpOn[1]);
    for (int tick = 0; tick < 3; ++tick) {
        w.Timer4_Timer();
        EXPECT_EQ(frame("pbhkw_1"), frameId("pmpdreh", w.pumpPhase));
        EXPECT_EQ(frame("pbhkw2_1"), frameId("pmpdreh", w.pumpPhase + 4));
        // pbhkw3 follows engineWaterPumpOn, which nothing here sets, so it rests on its stopped
        // frame 4.
        EXPECT_EQ(frame("pbhkw3_1"), frameId("pmpdreh", 4));
    }
    // The raw value 5 is off: both stop.
    parse("BH034 0 0000005\r\n");
    w.Timer4_Timer();
    // With engineHeatingPumpOn cleared, both rows drop back to their stopped frames, 0 and 4.
    EXPECT_EQ(frame("pbhkw_1"), frameId("pmpdreh", 0));
    EXPECT_EQ(frame("pbhkw2_1"), frameId("pmpdreh", 4));
}

TEST_F(SiteBAnimationTest, RunningEngineDriveAlternatesBetweenItsTwoFrames)
{
    frmsceno& w = openStill();
    // BL001 sets engineRunning, the motor row's state; after the first tick the motor phase is 1,
    // then it alternates.
    parse("BL001 0 001\r\n");
    QStringList frames;
    for (int tick = 0; tick < 4; ++tick) {
        w.Timer4_Timer();
        frames << frame("bhkwmotor_1");
    }
    EXPECT_EQ(frames, (QStringList{"bhkwmot(1)", "bhkwmot(0)", "bhkwmot(1)", "bhkwmot(0)"}));
    parse("BL001 0 000\r\n");
    w.Timer4_Timer();
    // Two ticks after the drive stops, so the stopped frame 0 is checked after ticks of both
    // parities.
    w.Timer4_Timer();
    EXPECT_EQ(frame("bhkwmotor_1"), QStringLiteral("bhkwmot(0)"));
}

TEST_F(SiteBAnimationTest, CrankDriveIsDrawnInTwoAlternatingPositions)
{
    const QList<QPixmap> frames = open().frameSets.value(QStringLiteral("bhkwmot"));
    ASSERT_EQ(frames.size(), 2);
    const QImage first = frames[0].toImage(), second = frames[1].toImage();
    EXPECT_EQ(first.size(), vis::kCrankDriveSize);
    EXPECT_EQ(second.size(), vis::kCrankDriveSize);
    EXPECT_NE(first, second);
    // A bore of cylinder c: cylinders 1 and 4 go together, 2 and 3 opposite them, and each position is the other's
    // with its pairs swapped.
    auto bore = [](const QImage& image, int c) {
        // A strip 16 pixels wide and as high as the drive, starting at the x that crankDriveBore
        // gives; c counts from 0, so cylinders 1 and 4 are 0 and 3.
        return image.copy(vis::crankDriveBore(c), 0, 16, vis::kCrankDriveSize.height());
    };
    EXPECT_EQ(bore(first, 0), bore(first, 3));
    EXPECT_EQ(bore(first, 1), bore(first, 2));
    EXPECT_NE(bore(first, 0), bore(first, 1));
    // The second position holds the first one's bores swapped: its bore 0 equals the first
    // position's bore 1, and the reverse.
    EXPECT_EQ(bore(first, 0), bore(second, 1));
    EXPECT_EQ(bore(first, 1), bore(second, 0));
    // The drive lies on the engine window's grey.
    EXPECT_EQ(first.pixelColor(0, vis::kCrankDriveSize.height() - 1), QColor(224, 224, 224));
}

// --- the engine window on the screen -------------------------------------------------------------------------------

class EngineWindowTest : public SiteBAnimationTest {
protected:
    // Whether the screen shows the engine drive's current frame at `place` of the window.
    bool driveShownAt(const QRect& place) const
    {
        // Converted to RGB32 like the frame below, so that the equality compares pixels and not
        // image formats.
        const QImage screen = window->grab().toImage().copy(place).convertToFormat(QImage::Format_RGB32);
        const QString id = control<vis::FrameSymbol>(QStringLiteral("bhkwmotor_1"))->frameId();
        // Takes the index out of an id such as "bhkwmot(1)": mid after '(' leaves "1)", chopped(1)
        // drops the ')'.
        const int index = id.mid(id.indexOf(u'(') + 1).chopped(1).toInt();
        const QImage drive = window->frameSets.value(QStringLiteral("bhkwmot")).at(index).toImage().convertToFormat(
            QImage::Format_RGB32);
        return screen == drive;
    }
    // The place of the engine drive in the window while the engine window stands where it is now.
    QRect drivePlace() const
    {
        // Mapped into window coordinates, so the place moves with picbhkw when it is dragged.
        const QWidget* drive = widget("bhkwmotor_1");
        return QRect(drive->mapTo(window.get(), QPoint()), drive->size());
    }
};

TEST_F(EngineWindowTest, HiddenAtStartShownByItsButtonDraggedAndHiddenAgain)
{
    frmsceno& w = openStill();
    w.show();
    QWidget* picbhkw = widget("picbhkw");
    // Taken once before opening; the drag checks reuse it shifted by the 10 pixels.
    const QRect place = drivePlace();
    EXPECT_TRUE(picbhkw->isHidden());
    EXPECT_FALSE(driveShownAt(place)) << "hidden at start";

    click("OPENBHKW");
    EXPECT_FALSE(picbhkw->isHidden());
    EXPECT_TRUE(driveShownAt(place));

    // A drag of 10 pixels to the right, from a spot of the window's own picture.
    const QPoint start = picbhkw->pos();
    const QPointF spot(30, 300);
    // The spot must hit no child, because a press on a field starts no drag, as checked below.
    ASSERT_FALSE(picbhkw->childAt(spot.toPoint()));
    press(picbhkw, spot, Qt::LeftButton, Qt::LeftButton);
    moveTo(picbhkw, spot + QPointF(10, 0), Qt::LeftButton);
    // The window follows the mouse's delta exactly: 10 pixels right, none down.
    EXPECT_EQ(picbhkw->pos(), start + QPoint(10, 0));
    EXPECT_TRUE(driveShownAt(place.translated(10, 0)));
    EXPECT_FALSE(driveShownAt(place));
    // A press on one of its fields starts no drag.
    press(widget("fbhkw_7"), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
    moveTo(widget("fbhkw_7"), QPointF(40, 30), Qt::LeftButton);
    EXPECT_EQ(picbhkw->pos(), start + QPoint(10, 0));

    click("CLOSEBHKW");
    EXPECT_TRUE(picbhkw->isHidden());
    EXPECT_FALSE(driveShownAt(place.translated(10, 0)));
    // A second close on a hidden window must leave it hidden.
    click("CLOSEBHKW");
    EXPECT_TRUE(picbhkw->isHidden()) << "closing a hidden window changes nothing";
    // The open button toggles, and the window opens where it was dragged to.
    click("OPENBHKW");
    // Reopening keeps the dragged position instead of returning to the start.
    EXPECT_EQ(picbhkw->pos(), start + QPoint(10, 0));
    click("OPENBHKW");
    EXPECT_TRUE(picbhkw->isHidden());
}

TEST_F(EngineWindowTest, SymbolsOfTheHiddenEngineWindowKeepChangingAndShowAtOnceWhenItOpens)
{
    frmsceno& w = openStill();
    w.show();
    // Sets engineRunning, engineWaterPumpOn (raw value above five) and counter 2, all while the
    // engine window stays hidden.
    parse("BL001 0 001\r\nBH033 0 0000450\r\nZZ002 0 080000012345\r\n");
    ASSERT_TRUE(widget("picbhkw")->isHidden());
    QStringList drive, pump;
    for (int tick = 0; tick < 3; ++tick) {
        w.Timer4_Timer();
        drive << frame("bhkwmotor_1");
        pump << frame("pbhkw3_1");
    }
    EXPECT_EQ(drive, (QStringList{"bhkwmot(1)", "bhkwmot(0)", "bhkwmot(1)"}));
    // With offset 4, frames 5 to 7 mean the pump counter read 1, 2 and 3 after the three ticks.
    EXPECT_EQ(pump, (QStringList{"pmpdreh(5)", "pmpdreh(6)", "pmpdreh(7)"}));
    EXPECT_EQ(text(QStringLiteral("zztxt_2")), QStringLiteral("1234,5Bh")) << "its fields are written while hidden";
    click("OPENBHKW");
    // The place is taken anew; the window was never dragged here.
    EXPECT_TRUE(driveShownAt(drivePlace()));
}

// --- print ---------------------------------------------------------------------------------------------------------

class SiteBPrintTest : public kovartest::PrintTestOf<SiteBWindowTest> {};

TEST_F(SiteBPrintTest, PrintWithTheEngineWindowOpenShowsIt)
{
    // Skipped when pdftoppm cannot be found on the path.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm not installed";
    frmsceno& w = open();
    w.show();
    QWidget* picbhkw = widget("picbhkw");
    // The share of the engine window's place that the page shows in its light grey.
    auto panelGrey = [&](const QString& pdf) {
        const QImage image = page(pdf);
        const QRect area = printedArea(image);
        // The page's pixels that fall into picbhkw's geometry, scaled from the central widget's
        // size to the printed area.
        const QList<QColor> pixels = pixelsOf(image, area, w.centralWidget()->size(), picbhkw->geometry());
        const auto grey = std::count_if(pixels.begin(), pixels.end(), [](const QColor& c) {
            // Within 8 per channel of 224, the engine window's grey that the crank drive test
            // checks on screen.
            return std::abs(c.red() - 224) < 8 && std::abs(c.green() - 224) < 8 && std::abs(c.blue() - 224) < 8;
        });
        // The floor of 1 avoids a division by zero when no pixel falls into the place.
        return double(grey) / std::max<qsizetype>(1, pixels.size());
    };

    click("Command2");
    const QStringList first = pdfs();
    ASSERT_EQ(first.size(), 1);
    const double closed = panelGrey(first.first());
    click("OPENBHKW");
    click("Command2");
    QStringList second = pdfs();
    // Dropping the first file leaves only what the second print wrote, which must be exactly one
    // PDF.
    second.removeAll(first.first());
    ASSERT_EQ(second.size(), 1);
    const double opened = panelGrey(second.first());
    EXPECT_GT(opened, 0.5) << "the engine window's grey fills its place on the page";
    // Closed, the place shows the plant behind it, so little of it is the panel grey.
    EXPECT_LT(closed, 0.3);
    EXPECT_TRUE(w.prjlab->isHidden());
}

} // namespace
