// The modem dialogues of the main window against the simulated Hayes modem over real ptys: the initialisation, the
// search on COM1 to COM128 and the hang-up, and how they keep out of each other's way.
#include "support/ConnectionMoves.h"
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include "shared/ControllerOperationGate.h"
#include "shared/EntryProtocol.h"
#include "shared/PhoneBookHooks.h"

#include "platform/SerialPort.h"

#include <QTimer>

using kovar::Variant;
using kovartest::LinkedFrameTest;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QString kSearchQuestion = QStringLiteral("Modem gefunden, soll dieser Anschluß genutzt werden?");
const QString kSearchStart = QStringLiteral("suche Modem an COM1 - COM128\r\n\r\n");

QString missingPortLine(int n)
{
    return QStringLiteral("teste COM%1 ungültige Anschlussnummer    kein Modem gefunden \r\n").arg(n);
}

class ModemDialogueTest : public LinkedFrameTest {
protected:
    ModemDialogueTest()
    {
        // A modem that takes "+++" without guard times: the terminal keeps none before its first "+++".
        modem.config().guardBeforeMs = 0;
        modem.config().guardAfterMs = 0;
    }

    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        for (int port = 5; port <= 128; ++port)
            qunsetenv(QByteArray("KOVAR_COM") + QByteArray::number(port));
    }

    // The simulated modem on serial port 1 (nothing answers on the line until this is called).
    void modemOnLine()
    {
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
    }

    frmTerminal& begin()
    {
        EXPECT_TRUE(startWithPortOpen());
        return *window;
    }

    QString terminal() const { return window->link.txtterm.text(); }

    // Every serial port from 2 on maps to a missing device; port 1 keeps the line the window started on.
    void mapMissingPorts()
    {
        for (int port = 2; port <= 128; ++port)
            mapPort(port, home.filePath(QStringLiteral("no-such-device-%1").arg(port)));
    }

    // Dials with the modem and waits until it is on line (the dial is old, so the CONNECT starts nothing).
    void goOnline()
    {
        kovartest::dialledTicksAgo(100);
        window->link.SendToController("ATD4711\r");
        ASSERT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Online; }));
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
        sentOnSerial();
        window->link.txtterm.clear();
    }

    // A protocol file that takes entries.
    QString validProtocolFile()
    {
        const QString path = home.filePath(QStringLiteral("anlage.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("neu angelegt am:  11.12.2024\r\n");
        f.close();
        kovar::ModuleState& ms = kovar::moduleState();
        ms.protocolFilePath = path;
        ms.protocolFileValid = kovar::EntryProtocol::isUsable(path);
        return path;
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    sim::HayesModem modem;
    sim::SimController controller;
};

// --- initialisation ----------------------------------------------------------------------------------------------

TEST_F(ModemDialogueTest, InitialisationShowsHowTheModemAnswered)
{
    struct Case {
        const char* name;
        int firstAnsweredAt;
        bool rejectInit;
        QString text;
        QByteArray sent;
        bool loadsPhoneBook;
    };
    const Case cases[] = {
        {"answers from the second AT", 2, false,
         QStringLiteral("initialisiere Modem\r\n\r\n\r\nOK\r\n\r\nOK\r\n\r\nModem ist initialisiert\r\n"),
         "AT\rAT\rATe1\r", true},
        {"init string rejected", 1, true,
         QStringLiteral("initialisiere Modem\r\n\r\n\r\nOK\r\n\r\nOK\r\n\r\nERROR\r\n\r\nModeminitialisierung falsch?\r\n"),
         "AT\rAT\rATe1\r", true},
        {"no modem", 1000, false, QStringLiteral("initialisiere Modem\r\n\r\n\r\nModem meldet sich nicht\r\n"),
         "AT\rAT\r", false},
    };
    modemOnLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.config().firstAnsweredAt = c.firstAnsweredAt;
        modem.config().replies.clear();
        if (c.rejectInit)
            modem.config().replies.insert("ATE1", "ERROR");
        modem.restart();
        frmTerminal& w = begin();
        ASSERT_FALSE(frmtelefon::instance().isLoaded());

        w.modinit_Click();
        ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));
        EXPECT_EQ(terminal(), c.text);
        // The init text comes from the phone book's field: reading it loaded the phone book, whose first load in a
        // run switches the initialisation's timer on; the initialisation still ran once.
        EXPECT_EQ(sentOnSerial(), c.sent);
        EXPECT_EQ(frmtelefon::instance().isLoaded(), c.loadsPhoneBook);
        EXPECT_FALSE(w.Timer6.enabled());
        window.reset();
    }
}

