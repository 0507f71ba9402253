// The main window's link wiring: which line a text goes out on, the test window, the LOG file's menus and the toolbar
// and menu actions that send to the controller.
#include "support/ConnectionMoves.h"
#include "support/LinkedFrameFixture.h"

#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBookHooks.h"

#include "platform/Text.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

using kovar::Variant;
using kovartest::LinkedFrameTest;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QColor kRed(255, 0, 0);

// True when a queued event posted now has run by the time `action` returns: the action processed events (waited).
bool processesEvents(const std::function<void()>& action)
{
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    action();
    const bool result = ran;
    // Let the posted event run before `ran` goes out of scope.
    waitUntil([&] { return ran; });
    return result;
}

struct SendCase {
    const char* name;
    bool tcpMode;
    bool connected;
    bool toTcp;
    bool toSerial;

    friend void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }
};

class SendLineTest : public LinkedFrameTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendLineTest, ChoosesTcpWhileConnectedElseTheOpenSerialPort)
{
    const SendCase c = GetParam();
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    if (c.connected) {
        ASSERT_TRUE(connectSocket());
    }
    kovar::moduleState().tcpMode = c.tcpMode;
    ASSERT_TRUE(waitUntil([&] { return !w.Timer8.enabled(); }));

    kovar::SendToController("AT\r");

