#pragma once

#include "archive/UnloadWindow.h"
#include "archive/frmgrafick.h"

#include <QDate>

#include <functional>

namespace charttest {

// The evaluation window loaded without its opening, on an archive of `channels` channels from 2015 built in the test
// (stored on 2 January 2016), viewing the day `view`; `edit` changes the archive before the window is filled from it.
inline frmgrafick& loadOnBuiltArchive(int channels, const QDate& view,
                                      const std::function<void(frmgrafick&)>& edit = {})
{
    grafictest::unloadWithoutSaving();
    frmgrafick& w = frmgrafick::load();
    w.Timer3.setEnabled(false);
    w.archive.buildNew(channels, 2015, QDate(2016, 1, 2));
    w.channelCount = int16_t(channels);
    if (edit)
        edit(w);
    w.archive.viewPeriod = kovar::Variant::fromInteger(1);
    w.viewDay = view.day();
    w.viewMonth = view.month();
    w.viewYear = view.year();
    w.NormaliseViewDate();
    w.FillWindow();
    return w;
}

} // namespace charttest
