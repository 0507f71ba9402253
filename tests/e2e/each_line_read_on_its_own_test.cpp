// Each line's text is read on its own, on the running main window with a controller straight on COM1 (a pty) and a
// plant, or the operator's pool, over TCP/IP: one line's text never acts on the other line's connection, files or
// timers. A protocol recorded from one line holds that line's text only; the COM1 controller's end of remote operation,
// its start texts and its header leave the plant's remote operation alone; a CONNECT on COM1 answers nothing of a pool
// dial; a BATRAM backup and an acknowledged transfer on COM1 take no answer from a plant that keeps writing; and one
// line's modem "OK" leaves the other line's half-received keyword in place.
#include "support/ConnectionMoves.h"
#include "support/FileChecks.h"
#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"
#include "support/TransferWatchdog.h"
#include "support/ReadableBytes.h"

#include "transfer/AckTransfer.h"
#include "transfer/TransferHost.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/BatramDumpSource.h"
#include "controller-sim/Chatter.h"
#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/SimController.h"
#include "controller-sim/TransferReceiver.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using kovar::LinkLine;
using kovar::Variant;
using kovartest::readable;
using kovartest::waitUntil;

namespace {

std::string lineName(LinkLine line)
{
    return line == LinkLine::Serial ? "Com1" : "Socket";
}

LinkLine otherThan(LinkLine line)
{
    return line == LinkLine::Serial ? LinkLine::Tcp : LinkLine::Serial;
}

class EachLineTest : public kovartest::LinkedFrameTest {
protected:
    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        LinkedFrameTest::TearDown();
    }

    // COM1 open with its controller right on the line (`com1Modem`: behind a Hayes modem), the socket connected to
    // the plant (the TCP/IP mode on); each controller answers as configured. The test window lists every byte the
    // receive chain handles.
    void startBothLines(const sim::ControllerAnswers::Config& com1Config = {},
                        const sim::ControllerAnswers::Config& plantConfig = {}, bool com1Modem = false)
    {
        if (com1Modem)
            sim::chain(pty, {&modem, &com1});
        else
            sim::chain(pty, {&com1});
        sim::chain(plant, {&plantController});
        com1Answers = std::make_unique<sim::ControllerAnswers>(com1, com1Config);
        com1Transfers = std::make_unique<sim::TransferReceiver>(com1);
        plantAnswers = std::make_unique<sim::ControllerAnswers>(plantController, plantConfig);
        ASSERT_TRUE(startWithPortOpen());
        ASSERT_TRUE(connectSocket());
        // The last dial is long past: a CONNECT asks nothing about remote operation unless a test dials.
        kovartest::dialledTicksAgo(1000);
        window->testwindow_Click();
        sentOnSerial();
        sentOnTcp();
    }

    QByteArray sentOn(LinkLine line) { return line == LinkLine::Serial ? sentOnSerial() : sentOnTcp(); }
    sim::Recorder& recorderOf(LinkLine line) { return line == LinkLine::Serial ? serialSent : tcpSent; }

    // A protocol file the phone book found usable, holding its creation line.
    void useProtocolFile()
    {
        protocolFile = home.filePath(QStringLiteral("anlage.txt"));
        ASSERT_TRUE(kovartest::writeFileBytes(protocolFile, kCreated));
        kovar::moduleState().protocolFilePath = protocolFile;
        kovar::moduleState().protocolFileValid = true;
    }
    QByteArray protocolAdded() const { return kovartest::fileBytes(protocolFile).mid(kCreated.size()); }

    // Counts the socket's chunks that the receive chain handles, and those that changed the answer code of a
    // transfer that waits for COM1's answers.
    void countChunks()
    {
        window->link.dispatcher.setChain([this](const QByteArray& chunk, kovar::Transport transport) {
            const kovar::ModuleState& ms = kovar::moduleState();
            const int16_t answerBefore = ms.answerCode;
            const bool com1Waits = ms.answerLine == LinkLine::Serial;
            window->link.DispatchReceivedChunk(chunk, transport);
            if (transport == kovar::Transport::Tcp) {
                ++socketChunks;
                if (com1Waits && ms.answerCode != answerBefore)
                    ++socketAnswers;
            }
        });
    }

    static inline const QByteArray kCreated = "neu angelegt am:  11.12.2024\r\n";

    sim::HayesModem modem;
    sim::SimController com1;
    sim::SimController plantController;
    std::unique_ptr<sim::ControllerAnswers> com1Answers;
    std::unique_ptr<sim::TransferReceiver> com1Transfers;
    std::unique_ptr<sim::ControllerAnswers> plantAnswers;
    QString protocolFile;
    int socketChunks = 0;
    int socketAnswers = 0;
};

