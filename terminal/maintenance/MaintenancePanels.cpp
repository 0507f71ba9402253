/*
 * Keeps at most one panel per name, built on demand from a fixed name-to-factory table, together
 * with the main window's services and the LCD-text dialog's show function, each held in a
 * function-local static. openPanel reuses a loaded panel or builds, stores, loads and shows a new
 * one, while forgetPanel and destroyPanels drop entries. The loaded map holds QPointer, so a panel
 * deleted elsewhere reads as null and loadedPanel then returns nullptr.
 */
#include "maintenance/MaintenancePanels.h"

#include "maintenance/frmdelsat.h"
#include "maintenance/frmiepcore.h"
#include "maintenance/frmorvik.h"
#include "maintenance/frmorvik2.h"
#include "maintenance/frmquen.h"

#include <QMap>
#include <QPointer>

#include <functional>

namespace kovar::maintenance {

namespace {

MainWindowServices& services()
{
    static MainWindowServices s;
    return s;
}

QMap<QString, QPointer<MaintenancePanel>>& loaded()
{
    static QMap<QString, QPointer<MaintenancePanel>> panels;
    return panels;
}

std::function<void()>& lcdTextDialog()
{
    static std::function<void()> show;
    return show;
}

using Factory = std::function<MaintenancePanel*()>;

const QMap<QString, Factory>& factories()
{
    static const QMap<QString, Factory> f = {
        {QStringLiteral("frmquen"), [] { return new frmquen; }},
        {QStringLiteral("frmdelsat"), [] { return new frmdelsat; }},
        {QStringLiteral("frmiepcore"), [] { return new frmiepcore; }},
        {QStringLiteral("frmorvik"), [] { return new frmorvik; }},
        {QStringLiteral("frmorvik2"), [] { return new frmorvik2; }},
    };
    return f;
}

} // namespace

void setMainWindowServices(MainWindowServices s)
{
    services() = std::move(s);
}

const MainWindowServices& mainWindowServices()
{
    return services();
}

bool programEnded()
{
    // An unset callback counts as false, so before setMainWindowServices the program is neither
    // ended nor shutting down.
    return services().programEnded && services().programEnded();
}

bool shuttingDown()
{
    return services().shuttingDown && services().shuttingDown();
}

bool isPanelName(const QString& name)
{
    return factories().contains(name);
}

void openPanel(const QString& name)
{
    MaintenancePanel* panel = loadedPanel(name);
    if (panel) {
        // A panel hidden while its own transfer runs is shown again when that ends.
        if (panel->isHidden() && panel->operationRunning())
            return;
        panel->showPanel();
        return;
    }
    const auto factory = factories().constFind(name);
    // An unknown name loads and shows nothing.
    if (factory == factories().cend())
        return;
    panel = (*factory)();
    // Stored before Form_Load, so the panel is already found by name while it loads.
    loaded().insert(name, panel);
    panel->Form_Load();
    panel->showPanel();
}

MaintenancePanel* loadedPanel(const QString& name)
{
    return loaded().value(name).data();
}

void destroyPanels()
{
    // Copied and cleared before any delete, so a destructor that looks up or forgets panels finds
    // an empty map; a null QPointer deletes nothing.
    const QList<QPointer<MaintenancePanel>> panels = loaded().values();
    loaded().clear();
    for (const QPointer<MaintenancePanel>& panel : panels)
        delete panel.data();
}

void forgetPanel(MaintenancePanel* panel)
{
    for (auto it = loaded().begin(); it != loaded().end();) {
        // Also drops entries whose panel was already deleted (null QPointer), not only the one
        // given.
        if (!it.value() || it.value() == panel)
            it = loaded().erase(it);
        else
            ++it;
    }
}

void setLcdTextDialog(std::function<void()> show)
{
    lcdTextDialog() = std::move(show);
}

void showLcdTextDialog()
{
    // Runs a copy, so a registration replaced during the show does not destroy the callable that
    // is running; with none registered nothing happens.
    if (const std::function<void()> show = lcdTextDialog())
        show();
}

} // namespace kovar::maintenance
