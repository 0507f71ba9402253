#pragma once

#include "link/ControllerLink.h"
#include "link/LineConnection.h"

#include <gtest/gtest.h>

namespace kovartest {

// A connection brought into the states a test starts from, through the connection's own moves.

// The text of the connection's line kept out of the terminal window, as the controller's end of its remote operation
// leaves it until Timer3; nothing stays armed for it, and its remote operation is none.
inline void switchOutputOff(kovar::LineConnection& c)
{
    c.remoteStarts();
    c.remoteEndedByController();
    c.armDone(kovar::LineConnection::Armed::RemoteEnd);
}

// Both lines' last dial `ticks` ticks of Timer9 ago: 0 a dial just now (its CONNECT starts remote operation), 1000 long
// ago (its CONNECT starts none).
inline void dialledTicksAgo(kovar::LinkFields& fields, int ticks)
{
    for (kovar::LinkLine line : {kovar::LinkLine::Serial, kovar::LinkLine::Tcp}) {
        kovar::LineConnection& c = fields.lines.on(line);
        c.dialled();
        c.ageBy(ticks);
    }
}
inline void dialledTicksAgo(kovar::ControllerLink& link, int ticks)
{
    dialledTicksAgo(link.fields, ticks);
}
// The same for the main window's link, which must exist.
inline void dialledTicksAgo(int ticks)
{
    kovar::ControllerLink* link = kovar::ControllerLink::instance();
    if (!link) {
        ADD_FAILURE() << "no main window's link to date the dial of";
        return;
    }
    dialledTicksAgo(*link, ticks);
}

// Both lines' text reaches the terminal window (no end of a remote operation keeps one out).
inline bool bothLinesShown(const kovar::ControllerLink& link)
{
    return link.connection(kovar::LinkLine::Serial).outputOn() && link.connection(kovar::LinkLine::Tcp).outputOn();
}

} // namespace kovartest
