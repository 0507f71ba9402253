// Dialing from the phone book end to end: a "telefon.par" written by the test, a row selected and "Wählen" pressed,
// against the simulated modem on a pty, the simulated operator pool and plants on TCP (reached through the pool-host
// and port seams), and the login of a plant on its telnet port.
#include "support/LinkedFrameFixture.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/PlantLogin.h"
#include "controller-sim/SilentPort.h"
#include "controller-sim/SimController.h"

#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"

#include "support/FileChecks.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using kovar::Variant;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QString kStartQuestion = QStringLiteral("Soll die Fernbedienung gestartet werden");
const QByteArray kNow = "11.12.2024 09:30:05";

// The rows of the test's phone book.
enum Row { ModemPlant = 0, PoolPlant = 1, HostPlant = 2, LoginPlant = 3 };

class DialingTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        kovar::resetPhoneBook();
        modem.config().connectDelayMs = 20;
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
        qputenv("KOVAR_POOL_HOST", "127.0.0.1");
    }

    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        for (const char* name : {"KOVAR_POOL_HOST", "KOVAR_TCP23", "KOVAR_TCP24", "KOVAR_TCP1100"})
            qunsetenv(name);
    }

    static void mapRemotePort(int remote, quint16 local)
    {
        qputenv(QByteArray("KOVAR_TCP") + QByteArray::number(remote), QByteArray::number(local));
    }

    // Starts the terminal on its port, writes the phone book and the settings its settings area shows.
    frmTerminal& begin(const std::function<void(kovar::TerminalSettings&, kovar::NetworkSettings&)>& settings = {})
    {
        EXPECT_TRUE(startWithPortOpen());
        modem.restart();
        controller.restart();
        kovar::TerminalSettings& t = kovar::settings().terminal;
        kovar::NetworkSettings& n = kovar::settings().network;
        t.remoteAutoStart = Variant::fromInteger(0);
        t.usePrefix = Variant::fromInteger(0);
        t.dialPrefix = Variant::fromText(QStringLiteral("01019"));
        t.selectedRow = -1;
        t.firstVisibleEntry = Variant::fromInteger(0);
        n.defaultTcpPort = Variant::fromText(QStringLiteral("23"));
        n.useOperatorTelnet = Variant::fromInteger(0);
        n.loginUser = Variant::fromText(QStringLiteral("service"));
        n.loginPassword = Variant::fromText(QStringLiteral("geheim"));
        n.autoLogin = Variant::fromBoolean(true);
        if (settings)
            settings(t, n);

        protocol = home.filePath(QStringLiteral("anlage.txt"));
        EXPECT_TRUE(kovartest::writeFileBytes(protocol, "neu angelegt am:  11.12.2024\r\n"));
        auto entry = [this](Row row, const char* name, const char* number, const char* remarks) {
            kovar::PhoneBookRecord& r = kovar::phoneBook()[row];
            r.Name = Variant::fromBytes(name);
            r.Number = Variant::fromBytes(number);
            r.Remarks = Variant::fromBytes(remarks);
            r.ProtocolFile = Variant::fromText(protocol);
            r.Snapshot = Variant::fromBytes(QByteArray("Bild ") + name);
        };
        entry(ModemPlant, "Anlage Modem", "0 57 21, 123", "Modemzugang");
        entry(PoolPlant, "Anlage Pool", "0 44 12", "über Voltaris");
        entry(HostPlant, "Anlage Netz", "127.0.0.1", "port 1100");
        entry(LoginPlant, "Anlage Login", "127.0.0.1", "Zugang port 23");
        EXPECT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                              kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())));
        kovar::resetPhoneBook();
        platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 30, 5)));
        return *window;
    }

    // Selects a row with the mouse and presses "Wählen".
    void dial(frmtelefon& book, Row row)
    {
        QTest::mouseClick(book.Picture1[row], Qt::LeftButton);
        ASSERT_EQ(kovar::moduleState().selectedEntryIndex, int(row));
        // The protocol file of the selected entry takes entries.
        kovar::moduleState().protocolFilePath = protocol;
        kovar::moduleState().protocolFileValid = true;
        book.Command1->click();
    }

    // The operator's pool on this machine: its first modem refuses the connect, the second connects its dial.
    static std::unique_ptr<sim::ModemPool> poolWhoseFirstModemRefuses()
    {
        auto pool = std::make_unique<sim::ModemPool>(QList<quint16>{0, 0});
        pool->setRefusing(0, true);
        pool->modem(1).config().connectDelayMs = 20;
        mapRemotePort(23, pool->port(0));
        mapRemotePort(24, pool->port(1));
        return pool;
    }

    QString terminal() const { return window->link.txtterm.text(); }
    QByteArray protocolBytes() const { return kovartest::fileBytes(protocol); }

    sim::HayesModem modem;
    sim::SimController controller;
    QString protocol;
};