    // The TCP send lamp is lit until Timer8 puts it back.
    EXPECT_EQ(frmTerminal::backColor(w.Picture8) == kRed, c.toTcp);
    EXPECT_EQ(w.Timer8.enabled(), c.toTcp);
    EXPECT_EQ(sentOnSerial(), c.toSerial ? QByteArray("AT\r") : QByteArray());
    if (c.connected) {
        EXPECT_EQ(sentOnTcp(), c.toTcp ? QByteArray("AT\r") : QByteArray());
    }
    const bool lost = c.tcpMode && !c.connected;
    EXPECT_EQ(w.picipunterbr->isHidden(), !lost);
    EXPECT_EQ(w.Label16->text(), QStringLiteral("IP-Verbindung unterbrochen"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SendLineTest,
    ::testing::Values(
        //       name                               tcpMode connected toTcp  toSerial
        SendCase{"TcpWhileConnected", true, true, true, false},
        SendCase{"NothingWhileTcpModeIsOnUnconnected", true, false, false, false},
        SendCase{"SerialWhileTcpModeIsOff", false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkedFrameTest, TestWindowListsSentAndReceivedCodesAndHidesSecrets)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    w.testwindow->trigger();
    ASSERT_FALSE(w.txttest10->isHidden());

    kovar::SendToController("v");
    kovar::SendToController("pw", true);
    pty.send(QByteArray("A\r\x84"));
    const QString out = QStringLiteral("        out: ");
    const QString expected =
        out + "118 v\r\n" + out + "*\r\n" + out + "*\r\n" + QString::fromUtf8("65 A\r\n13\r\n132 \u201e\r\n");
    EXPECT_TRUE(waitUntil([&] { return w.link.txttest10.text() == expected; }))
        << w.link.txttest10.text().toStdString();
    EXPECT_EQ(sentOnSerial(), QByteArray("vpw"));
    w.txttest10->flush();
    EXPECT_EQ(w.txttest10->toPlainText(), QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

class LogMenuTest : public LinkedFrameTest {
protected:
    // Opens the LOG file on a device whose writes fail while `failing` is set.
    void openFailingLog(const bool& failing);

    void expectLogMenus(bool open)
    {
        frmTerminal& w = *window;
        EXPECT_EQ(w.mnuOpenLog->isEnabled(), !open);
        EXPECT_EQ(w.tbrButton(QStringLiteral("OpenLogFile"))->isEnabled(), !open);
        EXPECT_EQ(w.mnuCloseLog->isEnabled(), open);
        EXPECT_EQ(w.tbrButton(QStringLiteral("CloseLogFile"))->isEnabled(), open);
    }
};

TEST_F(LogMenuTest, OpenProposesTheDateNameRemembersItAndSwitchesMenusAndViews)
{
    platform::Clock::set(QDateTime(QDate(2009, 12, 31), QTime(23, 59)));
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovar::settings().terminal.lastTransferPaths[4] = Variant::fromText(logPath(QStringLiteral("old.log")));
    // Remote operation is shown: the LOG takes it back to the terminal window until it closes.
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());

    dialogs->expectFile(QStringLiteral("LOG-Datei öffnen"), logPath());
    w.mnuOpenLog->trigger();

    ASSERT_EQ(fileDialogs->fileRequests.size(), 1);
    EXPECT_EQ(fileDialogs->fileRequests[0].fileName, QStringLiteral("09-12-31-23'59.log"));
    EXPECT_EQ(fileDialogs->fileRequests[0].initDir, home.path());
    EXPECT_EQ(readStoredSettings().terminal.lastTransferPaths[4].toString(), logPath()) << "saved at once";
    expectLogMenus(true);
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_FALSE(w.txtterm->isHidden());
    EXPECT_TRUE(w.Picture1->isHidden());

    pty.send("Zeile\r\n");
    EXPECT_TRUE(waitUntil([&] { return logBytes() == "Zeile\r\n"; }));

    w.mnuCloseLog->trigger();
    expectLogMenus(false);
    EXPECT_FALSE(w.link.log.isOpen());
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_TRUE(w.txtterm->isHidden());
    EXPECT_FALSE(w.Picture1->isHidden());

    // Closing the window closes a LOG file that is open.
    openLog(QStringLiteral("second.log"));
    expectLogMenus(true);
    w.close();
    EXPECT_FALSE(w.link.log.isOpen());
    expectLogMenus(false);
}

// A LOG device whose writes fail while `failing` is set.
class FailingFile : public QFile {
public:
    FailingFile(const QString& path, const bool& failing) : QFile(path), failing_(failing) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (failing_) {
            setErrorString(QStringLiteral("E/A-Fehler"));
            return -1;
        }
        return QFile::writeData(data, len);
    }

private:
    const bool& failing_;
};

void LogMenuTest::openFailingLog(const bool& failing)
{
    window->link.log.setDeviceFactory([&failing](const QString& path) -> std::unique_ptr<QIODevice> {
        auto f = std::make_unique<FailingFile>(path, failing);
        f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        return f;
    });
    openLog();
    ASSERT_TRUE(window->link.log.isOpen());
}

TEST_F(LogMenuTest, FailingWriteAsksRetryOrCancelAndHoldsLaterChunksBack)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    bool failing = true;
    openFailingLog(failing);

    // First question: Retry, once the next chunk has arrived and waits behind the question.
    bool secondSent = false;
    dialogs->expectMessage(QStringLiteral("E/A-Fehler"), MsgResult::Retry, [&] {
        if (!secondSent) {
            secondSent = true;
            pty.send("zwei\r\n");
        }
        return w.link.dispatcher.pending() > 0;
    });
    // Second question: the chunk is still held and nothing was shown; the disk is back, Retry writes.
    dialogs->expectMessage(QStringLiteral("E/A-Fehler"), MsgResult::Retry, [&] {
        EXPECT_GE(w.link.dispatcher.pending(), 1);
        EXPECT_TRUE(w.link.txtterm.text().isEmpty());
        failing = false;
        return true;
    });
    pty.send("eins\r\n");
    EXPECT_TRUE(waitUntil([&] { return w.link.txtterm.text() == QStringLiteral("eins\r\nzwei\r\n"); }));
    EXPECT_EQ(logBytes(), QByteArray("eins\r\nzwei\r\n"));
    EXPECT_EQ(dialogs->shown().back().buttons, platform::MsgButtons::RetryCancel);
    EXPECT_EQ(dialogs->shown().back().icon, platform::MsgIcon::Critical);

    // Cancel closes the LOG; the text is still shown.
    failing = true;
    dialogs->expectMessage(QStringLiteral("E/A-Fehler"), MsgResult::Cancel);
    pty.send("drei\r\n");
    EXPECT_TRUE(waitUntil([&] { return w.link.txtterm.text().endsWith(QStringLiteral("drei\r\n")); }));
    EXPECT_FALSE(w.link.log.isOpen());
    expectLogMenus(false);
    EXPECT_EQ(logBytes(), QByteArray("eins\r\nzwei\r\n"));
}

// Numbered lines of at least `size` bytes, without a word the keyword scanner acts on.
QByteArray numberedLines(qsizetype size)
{
    QByteArray lines;
    for (int n = 1; lines.size() < size; ++n)
        lines += "Zeile " + QByteArray::number(n).rightJustified(7, '0') + " Vorlauf 55,5 Grad\r\n";
    return lines;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// Over TCP/IP the socket is not read while the write-error question is open: the plant's 6 MB wait at the plant, the
// terminal holds no more than a paused socket's read buffer, and after "Wiederholen" the LOG holds every byte in order.
TEST_F(LogMenuTest, OverTcpTextWaitsAtThePlantWhileTheQuestionIsOpenAndTheLogGetsEveryByte)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    bool failing = true;
    openFailingLog(failing);
    // The window is not what is looked at here: with its output off the test spends its time on the LOG.
    kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Serial));
    kovartest::switchOutputOff(w.link.connection(kovar::LinkLine::Tcp));

