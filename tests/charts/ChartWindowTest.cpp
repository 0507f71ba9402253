/*
 * Tests the chart evaluation window once the chart renderers are installed. The tests cover the
 * statistics and count labels a redraw fills, the weekday texts after the view date moves, the
 * mouse read-out and where it is allowed, panel dragging, paging the channel lists, and drawings
 * that wait while showing duration curves. Every test starts from a window loaded on a built
 * archive, where channel 1 holds 1.5·q in quarter q of 2 January 2016. watchDrawings hooks into
 * the drawing through DrawingWatch: it records each drawing's date and size-12 texts and runs a
 * callback once while a drawing waits.
 */
#include "charts/ChartLayer.h"

#include "archive/ArchiveFile.h"
#include "archive/UnloadWindow.h"
#include "archive/frmgrafick.h"

#include "BuiltArchiveWindow.h"
#include "DrawingWatch.h"

#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "platform/Numbers.h"
#include "platform/System.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kovar::ChartDate;
using kovar::Variant;

// The evaluation window with the chart layer's renderers, on an archive built in the test (2015 .. 2024) and viewing
// Saturday 2 January 2016 in the narrow layout.
class ChartWindow : public kovartest::ScriptedDialogsTest {
protected:
    // Fixes the screen size before the window is built, then installs the chart renderers and
    // loads a 30-channel archive.
    void SetUp() override
    {
        platform::setScreenSize({1300, 1000});
        kovar::installCharts();
        open(30);
    }

    // Undoes SetUp in reverse order: the window is unloaded without saving, no charts stay
    // registered, the screen size is cleared, and the base teardown runs last.
    void TearDown() override
    {
        grafictest::unloadWithoutSaving();
        frmgrafick::registerCharts({});
        platform::setScreenSize({});
        ScriptedDialogsTest::TearDown();
    }

    // Channels 1 and 2 shown, in "kW" and "°C"; channel 1 holds 1.5 q on the view date, channel 2 nothing yet.
    void open(int channels)
    {
        // The lambda fills the archive before the window is handed back, so every test sees these
        // units, this colour and these values.
        w = &charttest::loadOnBuiltArchive(channels, QDate(2016, 1, 2), [](frmgrafick& window) {
            window.archive.channelUnits[1] = Variant::fromText(QStringLiteral("kW"));
            window.archive.channelUnits[2] = Variant::fromText(QStringLiteral("°C"));
            window.archive.channelColours[1] = Variant::fromLong(0x0000C1);
            for (int q = 1; q <= 96; ++q) {
                // Channel 1 over the day sums to 1.5 · (1 + … + 96) = 1.5 · 4656 = 6984, which the
                // statistics tests below rely on.
                window.archive.value(1, 1, 2, q, 1) = 1.5f * q;
                // Derived row 0 holds 100 + q, so the read-out of schnittkanalb[0] can be checked
                // per quarter.
                window.archive.derivedValue(1, 1, 2, q, 0) = 100.0f + q;
            }
        });
    }

    // Returns a reference so tests can assign quarter values; the default day 2 is the view date's
    // day.
    float& value(int channel, int q, int day = 2) { return w->archive.value(1, 1, day, q, channel); }

    // Wraps the registered drawing: `during` runs (once) as soon as a drawing waits; every drawing's view date and
    // title are noted.
    void watchDrawings(std::function<void()> during)
    {
        // The first callback runs for every drawing and records its view date. The second reads
        // the canvas texts and keeps those of size 12 as titles.
        watch.start(
            w, [this](frmgrafick&, const kovar::ChartView& view) { dates.push_back(view.date); },
            [this](frmgrafick& window, const kovar::ChartView&) {
                for (const auto& t : kovar::chartCanvas(window).writtenTexts())
                    if (t.size == 12)
                        titles.push_back(t.text);
            },
            std::move(during));
    }

    // A QPointer becomes null once the window is deleted, which the closing test waits for.
    QPointer<frmgrafick> w;
    std::vector<ChartDate> dates;
    std::vector<QString> titles;
    charttest::DrawingWatch watch;
};

