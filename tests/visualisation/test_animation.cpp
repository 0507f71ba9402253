// The animation of site A's window, stepped by hand: phases, the frames of every symbol, the lamps, and what the
// window looks like from tick to tick.
#include "SiteAWindow.h"

#include <QImage>

using kovartest::SiteAWindowTest;

namespace {

// Site A fixture whose tests call Timer4_Timer directly and read the results both from the
// controls' own state and from the painted window.
class AnimationTest : public SiteAWindowTest {
protected:
    // The window with its animation timer stopped, so that only the test's ticks step it.
    frmsceno& openStill()
    {
        frmsceno& w = open();
        w.Timer4.setEnabled(false);
        return w;
    }
    // The colour the lamp holds as state, as opposed to pixel, which reads what the window
    // actually painted.
    QColor lamp(const QString& name) const { return control<vis::Lamp>(name)->fillColor(); }
    // The window as the screen shows it, and the colour at a point of one of its controls.
    QImage screen() const { return window->grab().toImage(); }
    // grab() captures the whole window, so a point local to the control is mapped into window
    // coordinates first; for example, point (6,6) of a control placed at (100,40) reads window
    // pixel (106,46).
    QColor pixel(const QImage& image, const QWidget* control, QPoint at) const
    {
        return image.pixelColor(control->mapTo(window.get(), at));
    }
};

// A symbol of the table: the status element that turns it, and its frames.
struct Row {
    // Object name of the FrameSymbol control in the window.
    const char* symbol;
    // Status array and element whose value decides between the running and the stopped frame.
    const char* array;
    int index;
    // Frame set the symbol draws from, the part before the brackets of its frame id.
    const char* frames;
    // For example, a heating pump with offset 4 runs through pmpdreh(5) to pmpdreh(7) while the
    // pump phase goes 1 to 3.
    int offset;    // running frame = phase + offset
    // When true the row follows wheelPhase, which cycles 0 to 3; otherwise it follows pumpPhase,
    // which cycles 1 to 3.
    bool wheel;    // the crank's phase rather than the pump's
    // Frame index shown while the element is off, including before the first tick.
    int stopped;
};

// The animation table of the plant.
const Row kTable[] = {
    {"bhkwbl_1", "engineRunning", 1, "bhkwdre", 0, true, 0},
    {"pbhkw_1", "enginePumpOn", 1, "pmpdreh", 0, false, 0},
    {"phk_1", "heatingPumpOn", 1, "pmpdreh", 4, false, 4},
    {"phk_2", "heatingPumpOn", 2, "pmpdreh", 4, false, 4},
    {"phk_3", "heatingPumpOn", 3, "pmpdreh", 4, false, 4},
    {"phk_4", "heatingPumpOn", 4, "pmpdreh", 4, false, 4},
    {"pkes_1", "boilerPumpOn", 1, "pmpdreh", 0, false, 0},
    {"feukes_1", "burnerOn", 1, "feuflak", 0, false, 0},
    {"pwwlp_1", "loadingPumpOn", 1, "pmpdreh", 0, false, 0},
    {"pwwsp_1", "feedPumpOn", 1, "pmpdreh", 0, false, 0},
    {"pwwzp_1", "circulationPumpOn", 1, "pmpdreh", 0, false, 0},
    {"pwwlp_3", "loadingPumpOn", 3, "pmpdreh", 0, false, 0},
    {"pwwlp_4", "loadingPumpOn", 4, "pmpdreh", 0, false, 0},
};

// Builds ids in the same form FrameSymbol::frameId reports, so frameId("pmpdreh", 5) gives
// "pmpdreh(5)".
QString frameId(const char* set, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(set)).arg(index);
}

