#pragma once

#include <QByteArray>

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
    // The texts of the phone book's boxes `txtanrufer` (caller name) and `txtmodinit` (modem initialisation) as
    // code-page-1252 bytes; reading one loads the phone book hidden when it is not loaded.
    std::function<QByteArray()> txtanrufer;
    std::function<QByteArray()> txtmodinit;
};

PhoneBookHooks& phoneBookHooks();

} // namespace kovar
