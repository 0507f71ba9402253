// A dialogue owns its line to its end, on the running main window against the simulated modem on COM1 (with a
// controller behind it), or a controller right on COM1 or over TCP/IP, with both sides' bytes read.
//
// A dial owns the serial port from its "atd" to the modem's answer: a dial chosen meanwhile replaces it only after the
// modem has confirmed that it stopped dialling, two dials never go out together, a hang-up ends the dial's wait (the
// modem's late CONNECT starts nothing), and the modem dialogues of the menu are refused meanwhile. A dial replaces the
// connection of its own line only: a TCP/IP dial leaves COM1's call, and what was armed for it, alone. The remote
// start, the toolbar's end and a function key's macro own the line through their pauses: the initialisation that the
// phone book's first load asks for meanwhile gets nothing of them, and the end of the connection that the controller's
// answer to the toolbar's end arms waits for it. A hang-up that dropped the start of remote operation keeps it
// dropped, also when its question is answered "Ja" before that hang-up could go out.
#include "support/ConnectionMoves.h"
#include "ControllerLineFixture.h"

#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"
#include "support/ReadableBytes.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/SimController.h"

#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBook.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using kovar::Variant;
using kovartest::readable;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QString kStartQuestion = QStringLiteral("Soll die Fernbedienung gestartet werden");
const QString kHangUpQuestion = QStringLiteral("Soll das Modem aufgelegt werden");

// A dial that the modem takes as long as the test runs: only a stop ends it.
constexpr int kNeverConnects = 10 * 60 * 1000;

// The rows of the test's phone book: three plants behind modems, and one over TCP/IP.
enum Row { North = 0, West = 1, East = 2, Net = 3 };
const QByteArray kNorth = "0 57 21, 123";
const QByteArray kWest = "0 44 12 90";
const QByteArray kEast = "0 31 77 55";

// Every piece the terminal writes to COM1, one entry per write.
class Com1Writes {
public:
    explicit Com1Writes(frmTerminal& w)
    {
        QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &context_,
                         [this](const QByteArray& bytes) { pieces << bytes; });
    }
    // The writes that carry a dial string, and whether any carries two.
    int dials() const
    {
        int n = 0;
        for (const QByteArray& piece : pieces)
            n += piece.count("atd");
        return n;
    }
    bool twoInOneWrite() const
    {
        for (const QByteArray& piece : pieces)
            if (piece.count("atd") > 1)
                return true;
        return false;
    }
    QList<QByteArray> pieces;

private:
    QObject context_;
};

class DialogueLineTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        kovar::resetPhoneBook();
    }

    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        for (const char* name : {"KOVAR_TCP1100", "KOVAR_POOL_HOST", "KOVAR_TCP23"})
            qunsetenv(name);
    }

    // The modem on COM1 with the plants' controller behind it, "+++" without guard times.
    void modemOnCom1() { kovartest::modemWithPlant(pty, modem, controller); }

    // The terminal on COM1, its phone book's file written and loaded once (its initialisation over), and the test
    // window on, so that a test can bring text from the line and know when it was handled.
    frmTerminal& begin()
    {
        EXPECT_TRUE(startWithPortOpen());
        kovartest::dialSettings(0, false);
        kovar::NetworkSettings& n = kovar::settings().network;
        n.defaultTcpPort = Variant::fromText(QStringLiteral("23"));
        n.autoLogin = Variant::fromBoolean(false);
        EXPECT_TRUE(kovartest::storePhoneBookRows(home.path(), {{North, "Anlage Nord", kNorth, "Modemzugang"},
                                                                {West, "Anlage West", kWest, "Modemzugang"},
                                                                {East, "Anlage Ost", kEast, "Modemzugang"},
                                                                {Net, "Anlage Netz", "127.0.0.1", "port 1100"}}));
        openPhoneBook();
        window->testwindow_Click();
        // The dials stay recent, however slow the machine: a dial's wait ends by its answer, not by its age.
        window->Timer9.setEnabled(false);
        kovartest::dialledTicksAgo(0);
        return *window;
    }

    // Selects a row with the mouse and presses "Wählen".
    static void dial(frmtelefon& book, Row row)
    {
        QTest::mouseClick(book.Picture1[row], Qt::LeftButton);
        ASSERT_EQ(kovar::moduleState().selectedEntryIndex, int(row));
        book.Command1->click();
    }

    // Row `row` dialled on a modem that takes its time: the "atd" has reached the modem, which dials. (No marker may
    // be written to the line now: the modem would take it as the key that stops the dial.)
    void dialling(Row row, const QByteArray& number)
    {
        modem.config().connectDelayMs = kNeverConnects;
        dial(showPhoneBook(), row);
        ASSERT_TRUE(waitUntil([&] {
            return modem.mode() == sim::HayesModem::Mode::Dialing && modem.lastDialled() == number;
        }));
    }

    // Row `row` connected; the question after the connect answered `answer`.
    void connected(Row row, MsgResult answer)
    {
        modem.config().connectDelayMs = 0;
        dialogs->expectMessage(kStartQuestion, answer);
        dial(showPhoneBook(), row);
        ASSERT_TRUE(waitUntil([&] {
            return dialogs->pending() == 0
                   && window->link.connection(kovar::LinkLine::Serial).modemOnline();
        }));
        ASSERT_TRUE(waitUntil([&] { return window->link.lineFree(); }));
    }

    QString panel() const { return window->panelText(QStringLiteral("projekt")); }

    sim::HayesModem modem;
    sim::SimController controller;
    sim::ControllerAnswers answers{controller, {}};
};

// --- a dial chosen while the modem dials ------------------------------------------------------------------------------

struct StopCase {
    const char* name;
    bool modemStops; // else nothing on the line answers: the test plays a modem that never confirms
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class ADialWhileTheModemDialsTest : public DialogueLineTest, public ::testing::WithParamInterface<StopCase> {};

// Row 1 is dialled on a modem that takes its time; "Wählen" on row 2 meanwhile stops the modem first ("AT", which a
// dialling modem takes as the key that stops it and answers "NO CARRIER"), and only once it has confirmed does row 2's
// dial string go out, alone: the status shows row 2 only then, and row 2's CONNECT is the one that counts. A modem
// that does not confirm the stop is not dialled: a box says so, and the CONNECT of row 1's call, when it comes after
// all, starts nothing.
TEST_P(ADialWhileTheModemDialsTest, StopsTheDiallingModemBeforeItsOwnDialString)
{
    const StopCase& c = GetParam();
    if (c.modemStops)
        modemOnCom1();
    frmTerminal& w = begin();
    if (c.modemStops) {
        ASSERT_NO_FATAL_FAILURE(dialling(North, kNorth));
    } else {
        dial(showPhoneBook(), North);
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("atd" + kNorth + "\r"); }));
    }
    EXPECT_EQ(panel(), QStringLiteral("angewählt: Anlage Nord"));
    frmtelefon& book = showPhoneBook();
    Com1Writes writes(w);
    // Where the modem stood when row 2's dial string was written.
    std::optional<bool> modemStillDialledRow1;
    QObject context;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &context, [&](const QByteArray& bytes) {
        if (bytes.startsWith("atd" + kWest))
            modemStillDialledRow1 = modem.mode() == sim::HayesModem::Mode::Dialing && modem.lastDialled() == kNorth;
    });
    if (c.modemStops) {
        // Row 2 connects at once.
        modem.config().connectDelayMs = 0;
        dialogs->expectMessage(kStartQuestion, MsgResult::No);
    } else {
        dialogs->expectMessage(frmtelefon::NotHungUpText, MsgResult::OK);
    }

    dial(book, West);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && w.link.lineFree(); })) << readable(serialSent.bytes());

    if (c.modemStops) {
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
        EXPECT_EQ(readable(sentOnSerial()), readable("atd" + kNorth + "\rAT\ratd" + kWest + "\r\x11"));
        ASSERT_TRUE(modemStillDialledRow1.has_value());
        EXPECT_FALSE(*modemStillDialledRow1) << "row 2's dial string went into the dialling modem";
        EXPECT_EQ(modem.lastDialled(), kWest);
        EXPECT_TRUE(modem.carrier());
        EXPECT_EQ(panel(), QStringLiteral("angewählt: Anlage West"));
    } else {
        EXPECT_EQ(readable(sentOnSerial()), readable("atd" + kNorth + "\rAT\r"));
        EXPECT_FALSE(modemStillDialledRow1.has_value()) << "no dial string after an unconfirmed stop";
        EXPECT_NE(panel(), QStringLiteral("angewählt: Anlage West"));
        // Row 1's call connects after all: its CONNECT starts nothing, no greeting, no question.
        ASSERT_NO_FATAL_FAILURE(bring(kovar::LinkLine::Serial, "\r\nCONNECT 9600\r\n"));
        EXPECT_FALSE(w.Timer4.enabled());
        EXPECT_EQ(readable(sentOnSerial()), "");
    }
    EXPECT_EQ(writes.dials(), c.modemStops ? 1 : 0);
    EXPECT_FALSE(writes.twoInOneWrite());
}

