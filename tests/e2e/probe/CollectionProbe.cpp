// Built into a copy of kovarv72 for whole-program tests: it stands in for the collection scheduler and takes one
// phone-book entry the way the scheduler does, through the evaluation window's entry points, then dials it with the
// phone book's own dial. The program itself is kovarv72's own main().
//
// KOVAR_PROBE_ENTRY    the entry to collect
// KOVAR_PROBE_LOG      the run log's path (the run log is on)
#include "frame/frmTerminal.h"
#include "phonebook/frmtelefon.h"

#include "shared/ArchiveWindowHooks.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include <QApplication>
#include <QTimer>

namespace {

frmTerminal* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTerminal*>(w))
            return t;
    return nullptr;
}

// Once the terminal has opened its port: the entry is taken, the window opened as the scheduler opens it, and the
// plant dialled when the window says so.
void takeEntry(QTimer* poll)
{
    frmTerminal* terminal = mainWindow();
    if (!terminal || !terminal->MSComm1.portOpen())
        return;
    poll->stop();
    const int entry = qEnvironmentVariableIntValue("KOVAR_PROBE_ENTRY");
    frmtelefon::instance().ensureLoaded();

    kovar::ModuleState& ms = kovar::moduleState();
    kovar::archiveWindowHooks().unloadIfLoaded();
    ms.autoCollectBusy = ms.autoCollectDialPending = ms.autoCollectAwaitingConnect = true;
    ms.selectedEntryIndex = entry;
    const kovar::PhoneBookRecord& record = kovar::phoneBook()[std::size_t(entry)];
    ms.projectName = ms.archiveProjectName = record.Name.toString();
    ms.autoCollectLogOn = true;
    kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(qEnvironmentVariable("KOVAR_PROBE_LOG"));
    kovar::archiveWindowHooks().loadAndShowModeless();

    auto* dial = new QTimer(qApp);
    QObject::connect(dial, &QTimer::timeout, [dial] {
        if (kovar::moduleState().autoCollectDialPending)
            return;
        dial->stop();
        frmtelefon::instance().Command1_Click();
    });
    dial->start(10);
}

void startProbe()
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] { takeEntry(poll); });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
