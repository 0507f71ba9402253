/*
 * Tests the evaluation window's chart layer. SetUp fixes a screen size, loads the window and
 * disables its Timer3. TearDown closes the window without saving, runs the deferred deletions,
 * then clears the chart registrations and the screen size. The one test checks three things: a
 * formulas hook registered before installCharts is still called, the window has a single canvas
 * that paints its picture unscaled, and a redraw without an open archive leaves the picture white.
 */
#include "charts/ChartLayer.h"

#include "archive/frmgrafick.h"

#include "platform/System.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ChartLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setScreenSize({1300, 1000});
        window = &frmgrafick::load();
        window->Timer3.setEnabled(false);
    }

    void TearDown() override
    {
        window->closeWithoutSaving = true;
        window->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmgrafick::registerCharts({});
        platform::setScreenSize({});
    }

    frmgrafick* window = nullptr;
};

TEST_F(ChartLayerTest, TheWindowsCanvasPaintsItsPictureAndTheLayerKeepsTheFormulasHooks)
{
    int evaluations = 0;
    frmgrafick::Charts formulas;
    formulas.evaluateFormulas = [&](frmgrafick&) { ++evaluations; };
    frmgrafick::registerCharts(formulas);
    kovar::installCharts();
    ASSERT_TRUE(frmgrafick::charts().evaluateFormulas);
    frmgrafick::charts().evaluateFormulas(*window);
    EXPECT_EQ(evaluations, 1);

    kovar::ChartCanvas& canvas = kovar::chartCanvas(*window);
    EXPECT_EQ(&kovar::chartCanvas(*window), &canvas) << "one canvas per window";
    canvas.DrawLine(80, 40, 560, 40, 0);
    // Chart height 40 lands on screen row 550 - 40 = 510, and colour 0 draws black.
    EXPECT_EQ(window->picture1Image.pixel(300, 510), qRgb(0, 0, 0));
    EXPECT_EQ(window->Picture1->size(), window->picture1Image.size()) << "shown unscaled";

    // Without an open archive there is nothing to draw: the picture stays white.
    window->RefreshChannelsAndRedraw();
    EXPECT_EQ(window->picture1Image.pixel(300, 510), qRgb(255, 255, 255));
}

} // namespace
