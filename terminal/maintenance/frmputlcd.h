#pragma once

#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kovar::maintenance {

// The LCD-text dialog "Text > LCD": the text typed here goes into the controller's file /ed/lcdxx1, and a job of the
// controller copies that file to its display every 60 s for 60 minutes. One modeless instance, opened by the panels'
// LCD buttons (which set lcdDeviceKind first); OK and "Abbrechen" both unload it, so it opens empty again.
class frmputlcd : public QWidget {
    Q_OBJECT
public:
    // The one dialog, loaded when it is not; nullptr once the program has ended.
    static frmputlcd* instance();
    // The loaded dialog; nullptr when it is not loaded.
    static frmputlcd* loaded();
    // Shows the dialog without making it modal (loading it first), or brings it to the front.
    static void showDialog();

    ~frmputlcd() override;

    QPlainTextEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command1 = nullptr; // "OK"
    QPushButton* Command2 = nullptr; // "Abbrechen"
    platform::FormTimer Timer1{100, false};
    platform::WaitCounter waitTicks{&Timer1};

    // OK: the text into /ed/lcdxx1, the display job defined anew for the device lcdDeviceKind names as the last line
    // goes, then the dialog unloads. A text that cannot be sent is refused and stays.
    void Command1_Click();
    // "Abbrechen": unloads the dialog; nothing is sent.
    void Command2_Click();
    // OK's sequence runs.
    bool running() const { return running_; }

    // The bytes of a text as the controller gets them: code page 1252, each line break CR LF; nothing when the text
    // holds a control character other than CR, LF and TAB or a character outside code page 1252.
    static std::optional<QByteArray> lineBytes(const QString& text);
    // The job's definition for a device kind (1: "LCD.", 2: "AT."); empty for any other kind.
    static QByteArray displayJob(int kind);

    static const QString RefusedText;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmputlcd();
    void setRunning(bool on);

    bool running_ = false;
};

} // namespace kovar::maintenance
