// The evaluation window's channel list as far as the window itself needs it: the one redraw entry with its lock, the
// page button, the axis boxes, and the two date fields' normalisation. The chart layer fills the rows and draws
// through the Charts it registers.
#include "archive/frmgrafick.h"

#include "archive/ChannelPaging.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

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

void frmgrafick::RefreshChannelsAndRedraw()
{
    Operation running(*this);
    redrawLock = true;
    if (charts().refreshAndDraw)
        charts().refreshAndDraw(*this);
    if (closed_)
        return;
    redrawLock = false;
}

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

void frmgrafick::axisClicked(QCheckBox* clicked, QCheckBox* partner, kovar::Variant* rightAxis, bool clickedIsRight,
                             bool lockAfterwards)
{
    const bool checked = clicked->isChecked();
    if (rightAxis)
        *rightAxis = kovar::Variant::fromBoolean(clickedIsRight == checked);
    {
        // A box set by the program raises no click of its own.
        const QSignalBlocker blocker(partner);
        partner->setChecked(!checked);
    }
    if (redrawLock)
        return;
    RefreshChannelsAndRedraw();
    if (closed_ || !lockAfterwards)
        return;
    // Further axis clicks within two ticks change their channel without drawing again.
    redrawLock = true;
    redrawTicks = 2;
    Timer2.setEnabled(true);
}

namespace {

// The element `index` of a metadata array, or nullptr when the archive has none.
template <typename Array> kovar::Variant* element(Array& array, int index)
{
    return index >= 0 && std::size_t(index) < std::size(array) ? &array[std::size_t(index)] : nullptr;
}

} // namespace

void frmgrafick::kanallinks_Click(int Index)
{
    const int k = std::min(firstListedChannel + Index - 1, int(channelCount));
    axisClicked(kanallinks[Index], kanalrechts[Index], element(archive.channelRightAxis, k), false, true);
}

void frmgrafick::kanalrechts_Click(int Index)
{
    const int k = std::min(firstListedChannel + Index - 1, int(channelCount));
    axisClicked(kanalrechts[Index], kanallinks[Index], element(archive.channelRightAxis, k), true, true);
}

namespace {

// The derived channel an axis box of derived row `Index` moves: row 0 of the narrow layout shows B2 on the later pages
// of the list.
int derivedChannelOfRow(int Index, bool wideLayout, bool listOnFirstPage)
{
    if (Index > 1 || wideLayout)
        return Index;
    return listOnFirstPage ? 0 : 1;
}

} // namespace

void frmgrafick::kanallinksb_Click(int Index)
{
    const int d = derivedChannelOfRow(Index, wideLayout, listOnFirstPage);
    axisClicked(kanallinksb[Index], kanalrechtsb[Index], element(archive.derivedRightAxis, d), false, false);
}

void frmgrafick::kanalrechtsb_Click(int Index)
{
    const int d = derivedChannelOfRow(Index, wideLayout, listOnFirstPage);
    axisClicked(kanalrechtsb[Index], kanallinksb[Index], element(archive.derivedRightAxis, d), true, false);
}
