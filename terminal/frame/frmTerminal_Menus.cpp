// The toolbar and the menu handlers of the main window. Handlers whose work belongs to windows or link parts that are
// not in the program yet are present and wired, and do nothing.
#include "frame/frmTerminal.h"

#include "frame/frmFunctionKeys.h"

#include "phonebook/frmedit.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Dialogs.h"

#include <QAction>

void frmTerminal::tbrToolBar_ButtonClick(QAction* Button)
{
    if (!Button)
        return;
    const QString key = Button->objectName();
    if (key == QLatin1String("OpenLogFile"))
        mnuOpenLog_Click();
    else if (key == QLatin1String("CloseLogFile"))
        mnuCloseLog_Click();
    else if (key == QLatin1String("DialPhoneNumber"))
        mnutelefonbuch_Click();
    else if (key == QLatin1String("HangUpPhone"))
        hangUpByKey();
    else if (key == QLatin1String("TransmitTextFile"))
        mnusendtext_Click(1);
    else if (key == QLatin1String("Properties"))
        mnuProperties_Click();
    else if (key == QLatin1String("clearall"))
        clearAll();
    else if (key == QLatin1String("fernbed"))
        StartRemoteOperation();
    else if (key == QLatin1String("notfernbed"))
        endRemoteByKey();
    else if (key == QLatin1String("snapshot"))
        takeSnapshot();
    else if (key == QLatin1String("looksnap")) {
        if (kovar::moduleState().protocolFileValid)
            frmedit::showModal(this);
        else
            toggleSnapshotView();
    } else if (key == QLatin1String("drucken")) {
        if (kovar::moduleState().protocolFileValid)
            frmedit::showModal(this);
        else
            printSnapshots();
    } else if (key == QLatin1String("visualstart"))
        StartVisualisation();
    else if (key == QLatin1String("grafick")) {
        kovar::moduleState().graphicsRequested = false;
        kovar::moduleState().graphicsRequestLine.reset();
        mnugrafick_Click();
    } else if (key == QLatin1String("bildumschalt"))
        switchView();
}

void frmTerminal::clearAll()
{
    link.txtterm.clear();
    clearPicture1();
    kovar::LinkFields& f = link.fields;
    f.edInfoMode = false;
    f.emulatorState = 0;
    f.cursorRow = 1;
    f.cursorCol = 1;
}

void frmTerminal::switchView()
{
    // The remote operation on screen goes behind the terminal window and still runs (its controller is not told).
    kovar::LineConnections& lines = link.connections();
    if (const std::optional<kovar::LinkLine> shown = lines.shownLine()) {
        lines.on(*shown).remoteHidden(kovar::LineConnection::Remote::BehindView);
        showTerminalView();
        return;
    }
    // Back to the remote operation behind the terminal window (the view switch's or the LOG file's), while its
    // connection lasts; otherwise remote operation for the connection in use.
    if (const std::optional<kovar::LinkLine> behind = link.remoteOperationLine()) {
        lines.on(*behind).remoteBroughtBack();
        showRemoteDisplay(*behind, false);
        return;
    }
    showRemoteDisplay(kovar::selectedLine());
}

void frmTerminal::showRemoteDisplay(kovar::LinkLine line, bool starts)
{
    kovar::LinkFields& f = link.fields;
    if (starts)
        link.connections().startRemote(line);
    txtterm->setVisible(false);
    Picture1->setVisible(true);
    clearPicture1();
    // The emulator starts over at the screen's first cell; the screen's cells stay.
    f.edInfoMode = false;
    f.emulatorState = 0;
    f.cursorRow = 1;
    f.cursorCol = 1;
}

void frmTerminal::uhrterm_Click()
{
    bool& timeStamps = link.fields.timeStamps;
    timeStamps = !timeStamps;
    uhrterm->setChecked(timeStamps);
}

void frmTerminal::testwindow_Click()
{
    bool& on = kovar::moduleState().testWindowOn;
    on = !on;
    testwindow->setChecked(on);
    if (on) {
        link.txttest10.clear();
        txttest10->setVisible(true);
    } else {
        txttest10->setVisible(false);
    }
}

void frmTerminal::resetcount_Click()
{
    kovar::TerminalSettings& t = kovar::settings().terminal;
    // The typed text is stored as it is; the next start judges it. A cancelled box (its answer is empty, as an empty
    // answer is) changes nothing, as every input box keeps its value then.
    const QString text =
        platform::inputBox(QStringLiteral("Neustartzähler"), QStringLiteral("zreset"), t.restartCounter.toString());
    if (text.isEmpty())
        return;
    t.restartCounter = kovar::Variant::fromText(text);
    saveeinst();
}

void frmTerminal::mnuftast_Click()
{
    frmftast::showModalAndSave(this, [this] { saveeinst(); });
}

void frmTerminal::StartVisualisation()
{
    visualisation.StartVisualisation();
}

void frmTerminal::Command1_Click()
{
}

void frmTerminal::clrtxtsnap_Click()
{
    snapshotText.clear();
}
