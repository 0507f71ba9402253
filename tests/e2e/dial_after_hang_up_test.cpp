// A dial chosen while the line is still someone else's, on the running main window against the simulated modem on
// COM1 and a plant on TCP/IP: right after "Telefon auflegen" (on a direct TCP/IP link, and on the modem's line), and
// while the phone book's first modem initialisation waits for a modem that never answers. Each hang-up byte reaches
// the line it hangs up, the dial goes out once the line is free, and remote operation follows the dial.
//
// The dial comes at once: the moment the hang-up's first byte reaches the simulator, or the initialisation has written
// its "AT" to COM1.
//
// A dial goes out only to a modem that has hung up: one that does not confirm the hang-up before the dial, or a serial
// port lost while the dial waited, refuses the dial with a box. A dial that waits is kept when the phone book closes.
#include "ModemAndPlantFixture.h"

#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"
#include "support/RemoteScreenText.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/ScreenWriter.h"
#include "controller-sim/SimController.h"

#include "shared/PhoneBook.h"

#include "support/FileChecks.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using kovar::Variant;
using kovartest::waitUntil;
using platform::MsgResult;
using sim::Recorder;

namespace {

using namespace kovartest::modemandplant;

// Watches a hang-up and the dial chosen during it: what the terminal hands to either line, in the order it does, one
// piece per write ("tcp:E com1:atd...<13>"), and whether the hang-up was over when the dial string was written.
class HangUpThenDial {
public:
    explicit HangUpThenDial(frmTerminal& w)
    {
        QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &context_, [this](const QByteArray& bytes) {
            note(QStringLiteral("com1:"), bytes);
            if (bytes.startsWith("atd") && !overAtDial)
                overAtDial = hangUpOver;
        });
        QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &context_,
                         [this](const QByteArray& bytes) { note(QStringLiteral("tcp:"), bytes); });
    }
    QString order() const { return pieces_.join(QLatin1Char(' ')); }

    // Set by the test once the hang-up's call has returned.
    bool hangUpOver = false;
    // Empty while no dial string went out.
    std::optional<bool> overAtDial;

private:
    void note(const QString& line, const QByteArray& bytes) { pieces_ << line + Recorder::readable(bytes); }

    QObject context_;
    QStringList pieces_;
};

class LineTakenDialTest : public kovartest::ModemAndPlantTest {};

// --- "Telefon auflegen" on a direct TCP/IP link, and a modem dial at once ------------------------------------------

struct HangUpKey {
    const char* name;
    std::function<void(frmTerminal&)> press;
    // What the plant gets of the hang-up.
    QByteArray toPlant;
    // The hang-up closes the socket; else the plant's connection stays, as the modem dial leaves it alone.
    bool closesSocket;
    friend void PrintTo(const HangUpKey& k, std::ostream* os) { *os << k.name; }
};

class TcpHangUpThenModemDialTest : public LineTakenDialTest, public ::testing::WithParamInterface<HangUpKey> {};