// The initialisation's "AT" lines go to the modem on the serial port only, also while a TCP/IP link is in use (over
// TCP/IP they would reach a plant's controller, or the line the pool's modem has connected); and never while an
// operation owns the line. Then nothing is sent; the menu's initialisation says why in a box, also when the line was
// taken between the click and the initialisation's tick; the phone book's start is left out without a word.
TEST_F(ModemDialogueTest, InitialisationTalksToTheSerialModemOnlyAndSaysWhyWhenItCannot)
{
    modemOnLine();
    sim::HayesModem poolModem;
    sim::chain(plant, {&poolModem});
    enum class Owned { No, AtTheClick, AtTheTick };
    struct Case {
        const char* name;
        bool tcp;
        bool pool;
        Owned owned;
    };
    for (const Case& c : {Case{"the pool's modem over TCP/IP", true, true, Owned::No},
                          Case{"a plant over TCP/IP", true, false, Owned::No},
                          Case{"a download owns the serial line", false, false, Owned::AtTheClick},
                          Case{"a download takes the line before the tick", true, false, Owned::AtTheTick}}) {
        SCOPED_TRACE(c.name);
        frmTerminal& w = begin();
        if (c.tcp) {
            ASSERT_TRUE(connectSocket());
        }
        kovar::phoneBookHooks().telnetChecked = [&c] { return c.pool; };
        kovar::ControllerOperationGate::Hold owner;
        const auto takeTheLine = [&owner] {
            owner = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmgrafick.download_Click"));
        };
        if (c.owned == Owned::AtTheClick) {
            takeTheLine();
            dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
            w.modinit_Click();
            EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
            EXPECT_FALSE(w.Timer6.enabled());
            // The phone book's first load starts it without asking.
            w.Timer6.setEnabled(true);
        } else if (c.owned == Owned::AtTheTick) {
            w.modinit_Click();
            ASSERT_TRUE(w.Timer6.enabled());
            takeTheLine();
            dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
        } else {
            w.modinit_Click();
        }
        ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled() && dialogs->pending() == 0; }));

        if (c.tcp) {
            EXPECT_EQ(sentOnTcp(), QByteArray());
        }
        if (c.owned == Owned::No) {
            EXPECT_EQ(sentOnSerial(), QByteArray("AT\rAT\rATe1\r"));
            EXPECT_TRUE(terminal().endsWith(QStringLiteral("\r\nModem ist initialisiert\r\n")))
                << terminal().toStdString();
        } else {
            EXPECT_EQ(sentOnSerial(), QByteArray());
            EXPECT_EQ(terminal(), QString());
        }
        owner.release();
        window.reset();
        // The TCP/IP mode of a case before must not be left for the next one.
        kovar::moduleState() = {};
    }
}

// --- search ------------------------------------------------------------------------------------------------------

