#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kovar {

// The key that closed the day chart, in the terminal's key codes.
struct DayChartKey {
    int16_t keyCode = 0;
    int16_t shift = 0;
};

// The one-day chart window as the hand-over uses it. The chart window registers a provider that loads it when it
// is not loaded; without one, a received record is dropped.
class DayChartWindow {
public:
    virtual ~DayChartWindow() = default;
    // The record becomes the window's text: it parses and draws it (also while it is shown).
    virtual void setRecord(const QByteArray& record) = 0;
    // Shows the window modally, without owner; returns when it has closed: with the key that closed it, or nothing
    // when it was closed otherwise (its close box). Chunks keep arriving meanwhile.
    virtual std::optional<DayChartKey> showModal() = 0;
};

using DayChartWindowProvider = std::function<DayChartWindow*()>;
// The provider in use (empty: none registered).
DayChartWindowProvider& dayChartWindowProvider();

// Hands a received day record to the chart window. The first record is shown modally; a record that ends while it is
// shown only replaces the shown one. The key that closed the chart is then handled as a key pressed in the terminal,
// once, by the hand-over whose showing it ended: the nested hand-over replays nothing, since no key closed anything
// for it. A showing closed without a key replays nothing, and the key stored by an earlier close stays unused.
// `dayChartShown`, `dayChartKeyCode` and `dayChartKeyShift` are the module's.
class DayRecordHandOver {
public:
    // Form_KeyDown of the main window.
    using KeyReplay = std::function<void(int16_t keyCode, int16_t shift)>;
    void setKeyReplay(KeyReplay replay) { replay_ = std::move(replay); }

    void handOver(const QByteArray& record);

private:
    KeyReplay replay_;
    // Gone with the hand-over: a showing that ends after it replays nothing.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace kovar
