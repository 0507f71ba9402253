#pragma once

#include "link/LinkFields.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace kovar {

class ReceiveDispatcher;

// The LOG file of the terminal window: opened through the file dialog, closed by menu, toolbar or controller, written
// by the keyword scanner (raw chunks, time stamps off) and the terminal output (shown text, time stamps on).
class TerminalLog {
public:
    // What the main window provides.
    struct Hooks {
        // The last LOG file's full name (TerminalSettings item 1, element 4).
        std::function<QString()> lastLogPath;
        // Stores the chosen name in that element and saves the settings (saveeinst).
        std::function<void(const QString& name)> storeLogPath;
        // A LOG file was opened (true) or closed (false): "LOG-Datei ö&ffnen..." and the toolbar button "OpenLogFile"
        // are enabled when it is closed, "LOG-Datei s&chließen" and "CloseLogFile" when it is open.
        std::function<void(bool open)> menuState;
        // Opening the LOG during remote operation: show `txtterm`, hide the remote display `Picture1`.
        std::function<void()> suspendRemoteDisplay;
        // Closing it again: hide `txtterm`, show the remote display and clear it.
        std::function<void()> restoreRemoteDisplay;
    };
    // Opens the file for appending; the default opens it unbuffered, so that a failing write shows at once.
    using DeviceFactory = std::function<std::unique_ptr<QIODevice>(const QString& hostPath)>;

    explicit TerminalLog(LinkFields& fields);
    ~TerminalLog();

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The receive chain's dispatcher: held while the write-error question is open.
    void setDispatcher(ReceiveDispatcher* dispatcher) { dispatcher_ = dispatcher; }
    void setDeviceFactory(DeviceFactory factory) { factory_ = std::move(factory); }

    // 0 while no LOG file is open.
    int16_t logFileNumber() const { return logFileNumber_; }
    bool isOpen() const { return logFileNumber_ != 0; }
    // The name as chosen in the dialog.
    const QString& fileName() const { return fileName_; }

    void mnuOpenLog_Click();
    void mnuCloseLog_Click();

    // Appends text to the open LOG file; nothing when none is open. A failing write asks Retry/Cancel; Retry writes
    // what is still missing, Cancel closes the LOG file.
    void write(const QByteArray& text);

    // yy-MM-dd-HH'mm.log
    static QString defaultFileName(const QDateTime& t);

private:
    void setLogFileNumber(int16_t number);

    LinkFields& fields_;
    Hooks hooks_;
    ReceiveDispatcher* dispatcher_ = nullptr;
    DeviceFactory factory_;
    std::unique_ptr<QIODevice> device_;
    int16_t logFileNumber_ = 0;
    QString fileName_;
    bool dialogOpen_ = false;
    // Gone with the object: what goes on after the dialog sees whether the LOG still exists.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace kovar
