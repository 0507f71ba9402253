// The serial port toggle, its indicators, the data lamps and the port-settings menu.
#include "frame/frmTerminal.h"

#include "frame/frmProperties.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/Modal.h"

#include <QAction>
#include <QPointer>

namespace {

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

} // namespace

void frmTerminal::mnuOpen_Click()
{
    bool failed = false;
    QString errorText;
    try {
        MSComm1.setPortOpen(!MSComm1.portOpen());
    } catch (const platform::ControlError& e) {
        failed = true;
        errorText = e.description();
    }
    // The port's connection, if any, ends with the toggle; what runs on the socket goes on.
    link.lineEnded(kovar::LinkLine::Serial);
    // A closed port stops a running transfer's send loop.
    if (!MSComm1.portOpen())
        kovar::moduleState().transferStop = true;
    if (failed && !operatorTelnetInUse()) {
        QPointer<frmTerminal> alive(this);
        platform::msgBox(errorText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        if (!alive)
            return;
    }

    // The indicators show what the port is now, not what was asked for.
    showPortState();
}

void frmTerminal::MSComm1_Lost()
{
    // The port closed itself because its device went away: its connection is over, and every indicator says closed,
    // as after the toggle's close. What runs on the socket goes on.
    link.lineEnded(kovar::LinkLine::Serial);
    showPortState();
}

void frmTerminal::showPortState()
{
    const bool open = MSComm1.portOpen();
    mnuOpen->setChecked(open);
    mnutelefonbuch->setEnabled(true);
    if (QAction* dial = tbrButton(QStringLiteral("DialPhoneNumber")))
        dial->setEnabled(true);
    if (QAction* transmit = tbrButton(QStringLiteral("TransmitTextFile")))
        transmit->setEnabled(open);
    if (open) {
        mnuHangUp->setEnabled(true);
        if (QAction* hangUp = tbrButton(QStringLiteral("HangUpPhone")))
            hangUp->setEnabled(true);
        imgConnected->raise();
        setBackColor(Picture5, kGreen);
        Label4->setText(QStringLiteral("COM geöffnet"));
        setPanelText(QStringLiteral("Settings"), QStringLiteral("Einstellungen: Com")
                                                      + kovar::settings().terminal.commPort.toString()
                                                      + QStringLiteral("  ") + MSComm1.settings());
    } else {
        imgNotConnected->raise();
        setBackColor(Picture5, kRed);
        Label4->setText(QStringLiteral("COM geschlossen"));
        setPanelText(QStringLiteral("Settings"), QStringLiteral("Einstellungen: "));
    }
}

void frmTerminal::imgConnected_Click()
{
    mnuOpen_Click();
}

void frmTerminal::imgNotConnected_Click()
{
    mnuOpen_Click();
}

void frmTerminal::Label4_Click()
{
    mnuOpen_Click();
}

void frmTerminal::Timer7_Timer()
{
    setBackColor(Picture4, kGreen);
    setBackColor(Picture7, kGreen);
    Timer7.setEnabled(false);
}

void frmTerminal::Timer8_Timer()
{
    setBackColor(Picture3, kGreen);
    setBackColor(Picture8, kGreen);
    Timer8.setEnabled(false);
}

void frmTerminal::mnuProperties_Click()
{
    QPointer<frmTerminal> alive(this);
    QPointer<frmProperties> dialog = new frmProperties(*this, this);
    platform::execModal(*dialog);
    delete dialog.data();
    // The program may have ended while the dialog was open.
    if (!alive || programEnded_)
        return;
    saveeinst();
    mnuOpen_Click();
    if (!alive)
        return;
    if (!MSComm1.portOpen())
        mnuOpen_Click();
    if (!alive)
        return;
    if (!MSComm1.portOpen() && !operatorTelnetInUse())
        platform::msgBox(QStringLiteral("Com-Port läßt sich nicht öffnen, Einstellungen überprüfen"));
}
