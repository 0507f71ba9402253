// A hang-up asked for while the modem search or the modem initialisation talks to COM1, on the running main window
// against a plant over TCP/IP and COM1's far end: it waits for their end and then goes to the connection it was asked
// for, every byte of it to the plant; and a hang-up of the socket ends that connection at once, so that the start of
// remote operation armed for it never goes out. And "Modem initialisieren" while remote operation runs over TCP/IP
// talks to the modem on COM1.
#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include "shared/PhoneBook.h"

#include "support/FileChecks.h"
#include "support/ReadableBytes.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using kovar::Variant;
using kovartest::readable;
using kovartest::waitUntil;

namespace {

const QString kSocketClosed = QStringLiteral("TCP/IP geschl. (0)");

// `seconds` of the program's time pass, counted by a timer of the same kind as its own.
bool programSecondsPass(int seconds)
{
    int ticks = 0;
    platform::FormTimer nominal(100, true);
    QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
    return waitUntil([&] { return ticks >= seconds * 10; }, 60000);
}

class HangUpBehindModemDialogueTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        kovar::resetPhoneBook();
        sim::chain(plant, {&plantController});
    }

    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_TCP1100");
        for (int port = 5; port <= 128; ++port)
            qunsetenv(QByteArray("KOVAR_COM") + QByteArray::number(port));
    }

    // The window with COM1 open and remote operation running on the plant over TCP/IP.
    frmTerminal& remoteOperationOverTcp()
    {
        EXPECT_TRUE(startWithPortOpen());
        frmTerminal& w = *window;
        EXPECT_TRUE(connectSocket());
        w.tbrButton(QStringLiteral("fernbed"))->trigger();
        EXPECT_TRUE(waitUntil([&] {
            return plantController.commandLines().contains("FERNBED") && w.link.fields.remoteActive()
                && tcpSent.contains("FERNBED\r");
        }));
        tcpSent.clear();
        return w;
    }

    // The socket lamp once Timer12 has shown the socket closed.
    bool lampShowsTheSocketClosed() const
    {
        return window->Label5->text() == kSocketClosed && frmTerminal::backColor(window->Picture6) == QColor(255, 0, 0);
    }

    sim::SimController plantController;
    sim::ControllerAnswers plantAnswers{plantController, {}};
};

struct HangUpKey {
    const char* name;
    std::function<void(frmTerminal&)> press;
    QByteArray toPlant;
    bool closesTheSocket;
    friend void PrintTo(const HangUpKey& k, std::ostream* os) { *os << k.name; }
};

class HangUpDuringTheSearchTest : public HangUpBehindModemDialogueTest,
                                  public ::testing::WithParamInterface<HangUpKey> {};