TEST_F(ModemDialogueTest, SearchTakesTheFirstModemFound)
{
    sim::SimPty modemLine;
    modem.config().firstAnsweredAt = 2;
    sim::chain(modemLine, {&modem});
    frmTerminal& w = begin();
    const QString label = w.Label4->text();
    mapPort(1, home.filePath(QStringLiteral("no-such-device-1")));
    mapMissingPorts();
    mapPort(3, modemLine.slavePath());
    dialogs->expectMessage(kSearchQuestion, MsgResult::Yes);

    w.modsearch_Click();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer11.enabled(); }));

    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].title, QStringLiteral("Modemsuche"));
    EXPECT_EQ(dialogs->shown()[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(dialogs->shown()[0].icon, platform::MsgIcon::None);
    EXPECT_EQ(terminal(),
              kSearchStart + missingPortLine(1) + missingPortLine(2) + QStringLiteral("teste COM3\r\nOK\r\n"));
    EXPECT_EQ(modem.commands(), (QList<QByteArray>{"AT", "AT"}));
    EXPECT_TRUE(w.MSComm1.portOpen());
    EXPECT_EQ(w.MSComm1.commPort(), 3);
    EXPECT_EQ(w.panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: Com3  19200,n,8,1"));
    const Variant stored = readStoredSettings().terminal.commPort;
    EXPECT_EQ(stored, Variant::fromInteger(3)) << "stored as a number";
    EXPECT_EQ(w.Label4->text(), label);
    EXPECT_TRUE(w.mnuOpen->isChecked());
}

// Declining every modem runs through COM128 and leaves the port closed on the configured number; with the TCP/IP
// mode on, a peer there that answers "AT" with "OK" never hears the search.
TEST_F(ModemDialogueTest, SearchDeclinedEverywhereEndsClosedOnTheConfiguredPort)
{
    sim::SimPty modemLine;
    sim::SimPty heldLine;
    sim::chain(modemLine, {&modem});
    sim::HayesModem tcpModem;
    sim::chain(plant, {&tcpModem});
    frmTerminal& w = begin();
    ASSERT_TRUE(connectSocket());
    mapPort(1, home.filePath(QStringLiteral("no-such-device-1")));
    mapMissingPorts();
    mapPort(2, heldLine.slavePath());
    mapPort(3, modemLine.slavePath());
    platform::SerialPort otherProgram;
    otherProgram.setCommPort(2);
    otherProgram.setPortOpen(true);
    dialogs->expectMessage(kSearchQuestion, MsgResult::No);

    w.modsearch_Click();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer11.enabled(); }, 60000));

    QString expected = kSearchStart + missingPortLine(1)
        + QStringLiteral("teste COM2 Anschluß ist bereits geöffnet    kein Modem gefunden \r\n")
        + QStringLiteral("teste COM3\r\nOK\r\n\r\n");
    for (int n = 4; n <= 128; ++n)
        expected += missingPortLine(n);
    EXPECT_EQ(terminal(), expected);
    EXPECT_EQ(dialogs->shownTexts(), QStringList{kSearchQuestion});
    EXPECT_FALSE(w.MSComm1.portOpen());
    EXPECT_EQ(w.MSComm1.commPort(), 1);
    EXPECT_EQ(sentOnTcp(), QByteArray());
    EXPECT_TRUE(w.mnuOpen->isChecked()) << "the check mark keeps showing the last toggle";
    EXPECT_EQ(w.Label4->text(), QStringLiteral("COM geöffnet"));
}

// --- hang-up -----------------------------------------------------------------------------------------------------

TEST_F(ModemDialogueTest, HangUpConfirmedByTheModemIsRecorded)
{
    modemOnLine();
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(goOnline());
    const QString protocol = validProtocolFile();
    platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 30, 5)));
    w.setPanelText(QStringLiteral("projekt"), QStringLiteral("angewählt: Anlage"));

    w.mnuHangUp_Click();

    EXPECT_EQ(sentOnSerial(), QByteArray("+++ATH\r"));
    EXPECT_FALSE(modem.carrier());
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));
    EXPECT_EQ(fileBytes(protocol), QByteArray("neu angelegt am:  11.12.2024\r\n\r\n11.12.2024 09:30:05  AUFGELEGT "));
}

