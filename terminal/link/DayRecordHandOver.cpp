#include "link/DayRecordHandOver.h"

#include "shared/ModuleState.h"

namespace kovar {

DayChartWindowProvider& dayChartWindowProvider()
{
    static DayChartWindowProvider provider;
    return provider;
}

void DayRecordHandOver::handOver(const QByteArray& record)
{
    const DayChartWindowProvider& provider = dayChartWindowProvider();
    DayChartWindow* window = provider ? provider() : nullptr;
    if (!window)
        return;
    window->setRecord(record);

    ModuleState& ms = moduleState();
    if (ms.dayChartShown)
        return;
    ms.dayChartShown = true;
    // Nothing of the window is used after the showing: it may be gone by then, and so may the main window.
    const std::weak_ptr<char> alive = lifetime_;
    const std::optional<DayChartKey> closedBy = window->showModal();
    ms.dayChartShown = false;
    if (!closedBy || alive.expired())
        return;
    const DayChartKey key = *closedBy;
    ms.dayChartKeyCode = key.keyCode;
    ms.dayChartKeyShift = key.shift;
    if (replay_) {
        const KeyReplay replay = replay_;
        replay(key.keyCode, key.shift);
    }
}

} // namespace kovar
