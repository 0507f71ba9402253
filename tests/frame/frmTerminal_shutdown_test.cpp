#include "support/FrameFixture.h"

#include "controller-sim/SimPty.h"

#include "platform/Signals.h"

#include <QAction>
#include <QCloseEvent>
#include <QTextEdit>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using kovar::Variant;
using kovartest::FrameTest;
using kovartest::waitUntil;

namespace {

const QString kResumeText = QStringLiteral("Fortsetzung autom. Datenabholung (Abbrechen mit Kovar beenden) ");
const QString kDrainQuestion = QStringLiteral("Daten können nicht gesendet werden");

// A pty whose other end never reads, so that what the terminal sends stays queued.
class SilentPty {
public:
    SilentPty()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            struct termios t {};
            ::tcgetattr(slave_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
            path_ = QString::fromLocal8Bit(name);
        }
    }
    ~SilentPty()
    {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    QString slavePath() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

// Another window of the program, which must get its own close before the program ends.
class OtherWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->accept();
    }
};

class ShutdownTest : public FrameTest {
protected:
    void storeInterruptedCollection()
    {
        prepareFirstStartSettings();
        kovar::settings().network.autoCollectIndex = Variant::fromInteger(3);
        kovar::settings().network.autoCollectLogPath = Variant::fromText(QStringLiteral("c:\\log\\log.txt"));
        storeSettings();
    }

    frmTerminal& startWithoutPortMessages()
    {
        frmTerminal& w = start();
        kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
        return w;
    }
};

} // namespace

TEST_F(ShutdownTest, ClosingWritesEndMarkerClearsTheCollectionSavesAndEnds)
{
    storeInterruptedCollection();
    frmTerminal& w = startWithoutPortMessages();
    w.show();
    OtherWindow other;
    other.show();
    // A handler that runs during the shut-down's wait changes a setting: it is saved as well.
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &w, [] {
        kovar::settings().terminal.callerName = Variant::fromText(QStringLiteral("Nachtschicht"));
    });

    w.secondsCounter = 5000;

    EXPECT_TRUE(w.close());

    // Set back to 0 (the seconds timer may count a tick or two during the wait).
    EXPECT_LT(w.secondsCounter, 100);
    // The resume of the collection may go on writing during the shut-down's wait, behind the marker.
    EXPECT_TRUE(terminalText().startsWith(QStringLiteral("ENDE!!!!! \n"))) << terminalText().toStdString();
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(-1), 0);
    const kovar::Settings stored = readStoredSettings();
    EXPECT_EQ(stored.network.autoCollectIndex.toInt(-1), 0);
    EXPECT_EQ(stored.network.autoCollectLogPath.toString(), QString());
    EXPECT_EQ(stored.terminal.callerName.toString(), QStringLiteral("Nachtschicht"));
    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_TRUE(w.programEnded());
    EXPECT_EQ(other.closes, 1);
    EXPECT_FALSE(w.Timerglobal.enabled());
}

TEST_F(ShutdownTest, OutputThatDoesNotDrainIsQuestionedAbortRetryIgnore)
{
    SilentPty line;
    ASSERT_FALSE(line.slavePath().isEmpty());
    mapPort(1, line.slavePath());
    frmTerminal& w = startWithoutPortMessages();
    ASSERT_TRUE(waitUntil([&] { return w.MSComm1.portOpen(); }));
    w.MSComm1.output(QByteArray(1 << 20, 'x'));
    ASSERT_TRUE(waitUntil([&] { return w.MSComm1.outBufferCount() > 0; }));

    dialogs->expectMessage(kDrainQuestion, platform::MsgResult::Abort);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().at(0).buttons, platform::MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(dialogs->shown().at(0).icon, platform::MsgIcon::Question);
    // Abort: everything stays as it was.
    EXPECT_TRUE(w.MSComm1.portOpen());
    EXPECT_TRUE(endCalls.empty());
    EXPECT_FALSE(w.programEnded());

    // Retry waits once more and asks again; Ignore stops waiting, closes the port and ends.
    dialogs->expectMessage(kDrainQuestion, platform::MsgResult::Retry);
    dialogs->expectMessage(kDrainQuestion, platform::MsgResult::Ignore);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(dialogs->shown().size(), 3);
    EXPECT_FALSE(w.MSComm1.portOpen());
    EXPECT_EQ(endCalls, std::vector<int>{0});
}

TEST_F(ShutdownTest, OutputThatDrainsEndsWithoutAQuestion)
{
    sim::SimPty line;
    QByteArray received;
    QObject::connect(&line, &sim::Endpoint::received, &line, [&](const QByteArray& b) { received += b; });
    mapPort(1, line.slavePath());
    frmTerminal& w = startWithoutPortMessages();
    ASSERT_TRUE(waitUntil([&] { return w.MSComm1.portOpen(); }));
    w.MSComm1.output(QByteArray(64 * 1024, 'x'));

    EXPECT_TRUE(w.close());

    EXPECT_EQ(received.size(), 64 * 1024);
    EXPECT_FALSE(w.MSComm1.portOpen());
    EXPECT_EQ(endCalls, std::vector<int>{0});
}