// --- local modem ---------------------------------------------------------------------------------------------------

TEST_F(DialingTest, ModemDialSendsTheNumberAndTheConnectStartsRemoteOperation)
{
    struct Case {
        const char* name;
        bool prefixTicked;
        const char* prefix;
        QByteArray dialled; // empty: refused
    };
    for (const Case& c : {Case{"number as it stands", false, "01019", "0 57 21, 123"},
                          Case{"prefix ticked", true, "01019", "010190 57 21, 123"},
                          Case{"prefix with a command in it", true, "0;ATZ", ""}}) {
        SCOPED_TRACE(c.name);
        frmTerminal& w = begin([&](kovar::TerminalSettings& t, kovar::NetworkSettings&) {
            t.usePrefix = Variant::fromInteger(c.prefixTicked ? 1 : 0);
            t.dialPrefix = Variant::fromBytes(c.prefix);
        });
        frmtelefon& book = openPhoneBook();
        w.setPanelText(QStringLiteral("projekt"), QStringLiteral("offline"));
        if (!c.dialled.isEmpty())
            dialogs->expectMessage(kStartQuestion, MsgResult::No);

        dial(book, ModemPlant);

        if (c.dialled.isEmpty()) {
            EXPECT_EQ(terminal(), QStringLiteral("\r\nAnwahl abgebrochen: ungültige Voreinwahl\r\n"));
            EXPECT_EQ(sentOnSerial(), QByteArray());
            EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));
            EXPECT_TRUE(book.isLoaded()) << "the phone book stays open to mend the prefix";
            window.reset();
            continue;
        }
        EXPECT_FALSE(book.isLoaded()) << "a dial closes the phone book";
        EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage Modem"));
        EXPECT_EQ(kovar::moduleState().projectName, QStringLiteral("Anlage Modem"));
        EXPECT_EQ(w.txtsnapshot->toPlainText(), QStringLiteral("Bild Anlage Modem"));
        // The modem's CONNECT: Chr(17) to the plant, and the main window's Timer4 asks about remote operation.
        ASSERT_TRUE(waitUntil([&] { return controller.keysReceived().contains('\x11'); }));
        ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer4.enabled(); }));
        EXPECT_EQ(protocolBytes(), "neu angelegt am:  11.12.2024\r\n\r\n\r\n" + kNow + "  Anwahl: atd" + c.dialled
                                       + " \r\n" + kNow + "  CONNECT ");
        EXPECT_EQ(modem.lastDialled(), c.dialled);
        EXPECT_EQ(sentOnSerial(), "atd" + c.dialled + "\r\x11");
        window.reset();
    }
}

// Whatever an earlier attempt left running stops with a new dial: it cannot close or retry the new connection.
TEST_F(DialingTest, NewDialStopsTheWatchdogsOfAnEarlierAttempt)
{
    frmTerminal& w = begin();
    frmtelefon& book = openPhoneBook();
    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    for (platform::FormTimer* timer : {&w.Timer23, &w.Timer24, &book.Timer4, &book.Timer14, &book.Timer15})
        timer->setEnabled(true);

    dial(book, ModemPlant);

    for (platform::FormTimer* timer : {&w.Timer23, &w.Timer24, &book.Timer4, &book.Timer14, &book.Timer15})
        EXPECT_FALSE(timer->enabled());
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
}

// A dial chosen while the modem is still online (its CONNECT came, no hang-up since) hangs it up first: the dial string
// goes to the modem in command mode, never into the connection as text for the controller.
TEST_F(DialingTest, ADialWhileTheModemIsOnlineHangsItUpFirst)
{
    modem.config().guardBeforeMs = 0;
    modem.config().guardAfterMs = 0;
    frmTerminal& w = begin();
    frmtelefon& book = openPhoneBook();
    // The collection keeps the phone book open for the second dial.
    kovar::moduleState().autoCollectBusy = true;
    book.Timer99.setEnabled(false);
    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    dial(book, ModemPlant);
    ASSERT_TRUE(waitUntil([&] {
        return dialogs->pending() == 0
               && w.link.connection(kovar::LinkLine::Serial).modemOnline();
    }));

    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    dial(book, ModemPlant);
    ASSERT_TRUE(waitUntil([&] {
        return dialogs->pending() == 0
               && w.link.connection(kovar::LinkLine::Serial).modemOnline();
    }));

    const QByteArray serial = sentOnSerial();
    const qsizetype second = serial.lastIndexOf("atd");
    EXPECT_EQ(serial.count("atd0 57 21, 123\r"), 2) << sim::Recorder::readable(serial).toStdString();
    EXPECT_TRUE(serial.left(second).endsWith("+++ATH\r")) << sim::Recorder::readable(serial).toStdString();
    EXPECT_EQ(modem.commands().mid(modem.commands().size() - 2),
              (QList<QByteArray>{QByteArrayLiteral("ATH"), QByteArrayLiteral("ATD0 57 21, 123")}));
}