TEST_F(ModemDialogueTest, HangUpEndsRemoteOperationFirst)
{
    modemOnLine();
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(goOnline());
    w.link.fields.lines.startRemote(kovar::LinkLine::Serial);

    w.mnuHangUp_Click();

    ASSERT_EQ(serialSent.bytes(), QByteArray("EE+++ATH\r"));
    EXPECT_TRUE(controller.keysReceived().endsWith("EE"));
    // A second after each "E" (lower bounds only: a loaded machine makes them longer).
    const qint64 second = platform::FormTimer::scaled(1000);
    EXPECT_GE(serialSent.gap(0, 1), second * 3 / 4);
    EXPECT_GE(serialSent.gap(1, 2), second * 3 / 4);
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));
}

// Remote operation on the socket's connection is none of the modem's: the modem's hang-up sends no "E" and leaves
// it running.
TEST_F(ModemDialogueTest, HangUpLeavesTheRemoteOperationOfTheSocketAlone)
{
    modemOnLine();
    frmTerminal& w = begin();
    ASSERT_NO_FATAL_FAILURE(goOnline());
    w.link.fields.lines.startRemote(kovar::LinkLine::Tcp);

    w.mnuHangUp_Click();

    EXPECT_EQ(sentOnSerial(), QByteArray("+++ATH\r"));
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));
}

// Without answers: "+++" twice, "ATH" once, nothing recorded. A second hang-up asked for meanwhile is left out; the
// menu's initialisation asked for meanwhile is refused with the busy text, as behind any owner of the line, and the
// initialisation of the phone book's first load waits and runs after the hang-up.
TEST_F(ModemDialogueTest, UnansweredHangUpChangesNothingAndKeepsOthersOut)
{
    for (const bool byMenu : {true, false}) {
        SCOPED_TRACE(byMenu ? "the menu's initialisation" : "the first load's initialisation");
        frmTerminal& w = begin();
        const QString protocol = validProtocolFile();
        const QByteArray before = fileBytes(protocol);
        w.setPanelText(QStringLiteral("projekt"), QStringLiteral("angewählt: Anlage"));
        if (byMenu)
            dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
        bool asked = false;
        QTimer meanwhile;
        meanwhile.setInterval(1);
        QObject::connect(&meanwhile, &QTimer::timeout, &w, [&] {
            if (asked || !serialSent.contains("+++"))
                return;
            asked = true;
            if (byMenu)
                w.modinit_Click();
            else
                w.Timer6.setEnabled(true);
            w.mnuHangUp_Click();
        });
        meanwhile.start();

        w.mnuHangUp_Click();
        EXPECT_TRUE(asked);
        ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled() && dialogs->pending() == 0; }));

        EXPECT_EQ(sentOnSerial(), byMenu ? QByteArray("++++++ATH\r") : QByteArray("++++++ATH\rAT\rAT\r"));
        EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage"));
        EXPECT_EQ(fileBytes(protocol), before);
        EXPECT_EQ(terminal().endsWith(QStringLiteral("Modem meldet sich nicht\r\n")), !byMenu);
        window.reset();
    }
}

// "Telefon auflegen" chosen while the initialisation waits for the modem's answer to its first "AT": the
// initialisation runs to its end, init string and all, and the hang-up follows it on COM1 and is confirmed.
TEST_F(ModemDialogueTest, AHangUpDuringTheInitialisationGoesOutAfterIt)
{
    modemOnLine();
    frmTerminal& w = begin();
    w.setPanelText(QStringLiteral("projekt"), QStringLiteral("angewählt: Anlage"));
    const kovartest::OnceWritten meanwhile(w.MSComm1, "AT\r", [&w] { w.mnuHangUp->trigger(); });

    w.modinit_Click();
    ASSERT_TRUE(waitUntil([&] { return meanwhile.ran && !w.Timer6.enabled(); }));
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("ATH\r") && w.link.lineFree(); }))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();

    EXPECT_EQ(sim::Recorder::readable(sentOnSerial()).toStdString(), "AT<13>AT<13>ATe1<13>++++++ATH<13>");
    EXPECT_TRUE(terminal().contains(QStringLiteral("\r\nModem ist initialisiert\r\n"))) << terminal().toStdString();
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline")) << "the modem confirmed the hang-up";
}

