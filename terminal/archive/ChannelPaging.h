#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kovar {

// The pages of the evaluation window's channel list. The list shows 30 rows, or 60 in two columns in the wide layout;
// its page button steps the first listed channel by 30 (1, 31, 61, 91, 121), so that the wide layout's pages overlap
// (with 150 channels: 1-60, 31-90, 61-120, 91-150). The button's caption names what its next press shows.
struct ChannelPage {
    int firstListedChannel = 1;
    // The new caption of the page button; nothing when it keeps its caption (30-channel archives, and 60 channels in
    // the wide layout, have one page).
    std::optional<QString> caption;
    // Title of derived row 0: "B2:" on the narrow layout's later pages (the row then shows formula B2), else "B1:".
    QString derivedRowTitle;
};

// The page that a press of the button turns to from `firstListedChannel` (any value not on a page starts again at
// channel 1). A channel count below 30 (nothing open) counts as 30.
ChannelPage nextChannelPage(bool wideLayout, int channelCount, int firstListedChannel);

// The caption the opening gives the page button before it presses it from channel 121 (wide layout, more than 60
// channels): "91 - 150 anzeigen", "61 - 120 anzeigen" or "31 - 90 anzeigen".
QString firstPageButtonCaption(int channelCount);

// Every caption the page button can show.
QStringList pageButtonCaptions();

} // namespace kovar
