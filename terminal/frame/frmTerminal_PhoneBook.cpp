// The main window's side of the phone book: what the phone book uses of this window, and the menu that shows it.
#include "frame/frmTerminal.h"

#include "phonebook/frmtelefon.h"

#include "platform/Text.h"

#include <QPointer>

void frmTerminal::wirePhoneBook()
{
    frmtelefon::MainWindow access;
    access.window = this;
    access.projectPanel = [this] { return panelText(QStringLiteral("projekt")); };
    access.setProjectPanel = [this](const QString& text) { setPanelText(QStringLiteral("projekt"), text); };
    access.setSnapshot = [this](const QByteArray& text) { snapshotText.setText(platform::fromCp1252(text)); };
    access.startModemInit = [this] { Timer6.setEnabled(true); };
    access.resetSecondsCounter = [this] { secondsCounter = 0; };
    access.MSComm1 = &MSComm1;
    access.Winsock1 = &Winsock1;
    // The login is the socket's: the remote operation it starts belongs to the socket's connection.
    access.startTimer4 = [this] { startTimer4(kovar::LinkLine::Tcp); };
    access.startTimer24 = [this] { startTimer24(); };
    access.Timer23 = &Timer23;
    access.stopTimer24 = [this] { stopTimer24(); };
    access.setSettingsPanel = [this](const QString& text) { setPanelText(QStringLiteral("Settings"), text); };
    access.writeToTerminal = [this](const QString& text) { writeToTerminal(text); };
    access.secondsCounter = [this] { return secondsCounter; };
    access.saveSettings = [this] { saveeinst(); };
    // A hang-up asked for while another modem dialogue talks to the modem would only wait for it, and one asked for
    // while the hang-up after a collected plant still ends the connection would hang it up twice: the collection asks
    // again later.
    access.endConnection = [this] {
        if (modemDialogue() != ModemDialogue::None || collectionHangUpUnderWay())
            return false;
        return hangUpByKey();
    };
    access.hangUpModem = [this](const kovar::ControllerOperationGate::Hold& under) {
        return hangUp(kovar::LinkLine::Serial, &under) == HangUpResult::Confirmed;
    };
    access.stopDialling = [this](const kovar::ControllerOperationGate::Hold& under) { return stopDialling(under); };
    frmtelefon::install(std::move(access));
}

void frmTerminal::mnutelefonbuch_Click()
{
    QPointer<frmTerminal> alive(this);
    frmtelefon::instance().showModal();
    if (alive)
        saveeinst();
}
