// Windows a person answers, opened by keys through the X server while an operation waits: the operation runs to its
// end beside the window, which stays open until it is answered.
//
// - "Telefon auflegen", and at once "Telefonnummer wählen...": the hang-up sends its "ATH" while the phone book is open.
//   A dial chosen there meanwhile waits, the phone book says so, and it goes out after the "ATH".
// - A panel's "SB /TYB/ 57600", and the phone book opened during it: the port switches while the phone book is open.
//
// The keys that open the phone book go out once the hang-up has sent its "+++" and waits for the modem's answer, as a
// user's next keys do. (Typed in one run with the menu's keys, they could reach the menu's window on a busy machine:
// the server still gave it the keyboard while the program closed it.) The modem answers the "+++" only once the phone
// book shows what is checked, however long a busy machine takes to open it. The panel's sequence waits without a
// menu: its click and the phone book's keys go out in one run of xdotool.
#include "support/ConnectionMoves.h"
#include "xdisplay/XFrameFixture.h"

#include "maintenance/PanelFixture.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include "support/DialogDeadline.h"
#include "support/DialSetUp.h"
#include "support/TimeScale.h"

#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "platform/Handlers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

using kovartest::EveryPass;
using kovartest::keysInto;
using kovartest::waitUntil;

namespace {

// Whether the phone book's window is shown now.
bool phoneBookShown()
{
    return frmtelefon::exists() && frmtelefon::instance().form() && frmtelefon::instance().form()->isVisible();
}

class HangUpBesideThePhoneBookTest : public kovartest::XFrameTest {
protected:
    void SetUp() override
    {
        XFrameTest::SetUp();
        modem.config().connectDelayMs = 20;
        // The escape is answered 1.2 s after it (the hang-up waits 1.5 s for it): the hang-up lasts long enough for a
        // user's next keys.
        kovartest::modemWithPlant(pty, modem, controller, 1200);
    }

    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        XFrameTest::TearDown();
    }

    // The modem on line with a plant, dialled long ago as far as the terminal knows (its CONNECT asks nothing).
    void onLineWithAPlant()
    {
        modemInitDoneEarlier();
        kovartest::dialledTicksAgo(1000);
        window->link.SendToController("ATD4711\r");
        ASSERT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Online; }));
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
        serialSent.clear();
    }

    // The modem takes the hang-up's "+++" only once `release` holds, however long the keys and the windows take (or
    // once two minutes have passed): until then it reads nothing. The hang-up's wait for the answer does not run out
    // before the modem has given it, however long a busy machine takes. `onEscape` runs once the "+++" has gone out;
    // `escapeReleased` says whether `release` held when the modem took it.
    void holdTheEscapeUntil(frmTerminal& w, std::function<bool()> release, std::function<void()> onEscape = {})
    {
        const auto escape = [this, onEscape](const QByteArray& out) {
            if (escapeSent || out != "+++")
                return;
            escapeSent = escapeHeld = true;
            pty.setReadingPaused(true);
            if (onEscape)
                QMetaObject::invokeMethod(&escapeContext, onEscape, Qt::QueuedConnection);
        };
        QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &escapeContext, escape);
        QObject::connect(&w.Timer5, &platform::FormTimer::tick, &escapeContext, [this, &w, release] {
            if (escapeHeld) {
                const bool ready = release();
                if (ready || escapeGiveUp.hasExpired()) {
                    escapeHeld = false;
                    escapeReleased = ready;
                    pty.setReadingPaused(false);
                }
            }
            const bool answerAwaited = escapeHeld || (escapeSent && modem.mode() == sim::HayesModem::Mode::Online);
            if (answerAwaited && !escapeGiveUp.hasExpired() && w.waitTicks.value() < 5)
                w.waitTicks.setValue(5);
        });
    }

    // The hang-up's waits as they are: 1.5 s for each "OK".
    kovartest::ScopedTimeScale slower{1.0};
    // A fault that held the hang-up under the phone book shows when the phone book is closed here.
    kovartest::DialogDeadline deadline{std::chrono::seconds(120)};
    sim::HayesModem modem;
    sim::SimController controller;
    QObject escapeContext;
    bool escapeSent = false;
    bool escapeHeld = false;
    std::optional<bool> escapeReleased;
    QDeadlineTimer escapeGiveUp{120000};
};

