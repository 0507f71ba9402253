// The chart's count labels and the cursor read-out: while the day's period curves are shown, the mouse over the chart
// shows each listed channel's stored value of the quarter-hour under it in the list's average column, and the time of
// that quarter-hour; moving onto the bare panel ends it. The panel Picture2 lies under the chart, the list and the
// buttons, and dragging it with the left button moves all of them.
#include "archive/frmgrafick.h"

#include "archive/ChannelList.h"
#include "archive/CursorReadout.h"
#include "platform/FormControls.h"

#include "platform/Numbers.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

using platform::formcontrols::label;

namespace {

// The mouse events of Picture1 and Picture2, handed to the window's handlers. Moves over the chart end there: the
// panel under it does not see them.
class ReadoutEvents : public QObject {
public:
    explicit ReadoutEvents(frmgrafick& w) : QObject(&w), w_(w) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
            return false;
        const auto* e = static_cast<QMouseEvent*>(event);
        const int button = int(type == QEvent::MouseMove ? e->buttons() : e->button()) & 7;
        const int shift = shiftState(e->modifiers());
        const auto X = float(e->position().x());
        const auto Y = float(e->position().y());
        if (watched == w_.Picture1 && type == QEvent::MouseMove) {
            w_.Picture1_MouseMove(button, shift, X, Y);
            return true;
        }
        if (watched == w_.Picture2) {
            if (type == QEvent::MouseMove)
                w_.Picture2_MouseMove(button, shift, X, Y);
            else
                w_.Picture2_MouseDown(button, shift, X, Y);
            return true;
        }
        return false;
    }

private:
    // 1 Shift, 2 Ctrl, 4 Alt.
    static int shiftState(Qt::KeyboardModifiers m)
    {
        return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
    }

    frmgrafick& w_;
};

} // namespace

void frmgrafick::buildReadoutControls()
{
    // The count labels under the statistics columns of the list.
    viertist = label({}, this, QStringLiteral("viertist"), {Label3->x(), 676, 48, 18});
    viertist->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    viertkann = label({}, this, QStringLiteral("viertkann"), {Label3->x() + 52, 676, 80, 18});

    // The two time labels stand over the sum columns, which the read-out hides.
    Label54 = label(QStringLiteral("Datum"), this, QStringLiteral("Label54"), Label3->geometry().adjusted(-4, 0, 10, 0));
    Label55 = label(QStringLiteral("Datum"), this, QStringLiteral("Label55"), Label21->geometry().adjusted(-4, 0, 10, 0));
    for (QLabel* l : {Label54, Label55}) {
        l->setAutoFillBackground(true);
        l->hide();
    }
    // The mouse position echoes; like Label33 they are not shown.
    Label32 = label({}, this, QStringLiteral("Label32"), {560, 645, 70, 20});
    Label34 = label({}, this, QStringLiteral("Label34"), {1150, 645, 60, 20});
    Label35 = label({}, this, QStringLiteral("Label35"), {1215, 645, 60, 20});
    for (QLabel* l : {Label32, Label34, Label35})
        l->hide();

    Picture2 = new QWidget(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(rect());
    Picture2->lower();
    Picture2->setMouseTracking(true);
    Picture1->setMouseTracking(true);
    auto* events = new ReadoutEvents(*this);
    Picture1->installEventFilter(events);
    Picture2->installEventFilter(events);
}

void frmgrafick::Picture1_MouseMove(int Button, int Shift, float X, float Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Label32->setText(platform::numberText(X, 7));
    Label33->setText(platform::numberText(Y, 7));
    if (!kovar::readoutCovers(X) || durationCurveMode || averageDayMode || archive.viewPeriod.toInt(0) != 1)
        return;

    if (!cursorReadoutActive) {
        cursorReadoutActive = true;
        Label54->show();
        Label55->show();
        for (int i = 1; i <= kListRows; ++i)
            summkanal[i]->hide();
        for (int j = 0; j <= 3; ++j)
            summkanalb[j]->hide();
    }

    const int q = kovar::readoutQuarter(X);
    const QString time = kovar::readoutTimeText(q);
    Label54->setText(time);
    Label55->setText(time);
    const int y = viewYear - archiveStartYear();
    if (!archive.isOpen() || y < 0 || y >= kovar::kArchiveYears)
        return;

    // Every channel is read, listed or not; the listed ones show the value in their row.
    for (loopChannel = 1; loopChannel <= channelCount; ++loopChannel) {
        const float v = archive.value(y, viewMonth, viewDay, q, loopChannel);
        if (const std::optional<int> row = kovar::measuredStatisticsRow(loopChannel, firstListedChannel, wideLayout))
            schnittkanal[std::size_t(*row)]->setText(kovar::readoutValueText(v));
    }
    for (loopChannel = 0; loopChannel <= 3; ++loopChannel) {
        const float v = archive.derivedValue(y, viewMonth, viewDay, q, loopChannel);
        if (const std::optional<int> row = kovar::derivedStatisticsRow(loopChannel, wideLayout, listOnFirstPage))
            schnittkanalb[std::size_t(*row)]->setText(kovar::readoutValueText(v));
    }
}

void frmgrafick::Picture2_MouseMove(int Button, int Shift, float X, float Y)
{
    Q_UNUSED(Shift);
    Label34->setText(platform::numberText(X, 7));
    Label35->setText(platform::numberText(Y, 7));
    if (cursorReadoutActive) {
        cursorReadoutActive = false;
        Label54->hide();
        Label55->hide();
        // The renderer's statistics come back.
        RefreshChannelsAndRedraw();
        if (closed())
            return;
    }
    if (Button != 1)
        return;
    // The panel carries the chart, the list, the buttons and the panels: they all move with it. They lie beside it in
    // its holder, the window itself or the content of the window's scroll area.
    const int dx = int(platform::roundHalfEven(X)) - movablePanels.dragStartX();
    const int dy = int(platform::roundHalfEven(Y)) - movablePanels.dragStartY();
    if (dx == 0 && dy == 0)
        return;
    for (QWidget* content : Picture2->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!content->isWindow())
            content->move(content->x() + dx, content->y() + dy);
    }
}

void frmgrafick::Picture2_MouseDown(int Button, int Shift, float X, float Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    // The press point is the anchor the window's panels share.
    movablePanels.mouseDown(X, Y);
}