// --- a dial that finds the line owned ----------------------------------------------------------------------------

kovar::ControllerOperationGate& gate()
{
    return kovar::ControllerOperationGate::instance();
}

// `seconds` of the program's time pass, counted by a timer of the same kind as its own.
bool programSecondsPass(int seconds)
{
    int ticks = 0;
    platform::FormTimer nominal(100, true);
    QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
    return waitUntil([&] { return ticks >= seconds * 10; }, 60000);
}

bool showsTheDialWaits(const frmtelefon& book)
{
    return book.labwaehlen && book.labwaehlen->isVisibleTo(book.form())
        && book.labwaehlen->text() == frmtelefon::DialWaitsText;
}

// "Wählen" while a hang-up owns the line: the dial waits, and the phone book says so, also once it was closed and
// opened again. Another row clicked meanwhile is not what is dialled: once the hang-up has let the line go, the row
// "Wählen" was pressed for goes out, and the phone book's word goes with the wait.
TEST_F(DialingTest, ADialThatWaitsKeepsItsEntryAndThePhoneBookShowsItWaits)
{
    frmTerminal& w = begin();
    mapRemotePort(1100, plant.port());
    frmtelefon& book = openPhoneBook();
    EXPECT_FALSE(showsTheDialWaits(book));
    kovar::ControllerOperationGate::Hold hangUp = gate().tryAcquire(QStringLiteral("frmTerminal.mnuHangUp_Click"));
    hangUp.brief();

    dial(book, ModemPlant);
    EXPECT_TRUE(showsTheDialWaits(book));
    EXPECT_TRUE(book.isLoaded()) << "the phone book stays open while its dial waits";
    // Another row is clicked, and the phone book is closed and opened again.
    QTest::mouseClick(book.Picture1[HostPlant], Qt::LeftButton);
    ASSERT_EQ(kovar::moduleState().selectedEntryIndex, int(HostPlant));
    book.cmdOK->click();
    ASSERT_FALSE(book.isLoaded());
    frmtelefon& again = frmtelefon::instance().loadToShow();
    again.form()->show();
    EXPECT_TRUE(showsTheDialWaits(again)) << "opened again, it still says that the dial waits";
    EXPECT_EQ(sentOnSerial(), QByteArray());

    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    hangUp.release();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer4.enabled(); }));

    EXPECT_EQ(modem.lastDialled(), QByteArray("0 57 21, 123"));
    EXPECT_EQ(sentOnSerial(), QByteArray("atd0 57 21, 123\r\x11"));
    EXPECT_EQ(plant.sessions(), 0) << "the row clicked meanwhile is not dialled";
    EXPECT_EQ(kovar::moduleState().projectName, QStringLiteral("Anlage Modem"));
    EXPECT_FALSE(book.dialWaiting());
    if (book.isLoaded()) {
        EXPECT_FALSE(showsTheDialWaits(book));
    }
}

// "Wählen" while the line is owned by what the dial can neither wait for nor end: a controller reset's re-login, a
// collection run, the modem search, or an operation on the line the dial does not replace (a stream on COM1 for a
// plant over TCP/IP, one on the socket for a modem dial, whose dial would close the socket). The busy text says so,
// the phone book shows no waiting dial, and nothing is dialled when the owner lets the line go.
struct OwnerCase {
    const char* name;
    QString holder;
    std::optional<kovar::LinkLine> bound;
    Row row;

    friend void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }
};