// --- protocol recording ------------------------------------------------------------------------------------------

class RecordingBesideTest : public EachLineTest, public ::testing::WithParamInterface<LinkLine> {};

// A protocol recorded from one line while the other line's controller writes a line in the middle of it: the
// protocol file holds the recording line's text only, and only that line's controller gets the Chr(8) of its end.
TEST_P(RecordingBesideTest, TheProtocolFileHoldsItsOwnLinesTextOnly)
{
    const LinkLine recorded = GetParam();
    const LinkLine other = otherThan(recorded);
    startBothLines();
    if (HasFatalFailure())
        return;
    useProtocolFile();
    const QByteArray first = recorded == LinkLine::Tcp ? "Anlage Sued: Meldung 1 Kessel\r\n" : "COM1-REGLER: Meldung 1\r\n";
    const QByteArray second = recorded == LinkLine::Tcp ? "Anlage Sued: Meldung 2 Pumpe\r\n" : "COM1-REGLER: Meldung 2\r\n";
    const QByteArray between = other == LinkLine::Serial ? "COM1-REGLER Meldung 4711\r\n" : "Anlage Sued Status 0815\r\n";

    bring(recorded, "\x1b\x1bP" + first);
    bring(other, between);
    bring(recorded, second + "\x1b\x1bO");
    ASSERT_TRUE(waitUntil([&] { return recorderOf(recorded).contains("\b"); })) << "the recording never ended";

    EXPECT_EQ(readable(protocolAdded()), readable(first + second + "\r\n\r\n"));
    EXPECT_EQ(readable(sentOn(recorded)), "<8>");
    EXPECT_EQ(readable(sentOn(other)), "");
    EXPECT_FALSE(kovar::moduleState().protocolRecording);
}

INSTANTIATE_TEST_SUITE_P(Lines, RecordingBesideTest, ::testing::Values(LinkLine::Tcp, LinkLine::Serial),
                         [](const auto& info) { return "RecordedFrom" + lineName(info.param); });

// --- remote operation belongs to its connection ------------------------------------------------------------------

struct Com1Text {
    std::string name;
    QByteArray bytes;
    friend void PrintTo(const Com1Text& t, std::ostream* os) { *os << t.name; }
};

class RemoteBesideTest : public EachLineTest, public ::testing::WithParamInterface<Com1Text> {};

// The plant over TCP/IP is in remote operation when the COM1 controller ends its own remote operation, begins one, or
// draws its header: the plant stays in remote operation, its socket stays connected, nothing is armed to end its
// connection, and its name stays in the status bar. The plant's own end then ends it and closes the socket.
TEST_P(RemoteBesideTest, TheCom1ControllersTextLeavesThePlantsRemoteOperation)
{
    sim::ControllerAnswers::Config plantConfig;
    plantConfig.plantName = "Anlage Sued";
    startBothLines({}, plantConfig);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(1);
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    const QString panel = QStringLiteral("Fernbed.: ") + QStringLiteral("Anlage Sued").leftJustified(40);
    ASSERT_TRUE(waitUntil([&] { return plantAnswers->remoteOn() && w.panelText(QStringLiteral("projekt")) == panel; }));
    ASSERT_TRUE(w.link.fields.remoteActive());
    ASSERT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
    const QString project = kovar::moduleState().projectName;
    // The start's command line.
    EXPECT_EQ(readable(sentOnTcp()), "<1>FERNBED<13>");

    bring(LinkLine::Serial, GetParam().bytes);

    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
    EXPECT_FALSE(w.link.fields.edInfoMode);
    EXPECT_TRUE(kovartest::bothLinesShown(w.link));
    EXPECT_FALSE(w.Timer3.enabled()) << "the end of the plant's connection was armed";
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_TRUE(w.txtterm->isHidden());
    EXPECT_EQ(w.panelText(QStringLiteral("projekt")), panel);
    EXPECT_EQ(kovar::moduleState().projectName, project);
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    EXPECT_TRUE(plantAnswers->remoteOn());
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet")));

    // The plant's own end of remote operation ends its connection.
    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen() && w.Winsock1.state() != platform::TcpSocket::Connected; }));
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindung beendet\r\n\r\n")))
        << w.link.txtterm.text().toStdString();
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "the end keys went to the plant";
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RemoteBesideTest,
    ::testing::Values(Com1Text{"Offline", "E\r\n - OFFLINE - \r\n"},
                      Com1Text{"Beendet", "E\r\n   Fernbedienung beendet   \r\n"},
                      Com1Text{"EdInfo", "EDINFO\r\n*EDINFO\r\n"}, Com1Text{"Fernbed", "FERNBED\r\n*FERNBED\r\n"},
                      Com1Text{"Header", "\x1a" + sim::RemoteScript::header("COM1-Regler Keller") + "\r\n"}),
    [](const auto& info) { return info.param.name; });