// Every byte of the hang-up goes to the plant, none to the modem on COM1 (whose "+++" and "ATH" would hang up nothing
// there, or end the dial); the modem dial waits until the hang-up is over, and replaces only COM1's connection.
TEST_P(TcpHangUpThenModemDialTest, HangUpBytesReachThePlantAndTheDialFollowsOnCom1)
{
    const HangUpKey& key = GetParam();
    modemOnCom1();
    frmTerminal& w = begin();
    openPhoneBook();
    ASSERT_NO_FATAL_FAILURE(remoteOperationWith(HostPlant, plantController, "Anlage Netz"));
    frmtelefon& book = showPhoneBook();
    sentOnSerial();
    tcpSent.clear();

    HangUpThenDial watch(w);
    const kovartest::OnceSent dialAtOnce(tcpSent, "E", [&book] { dial(book, OtherModemPlant); });
    // The modem's CONNECT asks about remote operation on the new connection.
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    key.press(w);
    watch.hangUpOver = true;

    ASSERT_TRUE(dialAtOnce.ran);
    ASSERT_TRUE(waitUntil(
        [&] { return modem.carrier() && dialogs->pending() == 0 && plant.isOpen() != key.closesSocket; }))
        << watch.order().toStdString();
    ASSERT_TRUE(watch.overAtDial.has_value()) << "no dial went out: " << watch.order().toStdString();
    EXPECT_TRUE(*watch.overAtDial) << "the dial went out inside the hang-up: " << watch.order().toStdString();
    EXPECT_EQ(Recorder::readable(tcpSent.bytes()), Recorder::readable(key.toPlant));
    EXPECT_EQ(Recorder::readable(sentOnSerial()), Recorder::readable("atd" + kOtherNumber + "\r\x11"))
        << "nothing of the hang-up on COM1";
    EXPECT_EQ(modem.lastDialled(), kOtherNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TcpHangUpThenModemDialTest,
    ::testing::Values(
        // The menu's hang-up talks to the modem it finds on the line: over TCP/IP that is the plant.
        HangUpKey{"Menu", [](frmTerminal& w) { w.mnuHangUp->trigger(); }, "EE++++++ATH\r", false},
        // The toolbar's key ends remote operation and closes the socket.
        HangUpKey{"ToolbarKey", [](frmTerminal& w) { w.tbrButton(QStringLiteral("HangUpPhone"))->trigger(); }, "E",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- "Telefon auflegen" on the modem's line, and "Wählen" at once ---------------------------------------------------

// The modem hears the whole hang-up first: the "E"s that end remote operation, "+++" and "ATH"; the dial string of
// the row chosen meanwhile follows the modem's answer to "ATH", as a command of the modem and not as data inside the
// old connection.
TEST_F(LineTakenDialTest, ModemHangUpThenDialGoesOutAfterTheModemHungUp)
{
    modemOnCom1();
    frmTerminal& w = begin();
    openPhoneBook();
    ASSERT_NO_FATAL_FAILURE(remoteOperationWith(ModemPlant, modemController, "Anlage Nord"));
    frmtelefon& book = showPhoneBook();
    sentOnSerial();
    QSignalSpy dialled(&modem, &sim::HayesModem::dialled);

    HangUpThenDial watch(w);
    const kovartest::OnceSent dialAtOnce(serialSent, "E", [&book] { dial(book, OtherModemPlant); });
    dialogs->expectMessage(kStartQuestion, MsgResult::No);

    w.mnuHangUp->trigger();
    watch.hangUpOver = true;

    ASSERT_TRUE(dialAtOnce.ran);
    ASSERT_TRUE(waitUntil([&] { return modem.carrier() && dialogs->pending() == 0 && serialSent.contains("\x11"); }))
        << watch.order().toStdString();
    EXPECT_EQ(Recorder::readable(sentOnSerial()), Recorder::readable("EE+++ATH\ratd" + kOtherNumber + "\r\x11"));
    ASSERT_TRUE(watch.overAtDial.has_value()) << "no dial went out: " << watch.order().toStdString();
    EXPECT_TRUE(*watch.overAtDial) << "the dial went out inside the hang-up: " << watch.order().toStdString();
    ASSERT_EQ(dialled.count(), 1);
    EXPECT_EQ(dialled.at(0).at(0).toByteArray(), kOtherNumber) << "row 2 is dialled";
    ASSERT_GE(modem.commands().size(), 2);
    EXPECT_EQ(modem.commands().mid(modem.commands().size() - 2), (QList<QByteArray>{"ATH", "ATD" + kOtherNumber}));
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage West"));
}

// --- a modem that may not confirm the hang-up ---------------------------------------------------------------------

// A modem that takes "+++" only after minutes of silence never leaves the connection: every "+++" and "ATH" reaches
// the plant's controller as text, and nothing answers "OK".
constexpr int kEndlessGuardMs = 10 * 60 * 1000;

// The modem on COM1 confirms a hang-up or never leaves its connection; the window and the phone book loaded.
class ModemHangUpTest : public LineTakenDialTest, public ::testing::WithParamInterface<bool> {
protected:
    frmTerminal& beginWithAModemThatHangsUp(bool confirms)
    {
        modemOnCom1();
        if (!confirms)
            modem.config().guardBeforeMs = kEndlessGuardMs;
        frmTerminal& w = begin();
        openPhoneBook();
        return w;
    }
};

// Row 2 connected by the modem, then "Wählen" on row 3: the dial hangs the modem up first, and the phone book, closed
// while that hang-up runs, does not take the dial with it. A modem that confirms the hang-up dials row 3; one that
// does not is not dialled at all (the dial string would reach row 2's controller as text), and a box says why.
class DialOnAModemStillOnlineTest : public ModemHangUpTest {};

TEST_P(DialOnAModemStillOnlineTest, GoesOutOnlyAfterAConfirmedHangUp)
{
    const bool confirms = GetParam();
    frmTerminal& w = beginWithAModemThatHangsUp(confirms);
    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    dial(showPhoneBook(), ModemPlant);
    ASSERT_TRUE(waitUntil([&] {
        return dialogs->pending() == 0
               && w.link.connection(kovar::LinkLine::Serial).modemOnline();
    }));
    frmtelefon& book = showPhoneBook();
    sentOnSerial();

    // The phone book is closed as the first thing handled after the dial's "+++".
    const kovartest::OnceWritten closeTheBook(w.MSComm1, "+++", [&book] { book.cmdOK->click(); });
    if (confirms)
        dialogs->expectMessage(kStartQuestion, MsgResult::No);
    else
        dialogs->expectMessage(frmtelefon::NotHungUpText, MsgResult::OK);
    dial(book, OtherModemPlant);
    ASSERT_TRUE(closeTheBook.ran);
    EXPECT_FALSE(book.isLoaded());
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && w.link.lineFree(); }));

    const QByteArray serial = sentOnSerial();
    if (confirms) {
        EXPECT_EQ(Recorder::readable(serial), Recorder::readable("+++ATH\ratd" + kOtherNumber + "\r\x11"));
        EXPECT_EQ(modem.lastDialled(), kOtherNumber);
        EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage West"));
    } else {
        EXPECT_EQ(Recorder::readable(serial), Recorder::readable("++++++ATH\r")) << "no dial string after the ATH";
        EXPECT_TRUE(modem.carrier()) << "still connected to row 2";
        EXPECT_NE(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage West"));
    }
}

INSTANTIATE_TEST_SUITE_P(Modems, DialOnAModemStillOnlineTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "ThatConfirmsTheHangUp" : "ThatDoesNotConfirmTheHangUp";
});

// "Telefon auflegen" in remote operation with row 2 (its "E"s, then the modem's hang-up: 6.5 s when the modem says
// nothing), and "Wählen" on row 3 while it runs; the phone book is closed at once. The dial waits, and the phone book
// says so, until the hang-up is over: then row 3 is dialled when the modem confirmed it, and otherwise (its own
// hang-up again unconfirmed) a box says that the modem did not hang up, and nothing is dialled.
class DialBehindTheMenusHangUpTest : public ModemHangUpTest {};

TEST_P(DialBehindTheMenusHangUpTest, IsKeptWhenThePhoneBookClosesAndGoesOutOrSaysWhyNot)
{
    const bool confirms = GetParam();
    frmTerminal& w = beginWithAModemThatHangsUp(confirms);
    ASSERT_NO_FATAL_FAILURE(remoteOperationWith(ModemPlant, modemController, "Anlage Nord"));
    frmtelefon& book = showPhoneBook();
    sentOnSerial();

    bool waitShown = false;
    const kovartest::OnceWritten dialAtOnce(w.MSComm1, "E", [&] {
        dial(book, OtherModemPlant);
        waitShown = book.dialWaiting() && book.labwaehlen->isVisibleTo(book.form())
                    && book.labwaehlen->text() == frmtelefon::DialWaitsText;
        book.cmdOK->click();
    });
    if (confirms)
        dialogs->expectMessage(kStartQuestion, MsgResult::No);
    else
        dialogs->expectMessage(frmtelefon::NotHungUpText, MsgResult::OK);

    w.mnuHangUp->trigger();
    ASSERT_TRUE(dialAtOnce.ran);
    EXPECT_TRUE(waitShown) << "the phone book shows that the dial waits";
    EXPECT_FALSE(book.isLoaded());
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && w.link.lineFree() && !book.dialWaiting(); }))
        << Recorder::readable(serialSent.bytes()).toStdString();

    const QByteArray serial = sentOnSerial();
    if (confirms) {
        EXPECT_EQ(Recorder::readable(serial), Recorder::readable("EE+++ATH\ratd" + kOtherNumber + "\r\x11"));
        EXPECT_EQ(modem.lastDialled(), kOtherNumber);
    } else {
        // The menu's hang-up, then the dial's own: neither confirmed.
        EXPECT_EQ(Recorder::readable(serial), Recorder::readable("EE++++++ATH\r++++++ATH\r"));
        EXPECT_NE(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage West"));
    }
}

