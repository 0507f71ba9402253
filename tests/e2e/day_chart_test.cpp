// A controller's one-day chart during remote operation, over the serial port's pty and over TCP/IP: remote operation
// started from the toolbar, the Right arrow that asks the simulated controller for its day records, the chart window
// they open, and the closing key that goes back to the controller.
#include "ControllerLineFixture.h"

#include "support/QtPrinters.h"
#include "support/RemoteScreenText.h"

#include "charts/frmgraph96.h"

#include "controller-sim/DayRecord.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

using kovartest::ControllerLineTest;
using kovartest::Line;
using kovartest::waitUntil;

namespace {

QByteArray dayRecord(const QByteArray& name, double value)
{
    sim::DayRecord r;
    r.name = name;
    r.unit = "kW";
    r.values = sim::DayRecord::filled(value);
    return r.bytes().value_or(QByteArray());
}

int shownChartWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<frmgraph96*>(w) && w->isVisible() ? 1 : 0;
    return n;
}

// Acts on the chart window while it is shown modally (inside the receive handler, below the test's own waits):
// every few milliseconds `step` looks at the shown window and returns true when it is done with it. A window still
// open after 20 s is closed, so that a failing test ends.
class ChartDriver {
public:
    explicit ChartDriver(std::function<bool(frmgraph96&)> step) : step_(std::move(step))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            frmgraph96* w = frmgraph96::loaded();
            if (w && deadline_.hasExpired()) {
                ADD_FAILURE() << "the chart window was left open";
                w->Unload();
                return;
            }
            if (!done_ && w && w->isVisible())
                done_ = step_(*w);
        });
        timer_.start(5);
    }
    bool done() const { return done_; }

private:
    std::function<bool(frmgraph96&)> step_;
    QTimer timer_;
    QDeadlineTimer deadline_{20000};
    bool done_ = false;
};

class DayChartTest : public ControllerLineTest {
protected:
    // Remote operation started as a user starts it; the controller's start screen is on the display.
    frmTerminal& startRemote(Line line, const QList<QByteArray>& records, int gapMs = 1000)
    {
        sim::ControllerAnswers::Config config;
        config.dayRecords = records;
        config.dayRecordGapMs = gapMs;
        config.pieceGapMs = 50;
        config.plantName = "Heizwerk Nord";
        frmTerminal& w = startOn(line, config);
        w.tbrButton(QStringLiteral("fernbed"))->trigger();
        EXPECT_TRUE(waitUntil([&] {
            return kovartest::layer(w.screenBuffer, 0).find("Seite 1/2") != std::string::npos;
        })) << kovartest::layer(w.screenBuffer, 0);
        recorder().clear();
        return w;
    }

    void pressRight(frmTerminal& w) { QTest::keyClick(w.Picture1, Qt::Key_Right); }
};

struct CutCase {
    Line line;
    bool byteByByte;
};

class DayChartCutTest : public DayChartTest, public ::testing::WithParamInterface<CutCase> {};

// The record, split inside both framing sequences or byte by byte, opens one window with its labels; Down closes it
// and reaches the controller as Chr(10), once.
TEST_P(DayChartCutTest, RightArrowBringsTheChartAndDownGoesBack)
{
    const CutCase c = GetParam();
    frmTerminal& w = startRemote(c.line, {dayRecord("Kessel VL", 10)});
    controller.output().setDefaultCut(c.byteByByte ? sim::Cut::bytes(1)
                                                   : sim::Cut::at({2, 4 + sim::DayRecord::kLength + 2}));
    QStringList seen;
    int windows = 0;
    ChartDriver driver([&](frmgraph96& chart) {
        if (chart.labdatanz->text() != QStringLiteral("Anzahl 1/4h Daten: 96"))
            return false;
        seen = {chart.windowTitle(), chart.labname->text(), chart.labeinh->text(), chart.labdat->text(),
                chart.labschnitt->text(), chart.labint->text()};
        windows = shownChartWindows();
        EXPECT_TRUE(kovar::moduleState().dayChartShown);
        QTest::keyClick(&chart, Qt::Key_Down);
        return true;
    });
    pressRight(w);
    ASSERT_TRUE(waitUntil([&] { return driver.done() && recorder().bytes().contains('\n'); }, 20000));
    EXPECT_EQ(sent(), QByteArray("\x0c\n"));
    // The plant's name as the remote display's header gave it.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1/4h-Daten Heizwerk Nord").leftJustified(11 + 40), QStringLiteral("Kessel VL     "),
                                 QStringLiteral("in kW   "), QStringLiteral("am Fr 15.03.2024"),
                                 QStringLiteral("Durchschnitt:  10,00"), QStringLiteral("Summe:  240,0kWh")}));
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(frmgraph96::loaded(), nullptr);
    EXPECT_EQ(shownChartWindows(), 0);
    EXPECT_FALSE(kovar::moduleState().dayChartShown);
    EXPECT_TRUE(w.txttograph96.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lines, DayChartCutTest,
                         ::testing::Values(CutCase{Line::Serial, false}, CutCase{Line::Serial, true},
                                           CutCase{Line::Tcp, false}, CutCase{Line::Tcp, true}),
                         [](const auto& info) {
                             return kovartest::lineName(info.param.line)
                                 + (info.param.byteByByte ? "ByteByByte" : "SplitInTheFraming");
                         });