class DialBehindAnOwnerTest : public DialingTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(DialBehindAnOwnerTest, IsRefusedWithTheBusyText)
{
    const OwnerCase& c = GetParam();
    frmTerminal& w = begin();
    mapRemotePort(1100, plant.port());
    frmtelefon& book = openPhoneBook();
    kovar::ControllerOperationGate::Hold owner = gate().tryAcquire(c.holder);
    if (c.bound)
        owner.endsWithConnection(*c.bound);
    dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);

    dial(book, c.row);
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_FALSE(showsTheDialWaits(book));
    EXPECT_FALSE(owner.connectionEnded()) << "the owner goes on";

    owner.release();
    // Long enough for a dial that waited: its dial string, or its connect.
    ASSERT_TRUE(programSecondsPass(2));
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_EQ(modem.lastDialled(), QByteArray());
    EXPECT_EQ(plant.sessions(), 0);
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_FALSE(book.dialWaiting());
    EXPECT_NE(w.panelText(QStringLiteral("projekt")).left(10), QStringLiteral("angewählt:"));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, DialBehindAnOwnerTest,
    ::testing::Values(
        OwnerCase{"ReLogin", QStringLiteral("frmiepcore.Commandreset_Click"), std::nullopt, ModemPlant},
        OwnerCase{"CollectionRun", QStringLiteral("frmtelefon.Timer2_Timer"), std::nullopt, HostPlant},
        OwnerCase{"ModemSearch", QStringLiteral("frmTerminal.Timer11_Timer"), std::nullopt, ModemPlant},
        OwnerCase{"StreamOnCom1ForAPlantOverTcp", QStringLiteral("frmTerminal.mnusendtext_Click"),
                  kovar::LinkLine::Serial, HostPlant},
        OwnerCase{"StreamOnTheSocketForAModemDial", QStringLiteral("frmTerminal.mnusendtext_Click"),
                  kovar::LinkLine::Tcp, ModemPlant}),
    [](const auto& info) { return std::string(info.param.name); });

// --- operator pool -------------------------------------------------------------------------------------------------

TEST_F(DialingTest, PoolDialRetriesOnTheSecondModemAndDialsTheChosenEntry)
{
    frmTerminal& w = begin([](kovar::TerminalSettings& t, kovar::NetworkSettings& n) {
        n.useOperatorTelnet = Variant::fromInteger(1);
        t.usePrefix = Variant::fromInteger(1);
    });
    const std::unique_ptr<sim::ModemPool> pool = poolWhoseFirstModemRefuses();
    sim::Recorder poolSent;
    poolSent.attach(pool->endpoint(1));
    frmtelefon& book = openPhoneBook();
    ASSERT_TRUE(book.txtprestrcheck->isChecked());
    // Another entry is selected in the half second before the pool modem dials.
    bool reselected = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        frmtelefon& b = frmtelefon::instance();
        if (!reselected && b.Timer14.enabled() && b.isLoaded()) {
            reselected = true;
            b.Picture1_Click(HostPlant);
        }
    });
    probe.start();
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    dial(book, PoolPlant);
    EXPECT_FALSE(book.isLoaded());
    EXPECT_EQ(w.Winsock1.remotePort(), 23);
    EXPECT_EQ(w.Winsock1.remoteHost(), QStringLiteral("127.0.0.1"));

    ASSERT_TRUE(waitUntil([&] { return poolSent.contains("\r"); }, 30000)) << terminal().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; })) << "the remote modem's CONNECT starts Timer4";
    EXPECT_TRUE(reselected);
    EXPECT_EQ(w.Winsock1.remotePort(), 24);
    EXPECT_EQ(poolSent.bytes().left(poolSent.bytes().indexOf('\r') + 1), QByteArray("\x11" "atd0 44 12\r"))
        << "no prefix through the pool, and the entry the dial chose";
    EXPECT_EQ(pool->modem(1).lastDialled(), QByteArray("0 44 12"));

    const QString text = terminal();
    const QStringList pieces = {
        QStringLiteral("\r\nVerbindungsversuch mit: Voltaris Modem1 "),
        QStringLiteral("\r\nVersuch fehlgeschlagen"),
        QStringLiteral("\r\nVerbindungsversuch mit: Voltaris Modem2 "),
        QStringLiteral("\nVerbindung zum Voltaris-Modem hergestellt!\r\n"),
        QStringLiteral("\r\nModemanwahl: (Bitte auf CONNECT warten, ca. 30s)\r\n"
                       "Um die Fernbedienung später zu beenden, bitte blauen Button --durchgestrichenes FB-- "
                       "betätigen!\r\n"),
        QStringLiteral("CONNECT 9600"),
    };
    qsizetype at = 0;
    for (const QString& piece : pieces) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << " in " << text.toStdString();
        at = found + piece.size();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Bitte nochmal"))) << text.toStdString();

    EXPECT_EQ(protocolBytes(), "neu angelegt am:  11.12.2024\r\n"
                               "\r\n\r\n" + kNow + "  Verbindungsversuch mit: Voltaris Modem1 "
                               "\r\n\r\n" + kNow + "  Verbindungsversuch mit: Voltaris Modem2 "
                               "\r\n" + kNow + "  CONNECT "
                               "\r\n\r\n" + kNow + "  Anwahl: atd0 44 12 "
                               "\r\n" + kNow + "  CONNECT ");
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage Pool"));
    EXPECT_EQ(kovar::settings().terminal.usePrefix, Variant::fromInteger(0));
    EXPECT_FALSE(frmtelefon::instance().ensureLoaded().txtprestrcheck->isChecked());
}