INSTANTIATE_TEST_SUITE_P(Modems, ADialWhileTheModemDialsTest,
                         ::testing::Values(StopCase{"ThatStops", true}, StopCase{"ThatDoesNotConfirm", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Row 1 connected; "Wählen" on row 2 hangs the modem up first, and "Wählen" on row 3, chosen while that hang-up runs,
// is the call that results: row 2's dial string never goes out, and row 3's follows the confirmed hang-up alone.
TEST_F(DialogueLineTest, OfTwoDialsChosenDuringAHangUpTheLastIsDialled)
{
    modemOnCom1();
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(connected(North, MsgResult::No));
    frmtelefon& book = showPhoneBook();
    sentOnSerial();
    Com1Writes writes(w);
    QSignalSpy dialled(&modem, &sim::HayesModem::dialled);

    const kovartest::OnceWritten third(w.MSComm1, "+++", [&book] { dial(book, East); });
    dialogs->expectMessage(kStartQuestion, MsgResult::No);
    dial(book, West);
    ASSERT_TRUE(third.ran);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && serialSent.contains("\x11"); }))
        << readable(serialSent.bytes());

    EXPECT_EQ(readable(sentOnSerial()), readable("+++ATH\ratd" + kEast + "\r\x11"));
    EXPECT_EQ(writes.dials(), 1);
    EXPECT_FALSE(writes.twoInOneWrite());
    ASSERT_EQ(dialled.count(), 1);
    EXPECT_EQ(dialled.at(0).at(0).toByteArray(), kEast);
    EXPECT_EQ(modem.commands().mid(modem.commands().size() - 2), (QList<QByteArray>{"ATH", "ATD" + kEast}));
    EXPECT_TRUE(modem.carrier());
    EXPECT_EQ(panel(), QStringLiteral("angewählt: Anlage Ost"));
}

// --- what is asked for while a dial waits for its answer --------------------------------------------------------------

struct AskedDuringADial {
    const char* name;
    std::function<void(frmTerminal&)> ask;
    friend void PrintTo(const AskedDuringADial& a, std::ostream* os) { *os << a.name; }
};

class WhileADialWaitsTest : public DialogueLineTest, public ::testing::WithParamInterface<AskedDuringADial> {};

