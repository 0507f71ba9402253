#include "charts/ChartLayer.h"

#include "archive/frmgrafick.h"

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

// Until the chart renderers are registered: the chart is an empty white picture.
void drawEmptyChart(frmgrafick& window, const ChartView&)
{
    chartCanvas(window).Clear();
    showChart(window);
}

} // namespace

void installCharts()
{
    frmgrafick::Charts charts = frmgrafick::charts();
    charts.drawPeriodChart = drawEmptyChart;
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