TEST_F(HangUpBesideThePhoneBookTest, TheHangUpSendsItsAthWhileThePhoneBookOpenedAtOnceStaysOpen)
{
    frmTerminal& w = showWithPortOpen();
    kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(0);
    ASSERT_NO_FATAL_FAILURE(onLineWithAPlant());

    // Whether the hang-up had sent its "+++" and the line had seen an "ATH" when the phone book appeared, and whether
    // the phone book was open at the "ATH".
    std::optional<std::pair<bool, bool>> escapeAndAthWhenTheBookOpened;
    std::optional<bool> bookOpenAtAth;
    const EveryPass watch([&] {
        if (!escapeAndAthWhenTheBookOpened && phoneBookShown())
            escapeAndAthWhenTheBookOpened = {escapeSent, serialSent.contains("ATH")};
        if (!bookOpenAtAth && serialSent.contains("ATH\r"))
            bookOpenAtAth = phoneBookShown();
    });
    // "Anruf" > "Telefonnummer wählen..." as soon as the hang-up waits for the modem's answer.
    holdTheEscapeUntil(w, phoneBookShown,
                       [&w] { kovartest::xdotool(keysInto(w, {QStringLiteral("alt+a"), QStringLiteral("w")})); });

    // "Anruf" > "Telefon auflegen".
    kovartest::xdotool(keysInto(w, {QStringLiteral("alt+a"), QStringLiteral("a")}));
    ASSERT_TRUE(waitUntil([&] { return bookOpenAtAth.has_value(); }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    ASSERT_TRUE(escapeAndAthWhenTheBookOpened.has_value());
    EXPECT_TRUE(escapeAndAthWhenTheBookOpened->first) << "the hang-up had begun";
    EXPECT_FALSE(escapeAndAthWhenTheBookOpened->second) << "and not ended";
    EXPECT_TRUE(*bookOpenAtAth) << "the ATH went out while the phone book was open";
    EXPECT_EQ(escapeReleased, true) << "the phone book showed while the hang-up waited";
    EXPECT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Command; }));
    EXPECT_TRUE(waitUntil([&] { return w.panelText(QStringLiteral("projekt")) == QStringLiteral("offline"); }))
        << "the hang-up ended, confirmed";
    EXPECT_TRUE(phoneBookShown());

    // The phone book answered: it closes, and the menu's handler has ended.
    kovartest::xdotool(keysInto(*frmtelefon::instance().form(), {QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([] { return !phoneBookShown() && platform::suspendedHandlers() == 0; }));
}

// The same, and in the phone book, while the hang-up waits for the modem's answer to its "+++", row 2 is chosen with
// the mouse and "Wählen" pressed: the phone book says that the dial waits, and the dial string goes out after the
// "ATH", once the modem has confirmed it.
TEST_F(HangUpBesideThePhoneBookTest, ADialChosenInThePhoneBookMeanwhileWaitsVisiblyAndGoesOutAfterTheAth)
{
    frmTerminal& w = showWithPortOpen();
    kovartest::dialSettings(0, false);
    ASSERT_TRUE(kovartest::storePhoneBookRows(home.path(), {{1, "Anlage West", "0531999"}}));
    ASSERT_NO_FATAL_FAILURE(onLineWithAPlant());

    const auto dialShownWaiting = [] {
        if (!frmtelefon::exists() || !phoneBookShown())
            return false;
        frmtelefon& book = frmtelefon::instance();
        return book.dialWaiting() && book.labwaehlen->isVisibleTo(book.form())
               && book.labwaehlen->text() == frmtelefon::DialWaitsText;
    };
    // The modem takes the hang-up's "+++" only once the phone book shows the waiting dial; meanwhile the dial waits
    // for the hang-up. "Anruf" > "Telefonnummer wählen..." is pressed while the hang-up waits for the modem's answer.
    holdTheEscapeUntil(
        w,
        [&] {
            if (!dialShownWaiting())
                return false;
            EXPECT_FALSE(serialSent.contains("atd")) << "the dial waits for the hang-up";
            return true;
        },
        [&w] { kovartest::xdotool(keysInto(w, {QStringLiteral("alt+a"), QStringLiteral("w")})); });

    // In the phone book, as soon as it shows: row 2 chosen and "Wählen" pressed, with the mouse. (This runs inside the
    // hang-up's wait, which the keys below started.)
    bool chosen = false;
    bool selected = false;
    const EveryPass choose([&] {
        if (chosen || !escapeHeld || !phoneBookShown())
            return;
        chosen = true;
        frmtelefon& book = frmtelefon::instance();
        book.Timer99.setEnabled(false);
        if (!kovartest::waitForShown(book.form(), true))
            return;
        const QPoint row = book.Picture1[1]->mapToGlobal(book.Picture1[1]->rect().center());
        kovartest::clickAt(row.x(), row.y());
        selected = waitUntil([] { return kovar::moduleState().selectedEntryIndex == 1; });
        const QPoint dial = book.Command1->mapToGlobal(book.Command1->rect().center());
        kovartest::clickAt(dial.x(), dial.y());
    });
    dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), platform::MsgResult::No);

    // "Anruf" > "Telefon auflegen"; the phone book's keys follow once its "+++" has gone out.
    kovartest::xdotool(keysInto(w, {QStringLiteral("alt+a"), QStringLiteral("a")}));
    ASSERT_TRUE(waitUntil([&] { return chosen; }, 60000)) << "the phone book did not show";
    EXPECT_TRUE(selected) << "row 2 was chosen";
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("atd0531999\r"); }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    EXPECT_EQ(escapeReleased, true) << "the phone book showed that the dial waited";
    const QByteArray sent = serialSent.bytes();
    EXPECT_LT(sent.indexOf("ATH\r"), sent.indexOf("atd0531999\r")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_TRUE(sent.startsWith("+++")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_TRUE(waitUntil([&] { return modem.lastDialled() == "0531999" && dialogs->pending() == 0; }));
    frmtelefon& book = frmtelefon::instance();
    EXPECT_FALSE(book.dialWaiting());
    if (phoneBookShown()) {
        EXPECT_FALSE(book.labwaehlen->isVisibleTo(book.form())) << "the waiting text goes once the dial went out";
    }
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
