// Built into a copy of kovarv72 for whole-program tests: once the terminal has opened its port it does what a user
// does to start the automatic collection, in the phone book's start panel: "autom. 1/4h-Daten holen", the index
// range, "OK". Everything else is kovarv72's own main().
//
// KOVAR_PROBE_FIRST, KOVAR_PROBE_LAST   the range (default 1 and 2000)
// KOVAR_PROBE_TERMINAL                 a file that receives, in UTF-8, every text put into the terminal window
// KOVAR_PROBE_UNTIL_YESTERDAY          set: "Daten nur bis zum Vortag abholen" is ticked
// KOVAR_PROBE_RUNS                     how many runs are armed, each once the one before has ended (default 1)
// KOVAR_PROBE_FROZEN_CLOCK             set: the program's clock stands still at its start (every run is armed in
//                                      the same minute)
#include "ProbeWindow.h"

#include "frame/frmTerminal.h"
#include "link/ControllerLink.h"
#include "phonebook/frmtelefon.h"
#include "shared/ControllerOperationGate.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// Copies what goes into the terminal window into a file as it comes, so that the test sees it however the program
// ends.
class TerminalCopy : public kovar::TextBoxModel::Listener {
public:
    explicit TerminalCopy(const QString& path) : file_(path) { file_.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    void textReplaced(const kovar::TextBoxModel& model, int pos, const QString&, int insertedLength) override
    {
        file_.write(model.text().mid(pos, insertedLength).toUtf8());
        file_.flush();
    }

private:
    QFile file_;
};

// The copy lives until the program's end; the terminal window's text box only points to it.
std::unique_ptr<TerminalCopy> terminalCopy;

// Arms a run as the user does, in the start panel.
void armRun()
{
    frmtelefon& book = frmtelefon::instance().ensureLoaded();
    book.comautohol->click();
    if (qEnvironmentVariableIsSet("KOVAR_PROBE_UNTIL_YESTERDAY"))
        book.vortagcheck->setChecked(true);
    const QString first = qEnvironmentVariable("KOVAR_PROBE_FIRST");
    const QString last = qEnvironmentVariable("KOVAR_PROBE_LAST");
    if (!first.isEmpty())
        book.txtstartnr->setText(first);
    if (!last.isEmpty())
        book.txtstopnr->setText(last);
    book.comstart->click();
}

void arm(QTimer* poll)
{
    static bool bookLoaded = false;
    static int armed = 0;
    frmTerminal* terminal = kovarprobe::mainWindow();
    if (!terminal || !terminal->MSComm1.portOpen() || terminal->Timer6.enabled())
        return;
    if (!bookLoaded) {
        const QString copy = qEnvironmentVariable("KOVAR_PROBE_TERMINAL");
        if (!copy.isEmpty())
            if (kovar::ControllerLink* link = kovar::ControllerLink::instance()) {
                terminalCopy = std::make_unique<TerminalCopy>(copy);
                link->txtterm.addListener(terminalCopy.get());
            }
        // The phone book's first load starts the modem initialisation. A user's clicks come long after it has
        // ended; so do the probe's, at a later poll.
        frmtelefon::instance().ensureLoaded();
        bookLoaded = true;
        return;
    }
    // A later run once the one before has ended and closed the phone book, and the line is free again.
    if (armed > 0) {
        const frmtelefon& book = frmtelefon::instance();
        if (book.scheduler.startState != 2 || book.isLoaded() || !kovar::ControllerOperationGate::instance().free())
            return;
    }
    armRun();
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("KOVAR_PROBE_RUNS", &ok);
    if (++armed >= (ok ? runs : 1))
        poll->stop();
}

void startProbe()
{
    if (qEnvironmentVariableIsSet("KOVAR_PROBE_FROZEN_CLOCK"))
        platform::Clock::freeze(platform::Clock::now());
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] { arm(poll); });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
