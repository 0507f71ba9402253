// The login window's tick: at most one answer per tick, the password as a secret, the end by login or by time.
#include "link/IpLogin.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <gtest/gtest.h>

#include <vector>

using kovar::IpLogin;
using kovar::ModuleState;

namespace {

// One call of the send callback: the text sent and whether it went as a secret. The defaulted ==
// lets whole vectors of sends be compared at once.
struct Sent {
    QByteArray text;
    bool secret;
    friend bool operator==(const Sent&, const Sent&) = default;
};

class IpLoginTest : public ::testing::Test {
protected:
    // Every test starts from reset settings with the user "service" and the password "geheim", so
    // the expected answers are "service\r" and "geheim\r". The shared module state is armed for a
    // login before each test.
    void SetUp() override
    {
        kovar::settings() = {};
        kovar::settings().network.loginUser = kovar::Variant::fromText(QStringLiteral("service"));
        kovar::settings().network.loginPassword = kovar::Variant::fromText(QStringLiteral("geheim"));
        IpLogin::expectLogin(ms);
    }
    void TearDown() override { kovar::settings() = {}; }

    // Runs one tick on the shared module state and records every send in order. The seconds
    // argument defaults to 0 and is what decides the report at the window's end.
    IpLogin::Tick tick(int32_t seconds = 0)
    {
        return login.tick(ms, seconds, [this](const QByteArray& text, bool secret) { sent.push_back({text, secret}); });
    }

    ModuleState ms;
    IpLogin login;
    std::vector<Sent> sent;
};

TEST_F(IpLoginTest, AnswersOnePromptPerTickThenLogsIn)
{
    login.open();
    // Calling expectLogin again after open resets the connect age, here from 7 to 0.
    ms.connectAgeTicks = 7;
    IpLogin::expectLogin(ms);
    EXPECT_EQ(ms.connectAgeTicks, 0);

    IpLogin::Tick t = tick();
    EXPECT_TRUE(sent.empty()) << "no prompt yet";
    EXPECT_FALSE(t.stop);

    // Both prompts seen before the next tick: still one answer per tick, the user name first.
    ms.usernamePromptSeen = true;
    ms.passwordPromptSeen = true;
    // Both prompt flags are set, yet only the user name goes out on this tick, and not as a
    // secret. The password follows, as a secret, on the next tick.
    t = tick();
    EXPECT_EQ(sent, (std::vector<Sent>{{"service\r", false}}));
    EXPECT_FALSE(t.loggedIn);
    t = tick();
    EXPECT_EQ(sent, (std::vector<Sent>{{"service\r", false}, {"geheim\r", true}}));
    EXPECT_FALSE(t.loggedIn);
    EXPECT_FALSE(t.stop);
    // The tick after both answers reports the login, stops and closes the window without sending
    // anything more. A later tick, even at 100 seconds, reports nothing.
    t = tick();
    EXPECT_TRUE(t.loggedIn);
    EXPECT_TRUE(t.stop);
    EXPECT_FALSE(t.reportNoPrompt);
    EXPECT_FALSE(login.loginWindowOpen);
    EXPECT_EQ(sent.size(), 2u);
    t = tick(100);
    EXPECT_FALSE(t.loggedIn);
    EXPECT_FALSE(t.reportNoPrompt) << "the window is over";
}

TEST_F(IpLoginTest, WindowRunsOutAfterItsTicks)
{
    struct Case {
        const char* name;
        bool userPromptOnly;
        int32_t seconds;
        bool report;
    };
    // With no prompts, 10 seconds gives no report but 11 seconds does. A user name prompt without
    // a password prompt reports even though its name was answered.
    for (const Case& c : {Case{"no prompts, phone book loaded 10 s", false, 10, false},
                          Case{"no prompts, phone book loaded 11 s", false, 11, true},
                          Case{"user name without a password prompt", true, 30, true}}) {
        SCOPED_TRACE(c.name);
        // ms, login and sent are shared across the loop, so each case re-arms the state and clears
        // the sends before it opens the window.
        IpLogin::expectLogin(ms);
        sent.clear();
        login.open();
        ms.usernamePromptSeen = c.userPromptOnly;
        // Ticks 1 to kWindowTicks−1 must keep running silently; the next tick ends the window.
        for (int i = 1; i < IpLogin::kWindowTicks; ++i) {
            const IpLogin::Tick t = tick(c.seconds);
            ASSERT_FALSE(t.stop) << "tick " << i;
            ASSERT_FALSE(t.reportNoPrompt);
        }
        const IpLogin::Tick last = tick(c.seconds);
        EXPECT_TRUE(last.stop);
        EXPECT_FALSE(last.loggedIn);
        EXPECT_EQ(last.reportNoPrompt, c.report);
        EXPECT_FALSE(login.loginWindowOpen);
        EXPECT_EQ(sent, (c.userPromptOnly ? std::vector<Sent>{{"service\r", false}} : std::vector<Sent>{}));
    }
}

TEST_F(IpLoginTest, ClosedWindowAnswersNothingAndStopsQuietly)
{
    // The window was never opened, so seen prompts get no answer and even 500 seconds ends
    // quietly.
    ms.usernamePromptSeen = true;
    ms.passwordPromptSeen = true;
    const IpLogin::Tick t = tick(500);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(t.stop);
    EXPECT_FALSE(t.reportNoPrompt);
}

TEST_F(IpLoginTest, EmptyAnswersGoAsABareReturn)
{
    // An unset user and an empty password text each go as a bare "\r". The second one is still
    // marked secret.
    kovar::settings().network.loginUser = {};
    kovar::settings().network.loginPassword = kovar::Variant::fromText(QString());
    login.open();
    ms.usernamePromptSeen = true;
    ms.passwordPromptSeen = true;
    tick();
    tick();
    EXPECT_EQ(sent, (std::vector<Sent>{{"\r", false}, {"\r", true}}));
}

TEST_F(IpLoginTest, NoLoginExpectedCountsBothPromptsAsSeen)
{
    IpLogin::expectNoLogin(ms);
    EXPECT_TRUE(ms.usernamePromptSeen);
    EXPECT_TRUE(ms.passwordPromptSeen);
}

} // namespace
