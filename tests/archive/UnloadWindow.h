#pragma once

#include "archive/frmgrafick.h"

#include <QCoreApplication>
#include <QEvent>

namespace grafictest {

// Closes the loaded evaluation window, if any, without saving, and carries out its deletion (a deletion asked for
// outside an event loop would wait for the next one).
inline void unloadWithoutSaving()
{
    if (frmgrafick* w = frmgrafick::loaded()) {
        w->closeWithoutSaving = true;
        w->Unload();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace grafictest
