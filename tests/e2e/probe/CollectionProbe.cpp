// Built into a copy of kovarv72 for whole-program tests: once the terminal has opened its port it does what a user
// does to start the automatic collection, in the phone book's start panel: "autom. 1/4h-Daten holen", the index
// range, "OK". Everything else is kovarv72's own main().
//
// KOVAR_PROBE_FIRST, KOVAR_PROBE_LAST   the range (default 1 and 2000)
#include "frame/frmTerminal.h"
#include "phonebook/frmtelefon.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

frmTerminal* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTerminal*>(w))
            return t;
    return nullptr;
}

void arm(QTimer* poll)
{
    frmTerminal* terminal = mainWindow();
    if (!terminal || !terminal->MSComm1.portOpen() || terminal->Timer6.enabled())
        return;
    poll->stop();
    frmtelefon& book = frmtelefon::instance().ensureLoaded();
    book.comautohol->click();
    const QString first = qEnvironmentVariable("KOVAR_PROBE_FIRST");
    const QString last = qEnvironmentVariable("KOVAR_PROBE_LAST");
    if (!first.isEmpty())
        book.txtstartnr->setText(first);
    if (!last.isEmpty())
        book.txtstopnr->setText(last);
    book.comstart->click();
}

void startProbe()
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] { arm(poll); });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