// The menu's modem dialogues and the remote start are refused with the busy text while the modem dials: nothing
// reaches the modem, which goes on dialling row 1.
TEST_P(WhileADialWaitsTest, TheModemDialoguesAndTheRemoteStartAreRefused)
{
    modemOnCom1();
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(dialling(North, kNorth));
    Com1Writes writes(w);
    dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);

    GetParam().ask(w);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !w.Timer6.enabled() && !w.Timer11.enabled(); }));

    EXPECT_EQ(writes.pieces, QList<QByteArray>());
    EXPECT_EQ(modem.mode(), sim::HayesModem::Mode::Dialing);
    EXPECT_EQ(modem.commands().last(), "ATD" + kNorth);
    EXPECT_FALSE(w.link.fields.remoteActive());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogues, WhileADialWaitsTest,
    ::testing::Values(AskedDuringADial{"ModemInitialisieren", [](frmTerminal& w) { w.modinit->trigger(); }},
                      AskedDuringADial{"ModemSuchen", [](frmTerminal& w) { w.modsearch->trigger(); }},
                      AskedDuringADial{"FernbedienungStarten",
                                       [](frmTerminal& w) { w.tbrButton(QStringLiteral("fernbed"))->trigger(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// "Telefon auflegen" while the modem dials ends the dial's wait at once: the hang-up goes out (its first "+" stops the
// dial, "NO CARRIER" confirms its "+++", "OK" its "ATH"). With the modem's last word the dial's stop is over: a dial
// the user then types into the terminal window connects as any call does, its CONNECT greeted with Chr(17) and
// followed by the remote start.
TEST_F(DialogueLineTest, AHangUpDuringADialsWaitEndsIt)
{
    modemOnCom1();
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(dialling(North, kNorth));
    serialSent.clear();

    w.mnuHangUp->trigger();
    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree() && w.modemDialogue() == frmTerminal::ModemDialogue::None; }));

    EXPECT_EQ(readable(sentOnSerial()), readable("+++ATH\r"));
    EXPECT_EQ(panel(), QStringLiteral("offline")) << "the modem confirmed the hang-up";
    EXPECT_NE(modem.mode(), sim::HayesModem::Mode::Dialing);
    EXPECT_EQ(w.link.connection(kovar::LinkLine::Serial).call(), kovar::LineConnection::Call::Idle);

    modem.config().connectDelayMs = 0;
    dialogs->expectMessage(kStartQuestion, MsgResult::Yes);
    for (char c : QByteArray("atd" + kWest + "\r")) {
        int16_t key = static_cast<unsigned char>(c);
        w.Form_KeyPress(key);
    }
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("FERNBED\r"); }));
    EXPECT_EQ(readable(sentOnSerial()), readable("atd" + kWest + "\r\x11\x01" "FERNBED\r"));
    EXPECT_EQ(dialogs->pending(), 0);
}

// A modem dial while COM1 is closed sends nothing, and no answer can come: it owns nothing afterwards, and "Modem
// initialisieren" runs at once (and finds no modem there).
TEST_F(DialogueLineTest, ADialOnAClosedPortKeepsNothing)
{
    modemOnCom1();
    frmTerminal& w = begin();
    w.mnuOpen->trigger();
    ASSERT_FALSE(w.MSComm1.portOpen());
    w.link.txtterm.clear();

    dial(showPhoneBook(), North);
    w.modinit->trigger();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));

    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("initialisiere Modem\r\n")));
    EXPECT_EQ(modem.commands(), QList<QByteArray>({"AT", "AT", "ATE1"})) << "only the first load's initialisation";
}

// --- a dial on the other line -------------------------------------------------------------------------------------