    const QByteArray lines = numberedLines(6000000);
    bool sent = false;
    qsizetype mostHeld = 0;
    dialogs->expectMessage(QStringLiteral("E/A-Fehler"), MsgResult::Retry, [&] {
        if (!sent) {
            sent = true;
            plant.send(lines, sim::Cut::none());
        }
        mostHeld = std::max<qsizetype>(mostHeld, w.link.dispatcher.pendingBytes() + w.Winsock1.bytesReceived());
        // Answered once the terminal has stopped taking the text, or all of it has come.
        const bool stopped = w.Winsock1.readingPaused()
            && w.Winsock1.bytesReceived() >= platform::TcpSocket::kReadBuffer;
        if (!stopped && w.link.dispatcher.pendingBytes() + w.link.dispatcher.droppedBytes() < lines.size())
            return false;
        failing = false;
        return true;
    });
    plant.send("\r");

    const QByteArray all = "\r" + lines;
    EXPECT_TRUE(waitUntil([&] { return fileSize(logPath()) >= all.size(); }, 60000)) << fileSize(logPath());
    EXPECT_TRUE(logBytes() == all) << "the LOG differs from what the plant sent";
    EXPECT_LE(mostHeld, 1024 * 1024) << "held by the terminal while the question was open";
    EXPECT_EQ(w.link.dispatcher.droppedBytes(), 0);
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("verloren")));
}

// On a serial line the text that comes while the question is open is kept up to the bound; what lies beyond it leaves
// a mark at its place in the LOG, and the window says it once, after the answer.
TEST_F(LogMenuTest, OnASerialLinePastTheBoundTheLogMarksTheGapAndTheWindowSaysItOnce)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    // A small bound, so that a few hundred kilobytes pass it.
    const qsizetype bound = 64 * 1024;
    w.link.dispatcher.setHeldLimit(bound);
    bool failing = true;
    openFailingLog(failing);

    const QByteArray lines = numberedLines(200000);
    bool sent = false;
    bool saidWhileOpen = true;
    dialogs->expectMessage(QStringLiteral("E/A-Fehler"), MsgResult::Retry, [&] {
        if (!sent) {
            sent = true;
            pty.send(lines, sim::Cut::none());
        }
        if (w.link.dispatcher.pendingBytes() + w.link.dispatcher.droppedBytes() < lines.size())
            return false;
        saidWhileOpen = w.link.txtterm.text().contains(QStringLiteral("verloren"));
        failing = false;
        return true;
    });
    // One byte, so that it arrives as one chunk: the one whose write fails.
    pty.send("\r");
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    pty.send("Ende\r\n");

    const qint64 dropped = lines.size() - bound;
    const QByteArray mark = platform::toCp1252(
        QStringLiteral("\r\n*** %1 empfangene Zeichen fehlen hier: verworfen, während eine Rückfrage offen war ***\r\n")
            .arg(dropped));
    const QByteArray expected = "\r" + lines.left(bound) + mark + "Ende\r\n";
    EXPECT_TRUE(waitUntil([&] { return fileSize(logPath()) >= expected.size(); }));
    EXPECT_TRUE(logBytes() == expected) << sim::Recorder::readable(logBytes().right(400)).toStdString();

    const QString said =
        QStringLiteral("*** Während eine Rückfrage offen war, gingen %1 empfangene Zeichen verloren. ***").arg(dropped);
    const QString shown = w.link.txtterm.text();
    EXPECT_FALSE(saidWhileOpen);
    EXPECT_EQ(shown.count(said), 1);
    EXPECT_EQ(shown.count(QStringLiteral("verloren")), 1);
    EXPECT_LT(shown.indexOf(said), shown.indexOf(QStringLiteral("Ende")));
}

