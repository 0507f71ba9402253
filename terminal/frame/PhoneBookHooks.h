#pragma once

#include <functional>

namespace kovar {

// Operations of the phone book that the main window starts. The phone book registers them when it is built; until
// then (and in tests) a hook left empty does nothing.
struct PhoneBookHooks {
    // Continues the automatic collection from autoCollectIndex; loads the phone book hidden when it is not loaded.
    std::function<void()> weiterholen;
};

PhoneBookHooks& phoneBookHooks();

} // namespace kovar