INSTANTIATE_TEST_SUITE_P(Modems, DialBehindTheMenusHangUpTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "ThatConfirmsTheHangUp" : "ThatDoesNotConfirmTheHangUp";
});

// The serial port is lost while a dial waits behind the menu's hang-up: the dial is refused with a box, and no plant
// shows as dialled.
TEST_F(LineTakenDialTest, ADialWaitingWhileTheSerialPortIsLostIsRefused)
{
    // COM1 on a device of its own, which goes away under the open port.
    auto farEnd = std::make_unique<sim::SimPty>();
    mapPort(1, farEnd->slavePath());
    serialSent.attach(*farEnd);
    modem.config().guardBeforeMs = 0;
    modem.config().guardAfterMs = 0;
    sim::chain(*farEnd, {&modem, &modemController});
    frmTerminal& w = begin();
    openPhoneBook();
    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    dial(showPhoneBook(), ModemPlant);
    ASSERT_TRUE(waitUntil([&] {
        return dialogs->pending() == 0
               && w.link.connection(kovar::LinkLine::Serial).modemOnline();
    }));
    frmtelefon& book = showPhoneBook();

    bool lost = false;
    const kovartest::OnceWritten meanwhile(w.MSComm1, "+++", [&] {
        dial(book, OtherModemPlant);
        farEnd.reset();
        lost = waitUntil([&] { return !w.MSComm1.portOpen(); });
    });
    dialogs->expectMessage(frmtelefon::LineGoneText, MsgResult::OK);
    w.mnuHangUp->trigger();
    ASSERT_TRUE(meanwhile.ran);
    ASSERT_TRUE(lost);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && w.link.lineFree() && !book.dialWaiting(); }));

    EXPECT_NE(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage West"));
    EXPECT_NE(kovar::moduleState().projectName, QStringLiteral("Anlage West"));
    EXPECT_FALSE(serialSent.contains("atd" + kOtherNumber));
}