// The key's two "E" go out 10 ticks apart and end remote operation, whether or not it was on.
class EndRemoteTest : public LinkedFrameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndRemoteTest, SendsEAndESecondApartAndShowsTheTerminal)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    // Slow enough that the line's own delays are small against the pause.
    kovartest::ScopedTimeScale slower(0.1);
    if (GetParam())
        w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_EQ(w.link.fields.remoteActive(), GetParam());

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();

    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_TRUE(w.link.fields.lines.remoteJustEnded());
    EXPECT_TRUE(w.Timer30.enabled());
    EXPECT_FALSE(w.txtterm->isHidden());
    EXPECT_TRUE(w.Picture1->isHidden());
    ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= 2; }));
    EXPECT_EQ(serialSent.bytes(), QByteArray("EE"));
    // A wait of 10 ticks lasts at least 9 whole ticks (the first one may be cut short).
    const int tick = platform::FormTimer::scaled(100);
    EXPECT_GE(serialSent.gap(0, 1), 9 * tick - tick / 2) << serialSent.dump().toStdString();
    EXPECT_LT(serialSent.gap(0, 1), 10 * tick + 2000) << serialSent.dump().toStdString();

    // Timer30 ends the short period after the key.
    EXPECT_TRUE(waitUntil([&] { return !w.link.fields.lines.remoteJustEnded(); }));
    EXPECT_FALSE(w.Timer30.enabled());
}

INSTANTIATE_TEST_SUITE_P(RemoteOperation, EndRemoteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(LinkedFrameTest, ViewSwitchAndClearSendNothing)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    w.writeToTerminal(QStringLiteral("Text\r\n"));
    QAction* switchKey = w.tbrButton(QStringLiteral("bildumschalt"));
    switchKey->trigger();
    switchKey->trigger();
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_FALSE(w.txtterm->isHidden());
    w.tbrButton(QStringLiteral("clearall"))->trigger();
    EXPECT_TRUE(w.link.txtterm.text().isEmpty());
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

struct HangUpCase {
    const char* name;
    bool throughPool; // the socket's connection was made through the operator's pool
    bool poolChosen;  // the phone book has the telnet check box ticked and a telephone number chosen since
    bool remoteActive;
    QByteArray sent; // on the socket
    bool waits;

    friend void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }
};

class HangUpTest : public LinkedFrameTest, public ::testing::WithParamInterface<HangUpCase> {};

// The key ends the socket's connection the way it was made, whatever the phone book has chosen since.
TEST_P(HangUpTest, KeyEndsTheLinkByItsKind)
{
    const HangUpCase c = GetParam();
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    w.link.connection(kovar::LinkLine::Tcp)
        .madeFor({}, c.throughPool ? kovar::ConnectionWay::PoolModem : kovar::ConnectionWay::DirectHost);
    kovar::phoneBookHooks().telnetChecked = [&c] { return c.poolChosen; };
    kovar::moduleState().entryIsHost = false;
    if (c.remoteActive)
        w.link.fields.lines.startRemote(kovar::LinkLine::Tcp);

    EXPECT_EQ(processesEvents([&] { w.tbrButton(QStringLiteral("HangUpPhone"))->trigger(); }), c.waits);

    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_FALSE(kovar::moduleState().tcpMode);
    // A remote operation whose connection has ended is over: the terminal window is in front.
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_TRUE(w.txtterm->isVisibleTo(&w));
    // What went out before the close has arrived once the plant sees the close.
    EXPECT_TRUE(waitUntil([&] { return !plant.isOpen(); }));
    EXPECT_EQ(tcpSent.bytes(), c.sent);
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HangUpTest,
    ::testing::Values(
        //         name                                  pool   chosen remote sent waits
        HangUpCase{"DirectTcpClosesAtOnce", false, false, false, "", false},
        HangUpCase{"DirectTcpEndsRemoteFirst", false, false, true, "E", true},
        HangUpCase{"OperatorPoolHangsUpWaitsThenCloses", true, true, false, "++++++ATH\r", true},
        HangUpCase{"DirectTcpWhilePoolIsChosen", false, true, true, "E", true},
        HangUpCase{"OperatorPoolWhileNoPoolIsChosen", true, false, false, "++++++ATH\r", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The hang-up key pressed again while its first press ends remote operation on a direct TCP/IP link (the "E" and the
// pause behind it): the second press is left out. One "E", one close, nothing on the serial line, and nothing of it
// is left waiting for the line.
// The key closes the direct link at once when the remote operation that runs is COM1's: the plant gets no "E", and
// COM1's remote operation goes on.
TEST_F(LinkedFrameTest, TheHangUpKeyOfTheSocketLeavesCom1sRemoteOperationAlone)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    kovar::phoneBookHooks().telnetChecked = [] { return false; };
    w.link.fields.lines.startRemote(kovar::LinkLine::Serial);

    w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen(); }));

    EXPECT_EQ(tcpSent.bytes(), QByteArray());
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_TRUE(w.link.fields.remoteActive());
}

