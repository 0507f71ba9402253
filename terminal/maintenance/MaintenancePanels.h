#pragma once

#include <QString>

#include <functional>

namespace platform {
class SerialPort;
class TcpSocket;
} // namespace platform

// The five maintenance panels as the main window's device menu opens them, and what the panels use of the main
// window. The main window registers itself once it is loaded.
namespace kovar::maintenance {

class MaintenancePanel;

struct MainWindowServices {
    platform::SerialPort* MSComm1 = nullptr;
    platform::TcpSocket* Winsock1 = nullptr;
    // The status bar's panel text by key ("Settings").
    std::function<void(const QString& key, const QString& text)> setPanelText;
    // A message of the program in the terminal window.
    std::function<void(const QString& text)> writeToTerminal;
    // The program has ended.
    std::function<bool()> programEnded;
    // The program is ending (its windows are being closed) or has ended.
    std::function<bool()> shuttingDown;
    // A dial of the connection still waits for its answer: the connect to the operator's pool, its dial or the
    // remote modem's CONNECT.
    std::function<bool()> dialUnderWay;
};

void setMainWindowServices(MainWindowServices services);
const MainWindowServices& mainWindowServices();
bool programEnded();
bool shuttingDown();

// The names of the five panels: "frmquen", "frmdelsat", "frmiepcore", "frmorvik", "frmorvik2".
bool isPanelName(const QString& name);
// Shows the one panel of that name, loading it first when it is not loaded; an open panel is brought to the front
// and activated (a panel hidden while its transfer runs stays hidden until the transfer ends).
void openPanel(const QString& name);
// The loaded panel of that name; nullptr when it is not loaded.
MaintenancePanel* loadedPanel(const QString& name);
// Unloads every panel at once, whatever it does (the main window has gone).
void destroyPanels();
// A panel closed: the next opening loads a new one.
void forgetPanel(MaintenancePanel* panel);

// The LCD-text dialog registers how it is shown; the panels' LCD-text buttons show it when it is there.
void setLcdTextDialog(std::function<void()> show);
void showLcdTextDialog();

} // namespace kovar::maintenance
