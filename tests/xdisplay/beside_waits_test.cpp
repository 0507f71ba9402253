// Windows a person answers, opened by keys through the X server while an operation waits: the operation runs to its
// end beside the window, which stays open until it is answered.
//
// - "Telefon auflegen", and at once "Telefonnummer wählen...": the hang-up sends its "ATH" while the phone book is open.
// - A panel's "SB /TYB/ 57600", and the phone book opened during it: the port switches while the phone book is open.
//
// The keys go out in one run of xdotool, so that the key opening the window arrives while the first key's handler
// waits, as a user's quick keys do.
#include "xdisplay/XFrameFixture.h"

#include "maintenance/PanelFixture.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include "support/DialogDeadline.h"
#include "support/TimeScale.h"

#include "shared/Settings.h"

#include "platform/Handlers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

using kovartest::waitUntil;

namespace {

// Whether the phone book's window is shown now.
bool phoneBookShown()
{
    return frmtelefon::exists() && frmtelefon::instance().form() && frmtelefon::instance().form()->isVisible();
}

// The keys as xdotool types them into the window with the X input focus, after giving `window` that focus.
QStringList keysInto(const QWidget& window, const QStringList& keys)
{
    QStringList arguments = {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                             QString::number(window.winId()), QStringLiteral("key"), QStringLiteral("--delay"),
                             QStringLiteral("30")};
    return arguments + keys;
}

// Calls `seen` at every event-loop pass while the test lives.
class EveryPass {
public:
    explicit EveryPass(std::function<void()> seen)
    {
        QObject::connect(&timer_, &QTimer::timeout, std::move(seen));
        timer_.start(0);
    }

private:
    QTimer timer_;
};

class HangUpBesideThePhoneBookTest : public kovartest::XFrameTest {
protected:
    void SetUp() override
    {
        XFrameTest::SetUp();
        modem.config().connectDelayMs = 20;
        // The escape is answered 1.2 s after it (the hang-up waits 1.5 s for it): the hang-up lasts long enough for a
        // user's next keys.
        modem.config().guardBeforeMs = 0;
        modem.config().guardAfterMs = 1200;
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
    }

    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        XFrameTest::TearDown();
    }

    // The hang-up's waits as they are: 1.5 s for each "OK".
    kovartest::ScopedTimeScale slower{1.0};
    // A fault that held the hang-up under the phone book shows when the phone book is closed here.
    kovartest::DialogDeadline deadline{std::chrono::seconds(120)};
    sim::HayesModem modem;
    sim::SimController controller;
};

TEST_F(HangUpBesideThePhoneBookTest, TheHangUpSendsItsAthWhileThePhoneBookOpenedAtOnceStaysOpen)
{
    frmTerminal& w = showWithPortOpen();
    kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(0);
    modemInitDoneEarlier();
    // On line with a plant, dialled long ago as far as the terminal knows (its CONNECT asks nothing).
    kovar::moduleState().dialAgeTicks = 1000;
    w.link.SendToController("ATD4711\r");
    ASSERT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Online; }));
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
    serialSent.clear();

    // What the line had seen when the phone book appeared, and whether the phone book was open at the "ATH".
    std::optional<QByteArray> sentWhenTheBookOpened;
    std::optional<bool> bookOpenAtAth;
    const EveryPass watch([&] {
        if (!sentWhenTheBookOpened && phoneBookShown())
            sentWhenTheBookOpened = serialSent.bytes();
        if (!bookOpenAtAth && serialSent.contains("ATH\r"))
            bookOpenAtAth = phoneBookShown();
    });

    // "Anruf" > "Telefon auflegen", then "Anruf" > "Telefonnummer wählen...".
    kovartest::xdotool(keysInto(w, {QStringLiteral("alt+a"), QStringLiteral("a"), QStringLiteral("alt+a"),
                                    QStringLiteral("w")}));
    ASSERT_TRUE(waitUntil([&] { return bookOpenAtAth.has_value(); }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    ASSERT_TRUE(sentWhenTheBookOpened.has_value());
    EXPECT_TRUE(sentWhenTheBookOpened->startsWith("+++")) << "the hang-up had begun";
    EXPECT_FALSE(sentWhenTheBookOpened->contains("ATH")) << "and not ended";
    EXPECT_TRUE(*bookOpenAtAth) << "the ATH went out while the phone book was open";
    EXPECT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Command; }));
    EXPECT_TRUE(waitUntil([&] { return w.panelText(QStringLiteral("projekt")) == QStringLiteral("offline"); }))
        << "the hang-up ended, confirmed";
    EXPECT_TRUE(phoneBookShown());

    // The phone book answered: it closes, and the menu's handler has ended.
    kovartest::xdotool(keysInto(*frmtelefon::instance().form(), {QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([] { return !phoneBookShown() && platform::suspendedHandlers() == 0; }));
}

// A maintenance panel on a real X display, the controller right on COM1.
class PanelBesideThePhoneBookTest : public kovartest::PanelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        PanelTest::SetUp();
        platform::setScreenSize({});
    }

    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        PanelTest::TearDown();
    }

    // The sequence's pauses long enough for a user's next keys: 1 s each at this scale.
    kovartest::ScopedTimeScale slower{1.0};
    kovartest::DialogDeadline deadline{std::chrono::seconds(200)};
};

