// The sequence engine on a fake window: what goes out in which tick, the question that decides, "-X" read as the line
// goes, the refusal while another operation runs, the end of a wait whose window goes, and a speed the port refuses.
#include "maintenance/CommandSequence.h"

#include "shared/ModuleState.h"

#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"

#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kovar::maintenance;
using Outcome = CommandSequence::Outcome;

namespace {

// A window for sequences: its own ticker and counter; every send and message noted with the ticks counted so far.
class FakeWindow : public SequenceHost {
public:
    // Each tick of the window's timer is counted through onTick.
    FakeWindow() { QObject::connect(&timer, &platform::FormTimer::tick, [this] { onTick(); }); }

    platform::WaitCounter& waitCounter() override { return counter; }
    bool alive() const override { return !gone; }
    // Records the line used and an event "<ticks so far> <readable bytes>", so each test checks
    // both what went out and in which tick.
    void send(kovar::LinkLine line, const QByteArray& bytes) override
    {
        lines << line;
        events << QStringLiteral("%1 %2").arg(ticks).arg(show(bytes));
    }
    // Returns the current value of `box`. The tests change it mid-sequence to show it is read when
    // the line is sent, not when the sequence starts.
    int checkMinusX() const override { return box; }
    // Records the switch with its tick and returns portError. A non-empty text is later shown as a
    // message, as the last sequence test checks.
    QString switchPort(const QByteArray& speed) override
    {
        events << QStringLiteral("%1 port %2").arg(ticks).arg(QString::fromLatin1(speed));
        return portError;
    }
    void sequenceBroken(const QString& text) override { events << QStringLiteral("broken: ") + text; }

    // Makes control bytes readable in events: 0x01 becomes ^A, 0x04 becomes ^D and CR becomes |.
    static QString show(const QByteArray& bytes)
    {
        QString s;
        for (char c : bytes)
            s += c == '\x01' ? QStringLiteral("^A") : c == '\x04' ? QStringLiteral("^D") : c == '\r' ? QStringLiteral("|")
                                                                                    : QString(QLatin1Char(c));
        return s;
    }

    // The count is raised before atTick runs, so a hook that checks tick == 5 runs at the end of
    // the fifth tick.
    void onTick()
    {
        ++ticks;
        if (atTick)
            atTick(ticks);
    }

