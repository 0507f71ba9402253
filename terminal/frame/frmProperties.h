#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class frmTerminal;

// The modal dialog "COM-Anschluß-Einstellungen": port, speed, data format, handshaking and the echo option of the main
// window's serial port. It works on the port itself (not on the stored items) and copies what the port then reports
// into the settings; saving them is left to the menu handler that opened it.
class frmProperties : public QDialog {
    Q_OBJECT
public:
    // Loading the dialog runs Form_Load.
    explicit frmProperties(frmTerminal& terminal, QWidget* parent = nullptr);

    QTabWidget* tabSettings = nullptr;
    QGroupBox* fraSettings = nullptr;
    QComboBox* cboPort = nullptr;
    QComboBox* cboSpeed = nullptr;
    QComboBox* cboDataBits = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboStopBits = nullptr;
    std::array<QRadioButton*, 4> optFlow{};
    std::array<QRadioButton*, 2> optEcho{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The option choices, applied at OK.
    int16_t chosenHandshaking = 0;
    bool chosenEcho = false;

    void Form_Load();
    // Fills the lists and preselects them from the port.
    void LoadPropertySettings();

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();
    void optFlow_Click(int Index);
    void optEcho_Click(int Index);

private:
    frmTerminal& terminal_;
};
