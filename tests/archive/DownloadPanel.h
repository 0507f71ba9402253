#pragma once

#include "archive/frmgrafick.h"

#include <QComboBox>
#include <QDate>
#include <QRadioButton>

namespace grafictest {

// The open download panel set for a download by hand: the packet size (0 four-hour, 1 quarter-hour packets) and the
// range's six boxes, as the user types them (plain numbers).
inline void setDownloadRange(frmgrafick& w, int packetMode, const QDate& start, const QDate& stop)
{
    w.optuebertrag[packetMode]->click();
    w.cbodatstart->setCurrentText(QString::number(start.day()));
    w.cbomonstart->setCurrentText(QString::number(start.month()));
    w.cbojahrstart->setCurrentText(QString::number(start.year()));
    w.cbodatstop->setCurrentText(QString::number(stop.day()));
    w.cbomonstop->setCurrentText(QString::number(stop.month()));
    w.cbojahrstop->setCurrentText(QString::number(stop.year()));
}

} // namespace grafictest
