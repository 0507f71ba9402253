// The evaluation window's sums on the real display: a figure wider than its label is shown whole, the analytic annual
// duration curve's sum of a ten-million year as well as a measured channel's sum of one year at 40 kW.
#include "charts/BuiltArchiveWindow.h"
#include "charts/ChartLayer.h"

#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"
#include "support/XDisplay.h"

#include "platform/System.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using kovar::Variant;

// Why the label does not show its text whole beside the average that follows it; empty when it does.
QString cut(const QLabel* sum, const QLabel* average)
{
    if (sum->sizeHint().width() > sum->width() || sum->sizeHint().height() > sum->height())
        return QStringLiteral("\"%1\" needs %2 px, has %3")
            .arg(sum->text())
            .arg(sum->sizeHint().width())
            .arg(sum->width());
    if (sum->geometry().intersects(average->geometry()))
        return QStringLiteral("\"%1\" runs into the average").arg(sum->text());
    if (!sum->parentWidget()->rect().contains(sum->geometry()))
        return QStringLiteral("\"%1\" sticks out of what holds it").arg(sum->text());
    return {};
}

// The evaluation window on the display, with the chart layer's renderers, on an archive of 30 channels from 2015
// built in the test, viewing 1 January 2015.
class SumLabelsTest : public kovartest::ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay());
        platform::setScreenSize({});
        kovar::installCharts();
        w = &charttest::loadOnBuiltArchive(30, QDate(2015, 1, 1),
                                           [](frmgrafick& window) { window.archive.applyDurationDefaults(); });
        w->showNormal();
        ASSERT_TRUE(kovartest::waitForShown(w));
    }

    void TearDown() override
    {
        grafictest::unloadWithoutSaving();
        frmgrafick::registerCharts({});
        ScriptedDialogsTest::TearDown();
    }

    // Waits until the label shows `text` and the display has drawn it.
    static bool showsText(const QLabel* label, const QString& text)
    {
        const bool shown = kovartest::waitUntil([&] { return label->isVisible() && label->text() == text; });
        kovartest::syncWithServer();
        return shown;
    }

    kovartest::ScopedTimeScale fast{0.05};
    frmgrafick* w = nullptr;
};

TEST_F(SumLabelsTest, TheAnalyticCurvesSumOfTenMillionIsShownWhole)
{
    w->comjahr->click();
    w->comdauer->click();
    w->sonderfunkt->click();
    w->txjahrdausum->setText(QStringLiteral("10000000"));
    w->jahrdauwerte->click();
    w->Commandkanalb[4]->click();
    w->comkanaleinb->click();
    ASSERT_TRUE(showsText(w->summkanalb[4], QStringLiteral("10000172,8"))) << w->summkanalb[4]->text().toStdString();
    ASSERT_TRUE(showsText(w->schnittkanalb[4], QStringLiteral("1141,57")));
    const QString why = cut(w->summkanalb[4], w->schnittkanalb[4]);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

TEST_F(SumLabelsTest, AMeasuredChannelsSumOfEightCharactersIsShownWholeAndAShortOneInTheDesign)
{
    // Channel 1 at 40 kW for the whole year 2015, channel 2 at 4 kW on 1 January only.
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            for (int q = 1; q <= 96; ++q)
                w->archive.value(0, month, day, q, 1) = 40;
    for (int q = 1; q <= 96; ++q)
        w->archive.value(0, 1, 1, q, 2) = 4;
    w->archive.channelShown[1] = Variant::fromBoolean(true);
    w->archive.channelShown[2] = Variant::fromBoolean(true);
    const QRect design = w->summkanal[2]->geometry();
    const QFont designFont = w->summkanal[2]->font();
    w->comjahr->click();
    ASSERT_TRUE(showsText(w->summkanal[1], QStringLiteral("350400,0")));
    ASSERT_TRUE(showsText(w->summkanal[2], QStringLiteral("96,0")));
    const QString why = cut(w->summkanal[1], w->schnittkanal[1]);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_EQ(w->summkanal[2]->geometry(), design);
    EXPECT_EQ(w->summkanal[2]->font(), designFont);
}

} // namespace
