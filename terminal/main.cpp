#include "frame/frmTerminal.h"

#include "platform/Application.h"
#include "platform/FormControls.h"
#include "platform/ScreenFit.h"
#include "platform/Signals.h"
#include "platform/System.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    // From the first moment on a stop ends the program through its window's close, never half-way through a write.
    platform::catchTerminateSignals();
    // A LOG, archive or settings file that reaches the file-size limit fails its write with a message, as a full disk
    // does; it does not end the program.
    platform::failWritesPastTheFileSizeLimit();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::Application app(argc, argv);
    platform::installGermanQtTranslation();
    // No window larger than the screen, none off it.
    platform::keepWindowsOnScreen();
    // Fields show their text from its start; the focus can always be seen, and a closing panel gives it back.
    platform::formcontrols::installControlRules();
    // The program ends through the main window's unload, not when its last window disappears.
    app.setQuitOnLastWindowClosed(false);

    frmTerminal window;
    if (window.programEnded())
        return window.exitCode();
    window.installDevicePanels();
    // The session or the system ending the program closes the main window as its close box does: the settings are
    // saved and the port is drained. A stop that came during the start is handled here, once events run.
    platform::onTerminateSignal(window, [&window] { window.stopRequested(); });
    // The window is designed to open maximized; it has the keyboard from its start on.
    platform::showMainWindowAtStart(window);
    return app.exec();
}