// The COM1 controller has switched the remote display on by itself ("*FERNBED") while the plant's socket is the line
// in use: the toolbar's end of remote operation sends its "E" to COM1, not to the plant, and COM1's " - OFFLINE - "
// confirms it there. The end armed for COM1's connection leaves it alone, as it is not the one in use; the plant's
// connection stays as it is, and nothing is asked.
TEST_F(EachLineTest, TheToolbarsEndGoesToTheLineWhoseRemoteOperationItEnds)
{
    startBothLines();
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    bring(LinkLine::Serial, "FERNBED\r\n*FERNBED\r\n");
    ASSERT_TRUE(w.link.fields.remoteActive());
    ASSERT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Serial);
    ASSERT_TRUE(kovar::moduleState().tcpMode);

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    EXPECT_EQ(readable(sentOnSerial()), "EE");
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_FALSE(w.link.fields.remoteActive());

    bring(LinkLine::Serial, " - OFFLINE - \r\n");
    EXPECT_TRUE(w.panelText(QStringLiteral("projekt")).startsWith(QStringLiteral("online mit: ")));
    ASSERT_TRUE(waitUntil([&] { return !w.Timer3.enabled() && kovartest::bothLinesShown(w.link); }));
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    EXPECT_TRUE(plant.isOpen());
    EXPECT_EQ(readable(sentOnSerial()), "");
    EXPECT_EQ(readable(sentOnTcp()), "");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// --- a CONNECT on COM1 while the pool modem dials ----------------------------------------------------------------

// "Wählen" through the operator's modem pool; while the pool modem dials, the COM1 controller writes "CONNECT 9600".
// COM1 gets its Chr(17); the pool modem gets nothing after its dial string until its own CONNECT (with the automatic
// start of remote operation on, a start armed for the wrong connection would send it Ctrl-A and "FERNBED"), and then
// exactly the answer to that CONNECT and the start of remote operation. A pool that never connects still ends in
// "Modemeinwahl fehlgeschlagen".
class PoolBesideCom1Test : public EachLineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        EachLineTest::SetUp();
        sim::chain(pty, {&com1});
        pool = std::make_unique<sim::ModemPool>(QList<quint16>{0, 0});
        // The pool modem dials and never answers by itself: the test says when its CONNECT comes, if at all.
        pool->modem(0).config().dialResult = sim::HayesModem::DialResult::Silent;
        poolSent.attach(pool->endpoint(0));
        qputenv("KOVAR_POOL_HOST", "127.0.0.1");
        qputenv("KOVAR_TCP23", QByteArray::number(pool->port(0)));
        qputenv("KOVAR_TCP24", QByteArray::number(pool->port(1)));
    }
    void TearDown() override
    {
        EachLineTest::TearDown();
        kovar::resetPhoneBook();
        for (const char* name : {"KOVAR_POOL_HOST", "KOVAR_TCP23", "KOVAR_TCP24"})
            qunsetenv(name);
    }

    std::unique_ptr<sim::ModemPool> pool;
    sim::Recorder poolSent;
};