// "Modem suchen" runs through COM1 to COM128, and the hang-up is chosen while it tests the third port. Nothing of the
// hang-up goes out while the search runs (its waits are the search's); once it has ended the plant gets the hang-up
// whole, and the toolbar's key closes the socket, which the lamp shows. None of it goes to COM1.
TEST_P(HangUpDuringTheSearchTest, GoesToThePlantOnceTheSearchHasEnded)
{
    const HangUpKey& key = GetParam();
    frmTerminal& w = remoteOperationOverTcp();
    // Every port from COM2 on is missing: the search runs through all of them without an answer.
    for (int port = 2; port <= 128; ++port)
        mapPort(port, home.filePath(QStringLiteral("no-such-device-%1").arg(port)));
    QObject context;
    bool sentDuringTheSearch = false;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &context, [&](const QByteArray&) {
        if (w.modemDialogue() == frmTerminal::ModemDialogue::Search)
            sentDuringTheSearch = true;
    });
    bool pressed = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &context, [&] {
        if (pressed || !w.link.txtterm.text().contains(QStringLiteral("teste COM3")))
            return;
        pressed = true;
        key.press(w);
    });
    probe.start(1);

    w.modsearch_Click();
    ASSERT_TRUE(waitUntil([&] { return pressed && !w.Timer11.enabled(); }, 60000));
    probe.stop();
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("teste COM128"))) << "the search ran to its end";
    ASSERT_TRUE(waitUntil([&] { return tcpSent.size() >= key.toPlant.size() && w.link.lineFree(); }, 30000))
        << readable(tcpSent.bytes());
    if (key.closesTheSocket) {
        EXPECT_TRUE(waitUntil([&] { return !plant.isOpen() && lampShowsTheSocketClosed(); }));
    }

    EXPECT_FALSE(sentDuringTheSearch);
    EXPECT_EQ(readable(tcpSent.bytes()), readable(key.toPlant));
    EXPECT_FALSE(serialSent.contains("+++") || serialSent.contains("E")) << readable(serialSent.bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HangUpDuringTheSearchTest,
    ::testing::Values(
        // The menu's hang-up talks to the modem it finds on the line in use: over TCP/IP that is the plant.
        HangUpKey{"Menu", [](frmTerminal& w) { w.mnuHangUp->trigger(); }, "EE++++++ATH\r", false},
        // The toolbar's key ends remote operation and closes the socket.
        HangUpKey{"ToolbarKey", [](frmTerminal& w) { w.tbrButton(QStringLiteral("HangUpPhone"))->trigger(); }, "E",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The phone book's first load starts the modem initialisation, and a plant over TCP/IP is dialled at once; the
// initialisation's tick comes right after the connect, and the connect's start of remote operation (without a
// question) waits behind the initialisation, which finds no modem on COM1. The toolbar's hang-up key, pressed while
// the initialisation waits for its first "OK", closes the socket once the initialisation has ended, and the plant
// never gets "FERNBED".
TEST_F(HangUpBehindModemDialogueTest, TheHangUpKeyDuringTheFirstInitialisationEndsTheDialledConnection)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    qputenv("KOVAR_TCP1100", QByteArray::number(plant.port()));
    kovartest::dialSettings(1, false);
    ASSERT_TRUE(kovartest::storePhoneBookRows(home.path(), {{0, "Anlage Netz", "127.0.0.1", "port 1100"}}));
    sentOnSerial();

    // The initialisation's tick comes right after the connect, before the start of remote operation falls due. The key
    // is pressed once the initialisation has written its first "AT" and the start has fallen due; the
    // initialisation's first wait lasts until then, however slow the machine.
    QSignalSpy remoteStartDue(&w.Timer4, &platform::FormTimer::tick);
    bool pressed = false;
    QObject context;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::connected, &context, [&w] {
        w.Timer6.setInterval(1);
        w.Timer6.setEnabled(true);
    });
    QDeadlineTimer giveUp(60000);
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &context, [&] {
        if (w.modemDialogue() == frmTerminal::ModemDialogue::Init && !pressed && !giveUp.hasExpired())
            w.waitTicks.setValue(w.waitTicks.value() + 1);
    });
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &context, [&] {
        if (pressed || w.modemDialogue() != frmTerminal::ModemDialogue::Init || !serialSent.contains("AT\r")
            || remoteStartDue.count() == 0)
            return;
        pressed = true;
        w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
    });
    probe.start(1);

    frmtelefon& book = frmtelefon::instance().loadToShow();
    ASSERT_TRUE(w.Timer6.enabled()) << "the first load starts the initialisation";
    w.Timer6.setEnabled(false);
    book.form()->show();
    QTest::mouseClick(book.Picture1[0], Qt::LeftButton);
    book.Command1->click();

    ASSERT_TRUE(waitUntil([&] { return pressed && !w.Timer6.enabled(); }, 60000));
    probe.stop();
    w.Timer6.setInterval(1000);
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen() && lampShowsTheSocketClosed(); }));
    // Long enough for a start of remote operation: its Ctrl-A, its pause and its command line.
    ASSERT_TRUE(programSecondsPass(4));

    EXPECT_EQ(readable(tcpSent.bytes()), readable("\b")) << "the connect's Chr(8) only";
    EXPECT_FALSE(plantController.commandLines().contains("FERNBED"));
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_EQ(plant.sessions(), 1);
    EXPECT_EQ(readable(serialSent.bytes()), readable("AT\rAT\r")) << "the initialisation ran to its end";
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Modem meldet sich nicht")));
}

// "Modem initialisieren" while remote operation runs on a plant over TCP/IP: the modem on COM1 gets its "AT" lines and
// its init string and answers them; the plant gets nothing, and its remote display stays.
TEST_F(HangUpBehindModemDialogueTest, TheMenusInitialisationTalksToTheModemOnCom1BesideRemoteOperation)
{
    sim::HayesModem modem;
    sim::chain(pty, {&modem});
    frmTerminal& w = remoteOperationOverTcp();
    sentOnSerial();

    w.modinit->trigger();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));

    EXPECT_EQ(readable(sentOnSerial()), readable("AT\rAT\rATe1\r"));
    EXPECT_EQ(modem.commands(), (QList<QByteArray>{"AT", "AT", "ATE1"}));
    EXPECT_TRUE(w.link.txtterm.text().endsWith(QStringLiteral("\r\nModem ist initialisiert\r\n")))
        << w.link.txtterm.text().toStdString();
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_TRUE(w.Picture1->isVisibleTo(&w));
}

} // namespace