// What the user chose in the phone book and handed over with the dial's "OK" stays through a dial by the pool: the
// dial's timers and the connect (which reads the telnet box) load the phone book again, hidden, and such a load keeps
// the records of the run. The visualisation file typed into the entry without saving starts, and a name typed into
// another row is still there.
TEST_F(DialingTest, APoolDialKeepsWhatTheUserChoseWithoutSaving)
{
    frmTerminal& w = begin([](kovar::TerminalSettings&, kovar::NetworkSettings& n) {
        n.useOperatorTelnet = Variant::fromInteger(1);
    });
    const std::unique_ptr<sim::ModemPool> pool = poolWhoseFirstModemRefuses();
    const QString program = home.filePath(QStringLiteral("anlage-vis"));
    ASSERT_TRUE(kovartest::writeFileBytes(program, "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    frmtelefon& book = openPhoneBook();
    // The list's last column shows each entry's visualisation file.
    book.HScroll1->setValue(3);
    QTest::mouseClick(book.txtversch[PoolPlant], Qt::LeftButton);
    book.txtversch[PoolPlant]->setText(program);
    book.nam1[4]->setText(QStringLiteral("Neue Anlage"));
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    dial(book, PoolPlant);
    ASSERT_TRUE(waitUntil([&] { return pool->modem(1).carrier() && dialogs->pending() == 0; }, 30000))
        << terminal().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !frmtelefon::instance().isLoaded(); }));

    w.tbrButton(QStringLiteral("visualstart"))->trigger();
    EXPECT_EQ(kovar::moduleState().visualisationPath, program);
    EXPECT_GT(w.visualisation.visualisationPid, 0) << "the visualisation did not start";
    EXPECT_EQ(kovar::phoneBook()[4].Name.toString(), QStringLiteral("Neue Anlage"));
}

// --- direct TCP/IP -------------------------------------------------------------------------------------------------

TEST_F(DialingTest, DirectDialToASilentPortGivesUpAfterTenSeconds)
{
    frmTerminal& w = begin([](kovar::TerminalSettings& t, kovar::NetworkSettings&) {
        t.commSettings = Variant::fromText(QStringLiteral("19200,n,8,1"));
    });
    sim::SilentPort silent;
    mapRemotePort(1100, silent.port());
    frmtelefon& book = openPhoneBook();

    dial(book, HostPlant);
    EXPECT_EQ(w.Winsock1.remotePort(), 1100);

    ASSERT_TRUE(waitUntil([&] { return !frmtelefon::instance().Timer4.enabled(); }));
    EXPECT_EQ(terminal(), QStringLiteral("\r\nVerbindungsversuch mit: 127.0.0.1..........\r\nVersuch fehlgeschlagen"));
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_FALSE(frmtelefon::instance().ipLogin.loginWindowOpen) << "port 1100 opens no login window";
}

TEST_F(DialingTest, BadPortTextIsRefused)
{
    frmTerminal& w = begin();
    frmtelefon& book = openPhoneBook();
    book.mdexport->setText(QStringLiteral("abc"));
    kovar::phoneBook()[LoginPlant].Remarks = Variant::fromBytes("ohne Port");

    dial(book, LoginPlant);

    EXPECT_EQ(terminal(), QStringLiteral("\r\nUngültige Portnummer: abc\r\n"));
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_FALSE(book.Timer4.enabled());
}

// --- login -----------------------------------------------------------------------------------------------------------

class LoginTest : public DialingTest {
protected:
    void SetUp() override
    {
        DialingTest::SetUp();
        loginConfig.user = "service";
        loginConfig.password = "geheim";
        loginConfig.promptDelayMs = platform::FormTimer::scaled(300);
        loginConfig.passwordPromptDelayMs = platform::FormTimer::scaled(300);
        plantLogin.config() = loginConfig;
        mapRemotePort(23, plant.port());
        mapRemotePort(1100, plant.port());
    }