    platform::FormTimer timer{100, false};
    // The sequence waits through this counter, which is driven by the window's timer.
    platform::WaitCounter counter{&timer};
    int ticks = 0;
    bool gone = false;
    int box = 0;
    QString portError;
    // Lets a test change the window's state at a chosen tick while a sequence is waiting.
    std::function<void(int)> atTick;
    QStringList events;
    QList<kovar::LinkLine> lines;
};

class CommandSequenceTest : public kovartest::ScriptedDialogsTest {
protected:
    // Timers run under a 0.02 time scale while the fixture exists, so waits of many ticks pass
    // quickly.
    kovartest::ScopedTimeScale scale{0.02};
    FakeWindow window;
};

TEST_F(CommandSequenceTest, ListsGoOutInTheirTicks)
{
    const struct {
        const char* name;
        Sequence steps;
        QStringList events;
    } cases[] = {
        {"reset", resetSequence("SYSTEM_RESET", 50),
         {"0 ^A", "6 SYSTEM_RESET|", "56 ^A", "62 TERMINATE START|", "68 ^A", "74 AFTER 60 MIN ACTIVATE RESET|"}},
        {"command", commandSequence({}, "GO a000e"), {"0 ^A", "10 GO a000e|"}},
        {"Orvik speed", orvikBaudSequence("38400"),
         {"0 ^A", "10 cp co /ty/PARA|", "20 BAUD=38400|", "30 port 38400", "40 ^D"}},
        {"set speed", setBaudSequence("57600"), {"0 ^A", "10 SB /TYB/ 57600|", "20 port 57600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events and ticks are cleared per case, so each sequence's times start at 0.
        window.events.clear();
        window.ticks = 0;
        CommandSequence sequence(window, QStringLiteral("frmtest.Command1_Click"));
        EXPECT_EQ(sequence.run(c.steps), Outcome::Completed);
        EXPECT_EQ(window.events, c.events);
    }
    // Every completed run has released the ControllerOperationGate.
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy()) << "the gate is free again";
}

TEST_F(CommandSequenceTest, TheQuestionComesFirstAndNoSendsNothing)
{
    // The question is asked before anything is sent. "No" ends the run as Declined with no events;
    // "Yes" sends ^A and then the command 10 ticks later.
    const Sequence steps = commandSequence(QStringLiteral("Soll Flash komplett gelöscht werden"), "CLEARFLASH AD 1 SZ 8");
    dialogs->expectMessage(QStringLiteral("Soll Flash komplett gelöscht werden"), platform::MsgResult::No);
    CommandSequence no(window, QStringLiteral("frmorvik2.Command5_Click"));
    EXPECT_EQ(no.run(steps), Outcome::Declined);
    EXPECT_TRUE(window.events.isEmpty());

    dialogs->expectMessage(QStringLiteral("Soll Flash komplett gelöscht werden"), platform::MsgResult::Yes);
    CommandSequence yes(window, QStringLiteral("frmorvik2.Command5_Click"));
    EXPECT_EQ(yes.run(steps), Outcome::Completed);
    EXPECT_EQ(window.events, (QStringList{"0 ^A", "10 CLEARFLASH AD 1 SZ 8|"}));
    const platform::ScriptedDialogs::Shown& q = dialogs->shown().last();
    EXPECT_EQ(q.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(q.icon, platform::MsgIcon::Question);
    // The question uses Yes/No buttons, a question icon and default button 1.
    EXPECT_EQ(q.defaultButton, 1);
}

TEST_F(CommandSequenceTest, MinusXAsTheBoxReadsWhenTheLineGoes)
{
    // withMinusX puts "-X" after the first word of an rtflash line and leaves other commands as
    // they are.
    EXPECT_EQ(withMinusX("rtflash -S 10 -A 19 -D"), QByteArray("rtflash -X -S 10 -A 19 -D"));
    EXPECT_EQ(withMinusX("BRENN"), QByteArray("BRENN"));
    for (int boxAtClick : {1, 0}) {
        SCOPED_TRACE(boxAtClick);
        window.events.clear();
        window.ticks = 0;
        window.box = boxAtClick;
        // `box` flips at tick 5, between the click and the send at tick 10. With box 1 at the
        // click it reads 0 at send time, so "-X" is added; with box 0 at the click it reads 1, so
        // "-X" is left out.
        window.atTick = [&](int tick) {
            if (tick == 5)
                window.box = 1 - boxAtClick;
        };
        CommandSequence sequence(window, QStringLiteral("frmdelsat.Command3_Click"));
        sequence.run(commandSequence({}, "rtflash -S 10 -A 19 -D", true));
        EXPECT_EQ(window.events.last(),
                  boxAtClick == 1 ? QStringLiteral("10 rtflash -S 10 -A 19 -D|") : QStringLiteral("10 rtflash -X -S 10 -A 19 -D|"));
    }
    window.atTick = {};
    window.box = 1;
    window.events.clear();
    CommandSequence plain(window, QStringLiteral("frmquen.Command3_Click"));
    plain.run(commandSequence({}, "rtflash -S 16 -A 20 -D", false));
    EXPECT_TRUE(window.events.last().endsWith(QStringLiteral(" rtflash -S 16 -A 20 -D|"))) << "only where the row says";
}

TEST_F(CommandSequenceTest, RefusedWhileAnotherOperationRunsBeforeAnyQuestion)
{
    // Another operation holds the gate, so the new sequence is refused with an exclamation message
    // before its own question and sends nothing.
    kovar::ControllerOperationGate::Hold other =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmquen.tyueber_Click"));
    ASSERT_TRUE(other.held());
    dialogs->expectMessage(QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge."),
                           platform::MsgResult::OK);
    CommandSequence refused(window, QStringLiteral("frmquen.Command3_Click"));
    EXPECT_EQ(refused.run(commandSequence(QStringLiteral("Sollen Flash Sector 16 - 36 gelöscht werden"),
                                          "rtflash -S 16 -A 20 -D")),
              Outcome::Refused);
    EXPECT_TRUE(window.events.isEmpty());
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);

    // A sequence that is a step of the holder runs under its hold.
    CommandSequence under(window, QStringLiteral("frmTerminal.sendbatdelsa_Click"));
    // Run with the holder's Hold, the same sequence is allowed: resetSequence with 1 makes all six
    // sends, and the holder still holds afterwards.
    EXPECT_EQ(under.run(resetSequence("SYSTEM_RESET", 1), &other), Outcome::Completed);
    EXPECT_EQ(window.events.size(), 6);
    EXPECT_TRUE(other.held());
}

TEST_F(CommandSequenceTest, AWaitEndsWhenItsWindowGoesAndNothingMoreIsSent)
{
    // The window goes at tick 20, inside the 125-tick wait after the second send. The run is
    // Stopped by tick 21, sends nothing more and frees the gate.
    window.atTick = [&](int tick) {
        if (tick == 20)
            window.gone = true;
    };
    CommandSequence sequence(window, QStringLiteral("frmquen.Commandreset_Click"));
    EXPECT_EQ(sequence.run(resetSequence("TERMINATE Watch -- PREVENT WATCHDOG", 125)), Outcome::Stopped);
    EXPECT_EQ(window.events, (QStringList{"0 ^A", "6 TERMINATE Watch -- PREVENT WATCHDOG|"}));
    EXPECT_LE(window.ticks, 21);
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());

    // A ticker stopped from outside (the program's end) ends the wait too.
    window.gone = false;
    window.events.clear();
    window.ticks = 0;
    // A timer disabled at tick 3 ends the 10-tick wait of setBaudSequence, so only the first ^A
    // went out.
    window.atTick = [&](int tick) {
        if (tick == 3)
            window.timer.setEnabled(false);
    };
    CommandSequence stopped(window, QStringLiteral("frmquen.Command7_Click"));
    stopped.run(setBaudSequence("57600"));
    EXPECT_EQ(window.events, QStringList{"0 ^A"});
}

// The connection the sequence runs on ends (a hang-up, the link closed): the sequence stops in its wait and sends
// nothing more, also as a step under another operation's hold, whose own hold goes on. A hold handed to a re-login
// goes on over the next connection.
TEST_F(CommandSequenceTest, ASequenceEndsWithItsConnection)
{
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    // The serial connection ends at tick 20, inside the 50-tick wait. The broken text lists the
    // unsent lines, joined by ", ".
    window.atTick = [&](int tick) {
        if (tick == 20)
            gate.connectionEnded(kovar::LinkLine::Serial);
    };
    CommandSequence sequence(window, QStringLiteral("frmquen.Commandreset_Click"));
    EXPECT_EQ(sequence.run(resetSequence("SYSTEM_RESET", 50)), Outcome::Stopped);
    EXPECT_EQ(window.events, (QStringList{"0 ^A", "6 SYSTEM_RESET|",
                                          "broken: " + CommandSequence::BrokenText
                                              + "TERMINATE START, AFTER 60 MIN ACTIVATE RESET"}))
        << "the user learns that the controller may be left stopped";
    EXPECT_LE(window.ticks, 21);
    EXPECT_FALSE(gate.busy());

    // The hold is bound to the connection. Because atTick still ends the connection at tick 20,
    // the step stops after two sends plus the broken event, while the hold itself stays held.
    kovar::ControllerOperationGate::Hold backup = gate.tryAcquire(QStringLiteral("frmTerminal.sendbatdelsa_Click"));
    backup.endsWithConnection();
    window.events.clear();
    window.ticks = 0;
    CommandSequence step(window, QString());
    EXPECT_EQ(step.run(resetSequence("SYSTEM_RESET", 50), &backup), Outcome::Stopped);
    EXPECT_EQ(window.events.mid(0, 2), (QStringList{"0 ^A", "6 SYSTEM_RESET|"}));
    EXPECT_EQ(window.events.size(), 3) << "and what was not sent";
    EXPECT_TRUE(backup.held());
    CommandSequence next(window, QString());
    // A later step on the same bound hold is Stopped before sending anything, so no event is
    // added.
    EXPECT_EQ(next.run({step::ctrlA(), step::line("load ed.test")}, &backup), Outcome::Stopped)
        << "a further step of the backup goes nowhere, and says nothing: none of it went out";
    EXPECT_EQ(window.events.size(), 3);
    backup.release();

    window.atTick = {};
    CommandSequence reset(window, QStringLiteral("frmiepcore.Commandreset_Click"));
    // A hold taken over by a re-login is not ended when the serial connection ends, and the gate
    // no longer counts the serial line as bound.
    ASSERT_TRUE(reset.acquire());
    kovar::ControllerOperationGate::Hold relogin = reset.takeHold();
    gate.connectionEnded(kovar::LinkLine::Serial);
    EXPECT_FALSE(relogin.connectionEnded()) << "the re-login reconnects";
    EXPECT_FALSE(gate.connectionBound(kovar::LinkLine::Serial));
}

// Every byte of a sequence goes out on its line, whatever line is in use meanwhile: the line in use when it starts, or
// the line of the sequence it is a step of; a re-login that took the hold over goes on on it.
TEST_F(CommandSequenceTest, EveryByteGoesOutOnTheSequencesLine)
{
    kovar::ModuleState& ms = kovar::moduleState();
    // tcpMode is true when the sequence starts and false from tick 3. All six sends still go out
    // on Tcp, the line fixed when the run began.
    ms.tcpMode = true;
    // A dial switches the TCP/IP mode off in the middle of the sequence.
    window.atTick = [&ms](int tick) {
        if (tick == 3)
            ms.tcpMode = false;
    };
    CommandSequence reset(window, QStringLiteral("frmiepcore.Commandreset_Click"));
    EXPECT_EQ(reset.run(resetSequence("TERMINATE Watch -- PREVENT WATCHDOG", 60)), Outcome::Completed);
    EXPECT_EQ(window.lines, QList<kovar::LinkLine>(6, kovar::LinkLine::Tcp));

    window.lines.clear();
    window.atTick = {};
    kovar::ControllerOperationGate::Hold backup =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.sendbatdelsa_Click"));
    // Bound to Tcp, the backup's step sends on Tcp even though tcpMode is now false.
    backup.endsWithConnection(kovar::LinkLine::Tcp);
    CommandSequence step(window, QString());
    EXPECT_EQ(step.run({step::ctrlA(), step::line("load ed.test")}, &backup), Outcome::Completed);
    EXPECT_EQ(window.lines, QList<kovar::LinkLine>(2, kovar::LinkLine::Tcp)) << "on the line of the backup";
    backup.release();
    // Module state goes back to its defaults so later tests start clean.
    ms = {};
}

TEST_F(CommandSequenceTest, ASpeedThePortRefusesIsShownAfterTheSequenceEnded)
{
    window.portError = QStringLiteral("Die Schnittstelle nimmt 38400 nicht an");
    // The dialog hook appends "message" to the events, so the expected list shows the port error
    // appears after the final ^D, once the sequence has ended.
    dialogs->expectMessage(window.portError, platform::MsgResult::OK, [this] {
        window.events << QStringLiteral("message");
        return true;
    });
    CommandSequence sequence(window, QStringLiteral("frmorvik.Command8_Click"));
    EXPECT_EQ(sequence.run(orvikBaudSequence("38400")), Outcome::Completed);
    EXPECT_EQ(window.events, (QStringList{"0 ^A", "10 cp co /ty/PARA|", "20 BAUD=38400|", "30 port 38400", "40 ^D",
                                          "message"}));
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
}

// baudSwitchText replaces everything before the first comma with the new speed. Text with no
// comma, including empty text, comes back unchanged.
TEST(BaudSwitchText, TheSpeedReplacedUpToTheFirstComma)
{
    const struct {
        QString current;
        QString speed;
        QString result;
    } cases[] = {
        {"19200,n,8,1", "38400", "38400,n,8,1"},
        {"57600,e,7,2", "115200", "115200,e,7,2"},
        {"9600,N,8,1.5", "19200", "19200,N,8,1.5"},
        {",n,8,1", "57600", "57600,n,8,1"},
        {"19200,,", "38400", "38400,,"},
        {"19200", "38400", "19200"},
        {"", "38400", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(baudSwitchText(c.current, c.speed), c.result) << c.current.toStdString();
}

} // namespace