TEST_P(PoolBesideCom1Test, Com1sConnectAnswersNothingOfThePoolDial)
{
    const bool poolConnects = GetParam();
    const QByteArray number = "0 44 12";
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovartest::dialSettings(1, true);
    ASSERT_TRUE(kovartest::storePhoneBookRows(home.path(), {{0, "Anlage Pool", number}}));
    modemInitDoneEarlier();
    frmtelefon& book = openPhoneBook();
    ASSERT_TRUE(book.telnet->isChecked());
    w.testwindow_Click();

    // What the terminal sent to the pool modem, and how much of it arrived.
    qint64 toPool = 0;
    QObject guard;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &guard,
                     [&](const QByteArray& bytes) { toPool += bytes.size(); });
    const auto poolHasAll = [&] { return poolSent.size() >= toPool; };

    QTest::mouseClick(book.Picture1[0], Qt::LeftButton);
    ASSERT_EQ(kovar::moduleState().selectedEntryIndex, 0);
    book.Command1->click();
    ASSERT_TRUE(waitUntil([&] { return pool->modem(0).lastDialled() == number; }));
    ASSERT_TRUE(w.Timer24.enabled());
    ASSERT_TRUE(waitUntil(poolHasAll));
    EXPECT_EQ(readable(poolSent.bytes()), readable("\x11" "atd" + number + "\r"));
    serialSent.clear();

    bring(LinkLine::Serial, "\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
    EXPECT_TRUE(w.Timer24.enabled()) << "the pool's dial watchdog stopped at COM1's CONNECT";
    // A start of remote operation armed by that CONNECT has run its course: it left the pool modem alone.
    ASSERT_TRUE(waitUntil([&] { return !w.Timer4.enabled(); }));
    ASSERT_TRUE(waitUntil(poolHasAll));
    EXPECT_EQ(readable(poolSent.bytes()), readable("\x11" "atd" + number + "\r"))
        << "the pool modem got something before its own CONNECT";
    EXPECT_EQ(readable(sentOnSerial()), "<17>");

    if (poolConnects) {
        pool->endpoint(0).send("\r\nCONNECT 9600\r\n");
        ASSERT_TRUE(waitUntil([&] { return poolSent.contains("FERNBED\r"); }));
        ASSERT_TRUE(waitUntil([&] { return !w.Timer4.enabled() && poolHasAll(); }));
        EXPECT_EQ(readable(poolSent.bytes()), readable("\x11" "atd" + number + "\r" "\x11" "\x01" "FERNBED\r"));
        EXPECT_FALSE(w.Timer24.enabled());
        EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
    } else {
        ASSERT_TRUE(waitUntil([&] {
            return w.link.txtterm.text().contains(QStringLiteral("Modemeinwahl fehlgeschlagen (besetzt,...)"));
        })) << w.link.txtterm.text().toStdString();
        EXPECT_FALSE(w.Timer24.enabled());
        ASSERT_TRUE(waitUntil([&] { return !pool->endpoint(0).isOpen(); })) << "the socket to the pool stays open";
        EXPECT_EQ(readable(poolSent.bytes()), readable("\x11" "atd" + number + "\r"));
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pools, PoolBesideCom1Test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "PoolConnects" : "PoolNeverConnects"; });

// --- a BATRAM backup and a transfer on COM1 beside a plant that keeps writing -------------------------------------

QByteArray image(int blocks)
{
    QByteArray bytes;
    for (int i = 0; i < blocks * 100; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    return bytes;
}

// "h0/r0.BIN auf PC Datei sichern (Ser1 oder Ser2)" ("SENDBIN") of 200 blocks on COM1 while the plant sends a status
// line every 20 ms: every block is taken at its first sending, and the backup is the controller's image.
TEST_F(EachLineTest, ABackupOnCom1TakesEveryBlockWhileThePlantWrites)
{
    sim::ControllerAnswers::Config com1Config;
    com1Config.batram.image = image(200);
    startBothLines(com1Config);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    countChunks();
    sim::Chatter chatter(plantController, plant, 20, "Anlage Sued: Vorlauf 55,5 Grad Ruecklauf 40,1 Grad\r\n");
    ASSERT_TRUE(waitUntil([&] { return socketChunks > 0; }));
    const QString target = home.filePath(QStringLiteral("24-05-17BAT.par"));
    dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"), target);

    w.savebatdelsa2_Click(2);
    const int chunksBefore = socketChunks;
    ASSERT_TRUE(waitUntil([&] { return !kovar::moduleState().batramDumpActive && !com1Answers->batram().running(); },
                          120000))
        << w.link.txtterm.text().right(400).toStdString();

    EXPECT_GT(socketChunks, chunksBefore) << "the plant wrote nothing during the backup";
    EXPECT_EQ(com1Answers->batram().answers(), QList<QByteArray>(200, "OKK"));
    EXPECT_EQ(com1Answers->batram().blocksSent(), 200);
    EXPECT_EQ(kovartest::fileBytes(target), image(200));
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("ERR")));
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("PC gesZeichen: 00040000")));
    EXPECT_FALSE(tcpSent.contains("OKK"));
}

