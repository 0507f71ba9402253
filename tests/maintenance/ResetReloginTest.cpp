// The re-login tick after a controller reset over TCP/IP: the latch tick, one answer per tick, the restart commands
// keyed to the count after the password, the end, and the end without a login.
#include "maintenance/ResetRelogin.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include <gtest/gtest.h>

using kovar::ModuleState;
using kovar::maintenance::ResetRelogin;

namespace {

class ResetReloginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kovar::settings() = {};
        kovar::settings().network.loginUser = kovar::Variant::fromText(QStringLiteral("service"));
        kovar::settings().network.loginPassword = kovar::Variant::fromText(QStringLiteral("geheim"));
        relogin.start();
    }
    void TearDown() override { kovar::settings() = {}; }

    // One tick; what it sent as text ("*" for a secret), "end" or "gave up".
    QString tick()
    {
        const ResetRelogin::Tick t = relogin.tick(ms);
        if (t.finished)
            return QStringLiteral("end");
        if (t.abandoned)
            return QStringLiteral("gave up");
        if (t.secret)
            return QStringLiteral("*");
        return QString::fromLatin1(t.text).replace(QLatin1Char('\x01'), QStringLiteral("^A"));
    }

    ModuleState ms;
    ResetRelogin relogin;
};

TEST_F(ResetReloginTest, LogsInThenRestartsInTheRhythmOfTheReset)
{
    EXPECT_EQ(tick(), QString()) << "not connected yet: nothing to do";
    ms.tcpMode = true;
    ms.usernamePromptSeen = true;
    EXPECT_EQ(tick(), QString()) << "the first tick connected only sets the latch";
    EXPECT_TRUE(relogin.latch());
    ms.passwordPromptSeen = true;
    EXPECT_EQ(tick(), QStringLiteral("service\r"));
    EXPECT_EQ(tick(), QStringLiteral("*"));
    EXPECT_EQ(relogin.counter(), 50);
    EXPECT_TRUE(ms.usernameSent && ms.passwordSent);

    QStringList sent;
    for (int t = 1; t <= 40; ++t) {
        const QString s = tick();
        if (!s.isEmpty())
            sent << QStringLiteral("%1 %2").arg(t).arg(s);
        if (s == QLatin1String("end"))
            break;
    }
    EXPECT_EQ(sent, (QStringList{"15 ^A", "21 TERMINATE START\r", "27 ^A", "33 AFTER 60 MIN ACTIVATE RESET\r", "40 end"}));

    // A repeated prompt is not answered again.
    relogin.start();
    EXPECT_EQ(tick(), QString());
    EXPECT_EQ(relogin.counter(), -1);
}

TEST_F(ResetReloginTest, TheRestartCountsFromAPasswordThePhoneBookAnswered)
{
    ms.tcpMode = true;
    EXPECT_EQ(tick(), QString());
    ms.usernamePromptSeen = ms.passwordPromptSeen = true;
    ms.usernameSent = ms.passwordSent = true;
    EXPECT_EQ(tick(), QString());
    EXPECT_EQ(relogin.counter(), 50);
    int ticks = 0;
    while (tick() != QLatin1String("end") && ticks < 100)
        ++ticks;
    EXPECT_EQ(ticks + 1, 40);
}

TEST_F(ResetReloginTest, GivesUpWhenThePromptWindowClosesBeforeTheLogin)
{
    ms.tcpMode = true;
    ms.connectAgeTicks = 14;
    EXPECT_EQ(tick(), QString());
    ms.usernamePromptSeen = true;
    EXPECT_EQ(tick(), QStringLiteral("service\r"));
    ms.connectAgeTicks = 15;
    EXPECT_EQ(tick(), QStringLiteral("gave up")) << "the user name alone is no login";

    // Once logged in, the age does not matter.
    relogin.start();
    ms.usernameSent = ms.passwordSent = true;
    ms.connectAgeTicks = 900;
    EXPECT_EQ(tick(), QString());
    EXPECT_EQ(tick(), QString());
    EXPECT_EQ(relogin.counter(), 50);
}

TEST_F(ResetReloginTest, TheCountRunsBelowZeroWithoutWrapping)
{
    for (int i = 0; i < 70000; ++i)
        relogin.tick(ms);
    EXPECT_EQ(relogin.counter(), -70000);
}

} // namespace

// The re-login gives up only once no login can come any more: the prompt window has passed and no dial of the
// connection still waits for its answer (through the operator's pool the plant's CONNECT opens the window anew).
TEST_F(ResetReloginTest, GivesUpOnlyWhenNoLoginCanComeAnyMore)
{
    const struct {
        const char* name;
        int age;
        bool dialling;
        bool gaveUp;
    } cases[] = {
        {"prompt window open", 14, false, false},
        {"prompt window passed", 15, false, true},
        {"the pool's dial still waits for its CONNECT", 40, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ms = {};
        ms.tcpMode = true;
        ms.connectAgeTicks = int16_t(c.age);
        relogin.start();
        EXPECT_EQ(relogin.tick(ms, c.dialling).abandoned, c.gaveUp);
    }
}

// Without the program's login the prompts are the user's: nothing is answered and no restart goes out; the re-login
// keeps its link until the prompt window has passed.
TEST_F(ResetReloginTest, WithoutTheProgramsLoginItAnswersNothing)
{
    relogin.start(false);
    ms.tcpMode = true;
    ms.usernamePromptSeen = ms.passwordPromptSeen = true;
    for (int t = 0; t < 100; ++t)
        ASSERT_EQ(tick(), QString()) << t;
    EXPECT_FALSE(ms.usernameSent || ms.passwordSent);
    ms.connectAgeTicks = 15;
    EXPECT_EQ(tick(), QStringLiteral("gave up"));
}