// --- a TCP/IP dial during the phone book's first modem initialisation -----------------------------------------------

struct InitMoment {
    const char* name;
    bool modemAnswers;
    // The dial is chosen at once after the initialisation has written its n-th "AT" to COM1.
    int atWritten;
    QString end;     // the initialisation's last words
    QByteArray com1; // everything COM1 gets
    friend void PrintTo(const InitMoment& m, std::ostream* os) { *os << m.name; }
};

class DialDuringModemInitTest : public LineTakenDialTest, public ::testing::WithParamInterface<InitMoment> {};

// The initialisation that the phone book's first load starts talks to COM1 only, and runs to its end: without an
// answer its two "AT" wait a second each and it ends with "Modem meldet sich nicht". The dial to the plant on TCP/IP
// chosen meanwhile goes out after it; the connect's question comes, Yes starts remote operation on the plant, and the
// plant's request for a LOG file later opens the LOG dialog and gets its CR. Nothing of the plant's goes to COM1,
// nothing of the modem's to the plant.
TEST_P(DialDuringModemInitTest, RemoteOperationFollowsOnceTheInitialisationHasEnded)
{
    const InitMoment& moment = GetParam();
    if (moment.modemAnswers)
        modemOnCom1();
    frmTerminal& w = begin();
    sentOnSerial();
    // The phone book's first load in this run starts the initialisation.
    ASSERT_FALSE(frmtelefon::instance().modemInitStarted);
    frmtelefon& book = showPhoneBook();
    ASSERT_TRUE(w.Timer6.enabled());
    // Inside the wait that follows the write, before any answer to it is read.
    QObject context;
    int atWritten = 0;
    bool dialled = false;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &context, [&](const QByteArray& bytes) {
        if (bytes == "AT\r" && ++atWritten == moment.atWritten)
            QMetaObject::invokeMethod(&context, [&] {
                dialled = true;
                dial(book, HostPlant);
            }, Qt::QueuedConnection);
    });
    std::optional<QString> terminalAtQuestion;
    std::optional<bool> initRunningAtQuestion;
    dialogs->expectMessage(kStartQuestion, MsgResult::Yes, [&] {
        if (!terminalAtQuestion) {
            terminalAtQuestion = w.link.txtterm.text();
            initRunningAtQuestion = w.Timer6.enabled();
        }
        return true;
    });

    ASSERT_TRUE(waitUntil([&] {
        return plantController.commandLines().contains("FERNBED") && screenShows("Anlage Netz");
    })) << terminalText().toStdString();
    EXPECT_TRUE(dialled);
    ASSERT_TRUE(terminalAtQuestion.has_value());
    EXPECT_FALSE(*initRunningAtQuestion);
    // In the terminal window: the initialisation's start and end, then the dial.
    QString missing;
    qsizetype at = 0;
    for (const QString& piece : {QStringLiteral("initialisiere Modem\r\n\r\n"), moment.end,
                                 QStringLiteral("Verbindungsversuch mit: 127.0.0.1"),
                                 QStringLiteral("Verbindung hergestellt")}) {
        const qsizetype found = terminalAtQuestion->indexOf(piece, at);
        if (found < 0) {
            missing = piece;
            break;
        }
        at = found + piece.size();
    }
    EXPECT_EQ(missing, QString()) << "in the terminal window at the question:\n" << terminalAtQuestion->toStdString();
    // The plant took the command line, so everything before it has arrived.
    EXPECT_EQ(Recorder::readable(tcpSent.bytes()), Recorder::readable("\b\x01" "FERNBED\r"));
    tcpSent.clear();

    dialogs->expectFile(QStringLiteral("LOG-Datei öffnen"), logPath());
    plantController.send(sim::ScreenWriter().openLog().text("x"));
    ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("\r") && w.link.log.isOpen(); }));
    EXPECT_EQ(Recorder::readable(tcpSent.bytes()), Recorder::readable("\r"));
    EXPECT_EQ(Recorder::readable(sentOnSerial()), Recorder::readable(moment.com1));
}

const QString kNoModem = QStringLiteral("\r\nModem meldet sich nicht\r\n");
const QString kInitialised = QStringLiteral("\r\nModem ist initialisiert\r\n");

INSTANTIATE_TEST_SUITE_P(
    Moments, DialDuringModemInitTest,
    ::testing::Values(InitMoment{"FirstAt", false, 1, kNoModem, "AT\rAT\r"},
                      InitMoment{"SecondAt", false, 2, kNoModem, "AT\rAT\r"},
                      // A modem that answers still gets its init string.
                      InitMoment{"FirstAtModemAnswering", true, 1, kInitialised, "AT\rAT\rATe1\r"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
