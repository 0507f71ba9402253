#include "charts/ChartLayer.h"

#include "charts/ChartPrint.h"
#include "charts/ChartRenderer.h"

#include "archive/ChannelList.h"
#include "archive/frmgrafick.h"

#include <QLabel>
#include <QObject>

namespace kovar {

namespace {

// Holds a window's canvas as a child of the window, so that it goes with the window.
class CanvasHolder : public QObject {
public:
    explicit CanvasHolder(frmgrafick& window) : QObject(&window), canvas(&window.picture1Image)
    {
        setObjectName(QStringLiteral("chartCanvas"));
    }
    ChartCanvas canvas;
};

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    if (p.color(QPalette::WindowText) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// What a drawing writes into the window: the list's statistics labels, the two count labels, and the pause after a
// month or year duration curve on the window's wait ticker.
class WindowTarget : public ChartTarget {
public:
    explicit WindowTarget(frmgrafick& w) : w_(w) {}

    void showStatistics(const Statistics& s) override
    {
        QLabel* average = s.derived ? w_.schnittkanalb[std::size_t(s.row)] : w_.schnittkanal[std::size_t(s.row)];
        QLabel* sum = s.derived ? w_.summkanalb[std::size_t(s.row)] : w_.summkanal[std::size_t(s.row)];
        average->setText(s.average);
        average->show();
        sum->setText(s.sum);
        sum->setVisible(s.sumShown);
    }

    void showCounts(const Counts& c) override
    {
        w_.viertkann->setText(c.possible);
        setTextColour(w_.viertkann, QColor(170, 170, 170));
        w_.viertist->setText(c.present);
        setTextColour(w_.viertist, colourOfRgbLong(Variant::fromLong(c.colour)));
    }

    bool pauseAfterCurve() override
    {
        showChart(w_);
        const uint64_t archive = w_.archive.generation();
        // The window's wait (two ticks of Timer1): clicks, timers and received data run meanwhile, and every redraw
        // they ask for waits until this drawing has ended.
        if (!w_.waitTicks(2, platform::WaitKind::Pause))
            return false;
        return w_.archive.generation() == archive;
    }

private:
    frmgrafick& w_;
};

void drawChart(frmgrafick& window, const ChartView& view)
{
    ChartCanvas& canvas = chartCanvas(window);
    if (!window.archive.isOpen()) {
        // Nothing to show yet.
        canvas.Clear();
        showChart(window);
        return;
    }
    WindowTarget target(window);
    DurationBuffer durationBuffer(window.durationBuffer, window.durationFill, window.durationCount);
    const ChartInput input{window.archive, view, window.weekdayNames, window.chartLegend, durationBuffer};
    ChartRenderer(canvas, input, target).DrawPeriodChart();
    if (!window.closed())
        showChart(window);
}

} // namespace

void installCharts()
{
    frmgrafick::Charts charts = frmgrafick::charts();
    charts.drawPeriodChart = drawChart;
    charts.print = printChart;
    frmgrafick::registerCharts(charts);
}

ChartCanvas& chartCanvas(frmgrafick& window)
{
    auto* holder = dynamic_cast<CanvasHolder*>(
        window.findChild<QObject*>(QStringLiteral("chartCanvas"), Qt::FindDirectChildrenOnly));
    if (!holder)
        holder = new CanvasHolder(window);
    return holder->canvas;
}

void showChart(frmgrafick& window)
{
    window.Picture1->update();
}

} // namespace kovar