// A backup on COM1 whose controller falls silent after its header ends 30 s later, however busy the plant on the
// socket is: only COM1's text tells that its controller still sends.
TEST_F(EachLineTest, ABackupOnCom1WhoseControllerFallsSilentEndsWhileThePlantWrites)
{
    sim::ControllerAnswers::Config com1Config;
    com1Config.batram.image = image(3);
    com1Config.batram.silentAfterHeader = true;
    startBothLines(com1Config);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    const QString target = home.filePath(QStringLiteral("24-05-17BAT.par"));
    ASSERT_TRUE(kovartest::writeFileBytes(target, "die alte Sicherung"));
    dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"), target);
    dialogs->expectMessage(QStringLiteral("Bestehende Datei ersetzen - ") + target + QStringLiteral("?"),
                           platform::MsgResult::Yes);
    sim::Chatter chatter(plantController, plant, 20, "Anlage Sued: Vorlauf 55,5 Grad\r\n");

    w.savebatdelsa2_Click(2);
    ASSERT_TRUE(waitUntil([&] { return w.batramDump.batramHeaderSeen; }));
    ASSERT_TRUE(waitUntil([&] { return !kovar::moduleState().batramDumpActive; }, 60000))
        << "the plant's text kept the silent backup alive";
    EXPECT_GT(chatter.written(), 0);
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("\r\nBATRAM-Sicherung abgebrochen: ") + target
                                                + QStringLiteral(" wurde nicht geändert\r\n")));
    EXPECT_EQ(kovartest::fileBytes(target), QByteArray("die alte Sicherung"));
}

// A file sent by the acknowledged transfer on COM1 while the plant writes "ERR" and "OKK" lines: every frame is
// answered by COM1's controller alone. No frame is sent again, none is counted as taken because of the plant's text,
// and the controller's file is the source.
TEST_F(EachLineTest, ATransferOnCom1TakesNoAnswerOfThePlant)
{
    startBothLines();
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    // The transfer goes to COM1: the line in use is the serial port, and the plant's socket stays connected.
    kovar::moduleState().tcpMode = false;
    countChunks();
    sim::Chatter chatter(plantController, plant, 20, "ERR\r\nOKK\r\nNEUV2.0\r\n");
    ASSERT_TRUE(waitUntil([&] { return socketChunks > 0; }));

    QByteArray file;
    for (int i = 0; i < 8000; ++i)
        file.append(char(' ' + (i * 31) % 90));
    const QString path = home.filePath(QStringLiteral("quelle.epr"));
    ASSERT_TRUE(kovartest::writeFileBytes(path, file));
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    kovar::transfer::LinkTransferHost host(w.link, panelTicks);
    const kovar::transfer::TransferMember& member = kovar::transfer::member(kovar::transfer::MemberId::QuenText);
    kovar::transfer::AckTransfer transfer(member, host);
    dialogs->expectFile(member.dialogTitle, path);
    const int chunksBefore = socketChunks;
    const kovartest::TransferWatchdog watchdog;

    EXPECT_EQ(transfer.run(2), kovar::transfer::AckTransfer::Outcome::Completed);

    EXPECT_GT(socketChunks, chunksBefore) << "the plant wrote nothing during the transfer";
    EXPECT_EQ(socketAnswers, 0) << "the plant's text answered a frame";
    const sim::TransferReceiver::Session* s = com1Transfers->last();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->complete);
    EXPECT_TRUE(s->problems.isEmpty()) << s->problems.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(s->rebuilt, file);
    EXPECT_EQ(s->errAnswers, 0);
    EXPECT_EQ(s->repeatsTaken, 0);
    EXPECT_EQ(kovar::moduleState().transferErrors, 0) << "a frame was sent again";
    EXPECT_FALSE(tcpSent.contains("EMPF")) << readable(tcpSent.bytes().left(200));
}

// --- one line's clearing keyword -----------------------------------------------------------------------------------

// The plant has sent half of "*FERNBED" when the modem on COM1 answers the initialisation's "AT" with "OK": the "OK"
// clears COM1's scan buffer only, and the plant's "*FERNBED" still switches the remote display on when its rest comes.
TEST_F(EachLineTest, TheModemsOkLeavesThePlantsHalfKeyword)
{
    startBothLines({}, {}, true);
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    // The initialisation runs on the serial port while the plant's socket stays connected.
    kovar::moduleState().tcpMode = false;
    bring(LinkLine::Tcp, "FERNBED\r\n*FERN");

    w.modinit_Click();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }));
    ASSERT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Modem ist initialisiert")))
        << w.link.txtterm.text().toStdString();
    EXPECT_FALSE(w.link.fields.remoteActive());

    bring(LinkLine::Tcp, "BED\r\n");
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_EQ(w.link.fields.lines.remoteLine(), LinkLine::Tcp);
    EXPECT_FALSE(w.Picture1->isHidden());
}

} // namespace