// COM1's call ends its remote operation, and Timer3 asks whether to hang up. A TCP/IP dial chosen while the question
// is open (to a plant that refuses the connect) replaces the socket's connection only: COM1's call is still the one in
// use, and the answer "Ja" hangs its modem up.
TEST_F(DialogueLineTest, ATcpDialLeavesTheModemCallAndItsEndAlone)
{
    modemOnCom1();
    // Nothing listens there: the connect is refused.
    plant.setRefusing(true);
    qputenv("KOVAR_TCP1100", QByteArray::number(plant.port()));
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(connected(North, MsgResult::Yes));
    ASSERT_TRUE(waitUntil([&] {
        return controller.commandLines().contains("FERNBED")
               && w.link.fields.remoteActive();
    }));
    sentOnSerial();

    bool refused = false;
    dialogs->expectMessage(kHangUpQuestion, MsgResult::Yes, [&] { return refused; });
    // The controller ends remote operation on "E".
    int16_t key = 'E';
    w.Form_KeyPress(key);
    ASSERT_TRUE(waitUntil([&] { return dialogs->openBoxes() == 1; }));
    dial(showPhoneBook(), Net);
    ASSERT_TRUE(waitUntil([&] { return terminalText().contains(QStringLiteral("Winsock Fehler")); }))
        << terminalText().toStdString();
    refused = true;

    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && serialSent.contains("ATH\r") && w.link.lineFree(); }))
        << readable(serialSent.bytes());
    EXPECT_EQ(readable(sentOnSerial()), readable("E+++ATH\r"));
    EXPECT_FALSE(modem.carrier()) << "COM1's call was hung up";
    EXPECT_EQ(panel(), QStringLiteral("offline"));
}

// --- the dial through the operator's modem pool ----------------------------------------------------------------------

// The pool modem's dial owns the socket from its "atd" to the modem's answer, as the local modem's dial owns COM1:
// "Fernbedienung starten" meanwhile is refused with the busy text, and nothing goes to the pool modem, which dials on.
TEST_F(DialogueLineTest, ThePoolModemsDialOwnsTheSocketUntilItsAnswer)
{
    sim::ModemPool pool(QList<quint16>{0});
    pool.modem(0).config().connectDelayMs = kNeverConnects;
    qputenv("KOVAR_POOL_HOST", "127.0.0.1");
    qputenv("KOVAR_TCP23", QByteArray::number(pool.port(0)));
    EXPECT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovartest::dialSettings(0, true);
    ASSERT_TRUE(kovartest::storePhoneBookRows(home.path(), {{0, "Anlage Pool", kWest, "über Voltaris"}}));
    modemInitDoneEarlier();
    openPhoneBook();
    // The dial stays recent and its watchdog quiet, however slow the machine.
    w.Timer9.setEnabled(false);
    kovartest::dialledTicksAgo(0);
    QObject context;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &context, [&w](const QByteArray& bytes) {
        if (bytes.startsWith("atd"))
            w.Timer24.setEnabled(false);
    });

    // The first row, the plant behind the pool.
    dial(showPhoneBook(), North);
    ASSERT_TRUE(waitUntil([&] {
        return pool.modem(0).mode() == sim::HayesModem::Mode::Dialing && pool.modem(0).lastDialled() == kWest;
    }));
    QList<QByteArray> toPool;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &context,
                     [&toPool](const QByteArray& bytes) { toPool << bytes; });
    dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);

    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));

    EXPECT_EQ(toPool, QList<QByteArray>());
    EXPECT_EQ(pool.modem(0).mode(), sim::HayesModem::Mode::Dialing);
    EXPECT_FALSE(w.link.fields.remoteActive());
}

// --- the start of remote operation and a hang-up --------------------------------------------------------------------

// Answers the question after a connect when the test says so, from wherever the test is then.
class HeldStartQuestion : public kovartest::RecordingDialogs {
public:
    void showMessage(const platform::MessageBoxRequest& request, std::function<void(MsgResult)> answered) override
    {
        if (request.text != kStartQuestion) {
            RecordingDialogs::showMessage(request, std::move(answered));
            return;
        }
        answer = std::move(answered);
    }
    std::function<void(MsgResult)> answer;
};