TEST_F(ChartWindow, TheDrawingFillsTheListsStatisticsAndCountLabels)
{
    w->archive.channelShown[1] = Variant::fromBoolean(true);
    w->archive.channelShown[2] = Variant::fromBoolean(true);
    for (int q = 1; q <= 96; ++q)
        value(2, q) = 21.5f;
    w->RefreshChannelsAndRedraw();
    // The average is 6984 / 96 = 72.75, written with a decimal comma.
    EXPECT_EQ(w->schnittkanal[1]->text(), QStringLiteral("72,75"));
    EXPECT_FALSE(w->schnittkanal[1]->isHidden());
    // The sum is 6984 / 4 = 1746.0, since four quarter-hour kW values make one kWh.
    EXPECT_EQ(w->summkanal[1]->text(), QStringLiteral("1746,0"));
    EXPECT_FALSE(w->summkanal[1]->isHidden());
    EXPECT_EQ(w->schnittkanal[2]->text(), QStringLiteral("21,50"));
    // A °C channel gets an average but no sum.
    EXPECT_TRUE(w->summkanal[2]->isHidden()) << "°C";
    EXPECT_TRUE(w->schnittkanal[3]->isHidden()) << "not shown";
    // All 96 quarters of the day are present.
    EXPECT_EQ(w->viertist->text(), QStringLiteral("96"));
    EXPECT_EQ(w->viertkann->text(), QStringLiteral("von 96"));
    EXPECT_EQ(w->viertkann->palette().color(QPalette::WindowText), QColor(170, 170, 170));
    EXPECT_EQ(w->viertist->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << "channel 2's colour";
    EXPECT_EQ(w->chartLegend.channelSums[1], 1746.0f);
    EXPECT_NE(w->picture1Image.pixel(80, 300), qRgb(255, 255, 255)) << "drawn into the window's picture";
}

// An automatic download writes the stop of its range into the view date as it stands, and the chart is drawn when the
// range has gone out: title and axis name the weekdays of the dates they show, not those of the date before.
TEST_F(ChartWindow, TheWeekdaysBelongToTheViewDateAlsoWhileADownloadHasMovedIt)
{
    // Period 2 is the week view, the same setting the read-out test uses for "week".
    w->archive.viewPeriod = Variant::fromInteger(2);
    // Repaired on Saturday 2 January; then Monday 4 January written in without repair.
    w->viewDay = 4;
    w->RefreshChannelsAndRedraw();
    QStringList texts;
    for (const auto& t : kovar::chartCanvas(*w).writtenTexts())
        texts << t.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Wochengang (2h-Werte)  ab  Mo  04.01.2016")))
        << texts.join(u'|').toStdString();
    // The seven axis labels run from Monday 4 to Sunday 10.
    for (const char* label : {"Mo  4.", "Di  5.", "So  10."})
        EXPECT_TRUE(texts.contains(QLatin1String(label))) << label;
    EXPECT_FALSE(texts.contains(QStringLiteral("Sa  4.")));
}

TEST_F(ChartWindow, TheReadOutShowsTheStoredValuesOfTheQuarterHourUnderTheMouse)
{
    w->archive.channelShown[1] = Variant::fromBoolean(true);
    w->archive.channelShown[2] = Variant::fromBoolean(true);
    w->archive.derivedShown[0] = Variant::fromBoolean(true);
    value(3, 96) = -999.0f;
    w->RefreshChannelsAndRedraw();
    struct Case {
        float X;
        QString time;
        int q;
    };
    // X 82.5 falls on quarter 1 (0:07), 87.5 and 92.5 both on quarter 2 (0:22), and 559 on quarter
    // 96 (23:52).
    for (const Case& c : {Case{82.5f, QStringLiteral("  0:07"), 1}, Case{87.5f, QStringLiteral("  0:22"), 2},
                          Case{92.5f, QStringLiteral("  0:22"), 2}, Case{559.0f, QStringLiteral("  23:52"), 96}}) {
        w->Picture1_MouseMove(0, 0, c.X, 312.25f);
        EXPECT_EQ(w->Label32->text(), platform::numberText(c.X, 7));
        EXPECT_EQ(w->Label33->text(), QStringLiteral("312,25"));
        EXPECT_TRUE(w->cursorReadoutActive);
        EXPECT_EQ(w->Label54->text(), c.time) << c.X;
        EXPECT_EQ(w->Label55->text(), c.time);
        EXPECT_FALSE(w->Label54->isHidden());
        EXPECT_EQ(w->schnittkanal[1]->text(), platform::formatNumber(1.5 * c.q, QStringLiteral("#####0.00")));
        EXPECT_EQ(w->schnittkanal[2]->text(), QStringLiteral("-997,00")) << "not yet transferred";
        // Only quarter 96 of channel 3 was set to -999; its other quarters read -997 like channel
        // 2.
        EXPECT_EQ(w->schnittkanal[3]->text(), c.q == 96 ? QStringLiteral("-999,00") : QStringLiteral("-997,00"))
            << "read though not shown";
        EXPECT_TRUE(w->schnittkanal[3]->isHidden());
        EXPECT_EQ(w->schnittkanalb[0]->text(), platform::formatNumber(100.0 + c.q, QStringLiteral("#####0.00")));
        EXPECT_TRUE(w->summkanal[1]->isHidden());
        EXPECT_TRUE(w->summkanalb[0]->isHidden());
    }
    // After the loop, the position label still holds the last case's X.
    EXPECT_EQ(w->Label32->text(), QStringLiteral("559"));
    // numberText drops trailing zeros and uses a decimal comma.
    EXPECT_EQ(platform::numberText(82.5f, 7), QStringLiteral("82,5"));
}

TEST_F(ChartWindow, TheReadOutStartsOnlyInsideTheDayChartOfThePeriodCurves)
{
    w->archive.channelShown[1] = Variant::fromBoolean(true);
    struct Case {
        const char* what;
        float X;
        std::function<void()> set;
    };
    // X 80 and 560 are the chart's edges. The other cases keep X 100 but switch the view away from
    // the day chart of the period curves.
    const Case cases[] = {
        {"left edge", 80.0f, [] {}},
        {"right edge", 560.0f, [] {}},
        {"week", 100.0f, [this] { w->archive.viewPeriod = Variant::fromInteger(2); }},
        {"duration curves", 100.0f, [this] { w->durationCurveMode = true; }},
        {"average day", 100.0f, [this] { w->averageDayMode = true; }},
    };
    for (const Case& c : cases) {
        // Reset before each case so an earlier case's mode does not carry over.
        w->archive.viewPeriod = Variant::fromInteger(1);
        w->durationCurveMode = w->averageDayMode = false;
        c.set();
        w->RefreshChannelsAndRedraw();
        // Taken after the redraw, so an unchanged text shows the read-out left the statistics
        // alone.
        const QString average = w->schnittkanal[1]->text();
        w->Picture1_MouseMove(0, 0, c.X, 40.0f);
        EXPECT_EQ(w->Label32->text(), platform::numberText(c.X, 7)) << c.what;
        EXPECT_EQ(w->Label33->text(), QStringLiteral("40")) << c.what;
        EXPECT_FALSE(w->cursorReadoutActive) << c.what;
        EXPECT_TRUE(w->Label54->isHidden()) << c.what;
        EXPECT_EQ(w->schnittkanal[1]->text(), average) << c.what;
        EXPECT_FALSE(w->summkanal[1]->isHidden()) << c.what;
    }
}

TEST_F(ChartWindow, OverThePanelTheReadOutEndsAndOnlyTheLeftButtonDragsTheContent)
{
    w->archive.channelShown[1] = Variant::fromBoolean(true);
    w->RefreshChannelsAndRedraw();
    // Positions taken before any drag, to compare offsets afterwards.
    const QPoint chart = w->Picture1->pos();
    const QPoint panel = w->Picture2->pos();
    const QPoint button = w->comtag->pos();

    // Real events: a move over the chart starts the read-out, one over the bare panel ends it.
    QMouseEvent overChart(QEvent::MouseMove, QPointF(82.5, 300), w->Picture1->mapToGlobal(QPointF(82.5, 300)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the checks can follow at once.
    QCoreApplication::sendEvent(w->Picture1, &overChart);
    EXPECT_EQ(w->Label32->text(), QStringLiteral("82,5"));
    EXPECT_TRUE(w->cursorReadoutActive);
    EXPECT_TRUE(w->summkanal[1]->isHidden());

    // A right-button drag ends it and moves nothing.
    w->Picture2_MouseDown(2, 0, 700, 600);
    w->Picture2_MouseMove(2, 0, 720, 610);
    EXPECT_FALSE(w->cursorReadoutActive);
    EXPECT_TRUE(w->Label54->isHidden());
    EXPECT_FALSE(w->summkanal[1]->isHidden()) << "the renderer's statistics again";
    // The renderer's day average of channel 1, 72.75, is back.
    EXPECT_EQ(w->schnittkanal[1]->text(), QStringLiteral("72,75"));
    EXPECT_EQ(w->Label34->text(), QStringLiteral("720"));
    EXPECT_EQ(w->Label35->text(), QStringLiteral("610"));
    EXPECT_EQ(w->Picture1->pos(), chart);
    EXPECT_EQ(w->Picture2->pos(), panel);

    // The left button moves the panel with everything on it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(700, 600), w->Picture2->mapToGlobal(QPointF(700, 600)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Picture2, &press);
    // The move carries the held left button, which drags the panel 20 right and 10 down along with
    // the chart and the buttons on it.
    QMouseEvent drag(QEvent::MouseMove, QPointF(720, 610), w->Picture2->mapToGlobal(QPointF(720, 610)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Picture2, &drag);
    EXPECT_EQ(w->Picture2->pos(), panel + QPoint(20, 10));
    EXPECT_EQ(w->Picture1->pos(), chart + QPoint(20, 10));
    EXPECT_EQ(w->comtag->pos(), button + QPoint(20, 10));
}

TEST_F(ChartWindow, TheReadOutWritesTheRowsOfTheListsPage)
{
    // Reopens with 60 channels so a second list page exists.
    open(60);
    w->archive.channelShown[31] = Variant::fromBoolean(true);
    for (int q = 1; q <= 96; ++q)
        value(31, q) = 31.0f;
    // After paging, list row 1 belongs to channel 31, whose quarters are all 31.0.
    frmgrafick::press(w->com1bis30); // channels 31..60
    ASSERT_EQ(w->firstListedChannel, 31);
    w->Picture1_MouseMove(0, 0, 300.0f, 100.0f);
    EXPECT_EQ(w->schnittkanal[1]->text(), QStringLiteral("31,00"));
    EXPECT_EQ(w->schnittkanalb[0]->text(), QStringLiteral("-997,00")) << "B2 on this page";
}

TEST_F(ChartWindow, ClicksAndRedrawsDuringADurationWaitDrawOnceAfterIt)
{
    // Shortens the drawing's waits so the test runs quickly.
    kovartest::ScopedTimeScale fast(0.05);
    for (int c : {1, 2, 3})
        w->archive.channelShown[std::size_t(c)] = Variant::fromBoolean(true);
    w->archive.viewPeriod = Variant::fromInteger(4);
    w->durationCurveMode = true;
    // During the first drawing's wait, a day forward and a redraw are requested. Only one more
    // drawing, for 3 January, is expected.
    watchDrawings([this] {
        w->plustag_Click();            // a navigation click
        w->RefreshChannelsAndRedraw(); // the redraw at the end of a download
    });
    w->RefreshChannelsAndRedraw();
    // Polls until no drawing runs, so both drawings have finished before the checks.
    ASSERT_TRUE(kovartest::waitUntil([this] { return !w->drawingRunning(); }));
    EXPECT_EQ(dates, (std::vector<ChartDate>{{2, 1, 2016}, {3, 1, 2016}}));
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Jahresdauerlinie  ab  02.01.2016"),
                                            QStringLiteral("Jahresdauerlinie  ab  03.01.2016")}));
    EXPECT_EQ(w->viertist->text(), QStringLiteral("0")) << "the second drawing ran to its third channel";
    // The redraw lock is released after the second drawing.
    EXPECT_FALSE(w->redrawLock);
}

TEST_F(ChartWindow, ClosingTheWindowDuringADurationWaitEndsTheDrawingAndSavesTheArchive)
{
    kovartest::ScopedTimeScale fast(0.05);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nord.dat"));
    // A real path and the loaded flag, so unloading has an archive to save.
    w->archivePath = file;
    w->archiveLoaded = true;
    for (int c : {1, 2, 3})
        w->archive.channelShown[std::size_t(c)] = Variant::fromBoolean(true);
    w->archive.viewPeriod = Variant::fromInteger(3);
    w->durationCurveMode = true;
    // The window is unloaded while the first drawing waits.
    watchDrawings([this] { w->Unload(); });
    w->RefreshChannelsAndRedraw();
    // The drawing stopped, so only one date was recorded.
    EXPECT_EQ(dates.size(), 1u);
    // By now the window may already be deleted, or only closed.
    EXPECT_TRUE(w.isNull() || w->closed());
    EXPECT_TRUE(w.isNull() || w->summkanal[2]->isHidden()) << "the drawing ended after its first curve";
    ASSERT_TRUE(kovartest::waitUntil([this] {
        // Deferred deletions have to run before the QPointer turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }));

    kovar::OpenArchive saved;
    kovar::ArchiveWindowState state;
    state.archivePath = file;
    // Reads the saved file back in silently to check what unloading wrote.
    kovar::ReadArchive(saved, state, kovar::ArchiveMessages::Silent);
    ASSERT_TRUE(saved.isOpen());
    // Quarter 4 of channel 1 on day 2 is 1.5 · 4 = 6.0, the value the fixture stored.
    EXPECT_EQ(saved.value(1, 1, 2, 4, 1), 6.0f);
}

} // namespace