// The hang-up owns the line from its first "+++" to the modem's answer to "ATH": the visualisation's request asked for
// in its wait goes out after "ATH", and a transfer asked for then is refused as on any owned line. Nothing gets
// between "+++" and "ATH".
TEST_F(ModemDialogueTest, WhatAsksDuringAHangUpGoesOutAfterItOrIsRefused)
{
    modemOnLine();
    frmTerminal& w = begin();
    goOnline();
    dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
    const kovartest::OnceWritten meanwhile(w.MSComm1, "+++", [&w] {
        w.link.fields.visLinkActive = true;
        w.visualisation.txttoterm_Change("neuanf");
        w.mnusendtext_Click(1);
    });
    w.mnuHangUp_Click();
    ASSERT_TRUE(meanwhile.ran);
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("v"); })) << "the request goes out once the line is free";
    const QByteArray sent = sentOnSerial();
    EXPECT_TRUE(sent.startsWith("+++")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_LT(sent.indexOf("ATH\r"), sent.indexOf('v')) << sim::Recorder::readable(sent).toStdString();
    EXPECT_EQ(sent.count('v'), 1);
    EXPECT_EQ(dialogs->pending(), 0) << "the transfer was refused";
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline")) << "the modem confirmed the hang-up";
    w.link.fields.visLinkActive = false;
}

// A modem dialogue that ends without its "OK" (nothing answers the initialisation, nor the hang-up) awaits it no
// longer: a late "OK" in the same text as the next dial's CONNECT does not clear the scan buffer before the CONNECT is
// looked for, which is answered with Chr(17) and starts remote operation.
TEST_F(ModemDialogueTest, AnUnansweredDialogueLeavesNoOkAwaited)
{
    frmTerminal& w = begin();
    int timer4 = 0;
    w.link.scanner.hooks().startTimer4 = [&timer4](kovar::LinkLine) { ++timer4; };
    const struct {
        const char* name;
        std::function<void()> run;
    } dialogues[] = {
        {"initialisation",
         [&w] {
             w.modinit_Click();
             ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));
         }},
        {"hang-up", [&w] { w.mnuHangUp_Click(); }},
    };
    for (const auto& dialogue : dialogues) {
        SCOPED_TRACE(dialogue.name);
        dialogue.run();
        EXPECT_FALSE(kovar::moduleState().awaitingModemOk);
        EXPECT_FALSE(sentOnSerial().isEmpty());

        timer4 = 0;
        kovartest::dialledTicksAgo(0);
        pty.send("\r\nOK\r\n\r\nCONNECT 9600\r\n");
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
        EXPECT_EQ(timer4, 1);
        sentOnSerial();
    }
}

// The resume of an interrupted collection at start-up hangs up in its 10th second and initialises in its 15th.
TEST_F(ModemDialogueTest, ResumeHangsUpThenInitialises)
{
    modemOnLine();
    prepareFirstStartSettings();
    kovar::settings().network.autoCollectIndex = Variant::fromInteger(3);
    storeSettings();
    int hangUpAt = 0;
    int initAt = 0;
    QObject::connect(&serialSent, &sim::Recorder::recorded, &serialSent, [&](const QByteArray& bytes) {
        if (!hangUpAt && bytes.contains('+'))
            hangUpAt = window->resumeTicks;
        if (!initAt && serialSent.bytes().contains("H\rAT"))
            initAt = window->resumeTicks;
    });

    frmTerminal& w = start();
    ASSERT_TRUE(w.Timer27.enabled());
    ASSERT_TRUE(waitUntil([&] { return initAt > 0 && !w.Timer6.enabled(); }));
    EXPECT_EQ(hangUpAt, 10);
    EXPECT_GE(initAt, 15);
    EXPECT_TRUE(terminal().endsWith(QStringLiteral("Modem ist initialisiert\r\n")));
}

} // namespace