// A function key that closes the chart runs its macro as pressed in the terminal.
TEST_F(DayChartTest, F11ClosesTheChartAndSendsItsMacro)
{
    frmTerminal& w = startRemote(Line::Serial, {dayRecord("Kessel VL", 10)});
    kovar::settings().terminal.fkeyTexts[11] = kovar::Variant::fromText(QStringLiteral("<01>lu<13>"));
    ChartDriver driver([&](frmgraph96& chart) {
        QTest::keyClick(&chart, Qt::Key_F11);
        return true;
    });
    pressRight(w);
    ASSERT_TRUE(waitUntil([&] { return recorder().bytes().endsWith('\r'); }, 20000));
    EXPECT_EQ(sent(), QByteArray("\x0c\x01lu\r"));
    EXPECT_EQ(frmgraph96::loaded(), nullptr);
}

// Two records 1 s apart while the chart is shown: the one window shows the second; nothing reaches the controller
// until a key closes it, and then that key alone.
TEST_F(DayChartTest, ASecondRecordReplacesTheShownOneAndOnlyTheClosingKeyGoesBack)
{
    frmTerminal& w = startRemote(Line::Tcp, {dayRecord("Tag 1", 10), dayRecord("Tag 2", 20)});
    // First a chart closed with Down, as the user reads the day before.
    {
        ChartDriver first([&](frmgraph96& chart) {
            if (chart.labname->text() != QStringLiteral("Tag 2         "))
                return false;
            QTest::keyClick(&chart, Qt::Key_Down);
            return true;
        });
        pressRight(w);
        ASSERT_TRUE(waitUntil([&] { return first.done() && recorder().bytes().contains('\n'); }, 20000));
        ASSERT_EQ(sent(), QByteArray("\x0c\n"));
        recorder().clear();
    }

    frmgraph96* firstWindow = nullptr;
    bool sameWindow = true;
    int mostWindows = 0;
    QByteArray sentWhileShown;
    QDeadlineTimer quiet;
    ChartDriver driver([&](frmgraph96& chart) {
        if (!firstWindow)
            firstWindow = &chart;
        sameWindow = sameWindow && &chart == firstWindow;
        mostWindows = std::max(mostWindows, shownChartWindows());
        if (chart.labname->text() != QStringLiteral("Tag 2         ")) {
            quiet.setRemainingTime(300);
            return false;
        }
        // Shown a while with the second record: still only the Right arrow on the line.
        if (!quiet.hasExpired())
            return false;
        sentWhileShown = recorder().bytes();
        EXPECT_EQ(chart.labschnitt->text(), QStringLiteral("Durchschnitt:  20,00"));
        EXPECT_TRUE(kovar::moduleState().dayChartShown);
        QTest::keyClick(&chart, Qt::Key_Up);
        return true;
    });
    pressRight(w);
    ASSERT_TRUE(waitUntil([&] { return driver.done() && recorder().bytes().size() >= 2; }, 20000));
    EXPECT_EQ(sentWhileShown, QByteArray("\x0c"));
    EXPECT_EQ(sent(), QByteArray("\x0c\x0b"));
    EXPECT_TRUE(sameWindow);
    EXPECT_EQ(mostWindows, 1);
    EXPECT_EQ(frmgraph96::loaded(), nullptr);
    EXPECT_FALSE(kovar::moduleState().dayChartShown);
}

} // namespace
