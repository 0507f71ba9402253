/*
 * Answers a plant's telnet login prompts. expectLogin or expectNoLogin sets the shared ModuleState
 * flags when a dial starts, and open starts the countdown. Each tick then sends at most one answer
 * through answerPrompt, and ends the window once both answers are out or the count runs down.
 */
#include "link/IpLogin.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <limits>

namespace kovar {

void IpLogin::expectLogin(ModuleState& ms)
{
    ms.usernamePromptSeen = false;
    ms.passwordPromptSeen = false;
    ms.usernameSent = false;
    ms.passwordSent = false;
    ms.connectAgeTicks = 0;
}

void IpLogin::expectNoLogin(ModuleState& ms)
{
    ms.usernamePromptSeen = true;
    ms.passwordPromptSeen = true;
}

IpLogin::Answered IpLogin::answerPrompt(ModuleState& ms, const Send& send)
{
    const NetworkSettings& network = settings().network;
    if (ms.usernamePromptSeen && !ms.usernameSent) {
        send(network.loginUser.toBytes() + '\r', false);
        ms.usernameSent = true;
        return Answered::User;
    }
    if (ms.passwordPromptSeen && !ms.passwordSent) {
        send(network.loginPassword.toBytes() + '\r', true);
        ms.passwordSent = true;
        return Answered::Password;
    }
    return Answered::None;
}

void IpLogin::open(int16_t ticks)
{
    loginWindowOpen = true;
    phoneBookWaitTicks = ticks;
}

IpLogin::Tick IpLogin::tick(ModuleState& ms, int32_t secondsCounter, const Send& send)
{
    Tick t;
    // The count stops at the int16 minimum, so the ticks that keep coming after the window closes
    // never wrap it round to a large positive value.
    if (phoneBookWaitTicks > std::numeric_limits<int16_t>::min())
        --phoneBookWaitTicks;
    const bool wasOpen = loginWindowOpen;
    if (loginWindowOpen) {
        // Login counts only on a tick that answered nothing. With both prompts seen, tick 1 sends
        // the user and tick 2 the password, and tick 3 reports loggedIn.
        if (answerPrompt(ms, send) == Answered::None && ms.usernameSent && ms.passwordSent) {
            t.loggedIn = true;
            loginWindowOpen = false;
            t.stop = true;
        }
    }
    // This is checked on every tick, open or not, so each tick with the count below 1 reports
    // stop. Only a window still open at the start of that tick can report a missing prompt.
    if (phoneBookWaitTicks < 1) {
        loginWindowOpen = false;
        // A window that ended in a login is no window without prompts.
        t.reportNoPrompt = wasOpen && !t.loggedIn && secondsCounter > 10;
        t.stop = true;
    }
    return t;
}

} // namespace kovar
