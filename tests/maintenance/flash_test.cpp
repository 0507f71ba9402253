// The flash erase and burn buttons of all five panels: the question (or none), then Ctrl-A, a second, and the
// command; No sends nothing at all; on the Delsa panels the box " (-X)" as it stands after the pause decides "-X".
#include "PanelFixture.h"

#include <QCheckBox>

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

struct FlashCase {
    const char* panel;
    const char* button;
    // A case whose `question` is nullptr has no No path. The test returns after the Yes loop.
    const char* question; // nullptr: sent without one
    QByteArray command;   // without "-X"

    friend void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.panel << "." << c.button; }
};

// On the two Delsa panels a checked box turns "rtflash " into "rtflash -X ". For example,
// frmdelsat's Command3 sends "rtflash -X -S 10 -A 19 -D" while the box is set.
const FlashCase kFlash[] = {
    {"frmorvik", "Command4", nullptr, "FLLOAD -L BANK 3 OFFS 0 ED.test"},
    {"frmorvik", "Command5", "Sollen Flash Block 3 - 8 gelöscht werden", "CLEARFLASH AD 3 SZ 6"},
    {"frmorvik", "Command6", "Soll Flash ab Block 3 neu gebrannt werden", "FLLOAD BANK 3 OFFS 0 ED.test"},
    {"frmorvik2", "Command4", nullptr, "FLLOAD -L BANK 1 OFFS 0 ED.test"},
    {"frmorvik2", "Command5", "Soll Flash komplett gelöscht werden", "CLEARFLASH AD 1 SZ 8"},
    {"frmorvik2", "Command6", "Soll Flash ab Block 1 neu gebrannt werden", "FLLOAD BANK 1 OFFS 0 ED.test"},
    {"frmdelsat", "Command3", "Sollen Flash (Flash Top) Sector 10 - 29 gelöscht werden", "rtflash -S 10 -A 19 -D"},
    {"frmdelsat", "Command4", "Soll Flash ab Adr 20140000 neu gebrannt werden", "rtflash -T 20140000 -R /h0/test"},
    {"frmdelsat", "Command8", "Soll Flash ab Adr 20140000 neu gebrannt werden", "rtflash -T 20140000 -R /ed/test"},
    {"frmdelsat", "Command9", "Soll Flash (Flash Top) Sector 30 gelöscht werden", "rtflash -S 30 -A 1 -D"},
    {"frmdelsat", "Command10", "Soll Flash ab Adr 203C0000 neu gebrannt werden", "rtflash -T 203C0000 -R /ed/test"},
    {"frmdelsat", "Command20", "Soll das externe Betriebssystem gelöscht werden", "rtflash -S 0 -A 10 -D"},
    {"frmiepcore", "Command3", "Sollen Flash Sector 12 - 22 gelöscht werden", "rtflash -S 12 -A 10 -D"},
    {"frmiepcore", "Command4", "Soll Flash ab Adr 20240000 neu gebrannt werden", "rtflash -T 20240000 -R /h0/test"},
    {"frmiepcore", "Command8", "Soll Flash ab Adr 20240000 neu gebrannt werden", "rtflash -T 20240000 -R /ed/test"},
    {"frmiepcore", "Command9", "Soll Flash Sector 30 gelöscht werden", "rtflash -S 30 -A 1 -D"},
    {"frmiepcore", "Command10", "Soll Flash ab Adr 206C0000 neu gebrannt werden", "rtflash -T 206C0000 -R /ed/test"},
    {"frmiepcore", "Command20", "Soll das externe Betriebssystem gelöscht werden", "rtflash -S 0 -A 10 -D"},
    {"frmquen", "Command3", "Sollen Flash Sector 16 - 36 gelöscht werden", "rtflash -S 16 -A 20 -D"},
    {"frmquen", "Command4", "Soll Flash ab Adr 900000 neu gebrannt werden", "rtflash -T 900000 -R /r0/test"},
    {"frmquen", "Command8", "Soll Flash ab Adr 900000 neu gebrannt werden", "rtflash -T 900000 -R /ed/test"},
    {"frmquen", "Command9", "Soll Flash Sector 10-14 gelöscht werden", "rtflash -S 10 -A 4 -D"},
    {"frmquen", "Command10", "Soll Flash ab Adr 8A0000 neu gebrannt werden", "rtflash -T 8A0000 -R /ed/test"},
    {"frmquen", "Command16", "Soll Flash ab Adr 900000 neu gebrannt werden aus S-Record ab Adr A40000 ?", "BRENN"},
    {"frmquen", "Command15", nullptr, "GO a000e"},
    {"frmquen", "Command19", nullptr, "rtboot -a 7 -d -h 20000 -e 8ffff -u"},
};

class FlashTest : public PanelTest, public ::testing::WithParamInterface<FlashCase> {
protected:
    // Answers the button's question, if it has one, after checking the box it shows.
    void expectQuestion(const FlashCase& c, platform::MsgResult answer)
    {
        // Without a question nothing is scripted for the dialogs, and the click must run straight
        // to Ctrl-A.
        if (!c.question)
            return;
        dialogs->expectMessage(QString::fromUtf8(c.question), answer);
    }
    // Reads the last shown dialog, so it is meaningful only right after the click that raised it.
    void checkQuestionShown(const FlashCase& c)
    {
        if (!c.question)
            return;
        const platform::ScriptedDialogs::Shown& shown = dialogs->shown().last();
        EXPECT_EQ(shown.buttons, platform::MsgButtons::YesNo);
        EXPECT_EQ(shown.icon, platform::MsgIcon::Question);
        EXPECT_EQ(shown.defaultButton, 1) << "No is the default";
        EXPECT_EQ(shown.title, platform::Dialogs::applicationTitle()) << "the program's title";
    }
};

