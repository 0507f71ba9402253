#pragma once

#include <functional>

namespace kovar {

// Operations of the phone book that the main window starts. The phone book registers them when it is built; until
// then (and in tests) a hook left empty does nothing.
struct PhoneBookHooks {
    // Continues the automatic collection from autoCollectIndex; loads the phone book hidden when it is not loaded.
    std::function<void()> weiterholen;
    // The phone book's check box `telnet` is checked (plants are reached through the operator's modem pool); reading
    // it loads the phone book hidden when it is not loaded. Left empty: not checked.
    std::function<bool()> telnetChecked;
};

PhoneBookHooks& phoneBookHooks();

} // namespace kovar
