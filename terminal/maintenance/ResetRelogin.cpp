/*
 * Drives the reset's re-login one tick at a time. Each tick first checks for abandonment, then
 * latches the first TCP/IP tick, answers prompts, and finally steps the counter through the
 * restart lines.
 */
#include "maintenance/ResetRelogin.h"

#include "link/IpLogin.h"

#include "shared/ModuleState.h"

namespace kovar::maintenance {

void ResetRelogin::start(bool answerPrompts)
{
    counter_ = 0;
    latch_ = false;
    counting_ = false;
    answerPrompts_ = answerPrompts;
}

ResetRelogin::Tick ResetRelogin::tick(ModuleState& ms, bool dialling)
{
    Tick t;
    // Decremented on every tick, including the wait for the login, which is why it may go far
    // below zero.
    --counter_;
    const bool loggedIn = ms.usernameSent && ms.passwordSent;
    if (!loggedIn && ms.connectAgeTicks >= kAgeLimit && !dialling) {
        t.abandoned = true;
        return t;
    }
    if (ms.tcpMode && !latch_) {
        latch_ = true;
        return t;
    }
    const IpLogin::Answered answered =
        !answerPrompts_ ? IpLogin::Answered::None : IpLogin::answerPrompt(ms, [&t](const QByteArray& text, bool secret) {
            t.text = text;
            t.secret = secret;
        });
    if (answered == IpLogin::Answered::Password) {
        counter_ = 50;
        counting_ = true;
        return t;
    }
    if (answered != IpLogin::Answered::None || !loggedIn)
        return t;
    // Example: counting starts at 50, and each tick lowers it by one. Ctrl-A goes out at 35 (15
    // ticks, 1.5 s), TERMINATE START at 29, the second Ctrl-A at 23 and the reset line at 17. The
    // sequence finishes at 10, which is 4.0 s.
    if (!counting_) {
        // The phone book's own login answered the password: the restart counts from here.
        counter_ = 50;
        counting_ = true;
        return t;
    }
    switch (counter_) {
    case kFirstRestartTick:
        t.text = QByteArray(1, '\x01');
        break;
    case 29:
        t.text = "TERMINATE START\r";
        break;
    case 23:
        t.text = QByteArray(1, '\x01');
        break;
    case 17:
        t.text = "AFTER 60 MIN ACTIVATE RESET\r";
        break;
    case 10:
        t.finished = true;
        break;
    default:
        break;
    }
    return t;
}

} // namespace kovar::maintenance
