// A collection run armed while a line to a plant may still seem open: the run ends a connection that is open before
// its first dial (a direct TCP/IP connection the user made is closed, nothing sent into it), and it leaves alone a
// modem connection that ended with the serial port's close (no escape, no "ATH" before its dial). Either way the
// run dials its plant through the modem and collects it. A run that owns the line before it could end the connection
// keeps out the start of remote operation that the connect had armed, and a close of the program while the run ends
// the connection ends the run there.
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"

#include "archive/frmgrafick.h"
#include "phonebook/frmtelefon.h"

#include "archive/OpenArchive.h"
#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"
#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBook.h"

#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using kovar::Variant;
using kovartest::waitUntil;

namespace {

enum class Before { DirectTcpConnection, ModemConnectionEndedByClosingCom1, ModemConnectionStillOnLine };

struct OpenLineCase {
    const char* name;
    Before before;
    bool hangsUp; // the run's first bytes on the serial line are the hang-up's escape and "ATH"

    friend void PrintTo(const OpenLineCase& c, std::ostream* os) { *os << c.name; }
};

class OpenLineTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        const QString drives = home.filePath(QStringLiteral("drives"));
        ASSERT_TRUE(QDir().mkpath(drives));
        qputenv("KOVAR_DRIVES", QFile::encodeName(drives));
        kovar::resetPhoneBook();
        modem.config().connectDelayMs = 20;
        // A modem that takes "+++" without guard times: the terminal keeps none before its first "+++".
        modem.config().guardBeforeMs = 0;
        modem.config().guardAfterMs = 0;
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
        sim::chain(plant, {&plantController});
        config.initDelayMs = 300;
        config.initRetryMs = 800;
        config.gapMs = 20;
        player = std::make_unique<sim::DownloadPlayer>(controller, config);
        ASSERT_TRUE(startWithPortOpen());
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
        kovar::settings().terminal.firstVisibleEntry = Variant::fromInteger(0);
        kovar::settings().terminal.selectedRow = -1;

        // Entry 1, a modem plant whose newest day is complete: the run fetches today.
        const QString file = home.filePath(QStringLiteral("nord.dat"));
        kovartest::writeNewArchive(file, 30, 2014, QDate(2014, 3, 14), [](kovar::OpenArchive& a) {
            a.value(0, 3, 14, 1, 1) = 1;
            a.value(0, 3, 14, 96, 1) = 1;
        });
        kovar::PhoneBookRecord& r = kovar::phoneBook()[1];
        r.Name = Variant::fromBytes("Anlage Nord");
        r.Number = Variant::fromBytes("0531123");
        r.CollectMode = 8;
        r.QuarterHourFile = Variant::fromText(file);
        ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                              kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())));
        kovar::resetPhoneBook();
        platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
    }
    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_DRIVES");
    }

    // A dial by hand, long ago as far as the terminal knows (its CONNECT asks nothing): the modem is on line.
    void modemConnectedByHand()
    {
        kovar::moduleState().dialAgeTicks = 1000;
        window->link.SendToController("ATD4711\r");
        ASSERT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Online; }));
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
    }

    sim::HayesModem modem;
    sim::SimController controller;
    sim::SimController plantController;
    sim::DownloadPlayer::Config config;
    std::unique_ptr<sim::DownloadPlayer> player;
};

class OpenLineCaseTest : public OpenLineTest, public ::testing::WithParamInterface<OpenLineCase> {};

