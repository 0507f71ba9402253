// The menu "&Gepufferte Daten" (BATRAM backup and restore), the conversion of DUE1 listings, and the LCD-text dialog
// of the panels.
#include "frame/frmTerminal.h"

#include "maintenance/BatramMenus.h"
#include "maintenance/MaintenancePanels.h"
#include "maintenance/frmputlcd.h"

#include <QAction>
#include <QPointer>

namespace {

// What the BATRAM menus use of the main window.
class FrameBatramHost : public kovar::maintenance::BatramHost {
public:
    // The host holds the window through a QPointer, so it never owns the window and learns when
    // the window is destroyed.
    explicit FrameBatramHost(frmTerminal& window) : window_(&window) {}

    platform::WaitCounter& waitCounter() override { return window_->waitTicks; }
    // False once the window is destroyed or the program has ended.
    bool alive() const override { return window_ && !window_->programEnded(); }
    kovar::ControllerLink& link() override { return window_->link; }
    platform::SerialPort& serialPort() override { return window_->MSComm1; }
    // Passes the caller's hold on, so the transfer program is sent under the hold the menus
    // already took.
    void sendTransferProgram(int index, const kovar::ControllerOperationGate::Hold& hold) override
    {
        window_->mnusendtext_Under(index, &hold);
    }
    bool startDump(const QString& path, kovar::LinkLine line, QString* error) override
    {
        return window_->startBatramDump(path, line, error);
    }
    // Does nothing once the window is gone; setDumpEndedHook below does the same.
    void endDump() override
    {
        if (window_)
            window_->batramDump.endByKey();
    }
    void setDumpEndedHook(std::function<void()> hook) override
    {
        if (window_)
            window_->batramDump.setEndedHook(std::move(hook));
    }
    void saveeinst() override { window_->saveeinst(); }
    // Does nothing when the toolbar has no "TransmitTextFile" key.
    void enableTransmitKey() override
    {
        if (QAction* transmit = window_->tbrButton(QStringLiteral("TransmitTextFile")))
            transmit->setEnabled(true);
    }

private:
    QPointer<frmTerminal> window_;
};

} // namespace

void frmTerminal::installBatramMenus()
{
    // The menus take sole ownership of their host; the window shares ownership of the menus with
    // each running handler.
    batramMenus_ = std::make_shared<kovar::maintenance::BatramMenus>(std::make_unique<FrameBatramHost>(*this));
    // The panels open the LCD-text dialog through this hook only.
    kovar::maintenance::setLcdTextDialog([] { kovar::maintenance::frmputlcd::showDialog(); });
    // When the window is destroyed, the hook is cleared and any loaded dialog is deleted, so no
    // later request opens the dialog for a gone window.
    connect(this, &QObject::destroyed, [] {
        kovar::maintenance::setLcdTextDialog({});
        delete kovar::maintenance::frmputlcd::loaded();
    });
}

// A handler keeps the menus alive while it runs, also when the window goes meanwhile.

void frmTerminal::savebatdelsa_Click(int Index)
{
    // Before installBatramMenus has run, the pointer is empty and the click does nothing.
    if (const std::shared_ptr<kovar::maintenance::BatramMenus> menus = batramMenus_)
        menus->savebatdelsa_Click(Index);
}

void frmTerminal::savebatdelsa2_Click(int Index)
{
    if (const std::shared_ptr<kovar::maintenance::BatramMenus> menus = batramMenus_)
        menus->savebatdelsa2_Click(Index);
}

void frmTerminal::sendbatdelsa_Click(int Index)
{
    if (const std::shared_ptr<kovar::maintenance::BatramMenus> menus = batramMenus_)
        menus->sendbatdelsa_Click(Index);
}

void frmTerminal::mnubatram_Click()
{
    if (const std::shared_ptr<kovar::maintenance::BatramMenus> menus = batramMenus_)
        menus->mnubatram_Click();
}
