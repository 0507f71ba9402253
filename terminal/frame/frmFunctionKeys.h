#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The function-key dialog: the macro texts of F1..F12 and Ctrl+F1..Ctrl+F12.
class frmftast : public QDialog {
    Q_OBJECT
public:
    explicit frmftast(QWidget* parent = nullptr);

    // What the menu item "Funktionstastenbelegung" does: the dialog modally, then the settings saved, whichever way
    // it was closed.
    static void showModalAndSave(QWidget* parent, const std::function<void()>& saveeinst);

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();
    void ftast_Click(int index);
    void altftast_Click(int index);

    // Indexes 1..12; element 0 is unused.
    std::array<QLineEdit*, 13> ftast{};
    std::array<QLineEdit*, 13> altftast{};
    QLabel* explainCtrlA = nullptr;
    QLabel* explainReturn = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ResetHighlight();
};
