#include "archive/ChannelPaging.h"

namespace kovar {

namespace {

QString range(int from, int to)
{
    return QStringLiteral("%1 - %2 anzeigen").arg(from).arg(to);
}

} // namespace

ChannelPage nextChannelPage(bool wideLayout, int channelCount, int firstListedChannel)
{
    ChannelPage page;
    switch (firstListedChannel) {
    case 1:
        page.firstListedChannel = 31;
        break;
    case 31:
        page.firstListedChannel = 61;
        break;
    case 61:
        page.firstListedChannel = 91;
        break;
    case 91:
        page.firstListedChannel = 121;
        break;
    default:
        page.firstListedChannel = 1;
        break;
    }

    const int n = channelCount < 30 ? 30 : channelCount;
    // The last page that still shows channels of its own; beyond it the list starts again at channel 1.
    const int rows = wideLayout ? 60 : 30;
    const int lastFirst = n <= rows ? 0 : n - rows + 1;
    if (page.firstListedChannel > lastFirst)
        page.firstListedChannel = 1;

    if (n > rows) {
        const int first = page.firstListedChannel;
        // The next press shows the page after this one, or the first page again after the last.
        const int next = first + 30 > lastFirst ? 1 : first + 30;
        page.caption = range(next, next + rows - 1);
    }
    page.derivedRowTitle =
        !wideLayout && page.firstListedChannel > 30 ? QStringLiteral("B2:") : QStringLiteral("B1:");
    return page;
}

QStringList pageButtonCaptions()
{
    QStringList captions;
    for (const int rows : {30, 60})
        for (int first = 1; first + rows - 1 <= 150; first += 30)
            captions.append(range(first, first + rows - 1));
    return captions;
}

QString firstPageButtonCaption(int channelCount)
{
    if (channelCount > 120)
        return range(91, 150);
    if (channelCount > 90)
        return range(61, 120);
    return range(31, 90);
}

} // namespace kovar