    // What one tick of the login window left behind.
    struct TickState {
        bool userPrompt, passwordPrompt, userSent, passwordSent, timer4;
    };
    void recordTicks(frmTerminal& w)
    {
        QObject::connect(&frmtelefon::instance().Timer20, &platform::FormTimer::tick, &w, [this, &w] {
            const kovar::ModuleState& ms = kovar::moduleState();
            ticks.push_back({ms.usernamePromptSeen, ms.passwordPromptSeen, ms.usernameSent, ms.passwordSent,
                             w.Timer4.enabled()});
        });
    }
    static int firstTick(const std::vector<TickState>& ticks, bool TickState::*field)
    {
        for (std::size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i].*field)
                return int(i);
        return -1;
    }

    sim::PlantLogin::Config loginConfig;
    sim::PlantLogin plantLogin;
    sim::SimController plantController;
    std::vector<TickState> ticks;
};

TEST_F(LoginTest, PromptsAreAnsweredTickByTickAndRemoteOperationFollows)
{
    sim::chain(plant, {&plantLogin, &plantController});
    frmTerminal& w = begin();
    w.testwindow_Click();
    frmtelefon& book = openPhoneBook();
    recordTicks(w);
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    dial(book, LoginPlant);
    EXPECT_TRUE(book.ipLogin.loginWindowOpen);
    EXPECT_EQ(book.ipLogin.phoneBookWaitTicks, 80);

    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_EQ(plantLogin.state(), sim::PlantLogin::State::LoggedIn);
    EXPECT_EQ(plantLogin.enteredUser(), QByteArray("service"));
    EXPECT_EQ(plantLogin.enteredPassword(), QByteArray("geheim"));

    // The user name goes at the first tick that finds its prompt, the password at the first that finds its own, and
    // Timer4 comes on one tick after the password.
    const int user = firstTick(ticks, &TickState::userPrompt);
    const int password = firstTick(ticks, &TickState::passwordPrompt);
    const int passwordSent = firstTick(ticks, &TickState::passwordSent);
    ASSERT_GE(user, 0);
    ASSERT_GT(password, user) << "the password prompt follows the user name";
    EXPECT_TRUE(ticks[std::size_t(user)].userSent);
    EXPECT_EQ(passwordSent, password);
    ASSERT_LT(std::size_t(passwordSent) + 1, ticks.size());
    EXPECT_FALSE(ticks[std::size_t(passwordSent)].timer4);
    EXPECT_TRUE(ticks[std::size_t(passwordSent) + 1].timer4);
    EXPECT_FALSE(frmtelefon::instance().Timer20.enabled());

    // The test window shows the user name and hides every character of the password.
    const QString testWindow = w.link.txttest10.text();
    EXPECT_TRUE(testWindow.contains(QStringLiteral("        out: 115 s\r\n        out: 101 e\r\n")));
    EXPECT_EQ(testWindow.count(QStringLiteral("        out: *\r\n")), 7);
    EXPECT_FALSE(testWindow.contains(QStringLiteral("out: 103 g")));
}

TEST_F(LoginTest, WindowWithoutPromptsEndsByTime)
{
    struct Case {
        const char* name;
        bool collecting; // the collection keeps the phone book open
        bool report;
    };
    for (const Case& c : {Case{"phone book closed after the dial", false, false},
                          Case{"phone book loaded more than 10 s", true, true}}) {
        SCOPED_TRACE(c.name);
        sim::SimController silentPlant;
        sim::chain(plant, {&silentPlant});
        frmTerminal& w = begin();
        frmtelefon& book = openPhoneBook();
        kovar::moduleState().autoCollectBusy = c.collecting;
        if (c.collecting) {
            // The collection's phone book has been open for a while when it dials; arming the collection stopped
            // its automatic close.
            book.Timer99.setEnabled(false);
            ASSERT_TRUE(waitUntil([&] { return w.secondsCounter > 10; }));
        } else {
            // Held at what the load set: a loaded machine drops more of the 100-ms ticks than of the seconds.
            w.Timerglobal.setEnabled(false);
        }

        dial(book, LoginPlant);
        ASSERT_TRUE(waitUntil([&] { return plant.isOpen(); }));
        ASSERT_TRUE(waitUntil([&] {
            frmtelefon& b = frmtelefon::instance();
            return b.isLoaded() && !b.Timer20.enabled() && !b.ipLogin.loginWindowOpen;
        }));
        EXPECT_TRUE(terminal().contains(QStringLiteral("Verbindung hergestellt"))) << terminal().toStdString();
        EXPECT_EQ(terminal().contains(QStringLiteral("keine User/Password Abfrage\r\n")), c.report)
            << terminal().toStdString();
        EXPECT_FALSE(w.Timer4.enabled());
        EXPECT_TRUE(dialogs->shown().isEmpty());
        window.reset();
    }
}