TEST_F(PanelBesideThePhoneBookTest, TheBaudSwitchReachesThePortWhileThePhoneBookOpenedDuringItStaysOpen)
{
    frmTerminal& w = startSerial();
    w.show();
    ASSERT_TRUE(kovartest::waitForShown(&w));
    modemInitDoneEarlier();
    ASSERT_EQ(pty.lineSpeed(), 19200);
    kovar::maintenance::MaintenancePanel& p = panel(QStringLiteral("frmdelsat"));
    p.show();
    ASSERT_TRUE(kovartest::waitForShown(&p));
    QAbstractButton* baud = control(p, "Command7");
    ASSERT_EQ(baud->text(), QStringLiteral("SB /TYB/ 57600"));

    std::optional<int> speedWhenTheBookOpened;
    std::optional<bool> bookOpenAtTheSwitch;
    const EveryPass watch([&] {
        if (!speedWhenTheBookOpened && phoneBookShown())
            speedWhenTheBookOpened = pty.lineSpeed();
        if (!bookOpenAtTheSwitch && w.MSComm1.settings() == QStringLiteral("57600,n,8,1"))
            bookOpenAtTheSwitch = phoneBookShown();
    });

    // A click on the panel's button, then "Anruf" > "Telefonnummer wählen..." in the main window.
    const QPoint centre = baud->mapToGlobal(baud->rect().center());
    kovartest::xdotool(QStringList{QStringLiteral("mousemove"), QString::number(centre.x()),
                                   QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}
                       + keysInto(w, {QStringLiteral("alt+a"), QStringLiteral("w")}));
    ASSERT_TRUE(waitUntil([&] { return bookOpenAtTheSwitch.has_value(); }, 120000));
    ASSERT_TRUE(speedWhenTheBookOpened.has_value());
    EXPECT_EQ(*speedWhenTheBookOpened, 19200) << "the phone book opened during the sequence";
    EXPECT_TRUE(*bookOpenAtTheSwitch) << "the port switched while the phone book was open";
    EXPECT_EQ(pty.lineSpeed(), 57600);
    EXPECT_EQ(sentOnSerial(), "\x01" "SB /TYB/ 57600\r");
    ASSERT_EQ(ptyCommands.speedCommands().size(), 1);
    EXPECT_EQ(ptyCommands.speedCommands()[0].next.speed, 57600) << "what follows goes at the new speed";

    kovartest::xdotool(keysInto(*frmtelefon::instance().form(), {QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([] { return !phoneBookShown() && platform::suspendedHandlers() == 0; }));
}

} // namespace