TEST_P(OpenLineCaseTest, TheRunEndsAnOpenConnectionAndOnlyAnOpenOneBeforeItsDial)
{
    const OpenLineCase& c = GetParam();
    frmTerminal& w = *window;
    frmtelefon& book = openPhoneBook();
    switch (c.before) {
    case Before::DirectTcpConnection:
        ASSERT_TRUE(connectSocket());
        break;
    case Before::ModemConnectionEndedByClosingCom1:
        ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
        w.mnuOpen_Click();
        ASSERT_FALSE(w.MSComm1.portOpen());
        w.mnuOpen_Click();
        ASSERT_TRUE(w.MSComm1.portOpen());
        // The modem drops the call as the port closes, as a modem set to follow the port does.
        modem.restart();
        break;
    case Before::ModemConnectionStillOnLine:
        ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
        break;
    }
    serialSent.clear();
    tcpSent.clear();
    // The socket as the run's dial finds it.
    bool socketOpenAtTheDial = false;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &w, [&](const QByteArray& bytes) {
        if (bytes.toLower().startsWith("atd"))
            socketOpenAtTheDial = w.Winsock1.state() != platform::TcpSocket::Closed;
    });

    book.comautohol->click();
    book.comstart->click();
    ASSERT_TRUE(waitUntil([&] { return book.scheduler.startState == 2; }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();

    const QByteArray run = serialSent.bytes();
    const qsizetype dial = run.indexOf("atd0531123\r");
    ASSERT_GE(dial, 0) << sim::Recorder::readable(run).toStdString();
    const QByteArray beforeDial = run.left(dial);
    if (c.hangsUp) {
        EXPECT_TRUE(beforeDial.startsWith("+++")) << sim::Recorder::readable(run).toStdString();
        EXPECT_TRUE(beforeDial.contains("ATH\r")) << sim::Recorder::readable(run).toStdString();
    } else {
        EXPECT_EQ(beforeDial, QByteArray()) << sim::Recorder::readable(run).toStdString();
    }
    EXPECT_FALSE(socketOpenAtTheDial) << "the run dialled beside an open TCP/IP connection";
    EXPECT_EQ(w.Winsock1.state(), platform::TcpSocket::Closed);
    EXPECT_EQ(tcpSent.bytes(), QByteArray()) << "sent into the TCP/IP connection";
    EXPECT_EQ(modem.lastDialled(), QByteArray("0531123"));
    EXPECT_TRUE(player->finished()) << "the run collected the plant";
}

// A connect armed the start of remote operation (Timer4), and before its tick a run falls due while the modem
// initialisation still waits for its modem: the run owns the line but cannot hang up yet. With the automatic start off,
// Timer4's question does not open inside the run, and nothing of a remote-operation start goes out.
TEST_F(OpenLineTest, TheRemoteOperationQuestionNeverOpensInsideARun)
{
    frmTerminal& w = *window;
    frmtelefon& book = openPhoneBook();
    ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
    int timer4Ticks = 0;
    QObject::connect(&w.Timer4, &platform::FormTimer::tick, [&timer4Ticks] { ++timer4Ticks; });
    // The run armed as the start panel arms it; its ticks come from here only.
    book.scheduler.arm(1, kovar::CollectionScheduler::kLastEntry);
    const kovartest::OnceSent fallsDue(serialSent, "AT\r", [&] {
        w.startTimer4();
        book.Timer2_Timer();
    });
    w.modinit_Click();
    ASSERT_TRUE(waitUntil([&] { return fallsDue.ran && !w.Timer6.enabled() && !w.Timer4.enabled(); }));

    EXPECT_GE(timer4Ticks, 1);
    EXPECT_TRUE(kovar::ControllerOperationGate::instance().busy()) << "the run owns the line";
    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(w.link.fields.remoteActive);
    EXPECT_FALSE(serialSent.contains("FERNBED"));
    book.abbruch->click();
}

// The program is closed while the run's first tick hangs up the connection the user left open (its wait for the
// modem's answer to the escape). The close goes through; the run takes no entry after it: no evaluation window, no
// dial, and the files keep the close's cleared collection, so that the next start resumes nothing.
TEST_F(OpenLineTest, ACloseDuringTheRunsHangUpEndsTheRunThere)
{
    frmTerminal& w = *window;
    frmtelefon& book = openPhoneBook();
    ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
    serialSent.clear();
    w.link.txtterm.clear();
    const kovartest::OnceSent close(serialSent, "+++", [&w] { w.close(); });
    book.comautohol->click();
    book.comstart->click();
    ASSERT_TRUE(waitUntil([&] { return !endCalls.empty(); }, 60000));
    ASSERT_TRUE(close.ran);

    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("lade Datei von"))) << "the run took an entry";
    EXPECT_EQ(frmgrafick::loaded(), nullptr);
    EXPECT_FALSE(serialSent.bytes().toLower().contains("atd"));
    EXPECT_FALSE(book.Timer2.enabled());
    EXPECT_EQ(readStoredSettings().network.autoCollectIndex.toInt(-1), 0) << "the next start would resume the run";
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OpenLineCaseTest,
    ::testing::Values(OpenLineCase{"DirectTcpConnection", Before::DirectTcpConnection, false},
                      OpenLineCase{"ModemConnectionEndedByClosingCom1", Before::ModemConnectionEndedByClosingCom1, false},
                      OpenLineCase{"ModemConnectionStillOnLine", Before::ModemConnectionStillOnLine, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
