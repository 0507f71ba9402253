#pragma once

#include <QByteArray>

namespace kovar {
struct ModuleState;
}

namespace kovar::maintenance {

// The restart of a controller reset over TCP/IP, after the socket has been connected again: one 100-ms tick at a time
// it answers the plant's login prompts with the settings' user name and password, then sends the two restart
// commands 1.5, 2.1, 2.7 and 3.3 s after the password answer and ends at 4.0 s. It counts on a counter of its own (no
// other wait of the window can shift it), which may run as far below zero as the wait for the login lasts.
//
// Without the program's login (no automatic login, or no user name or password stored) it answers no prompt: the user
// logs in by hand, and no restart command goes out. It gives up at the first tick on which the connection is 15 age
// ticks old (about 30 s, when the prompts stop being looked for), the login is not through and no dial of the
// connection is still under way (through the operator's pool the plant's CONNECT, which counts the age from 0 again,
// may come later than that). It owns the line to its end: a collection run that falls due meanwhile waits for it.
class ResetRelogin {
public:
    struct Tick {
        QByteArray text;        // to send, or empty
        bool secret = false;    // the text is the password
        bool finished = false;  // the restart commands are out: the sequence is over
        bool abandoned = false; // no login within the prompt window: the sequence is over
    };

    // The state right after the reconnect: counter 0, the latch clear; `answerPrompts`: the program logs in.
    void start(bool answerPrompts = true);
    // One tick; `dialling`: the connection's dial (through the operator's pool) still waits for its answer.
    Tick tick(ModuleState& ms, bool dialling = false);

    long long counter() const { return counter_; }
    bool latch() const { return latch_; }
    // The first byte of the restart lines has gone out.
    bool restartBegun() const { return counting_ && counter_ <= kFirstRestartTick; }

    static constexpr int kAgeLimit = 15;
    static constexpr int kFirstRestartTick = 35;

private:
    long long counter_ = 0;
    // The first tick that finds the TCP/IP mode on again only sets this.
    bool latch_ = false;
    bool answerPrompts_ = true;
    // Both answers are out and the counter runs from 50 towards the restart steps.
    bool counting_ = false;
};

} // namespace kovar::maintenance
