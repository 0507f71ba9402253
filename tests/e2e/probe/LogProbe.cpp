// Built into a copy of kovarv72 for whole-program tests of the LOG: once the terminal has opened its port it opens the
// LOG as a user does (the menu item "LOG-Datei öffnen...", the file chosen in its dialog). Every box the program shows
// is noted and answered as a user who declines it ("Abbrechen", "Nein", or its only button); the question whether an
// existing LOG file is to be replaced is answered "Nein" (the LOG goes on behind what the file holds). Everything else
// is kovarv72's own main().
//
// KOVAR_PROBE_LOG        the file chosen as the LOG
// KOVAR_PROBE_DIALOGS    a file that receives, in UTF-8, a line for every dialog shown: "file: <title>" or
//                        "box: <text>"
// KOVAR_PROBE_THEN       the object name of a menu item of the main window that is chosen once the LOG is open
//                        ("modinit": "Modem initialisieren")
// KOVAR_PROBE_KEEP_OPEN  a box whose text holds this is shown as the program shows it and left open: nobody answers.
//                        The dialogs file then also gets whether the modem initialisation waits when the box opens
//                        ("question open, initialisation waits: 1" or 0) and again once the program's clock has run
//                        30 ticks of 100 ms (on its time scale, as the main window's waits count) with the box open
//                        ("question open for 30 ticks, initialisation waits: ..."), and every write to the serial
//                        port from the LOG's open on ("sent: AT<CR>").
#include "ProbeWindow.h"

#include "frame/frmTerminal.h"

#include "platform/Dialogs.h"
#include "platform/FormTimer.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>

namespace {

// A box's answer when the user declines it.
platform::MsgResult declined(platform::MsgButtons buttons)
{
    switch (buttons) {
    case platform::MsgButtons::OK:
        return platform::MsgResult::OK;
    case platform::MsgButtons::YesNo:
        return platform::MsgResult::No;
    case platform::MsgButtons::AbortRetryIgnore:
        return platform::MsgResult::Ignore;
    default:
        return platform::MsgResult::Cancel;
    }
}

bool keptOpen(const platform::MessageBoxRequest& request)
{
    const QString kept = qEnvironmentVariable("KOVAR_PROBE_KEEP_OPEN");
    return !kept.isEmpty() && request.text.contains(kept);
}

void note(const QString& line)
{
    QFile f(qEnvironmentVariable("KOVAR_PROBE_DIALOGS"));
    if (f.open(QIODevice::Append))
        f.write((line + u'\n').toUtf8());
}

QString initialisationWaits()
{
    const frmTerminal* terminal = kovarprobe::mainWindow();
    return terminal && terminal->modemDialogue() == frmTerminal::ModemDialogue::Init ? QStringLiteral("1")
                                                                                     : QStringLiteral("0");
}

void watchTheKeptBox()
{
    note(QStringLiteral("question open, initialisation waits: ") + initialisationWaits());
    auto* ticks = new platform::FormTimer(100, true, qApp);
    QObject::connect(ticks, &platform::FormTimer::tick, ticks, [ticks, count = 0]() mutable {
        if (++count < 30)
            return;
        note(QStringLiteral("question open for 30 ticks, initialisation waits: ") + initialisationWaits());
        ticks->setEnabled(false);
    });
}

class ProbeDialogs : public platform::QtDialogs {
public:
    platform::MsgResult messageBox(const platform::MessageBoxRequest& request) override
    {
        note(QStringLiteral("box: ") + request.text);
        if (keptOpen(request)) {
            watchTheKeptBox();
            return platform::QtDialogs::messageBox(request);
        }
        if (request.text.startsWith(QStringLiteral("Bestehende Datei ersetzen")))
            return platform::MsgResult::No;
        return declined(request.buttons);
    }
    void showMessage(const platform::MessageBoxRequest& request,
                     std::function<void(platform::MsgResult)> answered) override
    {
        note(QStringLiteral("box: ") + request.text);
        if (answered)
            QTimer::singleShot(0, qApp, [answered, result = declined(request.buttons)] { answered(result); });
    }
    std::optional<QString> fileDialog(const platform::FileDialogRequest& request) override
    {
        note(QStringLiteral("file: ") + request.title);
        if (request.title == QStringLiteral("LOG-Datei öffnen"))
            return qEnvironmentVariable("KOVAR_PROBE_LOG");
        return std::nullopt;
    }
};

void openLog(QTimer* poll)
{
    frmTerminal* terminal = kovarprobe::mainWindow();
    if (!terminal || !terminal->MSComm1.portOpen() || terminal->Timer26.enabled())
        return;
    poll->stop();
    QObject::connect(&terminal->MSComm1, &platform::SerialPort::sent, terminal, [](const QByteArray& bytes) {
        note(QStringLiteral("sent: ") + QString::fromLatin1(bytes).replace(u'\r', QStringLiteral("<CR>")));
    });
    terminal->mnuOpenLog->trigger();
    const QString then = qEnvironmentVariable("KOVAR_PROBE_THEN");
    if (then.isEmpty())
        return;
    // Chosen from the event loop once the LOG's open has returned, as a user's next click comes.
    QTimer::singleShot(0, terminal, [terminal, then] {
        if (auto* item = terminal->findChild<QAction*>(then))
            item->trigger();
    });
}

void startProbe()
{
    static ProbeDialogs dialogs;
    platform::Dialogs::install(&dialogs);
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] { openLog(poll); });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
