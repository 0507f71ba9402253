#include "engine/VisualisationProgram.h"

#include "engine/frmsceno.h"

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/ScreenFit.h"
#include "platform/Signals.h"
#include "platform/System.h"

#include <QApplication>
#include <QLocale>

namespace vis {

int runVisualisation(int argc, char** argv, const SiteConfig& site)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    platform::installGermanQtTranslation();
    // No window larger than the screen, none off it.
    platform::keepWindowsOnScreen();
    // Fields show their text from its start; the focus can always be seen, and a closing panel gives it back.
    platform::formcontrols::installControlRules();
    // The program ends through the quit path of its window, never because a window disappeared.
    app.setQuitOnLastWindowClosed(false);
    platform::Dialogs::setApplicationTitle(QCoreApplication::applicationName());

    frmsceno form(site);
    if (form.ended())
        return 0;
    // The system asking the program to end closes the window like its close box.
    platform::closeWindowOnTerminate(form);
    // The terminal starts the program in a window that gets the keyboard.
    platform::showMainWindowAtStart(form);
    return app.exec();
}

} // namespace vis