TEST_F(ShutdownTest, ExitKeepsTheCollectionAndTheNextStartResumesIt)
{
    storeInterruptedCollection();
    {
        frmTerminal& w = startWithoutPortMessages();
        w.mnuFileExit->trigger();
        EXPECT_EQ(endCalls, std::vector<int>{0});
        EXPECT_FALSE(terminalText().contains(QStringLiteral("ENDE")));
        // Nothing was saved: the start's count stays in memory only.
        const kovar::Settings stored = readStoredSettings();
        EXPECT_EQ(stored.network.autoCollectIndex.toInt(), 3);
        EXPECT_EQ(stored.terminal.restartCounter.toInt(), 1);
        EXPECT_EQ(kovar::settings().terminal.restartCounter.toInt(), 2);
        window.reset();
    }

    struct Case {
        bool portOpen;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.portOpen);
        sim::SimPty line;
        if (c.portOpen)
            mapPort(1, line.slavePath());
        int calls = 0;
        QString textAtCall;
        int ticksAtCall = 0;
        frmTerminal& w = startWithoutPortMessages();
        // In place of the phone book the window registered: the resume comes 20 s after the start.
        kovar::phoneBookHooks().weiterholen = [&] {
            ++calls;
            textAtCall = terminalText();
            ticksAtCall = window->resumeTicks;
        };
        int modemInitAt = 0;
        QObject::connect(&w.Timer6, &platform::FormTimer::tick, &w, [&] {
            if (!modemInitAt)
                modemInitAt = w.resumeTicks;
        });
        ASSERT_TRUE(w.Timer27.enabled());

        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        EXPECT_EQ(ticksAtCall, 20);
        // With the port open the modem's initialisation writes its lines between the dots.
        EXPECT_TRUE(textAtCall.startsWith(kResumeText)) << textAtCall.toStdString();
        EXPECT_EQ(textAtCall.mid(kResumeText.size()).count(QLatin1Char('.')), 19);
        if (!c.portOpen) {
            EXPECT_EQ(textAtCall, kResumeText + QString(19, QLatin1Char('.')));
        }
        EXPECT_FALSE(w.Timer27.enabled());
        // The modem is initialised from the 15th second only when the port is open.
        if (c.portOpen) {
            ASSERT_TRUE(waitUntil([&] { return modemInitAt > 0; }));
            EXPECT_GE(modemInitAt, 15);
        } else {
            EXPECT_EQ(modemInitAt, 0);
        }
        EXPECT_EQ(w.MSComm1.portOpen(), c.portOpen);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(w.resumeTicks, 20);
        window.reset();
        kovar::phoneBookHooks() = {};
    }
}

// Closed by hand in the last 0.4 s before the start-up opens the port (which cannot be opened): the close's 0.5-s wait
// runs past that moment, and nothing of the start-up comes up in it. The program ends with its settings saved. (The
// close comes right after the start-up timer's third tick, 1.2 s after the start, so that the order holds on any
// machine; the whole program is stopped at every 100 ms of its start in the process tests.)
TEST_F(ShutdownTest, ClosingDuringTheStartEndsTheProgramWithoutAMessage)
{
    frmTerminal& w = start();
    bool closed = false;
    QObject::connect(&w.Timer26, &platform::FormTimer::tick, &w, [&] {
        if (w.portOpenTicks == 3)
            QTimer::singleShot(0, &w, [&] { closed = w.close(); });
    });

    ASSERT_TRUE(waitUntil([&] { return !endCalls.empty(); }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
    EXPECT_LT(w.portOpenTicks, 4) << "the port's opening never ran";
    EXPECT_FALSE(w.Timer26.enabled());
    const kovar::Settings stored = readStoredSettings();
    EXPECT_EQ(stored.terminal.restartCounter.toInt(-1), kovar::settings().terminal.restartCounter.toInt(-2));
    EXPECT_EQ(stored.network.autoCollectIndex.toInt(-1), 0);
}

// A stop asked for by the system (SIGTERM) closes the window without asking: output that does not drain is left after
// the close's wait. A stop that comes while a close by hand has its question open ends the program at once.
TEST_F(ShutdownTest, AStopEndsTheProgramAlsoWhenOutputDoesNotDrain)
{
    for (const bool duringQuestion : {false, true}) {
        SCOPED_TRACE(duringQuestion ? "while the question is open" : "before any close");
        SilentPty line;
        ASSERT_FALSE(line.slavePath().isEmpty());
        mapPort(1, line.slavePath());
        endCalls.clear();
        frmTerminal& w = startWithoutPortMessages();
        platform::onTerminateSignal(w, [&w] { w.stopRequested(); });
        ASSERT_TRUE(waitUntil([&] { return w.MSComm1.portOpen(); }));
        w.MSComm1.output(QByteArray(1 << 20, 'x'));
        ASSERT_TRUE(waitUntil([&] { return w.MSComm1.outBufferCount() > 0; }));
        const qsizetype shownBefore = dialogs->shown().size();

        if (duringQuestion) {
            bool raised = false;
            dialogs->expectMessage(kDrainQuestion, platform::MsgResult::Abort, [&] {
                if (!raised) {
                    std::raise(SIGTERM);
                    raised = true;
                }
                return w.programEnded();
            });
            w.close();
        } else {
            std::raise(SIGTERM);
        }

        ASSERT_TRUE(waitUntil([&] { return w.programEnded(); }, 30000));
        EXPECT_EQ(endCalls, std::vector<int>{0});
        EXPECT_EQ(dialogs->shown().size() - shownBefore, duringQuestion ? 1 : 0);
        EXPECT_FALSE(w.MSComm1.portOpen());
        EXPECT_EQ(readStoredSettings().network.autoCollectIndex.toInt(-1), 0);
        window.reset();
    }
}
