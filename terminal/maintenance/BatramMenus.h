#pragma once

#include "shared/ControllerOperationGate.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class SerialPort;
class WaitCounter;
} // namespace platform

namespace kovar {
class ControllerLink;
}

// The main window's menus of the controllers' battery-buffered parameters: the backup of a controller's BATRAM1 into
// a PC file, the restore of such a file, and the conversion of a DUE1 listing into one.
namespace kovar::maintenance {

// What the menus use of the main window.
class BatramHost {
public:
    virtual ~BatramHost() = default;
    // The main window's countdown (`waitTicks` with its `Timer5`).
    virtual platform::WaitCounter& waitCounter() = 0;
    // False once the main window has gone or the program has ended.
    virtual bool alive() const = 0;
    virtual ControllerLink& link() = 0;
    // `MSComm1`.
    virtual platform::SerialPort& serialPort() = 0;
    // The controller's transfer program copied into its /ed/test (mnusendtext_Click with `index`), under `hold`.
    virtual void sendTransferProgram(int index, const ControllerOperationGate::Hold& hold) = 0;
    // The dump reception's start entry, for a dump on `line`: false with the reason when the file cannot be
    // prepared.
    virtual bool startDump(const QString& path, LinkLine line, QString* error) = 0;
    // Ends a running dump without totals; the old backup stays.
    virtual void endDump() = 0;
    // Runs whenever a dump ends, however it ends.
    virtual void setDumpEndedHook(std::function<void()> hook) = 0;
    virtual void saveeinst() = 0;
    // The toolbar key "TransmitTextFile" enabled.
    virtual void enableTransmitKey() = 0;
};

class BatramMenus {
public:
    explicit BatramMenus(std::unique_ptr<BatramHost> host);
    ~BatramMenus();
    BatramMenus(const BatramMenus&) = delete;
    BatramMenus& operator=(const BatramMenus&) = delete;

    // Backup over the transfer program (Index 1 Delsa, 2 Orvik, 3 and 4 Faron): returns once the dump is asked for;
    // the hold on the controller stays until the dump ends.
    void savebatdelsa_Click(int Index);
    // Backup of the BIN area straight over the serial port, without transfer program.
    void savebatdelsa2_Click(int Index);
    // Restore of a file (Index as for the backup), optionally after stopping the controller with a reset.
    void sendbatdelsa_Click(int Index);
    // A DUE1 listing converted into a BATRAM file beside it.
    void mnubatram_Click();

    // The file name the backup dialog proposes for today: "yy-mm-dd" and "BAT.par".
    static QString proposedName();

    static const QString SerialClosedText;

private:
    class MainSequenceHost;

    // The gate, no recording, and a link (or, `serialOnly`, the open serial port); false with the refusal shown.
    bool admit(const QString& holder, bool serialOnly, ControllerOperationGate::Hold& hold);
    // Ends SERTAST, lets the user send the transfer program and starts it; false when the window went meanwhile.
    bool preamble(int Index, const ControllerOperationGate::Hold& hold);
    // The backup file: chosen, a replacement confirmed, the slot saved; nothing when the dialog was cancelled.
    std::optional<QString> chooseBackupFile(int Index);
    // Starts the reception into `path` and keeps `hold` until the dump ends; false (shown) when it cannot start.
    bool armDump(const QString& path, ControllerOperationGate::Hold& hold);
    // A timed wait on the main window's counter; false when the window went meanwhile.
    bool wait(int ticks);
    // The main window is there and the connection the menu's sequence runs on has not ended.
    bool goesOn(const ControllerOperationGate::Hold& hold) const;

    std::unique_ptr<BatramHost> host_;
    std::unique_ptr<MainSequenceHost> sequenceHost_;
    // The backup's hold while its dump runs.
    ControllerOperationGate::Hold dumpHold_;
};

} // namespace kovar::maintenance