// Row 1 connects and its question about remote operation stands open; "Modem initialisieren" runs (into the call, where
// no modem answers it), and "Telefon auflegen", chosen while the initialisation waits for its "OK", waits behind it
// and drops the start of remote operation. The question is answered "Ja" the moment the initialisation lets the line go, before the waiting hang-up
// has gone out: nothing of remote operation goes to the call the user ended, and the hang-up follows.
TEST_F(DialogueLineTest, ARemoteStartDroppedByAWaitingHangUpStaysDroppedWhenAnsweredYes)
{
    auto held = std::make_unique<HeldStartQuestion>();
    held->onFailure = [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
    HeldStartQuestion& questions = *held;
    fileDialogs = held.get();
    dialogs = std::move(held);
    modemOnCom1();
    frmTerminal& w = begin();
    modem.config().connectDelayMs = 0;
    dial(showPhoneBook(), North);
    ASSERT_TRUE(waitUntil([&] { return bool(questions.answer) && w.link.lineFree(); }));
    sentOnSerial();

    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    const kovartest::OnceWritten meanwhile(w.MSComm1, "AT\r", [&] {
        // First in the line's queue: the answer comes before the hang-up that is asked for now.
        kovar::ControllerOperationGate::Waiter yes;
        yes.name = QStringLiteral("the user");
        yes.canGo = [&gate] { return gate.free(); };
        yes.go = [&questions] { questions.answer(MsgResult::Yes); };
        gate.whenFree(std::move(yes));
        w.mnuHangUp->trigger();
    });
    w.modinit->trigger();
    ASSERT_TRUE(waitUntil([&] { return meanwhile.ran && serialSent.contains("ATH\r") && w.link.lineFree(); }))
        << readable(serialSent.bytes());

    EXPECT_EQ(readable(sentOnSerial()), readable("AT\rAT\r+++ATH\r"));
    EXPECT_FALSE(controller.commandLines().contains("FERNBED"));
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_EQ(panel(), QStringLiteral("offline"));
}

// --- command lines with pauses --------------------------------------------------------------------------------------

struct PausedLine {
    const char* name;
    std::function<void(frmTerminal&)> press;
    QByteArray bytes;
    // The pause in ticks of 100 ms in front of the piece that begins with `afterPause`.
    int pauseTicks;
    QByteArray afterPause;
    // The dialogue leaves a remote operation running on COM1, into which no initialisation goes.
    bool remoteRuns;
    friend void PrintTo(const PausedLine& l, std::ostream* os) { *os << l.name; }
};

class PausedLineTest : public kovartest::ControllerLineTest, public ::testing::WithParamInterface<PausedLine> {};

// A dialogue that pauses between its bytes owns the line through its pauses: the remote start (Ctrl-A, 2.2 s,
// "FERNBED" CR), the toolbar's end ("E", 1 s, "E", 1 s) and a function key's macro (Ctrl-A, a tick, its text, a
// tick, CR), on a controller right on COM1. The phone book is opened for the first time in the run right after the
// first byte, and its first load's initialisation falls due in the pause: the controller gets the dialogue's bytes with
// their pauses and nothing in between. The initialisation waits for the dialogue's end and goes out then; after the
// remote start it is left out, since its "AT" lines would go into the remote operation that runs on COM1.
TEST_P(PausedLineTest, ThePhoneBooksFirstInitialisationGetsNothingOfThePause)
{
    const PausedLine& l = GetParam();
    frmTerminal& w = startOn(kovartest::Line::Serial);
    kovar::settings().terminal.fkeyTexts[11] = Variant::fromText(QStringLiteral("<01>lu<13>"));
    ASSERT_FALSE(frmtelefon::exists() && frmtelefon::instance().isLoaded());
    sentOnSerial();

    QSignalSpy initTicks(&w.Timer6, &platform::FormTimer::tick);
    const kovartest::OnceWritten openBook(w.MSComm1, l.bytes.left(1), [&w] {
        frmtelefon& book = frmtelefon::instance().loadToShow();
        book.form()->show();
        book.Timer99.setEnabled(false);
        EXPECT_TRUE(w.Timer6.enabled()) << "the first load asks for the initialisation";
        w.Timer6.setInterval(1);
    });
    // The pause lasts at least until the initialisation's tick has come, however slow the machine.
    QObject context;
    QDeadlineTimer giveUp(60000);
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &context, [&] {
        if (openBook.ran && initTicks.isEmpty() && !giveUp.hasExpired())
            w.waitTicks.setValue(w.waitTicks.value() + 1);
    });

    l.press(w);
    ASSERT_TRUE(openBook.ran);
    EXPECT_FALSE(initTicks.isEmpty()) << "the initialisation's tick came in the pause";
    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree() && serialSent.size() >= l.bytes.size(); }));

    const qsizetype after = serialSent.indexOf(l.afterPause, 1);
    ASSERT_GT(after, 0) << readable(serialSent.bytes());
    EXPECT_GE(serialSent.gap(after - 1, after), qint64(l.pauseTicks * 100 * platform::FormTimer::timeScale() * 0.9))
        << serialSent.dump().toStdString();
    if (l.remoteRuns) {
        EXPECT_FALSE(w.Timer6.enabled()) << "the initialisation was left out";
        // Nothing in between, and no "AT" after them.
        EXPECT_EQ(readable(sentOnSerial()), readable(l.bytes));
        EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("initialisiere Modem")));
        return;
    }
    // The initialisation goes out once the dialogue is over, whole, after its bytes.
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled() && w.link.lineFree(); }));
    const QByteArray sent = sentOnSerial();
    EXPECT_EQ(readable(sent.left(l.bytes.size())), readable(l.bytes));
    EXPECT_TRUE(sent.mid(l.bytes.size()).startsWith("AT\r")) << readable(sent);
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("initialisiere Modem")));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogues, PausedLineTest,
    ::testing::Values(
        PausedLine{"RemoteStart", [](frmTerminal& w) { w.tbrButton(QStringLiteral("fernbed"))->trigger(); },
                   "\x01" "FERNBED\r", 22, "FERNBED", true},
        PausedLine{"ToolbarEnd", [](frmTerminal& w) { w.tbrButton(QStringLiteral("notfernbed"))->trigger(); }, "EE",
                   10, "E", false},
        PausedLine{"FunctionKeyMacro",
                   [](frmTerminal& w) {
                       int16_t f11 = 122;
                       w.Form_KeyDown(f11, 0);
                   },
                   "\x01lu\r", 1, "lu", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The controller ends remote operation over TCP/IP at the toolbar's first "E", and Timer3 falls due while the toolbar's
// end still owns the line (its second "E" and the pause after it): the end of the connection waits for it and then
// asks whether to close the socket; "Ja" closes it.
class ToolbarEndTest : public kovartest::ControllerLineTest {};

TEST_F(ToolbarEndTest, TheConnectionsEndWaitsForItsPause)
{
    frmTerminal& w = startOn(kovartest::Line::Tcp);
    // The end of the connection asks first.
    kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return controller.commandLines().contains("FERNBED")
               && w.link.fields.remoteActive();
    }));
    ASSERT_TRUE(waitUntil([&] { return w.link.lineFree(); }));
    tcpSent.clear();

    QSignalSpy timer3Ticks(&w.Timer3, &platform::FormTimer::tick);
    QObject context;
    QDeadlineTimer giveUp(60000);
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &context, [&] {
        if (tcpSent.contains("E") && timer3Ticks.isEmpty() && !giveUp.hasExpired())
            w.waitTicks.setValue(w.waitTicks.value() + 1);
    });
    std::optional<bool> endOwnedTheLineAtTimer3;
    QObject::connect(&w.Timer3, &platform::FormTimer::tick, &context, [&] {
        if (!endOwnedTheLineAtTimer3)
            endOwnedTheLineAtTimer3 = !w.link.lineFree();
    });
    dialogs->expectMessage(QStringLiteral("Soll die TCP/IP Verbindung getrennt werden"), MsgResult::Yes);

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !plant.isOpen(); }));

    ASSERT_TRUE(endOwnedTheLineAtTimer3.has_value());
    EXPECT_TRUE(*endOwnedTheLineAtTimer3) << "Timer3 fell due inside the toolbar's end";
    EXPECT_EQ(readable(tcpSent.bytes()), "EE");
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet")));
}

} // namespace
