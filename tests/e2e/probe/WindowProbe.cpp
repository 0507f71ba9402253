// Built into a copy of kovarv72 for whole-program tests of the windows whose close may ask something: once the
// terminal has opened its port it opens one of them as a user does, through the phone book of the settings' folder,
// and leaves it open. Everything else is kovarv72's own main().
//
// KOVAR_PROBE_OPEN    "editor": "Anruf" > "Telefonnummer wählen...", a click on the phone book's second row, "Protokoll
//                     editieren", and a line typed into the editor;
//                     "archive": the same row clicked, the phone book closed with "Schließen und Änderungen SPEICHERN",
//                     and the evaluation window opened by its toolbar key ("grafick") on that row's archive;
//                     "phonebook": the phone book ("Anruf" > "Telefonnummer wählen...") left open
// KOVAR_PROBE_NOTES   a file that gets the line "ready" once the window is open as said (and the line typed)
#include "ProbeWindow.h"

#include "archive/frmgrafick.h"
#include "frame/frmTerminal.h"
#include "phonebook/frmedit.h"
#include "phonebook/frmtelefon.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

void note(const QString& line)
{
    QFile f(qEnvironmentVariable("KOVAR_PROBE_NOTES"));
    if (f.open(QIODevice::Append))
        f.write((line + u'\n').toUtf8());
}

frmedit* shownEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<frmedit*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

bool phoneBookShown()
{
    frmtelefon& book = frmtelefon::instance();
    return book.isLoaded() && book.form() && book.form()->isVisible();
}

// One step each poll; a step that opens a window modally does it from the event loop, so that the poll goes on.
void step(QTimer* poll)
{
    static int stage = 0;
    const QString open = qEnvironmentVariable("KOVAR_PROBE_OPEN");
    const bool editor = open == QStringLiteral("editor");
    frmTerminal* terminal = kovarprobe::mainWindow();
    if (!terminal || !terminal->MSComm1.portOpen() || terminal->Timer26.enabled())
        return;
    switch (stage) {
    case 0:
        stage = 1;
        QTimer::singleShot(0, terminal, [terminal] { terminal->mnutelefonbuch->trigger(); });
        return;
    case 1: {
        // The phone book's first load initialises the modem; a user's clicks come after it.
        if (!phoneBookShown() || terminal->Timer6.enabled())
            return;
        if (open == QStringLiteral("phonebook")) {
            note(QStringLiteral("ready"));
            poll->stop();
            return;
        }
        frmtelefon& book = frmtelefon::instance();
        QTest::mouseClick(book.Picture1[1], Qt::LeftButton);
        stage = 2;
        QPushButton* next = editor ? book.Command4 : book.Command11;
        QTimer::singleShot(0, next, [next] { next->click(); });
        return;
    }
    case 2:
        if (editor) {
            frmedit* e = shownEditor();
            if (!e)
                return;
            QTest::keyClicks(e->Richtxtedit, QStringLiteral("Kessel 2 gewartet"));
            QTest::keyClick(e->Richtxtedit, Qt::Key_Return);
            note(QStringLiteral("ready"));
            poll->stop();
            return;
        }
        if (phoneBookShown())
            return;
        stage = 3;
        QTimer::singleShot(0, terminal, [terminal] { terminal->tbrButton(QStringLiteral("grafick"))->trigger(); });
        return;
    case 3:
        if (frmgrafick* w = frmgrafick::loaded(); w && w->archiveLoaded && !w->openingRunning()) {
            note(QStringLiteral("ready"));
            poll->stop();
        }
        return;
    }
}

void startProbe()
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] { step(poll); });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