// The login prompts are the socket's: a "Username:" and a "Password:" that the controller on COM1 writes while the
// login window of a dial to a plant's telnet port is open answer nothing. The plant never asks, so nothing goes to it,
// remote operation does not start, and the window ends by time.
TEST_F(LoginTest, PromptsOnCom1AreNoLoginOfTheSocket)
{
    sim::SimController silentPlant;
    sim::chain(plant, {&silentPlant});
    frmTerminal& w = begin();
    frmtelefon& book = openPhoneBook();
    // The prompts count for 30 s after the connect: that age is held at 0 here, however slowly the machine runs.
    w.Timer9.setEnabled(false);
    w.testwindow_Click();
    dial(book, LoginPlant);
    ASSERT_TRUE(waitUntil([&] {
        frmtelefon& b = frmtelefon::instance();
        return plant.isOpen() && kovar::moduleState().tcpMode && b.isLoaded() && b.Timer20.enabled();
    }));
    // The window's ticks wait until both prompts have been handled.
    frmtelefon::instance().Timer20.setEnabled(false);
    const QByteArray prompts = "\r\nUsername: Password: ";
    const auto handled = [&] {
        qsizetype n = 0;
        for (const QString& line : w.link.txttest10.text().split(QStringLiteral("\r\n")))
            if (!line.isEmpty() && !line.startsWith(QLatin1Char(' ')))
                ++n;
        return n;
    };
    const qsizetype before = handled();
    pty.send(prompts);
    ASSERT_TRUE(waitUntil([&] { return handled() >= before + prompts.size(); }));
    EXPECT_FALSE(kovar::moduleState().usernamePromptSeen);
    EXPECT_FALSE(kovar::moduleState().passwordPromptSeen);
    frmtelefon::instance().Timer20.setEnabled(true);

    ASSERT_TRUE(waitUntil([&] {
        frmtelefon& b = frmtelefon::instance();
        return !b.Timer20.enabled() && !b.ipLogin.loginWindowOpen;
    }));
    EXPECT_FALSE(kovar::moduleState().usernameSent);
    EXPECT_EQ(sim::Recorder::readable(sentOnTcp()).toStdString(), "<8>") << "the connect's Chr(8) only";
    EXPECT_FALSE(w.Timer4.enabled());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// A dial replaces the login state: the login window of a dial to a plant's telnet port answers no prompt on the line
// of the next dial, where the prompts count as seen (no login is expected there).
TEST_F(LoginTest, ANewDialEndsTheLoginWindowOfTheOneBefore)
{
    sim::chain(plant, {&plantLogin, &plantController});
    // The plant takes its time to ask.
    plantLogin.config().promptDelayMs = 3600 * 1000;
    begin();
    frmtelefon& book = openPhoneBook();
    // The collection keeps the phone book open, so that its login window goes on ticking.
    kovar::moduleState().autoCollectBusy = true;
    book.Timer99.setEnabled(false);

    dial(book, LoginPlant);
    // However slowly the connect comes, the window is still open at the next dial.
    book.ipLogin.phoneBookWaitTicks = 30000;
    ASSERT_TRUE(waitUntil([&] { return plant.isOpen(); }));
    ASSERT_TRUE(book.ipLogin.loginWindowOpen);
    // The modem's CONNECT asks about remote operation, as every dial by hand does.
    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    dial(book, ModemPlant);
    EXPECT_FALSE(book.ipLogin.loginWindowOpen);
    // An open window would answer at its first tick; a few are awaited.
    QSignalSpy ticks(&book.Timer20, &platform::FormTimer::tick);
    ASSERT_TRUE(waitUntil([&] { return (ticks.count() >= 5 || !book.Timer20.enabled()) && dialogs->pending() == 0; }));

    const QByteArray serial = sentOnSerial();
    EXPECT_TRUE(serial.startsWith("atd0 57 21, 123\r")) << serial.toStdString();
    EXPECT_FALSE(serial.contains("service")) << serial.toStdString();
    EXPECT_FALSE(serial.contains("geheim"));
    EXPECT_FALSE(tcpSent.contains("service"));
}

// A modem dial that comes before the connect of the dial before it has been handled gives that connect up: it takes
// the TCP/IP mode back from the modem's line no more, and asks nothing about remote operation for a connection the
// dial replaced. The one question is the modem's CONNECT's.
TEST_F(LoginTest, AModemDialGivesUpTheConnectOfTheDialBefore)
{
    sim::chain(plant, {&plantLogin, &plantController});
    frmTerminal& w = begin();
    frmtelefon& book = openPhoneBook();
    // The collection keeps the phone book open for the second dial.
    kovar::moduleState().autoCollectBusy = true;
    book.Timer99.setEnabled(false);
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    // The second dial comes before the event loop has seen the first one's connect.
    dial(book, LoginPlant);
    dial(book, ModemPlant);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer4.enabled(); }));

    EXPECT_FALSE(kovar::moduleState().tcpMode);
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_FALSE(terminal().contains(QStringLiteral("Verbindung hergestellt"))) << terminal().toStdString();
    EXPECT_FALSE(tcpSent.contains("\b")) << "the replaced connect greeted the plant";
    EXPECT_TRUE(sentOnSerial().startsWith("atd0 57 21, 123\r"));
}

