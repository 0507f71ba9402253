// The evaluation window's channel list: the one redraw entry with its lock and its guard against drawing inside a
// drawing, the rows refreshed from the channel metadata, the page button, the axis boxes, and the two date fields'
// normalisation. The chart itself is drawn by what the chart layer registers (Charts).
#include "archive/frmgrafick.h"

#include "archive/ChannelList.h"
#include "archive/ChannelPaging.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

using kovar::metadataElement;
using kovar::metadataValue;

int frmgrafick::archiveStartYear() const
{
    return archive.archiveStartYear.toInt(0);
}

void frmgrafick::setViewDate(const kovar::ChartDate& d)
{
    viewDay = d.day;
    viewMonth = d.month;
    viewYear = d.year;
}

void frmgrafick::NormaliseViewDate()
{
    kovar::ChartDate d = viewDate();
    kovar::normaliseChartDate(d, archiveStartYear());
    setViewDate(d);
    viewDayNumber = kovar::chartDayNumber(d);
    viewWeekday = kovar::chartWeekday(viewDayNumber);
}

void frmgrafick::NormaliseWorkDate()
{
    kovar::ChartDate d{workDay, workMonth, workYear};
    kovar::normaliseChartDate(d, archiveStartYear());
    workDay = d.day;
    workMonth = d.month;
    workYear = d.year;
}

// --- the redraw entry ----------------------------------------------------------------------------------------------

void frmgrafick::RefreshChannelsAndRedraw()
{
    Operation running(*this);
    redrawGuard_.redraw();
}

void frmgrafick::printChart(std::function<void()> job)
{
    Operation running(*this);
    redrawGuard_.print(std::move(job));
}

void frmgrafick::drawOnceForPrint()
{
    refreshChannelsAndDraw();
}

void frmgrafick::refreshChannelsAndDraw()
{
    if (closed_)
        return;
    // The lock holds from the first row to the end of the drawing, also when the drawing fails.
    struct Lock {
        frmgrafick& w;
        explicit Lock(frmgrafick& window) : w(window) { w.redrawLock = true; }
        ~Lock()
        {
            if (!w.closed_)
                w.redrawLock = false;
        }
    } lock(*this);

    refreshChannelRows();
    hideStatistics();
    if (charts().buildFormulaDisplay)
        charts().buildFormulaDisplay(*this);
    if (closed_)
        return;
    if (charts().drawPeriodChart)
        charts().drawPeriodChart(*this, currentView());
}

namespace {

// The two axis boxes of a row by the channel's axis, the left box first. Set by the program, they raise no click.
void showAxis(QCheckBox* left, QCheckBox* right, const kovar::Variant& rightAxis)
{
    const QSignalBlocker quietLeft(left);
    const QSignalBlocker quietRight(right);
    const bool onRight = rightAxis.toBool();
    left->setChecked(!onRight);
    right->setChecked(onRight);
}

} // namespace

void frmgrafick::refreshChannelRows()
{
    const int rows = wideLayout && channelCount > 30 ? kListRows : 30;
    for (int i = 1; i <= rows; ++i) {
        const int k = kovar::listedChannel(firstListedChannel, i);
        txkanal[i]->setText(kovar::channelRowText(k, metadataValue(archive.channelNames, k),
                                                  metadataValue(archive.channelUnits, k)));
        setBackColour(Commandkanal[i], kovar::channelButtonColour(metadataValue(archive.channelColours, k),
                                                                  metadataValue(archive.channelShown, k)));
        showAxis(kanallinks[i], kanalrechts[i], metadataValue(archive.channelRightAxis, k));
    }
    refreshDerivedRow(0);
    if (wideLayout)
        refreshDerivedRow(1);
    for (int row : {4, 2, 3})
        refreshDerivedRow(row);
}

void frmgrafick::refreshDerivedRow(int row)
{
    const int d = kovar::derivedChannelOfRow(row, wideLayout, listOnFirstPage);
    setBackColour(Commandkanalb[row], kovar::channelButtonColour(metadataValue(archive.derivedColours, d),
                                                                 metadataValue(archive.derivedShown, d)));
    showAxis(kanallinksb[row], kanalrechtsb[row], metadataValue(archive.derivedRightAxis, d));
}

void frmgrafick::hideStatistics()
{
    for (int i = 1; i <= kListRows; ++i) {
        schnittkanal[i]->hide();
        summkanal[i]->hide();
    }
    for (int j = 0; j < 5; ++j) {
        schnittkanalb[j]->hide();
        summkanalb[j]->hide();
    }
}

// --- paging ----------------------------------------------------------------------------------------------------------

void frmgrafick::com1bis30_Click()
{
    listOnFirstPage = false;
    const kovar::ChannelPage page = kovar::nextChannelPage(wideLayout, channelCount, firstListedChannel);
    firstListedChannel = page.firstListedChannel;
    if (page.caption)
        com1bis30->setText(*page.caption);
    Label101->setText(page.derivedRowTitle);
    listOnFirstPage = firstListedChannel == 1;
    RefreshChannelsAndRedraw();
}

// --- axis boxes ------------------------------------------------------------------------------------------------------

bool frmgrafick::setAxisBoxes(QCheckBox* clicked, QCheckBox* partner, kovar::Variant* rightAxis, bool clickedIsRight)
{
    const bool checked = clicked->isChecked();
    if (rightAxis)
        *rightAxis = kovar::Variant::fromBoolean(clickedIsRight == checked);
    if (partner->isChecked() == !checked)
        return false;
    const QSignalBlocker quiet(partner);
    partner->setChecked(!checked);
    return true;
}

void frmgrafick::redrawAfterAxisClick()
{
    if (redrawLock)
        return;
    RefreshChannelsAndRedraw();
    if (closed_)
        return;
    // Further axis clicks within two ticks change their channel without drawing again.
    redrawLock = true;
    redrawTicks = 2;
    Timer2.setEnabled(true);
}

void frmgrafick::kanallinks_Click(int Index)
{
    const int k = std::min(kovar::listedChannel(firstListedChannel, Index), int(channelCount));
    if (setAxisBoxes(kanallinks[Index], kanalrechts[Index], metadataElement(archive.channelRightAxis, k), false))
        kanalrechts_Click(Index);
    redrawAfterAxisClick();
}

void frmgrafick::kanalrechts_Click(int Index)
{
    const int k = std::min(kovar::listedChannel(firstListedChannel, Index), int(channelCount));
    if (setAxisBoxes(kanalrechts[Index], kanallinks[Index], metadataElement(archive.channelRightAxis, k), true))
        kanallinks_Click(Index);
    redrawAfterAxisClick();
}

// A derived row's click draws without the lock; with the partner's handler that makes two drawings per click.
void frmgrafick::kanallinksb_Click(int Index)
{
    const int d = kovar::derivedChannelOfRow(Index, wideLayout, listOnFirstPage);
    if (setAxisBoxes(kanallinksb[Index], kanalrechtsb[Index], metadataElement(archive.derivedRightAxis, d), false))
        kanalrechtsb_Click(Index);
    if (!redrawLock)
        RefreshChannelsAndRedraw();
}

void frmgrafick::kanalrechtsb_Click(int Index)
{
    const int d = kovar::derivedChannelOfRow(Index, wideLayout, listOnFirstPage);
    if (setAxisBoxes(kanalrechtsb[Index], kanallinksb[Index], metadataElement(archive.derivedRightAxis, d), true))
        kanallinksb_Click(Index);
    if (!redrawLock)
        RefreshChannelsAndRedraw();
}