// After load all three phases are 0. From the first tick, pump never returns to 0, wheel does
// every fourth tick, and motor alternates between 1 and 0.
TEST_F(AnimationTest, PhasesRunThroughTheirCyclesFromTheFirstTick)
{
    frmsceno& w = openStill();
    EXPECT_EQ(w.pumpPhase, 0);
    EXPECT_EQ(w.wheelPhase, 0);
    EXPECT_EQ(w.motorPhase, 0);
    QList<int> pump, wheel, motor;
    for (int i = 0; i < 8; ++i) {
        w.Timer4_Timer();
        pump << w.pumpPhase;
        wheel << w.wheelPhase;
        motor << w.motorPhase;
    }
    EXPECT_EQ(pump, (QList<int>{1, 2, 3, 1, 2, 3, 1, 2}));
    EXPECT_EQ(wheel, (QList<int>{1, 2, 3, 0, 1, 2, 3, 0}));
    EXPECT_EQ(motor, (QList<int>{1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(w.Timer4.interval(), 150);
}

// Turns one table element on at a time and checks that only its own symbol runs while every other
// symbol stays on its stopped frame.
TEST_F(AnimationTest, EachSymbolShowsItsRunningFrameWhileItsStateIsOnAndItsStoppedFrameElse)
{
    frmsceno& w = openStill();
    for (const Row& r : kTable)
        EXPECT_EQ(frame(QLatin1String(r.symbol)), frameId(r.frames, r.stopped)) << r.symbol << " before any tick";

    for (const Row& on : kTable) {
        SCOPED_TRACE(on.symbol);
        set(on.array, on.index, true);
        // Four ticks cover a whole wheel cycle and more than a whole pump cycle.
        for (int tick = 0; tick < 4; ++tick) {
            w.Timer4_Timer();
            // The expected frame follows the same phase the row names, read after the tick that
            // set it.
            const int phase = on.wheel ? w.wheelPhase : w.pumpPhase;
            for (const Row& r : kTable) {
                const QString expected = r.symbol == on.symbol ? frameId(r.frames, phase + r.offset)
                                                               : frameId(r.frames, r.stopped);
                EXPECT_EQ(frame(QLatin1String(r.symbol)), expected) << r.symbol << " on tick " << tick;
            }
        }
        set(on.array, on.index, false);
        // Frames change only on a tick, so one tick is needed before the stopped frame can show;
        // the element is false again before the next row starts.
        w.Timer4_Timer();
        EXPECT_EQ(frame(QLatin1String(on.symbol)), frameId(on.frames, on.stopped));
    }

    // Every tick gives every symbol its frame again, whether its state changed or not.
    auto* pump = control<vis::FrameSymbol>(QStringLiteral("pkes_1"));
    // A frame from a different set is forced in by hand, so the check below holds only if the tick
    // redraws symbols whose state did not change.
    pump->setFrame(QStringLiteral("feuflak"), 2, w.frameSets.value(QStringLiteral("feuflak")).at(2));
    w.Timer4_Timer();
    EXPECT_EQ(pump->frameId(), QStringLiteral("pmpdreh(0)"));

    // The states come from the parse: a block's records show on the next tick.
    parse("PH002 0 001\r\nKL001 0 001\r\n");
    w.Timer4_Timer();
    // The heating pump row carries offset 4, so its running frame is the pump phase plus 4.
    EXPECT_EQ(frame(QStringLiteral("phk_2")), frameId("pmpdreh", w.pumpPhase + 4));
    EXPECT_EQ(frame(QStringLiteral("feukes_1")), frameId("feuflak", w.pumpPhase));
}

// Sets elements outside the table: heating pumps 0 and 5 to 32, plus element 2 of three other
// arrays. No symbol may leave its stopped frame over a full wheel cycle.
TEST_F(AnimationTest, ElementsWithoutASymbolTurnNothing)
{
    frmsceno& w = openStill();
    for (int i = 5; i <= 32; ++i)
        set("heatingPumpOn", i, true);
    set("heatingPumpOn", 0, true);
    set("loadingPumpOn", 2, true);
    set("engineRunning", 2, true);
    set("boilerPumpOn", 2, true);
    for (int tick = 0; tick < 4; ++tick) {
        w.Timer4_Timer();
        for (const Row& r : kTable)
            EXPECT_EQ(frame(QLatin1String(r.symbol)), frameId(r.frames, r.stopped)) << r.symbol;
    }
}

// The crank follows wheelPhase, so frames run 1, 2, 3, 0 and frame 0 falls on ticks 4 and 8.
TEST_F(AnimationTest, RunningEngineShowsCrankFrameZeroOnceInFourTicks)
{
    frmsceno& w = openStill();
    set("engineRunning", 1, true);
    QStringList frames;
    for (int tick = 0; tick < 8; ++tick) {
        w.Timer4_Timer();
        frames << frame(QStringLiteral("bhkwbl_1"));
    }
    EXPECT_EQ(frames, (QStringList{"bhkwdre(1)", "bhkwdre(2)", "bhkwdre(3)", "bhkwdre(0)", "bhkwdre(1)", "bhkwdre(2)",
                                   "bhkwdre(3)", "bhkwdre(0)"}));
}

// With a general fault the lamp is red only when pumpPhase is 3 and black on 1 and 2. Without one
// it is green. Both the lamp's state and the painted pixel are checked.
TEST_F(AnimationTest, FaultLampBlinksRedOnEveryThirdPumpPhaseAndIsGreenWithoutAFault)
{
    frmsceno& w = openStill();
    w.show();
    const QColor red(255, 0, 0), black(0, 0, 0), green(0, 255, 0);
    const QPoint centre = w.stoerges->rect().center();
    EXPECT_EQ(lamp(QStringLiteral("stoerges")), green) << "at load";
    EXPECT_EQ(pixel(screen(), w.stoerges, centre), green);

    parse("SG000 0 001\r\n");
    ASSERT_TRUE(w.statusArrays.generalFault);
    QList<QColor> colours, shown;
    QList<int> phases;
    for (int tick = 0; tick < 6; ++tick) {
        w.Timer4_Timer();
        phases << w.pumpPhase;
        colours << lamp(QStringLiteral("stoerges"));
        shown << pixel(screen(), w.stoerges, centre);
    }
    EXPECT_EQ(phases, (QList<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(colours, (QList<QColor>{black, black, red, black, black, red}));
    EXPECT_EQ(shown, colours) << "the screen shows the lamp's colour from tick to tick";

    // Clearing the fault turns the lamp green from the very next tick, whatever the phase.
    parse("SG000 0 000\r\n");
    for (int tick = 0; tick < 3; ++tick) {
        w.Timer4_Timer();
        EXPECT_EQ(lamp(QStringLiteral("stoerges")), green);
        EXPECT_EQ(pixel(screen(), w.stoerges, centre), green);
    }
}

// Sets the neighbours 34, 36, 65 and 67 and other indices on; both lamps stay green, so only 35
// and 66 have lamps.
TEST_F(AnimationTest, BinaryInputs35And66HaveLampsAndNoOtherDoes)
{
    frmsceno& w = openStill();
    const QColor red(255, 0, 0), green(0, 255, 0);
    for (int input : {0, 34, 36, 65, 67, 110, 180})
        set("binaryInput", input, true);
    w.Timer4_Timer();
    EXPECT_EQ(lamp(QStringLiteral("bdi_35")), green);
    EXPECT_EQ(lamp(QStringLiteral("bdi_66")), green);
    EXPECT_EQ(w.bdi.keys(), (QList<int>{35, 66}));

    set("binaryInput", 35, true);
    w.Timer4_Timer();
    EXPECT_EQ(lamp(QStringLiteral("bdi_35")), red);
    EXPECT_EQ(lamp(QStringLiteral("bdi_66")), green);
    set("binaryInput", 35, false);
    set("binaryInput", 66, true);
    w.Timer4_Timer();
    EXPECT_EQ(lamp(QStringLiteral("bdi_35")), green);
    EXPECT_EQ(lamp(QStringLiteral("bdi_66")), red);
    // A binary input turning red leaves the general fault lamp green.
    EXPECT_EQ(lamp(QStringLiteral("stoerges")), green);
}

// The circuit window is hidden at load, yet its pump symbols still advance on every tick.
TEST_F(AnimationTest, SymbolsOnTheHiddenHeatingCircuitWindowKeepTurning)
{
    frmsceno& w = openStill();
    ASSERT_TRUE(control<QWidget>(QStringLiteral("pichk"))->isHidden());
    set("heatingPumpOn", 3, true);
    for (int tick = 0; tick < 3; ++tick) {
        w.Timer4_Timer();
        EXPECT_EQ(frame(QStringLiteral("phk_3")), frameId("pmpdreh", w.pumpPhase + 4));
    }
}

// A stopped 12 by 12 pump paints only its background colour, which is 192 grey on the plant
// picture and 224 grey on the circuit window. A running pump paints black.
TEST_F(AnimationTest, StoppedPumpShowsOnlyTheBackgroundAndARunningOneShowsItsBlackWheel)
{
    frmsceno& w = openStill();
    w.show();
    auto* boilerPump = control<vis::FrameSymbol>(QStringLiteral("pkes_1"));
    auto* circuitPump = control<vis::FrameSymbol>(QStringLiteral("phk_1"));
    auto colours = [&](const QWidget* symbol) {
        const QImage image = screen();
        QSet<QRgb> seen;
        for (int y = 0; y < symbol->height(); ++y)
            for (int x = 0; x < symbol->width(); ++x)
                seen.insert(pixel(image, symbol, QPoint(x, y)).rgb());
        return seen;
    };
    // The boiler pump on the plant picture, then the circuit pump on its window (which covers the boiler pump).
    for (const auto& [symbol, array, background] :
         {std::tuple{boilerPump, "boilerPumpOn", qRgb(192, 192, 192)}, {circuitPump, "heatingPumpOn", qRgb(224, 224, 224)}}) {
        SCOPED_TRACE(symbol->objectName().toStdString());
        // Opening the circuit window covers the boiler pump, so the boiler pump entry comes first
        // in the list.
        if (symbol == circuitPump)
            control<QPushButton>(QStringLiteral("openhk"))->click();
        // A tick first, so the symbol has drawn its stopped frame before its pixels are read.
        w.Timer4_Timer();
        EXPECT_EQ(symbol->size(), QSize(12, 12));
        EXPECT_EQ(colours(symbol), QSet<QRgb>{background}) << "a stopped pump shows only the background";
        set(array, 1, true);
        for (int tick = 0; tick < 3; ++tick) {
            w.Timer4_Timer();
            EXPECT_TRUE(colours(symbol).contains(qRgb(0, 0, 0))) << "tick " << tick;
        }
    }
}

} // namespace