TEST_F(LinkedFrameTest, ASecondHangUpKeyWhileTheFirstEndsRemoteOperationIsLeftOut)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    kovar::phoneBookHooks().telnetChecked = [] { return false; };
    w.link.fields.lines.startRemote(kovar::LinkLine::Tcp);
    QAction* key = w.tbrButton(QStringLiteral("HangUpPhone"));
    int closes = 0;
    QObject::connect(&plant, &sim::Endpoint::closed, &w, [&closes] { ++closes; });
    // Pressed again as the first thing handled after the "E" went out, inside the pause behind it.
    bool pressedAgain = false;
    QObject context;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &context, [&](const QByteArray& bytes) {
        if (pressedAgain || bytes != "E")
            return;
        pressedAgain = true;
        QMetaObject::invokeMethod(&context, [key] { key->trigger(); }, Qt::QueuedConnection);
    });

    key->trigger();
    ASSERT_TRUE(pressedAgain);
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen() && closes == 1; }));
    // As long again as the first press took: time for a second run's "E", pause and close.
    int ticks = 0;
    platform::FormTimer nominal(100, true);
    QObject::connect(&nominal, &platform::FormTimer::tick, [&] { ++ticks; });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 30; }, 60000));

    EXPECT_EQ(tcpSent.bytes(), QByteArray("E"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(plant.sessions(), 1);
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_FALSE(kovar::moduleState().tcpMode);
    EXPECT_FALSE(w.picipunterbr->isVisibleTo(&w)) << "nothing was sent to the closed socket";
    EXPECT_EQ(sentOnSerial(), QByteArray());

    // Nothing of the second press is left to act later: the next connection stays up and gets nothing.
    ASSERT_TRUE(connectSocket());
    ticks = 0;
    ASSERT_TRUE(waitUntil([&] { return ticks >= 30; }, 60000));
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    EXPECT_TRUE(plant.isOpen());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(tcpSent.bytes(), QByteArray());
}

struct DeviceCase {
    const char* item;
    QByteArray command; // empty: nothing is sent
    const char* panel;

    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.item; }
};

class DeviceMenuTest : public LinkedFrameTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceMenuTest, SendsTheCommandLineThenOpensThePanelAndSaves)
{
    const DeviceCase c = GetParam();
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovartest::ScopedTimeScale slower(0.1);
    QStringList opened;
    w.setDevicePanelOpener([&](const QString& panel) { opened << panel; });
    kovar::settings().terminal.callerName = Variant::fromText(QStringLiteral("Wartung"));

    w.findChild<QAction*>(QString::fromLatin1(c.item))->trigger();

    EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.panel)});
    EXPECT_EQ(readStoredSettings().terminal.callerName.toString(), QStringLiteral("Wartung"));
    if (c.command.isEmpty()) {
        EXPECT_EQ(sentOnSerial(), QByteArray());
        return;
    }
    const QByteArray line = '\x01' + c.command + '\r';
    ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= line.size(); }));
    EXPECT_EQ(serialSent.bytes(), line);
    // Ctrl-A, then 4 ticks (the first may be cut short) before the command.
    const int tick = platform::FormTimer::scaled(100);
    EXPECT_GE(serialSent.gap(0, 1), 3 * tick - tick / 2) << serialSent.dump().toStdString();
    EXPECT_LT(serialSent.gap(0, 1), 4 * tick + 2000) << serialSent.dump().toStdString();
    EXPECT_LE(serialSent.gap(1, line.size() - 1), tick) << "the command and CR go out as one text";
}

INSTANTIATE_TEST_SUITE_P(Items, DeviceMenuTest,
                         ::testing::Values(DeviceCase{"mnuquen", "ZUB", "frmquen"},
                                           DeviceCase{"mnudelsat", "CORE", "frmdelsat"},
                                           DeviceCase{"mnuiepcore", "CORE", "frmiepcore"},
                                           DeviceCase{"mnuorvik", {}, "frmorvik"},
                                           DeviceCase{"mnuorvik2", {}, "frmorvik2"}),
                         [](const auto& info) { return std::string(info.param.item); });

} // namespace