// With port 1100 no login is expected: the connect itself starts Timer4.
TEST_F(LoginTest, OtherPortStartsRemoteOperationAtTheConnect)
{
    sim::chain(plant, {&plantController});
    frmTerminal& w = begin();
    frmtelefon& book = openPhoneBook();
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    dial(book, HostPlant);
    EXPECT_FALSE(frmtelefon::instance().ipLogin.loginWindowOpen);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_TRUE(kovar::moduleState().usernamePromptSeen);
    EXPECT_TRUE(kovar::moduleState().passwordPromptSeen);
    EXPECT_EQ(w.Winsock1.remotePort(), 1100);
}

// A plant whose line greets every connect with "CONNECT", dialled by hand: remote operation starts (only a collection
// or a download keeps the greeting from starting it).
TEST_F(LoginTest, APlantGreetingWithConnectStillStartsRemoteOperation)
{
    sim::chain(plant, {&plantController});
    QObject::connect(&plant, &sim::Endpoint::opened, &plantController, [this] { plantController.send("CONNECT\r\n"); });
    begin([](kovar::TerminalSettings& t, kovar::NetworkSettings&) { t.remoteAutoStart = Variant::fromInteger(1); });
    frmtelefon& book = openPhoneBook();

    dial(book, HostPlant);

    ASSERT_TRUE(waitUntil([&] { return plantController.commandLines().contains("FERNBED"); }));
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(LoginTest, MenuSetsUserPasswordAndAutomaticLogin)
{
    frmTerminal& w = begin([](kovar::TerminalSettings&, kovar::NetworkSettings& n) {
        n.autoLogin = Variant::fromBoolean(false);
    });
    frmtelefon& book = openPhoneBook();
    ASSERT_FALSE(book.mnuloginauto->isChecked());
    w.saveeinst();

    dialogs->expectInput(QStringLiteral("User Name IP-Verbindungen"), QStringLiteral("wartung"));
    book.mnuuser->trigger();
    dialogs->expectInput(QStringLiteral("User Name IP-Verbindungen"), QString());
    book.mnuuser->trigger();
    dialogs->expectInput(QStringLiteral("Password IP-Verbindungen"), QStringLiteral("neu"));
    book.mnupass->trigger();
    dialogs->expectInput(QStringLiteral("Password IP-Verbindungen"), QString());
    book.mnupass->trigger();

    const auto& shown = dialogs->shown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].title, QStringLiteral("User Name IP-Verbindungen"));
    EXPECT_EQ(shown[0].defaultText, QStringLiteral("service"));
    EXPECT_FALSE(shown[0].hideInput);
    EXPECT_EQ(shown[1].defaultText, QStringLiteral("wartung"));
    EXPECT_EQ(shown[2].title, QStringLiteral("Password IP-Verbindungen"));
    EXPECT_EQ(shown[2].defaultText, QString()) << "the password is never proposed";
    EXPECT_TRUE(shown[2].hideInput);
    const kovar::NetworkSettings& n = kovar::settings().network;
    EXPECT_EQ(n.loginUser.toString(), QStringLiteral("wartung")) << "an empty answer keeps the user name";
    EXPECT_EQ(n.loginPassword.toString(), QStringLiteral("neu")) << "an empty answer keeps the password";

    book.mnuloginauto->trigger();
    EXPECT_TRUE(n.autoLogin.toBool());
    EXPECT_TRUE(book.mnuloginauto->isChecked());
    book.mnuloginauto->trigger();
    EXPECT_FALSE(n.autoLogin.toBool());
    EXPECT_FALSE(book.mnuloginauto->isChecked());

    // The menus change memory only; the next saveeinst files them, the password in an owner-only lan.par.
    EXPECT_EQ(readStoredSettings().network.loginUser.toString(), QStringLiteral("service"));
    w.saveeinst();
    EXPECT_EQ(readStoredSettings().network.loginUser.toString(), QStringLiteral("wartung"));
    EXPECT_EQ(readStoredSettings().network.loginPassword.toString(), QStringLiteral("neu"));
    EXPECT_EQ(QFile::permissions(home.filePath(QStringLiteral("lan.par"))),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

} // namespace
