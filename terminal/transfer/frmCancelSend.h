#pragma once

#include "transfer/CancelSendDisplay.h"

#include "platform/FormTimer.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStatusBar;

// The transfer progress and cancel dialog "Dateiübertragung": the file, bytes sent, percentage, elapsed time, speed
// and repeated frames; "Abbrechen" stops the transfer, "Bremse" steps the brake level. It stays above the other
// windows and comes back to the front when it loses the focus while a transfer runs. One instance for the program,
// created on first use and afterwards only hidden and shown again.
class frmCancelSend : public QWidget {
    Q_OBJECT
public:
    static frmCancelSend& instance();
    // The instance if it was ever created (nothing is created).
    static frmCancelSend* existing();

    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr; // "Abbrechen"
    QLabel* Label2 = nullptr;        // "Fehler: "
    QPushButton* Command2 = nullptr; // "Bremse"
    QLabel* Label3 = nullptr;        // brake level
    QStatusBar* StatusBar1 = nullptr;
    platform::FormTimer Timer1{1000, true};

    // The text of a status-bar panel: "byte", "proz", "time", "speed".
    QString panelText(const QString& key) const;
    QColor brakeColour() const;

    // Label1 set, then shown modeless (and activated).
    void showTransfer(const QString& label);

public Q_SLOTS:
    void Command1_Click();
    void Command2_Click();
    void Form_Activate();
    void Form_Deactivate();
    void Timer1_Timer();

protected:
    void changeEvent(QEvent* event) override;

private:
    frmCancelSend();
    void showBrake(const kovar::transfer::CancelSendDisplay::Brake& brake);
    QLabel* panel(const QString& key) const;

    kovar::transfer::CancelSendDisplay::Panels panels_;
    QColor brakeColour_;
};
