#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace kovar {

struct ModuleState;

// The terminal's side of a plant's login on its telnet port: while the login window is open, each 100-ms tick answers
// at most one prompt that the keyword scanner has seen ("Username:" with the user name, then "Password:" with the
// password, each followed by CR), and the tick after both answers ends the window and lets remote operation start.
// A window that sees no prompts ends when its ticks run out.
class IpLogin {
public:
    // What one tick did besides its answers.
    struct Tick {
        bool loggedIn = false;       // both answers are out: remote operation is to start (the main window's Timer4)
        bool stop = false;           // the window is over: its timer stops
        bool reportNoPrompt = false; // "keine User/Password Abfrage" CR LF goes into the terminal window
    };
    // Sends a text to the controller; a secret one never shows in the test window.
    using Send = std::function<void(const QByteArray& text, bool secret)>;

    // The window's fields. They outlive the phone book's window; the collection's resume counts the ticks down too.
    bool loginWindowOpen = false;
    int16_t phoneBookWaitTicks = 0;

    static constexpr int16_t kWindowTicks = 80;

    // A dial that expects a login: prompts and answers forgotten, the connection's age back to 0.
    static void expectLogin(ModuleState& ms);
    // A dial that expects none: both prompts count as seen, so that the connect may start remote operation at once.
    static void expectNoLogin(ModuleState& ms);

    // Answers the first prompt seen and not yet answered, if any: "Username:" with the user name, else "Password:" with
    // the password (as a secret), each with CR, and notes the answer. Shared with the re-login after a controller
    // reset, so that a prompt one of them answered is not answered again by the other.
    enum class Answered { None, User, Password };
    static Answered answerPrompt(ModuleState& ms, const Send& send);

    // Opens the window for `ticks` ticks.
    void open(int16_t ticks = kWindowTicks);

    // One tick. The answers are the settings' login user and password (empty ones go as a bare CR); the password is
    // sent as a secret. `secondsCounter` is how long the phone book has been loaded: a window that runs out after more
    // than 10 s says so.
    Tick tick(ModuleState& ms, int32_t secondsCounter, const Send& send);
};

} // namespace kovar