TEST_P(FlashTest, YesSendsCtrlAThenAfterASecondTheCommandNoSendsNothing)
{
    const FlashCase& c = GetParam();
    startSerial();
    MaintenancePanel& p = panel(QString::fromLatin1(c.panel));
    // Only Delsa panels have the " (-X)" box. On any other panel checkminusx is null, and the loop
    // runs a single pass.
    const bool delsa = p.checkminusx != nullptr;
    clock.count(p.Timer5);

    // The box as it stands: 1 on a Delsa panel (checked at its load), then 0.
    for (int box : {1, 0}) {
        SCOPED_TRACE(box);
        if (delsa)
            p.checkminusx->setChecked(box == 1);
        clock.restart(serialSent);
        expectQuestion(c, platform::MsgResult::Yes);
        control(p, c.button)->click();
        checkQuestionShown(c);
        const QByteArray command =
            delsa && box == 1 ? QByteArray(c.command).replace("rtflash ", "rtflash -X ") : c.command;
        // Two extra bytes are the leading Ctrl-A and the trailing CR, so waiting for them means
        // the whole line has arrived.
        ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= command.size() + 2; }));
        EXPECT_EQ(serialSent.bytes(), "\x01" + command + '\r');
        // The command's tick minus Ctrl-A's tick is the one-second pause, 10 ticks, with one tick
        // of slack.
        EXPECT_NEAR(clock.tickOf(serialSent, command) - clock.tickOf(serialSent, "\x01"), 10, 1);
        if (!delsa)
            break;
    }

    if (!c.question)
        return;
    clock.restart(serialSent);
    expectQuestion(c, platform::MsgResult::No);
    control(p, c.button)->click();
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "not even Ctrl-A";
}

INSTANTIATE_TEST_SUITE_P(Buttons, FlashTest, ::testing::ValuesIn(kFlash), [](const auto& info) {
    return std::string(info.param.panel) + "_" + info.param.button;
});

TEST_F(PanelTest, TheBoxIsReadAfterThePause)
{
    startSerial();
    MaintenancePanel& p = panel(QStringLiteral("frmdelsat"));
    for (bool checkedAtClick : {true, false}) {
        SCOPED_TRACE(checkedAtClick);
        p.checkminusx->setChecked(checkedAtClick);
        // Clearing the recorder, rather than restarting a tick count, is enough here because only
        // the sent bytes are checked.
        serialSent.clear();
        // Toggled once Ctrl-A has arrived, during the pause.
        QMetaObject::Connection toggle =
            QObject::connect(&serialSent, &sim::Recorder::recorded, &p, [&](const QByteArray& bytes) {
                if (bytes.contains('\x01'))
                    p.checkminusx->setChecked(!checkedAtClick);
            });
        dialogs->expectMessage(QStringLiteral("Sollen Flash (Flash Top) Sector 10 - 29 gelöscht werden"),
                               platform::MsgResult::Yes);
        control(p, "Command3")->click();
        // Disconnecting stops the next pass from toggling the box a second time inside its own
        // pause.
        QObject::disconnect(toggle);
        // The command follows the toggled state, not the state at the click. Checked at the click
        // gives no "-X"; unchecked at the click gives "-X".
        const QByteArray want = checkedAtClick ? "rtflash -S 10 -A 19 -D" : "rtflash -X -S 10 -A 19 -D";
        EXPECT_EQ(sentOnSerial(), "\x01" + want + '\r');
    }
}

TEST_F(PanelTest, WithoutALinkAButtonRunsItsPauseSilently)
{
    startSerial();
    // With the port closed, the click still asks its question and waits its 10 ticks, but no byte
    // reaches the line.
    window->MSComm1.setPortOpen(false);
    MaintenancePanel& p = panel(QStringLiteral("frmquen"));
    clock.count(p.Timer5);
    dialogs->expectMessage(QStringLiteral("Sollen Flash Sector 16 - 36 gelöscht werden"), platform::MsgResult::Yes);
    control(p, "Command3")->click();
    EXPECT_EQ(clock.ticks(), 10) << "the pause ran";
    EXPECT_EQ(serialSent.bytes(), QByteArray());
}

} // namespace

// The program ends while a panel's question is open: the panel's close ends the question first, as "No", and the
// program ends without waiting for an answer.
TEST_F(PanelTest, TheProgramEndingWhileAQuestionIsOpenEndsItAsNo)
{
    startSerial();
    MaintenancePanel& p = panel(QStringLiteral("frmorvik"));
    // The guarded pointer turns null once the panel is deleted, which the final wait observes.
    QPointer<MaintenancePanel> alive(&p);
    bool closing = false;
    // The callback may run more than once while the question stays open. The flag ensures the
    // window is closed only on the first call.
    dialogs->expectMessage(QStringLiteral("Sollen Flash Block 3 - 8 gelöscht werden"), platform::MsgResult::Yes, [&] {
        if (!closing) {
            closing = true;
            window->close();
        }
        return false; // nobody answers
    });
    control(p, "Command5")->click();
    EXPECT_TRUE(window->programEnded());
    // No scripted question is left waiting, so the open one was consumed by the close.
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_TRUE(waitUntil([&] {
        // Posted deferred deletions are flushed on each poll, so a panel scheduled for deletion is
        // actually destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    })) << "the panel is gone";
}
