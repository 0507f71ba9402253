// Remote operation and protocol recording against the simulated controller, over the serial port's pty and over
// TCP/IP: "Fernbedienung starten" and the controller's start screen with its keys, and a protocol the controller
// sends for the plant's protocol file.
#include "ControllerLineFixture.h"

#include "support/QtPrinters.h"
#include "support/RemoteScreenText.h"

#include "controller-sim/RemoteMenu.h"

#include "platform/Clock.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

using kovartest::ControllerLineTest;
using kovartest::Line;
using kovartest::waitUntil;

namespace {

const QDateTime kNow(QDate(2024, 12, 11), QTime(9, 30, 5));

class RemoteStartTest : public ControllerLineTest, public ::testing::WithParamInterface<Line> {};

// Ctrl-A, 2.2 s, "FERNBED" CR in one piece; the protocol entry; the controller's start screen on the display, whose
// field and page follow the keys.
TEST_P(RemoteStartTest, FernbedStartsTheControllersRemoteOperation)
{
    sim::ControllerAnswers::Config config;
    config.plantName = "Heizwerk Sued";
    frmTerminal& w = startOn(GetParam(), config);
    useProtocolFile();
    platform::Clock::freeze(kNow);
    // Ticks long against the line's own delays on a loaded machine.
    kovartest::ScopedTimeScale slower(0.5);
    recorder().clear();

    w.tbrButton(QStringLiteral("fernbed"))->trigger();

    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_TRUE(w.txtterm->isHidden());
    ASSERT_TRUE(waitUntil([&] { return recorder().size() >= 9; }));
    EXPECT_EQ(recorder().bytes(), QByteArray("\x01" "FERNBED\r"));
    const int tick = platform::FormTimer::scaled(100);
    EXPECT_GE(recorder().gap(0, 1), 22 * tick - tick / 2) << recorder().dump().toStdString();
    EXPECT_LT(recorder().gap(1, 8), tick) << "the command and CR go out as one text";
    EXPECT_EQ(protocolAdded(), QByteArray("\r\n11.12.2024 09:30:05  *FERNBED "));

    const QString name = QStringLiteral("Heizwerk Sued").leftJustified(40);
    ASSERT_TRUE(waitUntil([&] { return w.panelText(QStringLiteral("projekt")) == QStringLiteral("Fernbed.: ") + name; }));
    ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 1) == "03:20 iiiiiiii"; }))
        << kovartest::layer(w.screenBuffer, 1);
    const std::string page1 = kovartest::layer(w.screenBuffer, 0);
    EXPECT_NE(page1.find("01:02 Ende: <E>      Invers: <I>             Heizwerk Sued"), std::string::npos) << page1;
    EXPECT_NE(page1.find("03:02 Vorlauf"), std::string::npos) << page1;
    EXPECT_EQ(protocolAdded(), QByteArray("\r\n11.12.2024 09:30:05  *FERNBED ")) << "the screen adds no entry";

    recorder().clear();
    QTest::keyClick(w.Picture1, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 1) == "04:20 iiiiiiii"; }))
        << kovartest::layer(w.screenBuffer, 1);
    QTest::keyClick(w.Picture1, Qt::Key_PageDown);
    ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 0).find("03:02 Brenner") != std::string::npos; }));
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 1), "03:20 iiiiiiii");
    QTest::keyClick(w.Picture1, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 0) == page1; }));
    EXPECT_EQ(answers->menu().page(), 0);
    EXPECT_EQ(sent(), QByteArray("\n\x1b" "F\x1b" "H"));
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteStartTest, ::testing::Values(Line::Serial, Line::Tcp),
                         [](const auto& info) { return kovartest::lineName(info.param); });

// Without a link the view switches and the pause runs all the same; nothing reaches the controller.
TEST_F(ControllerLineTest, FernbedWithoutALinkSwitchesTheViewAndWaits)
{
    frmTerminal& w = startOn(Line::Serial);
    useProtocolFile();
    w.mnuOpen_Click();
    ASSERT_FALSE(w.MSComm1.portOpen());
    kovartest::ScopedTimeScale slower(0.1);
    QElapsedTimer clock;
    clock.start();
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    const int tick = platform::FormTimer::scaled(100);
    EXPECT_GE(clock.elapsed(), 21 * tick);
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_TRUE(protocolAdded().endsWith("  *FERNBED "));
    w.mnuOpen_Click();
    ASSERT_TRUE(w.MSComm1.portOpen());
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_TRUE(controller.commandLines().isEmpty());
}

struct RecordCase {
    Line line;
    bool byteByByte;
    bool remote;
};

class RecordingTest : public ControllerLineTest, public ::testing::WithParamInterface<RecordCase> {};

// The controller's protocol reaches the file exactly: NUL removed, umlaut codes converted, the transfer answers kept
// (they are not taken as answers while a recording runs), then CR LF twice; the controller gets one Chr(8). In remote
// operation the emulator's start of the same recording changes nothing.
TEST_P(RecordingTest, ControllerProtocolGoesIntoTheProtocolFile)
{
    const RecordCase c = GetParam();
    frmTerminal& w = startOn(c.line);
    useProtocolFile();
    if (c.remote)
        w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    controller.output().setDefaultCut(c.byteByByte ? sim::Cut::bytes(1) : sim::Cut::none());
    // The recording's 50 s, on a scale that leaves them long against the controller's pace (a millisecond between
    // two bytes, many more on a loaded machine).
    kovartest::ScopedTimeScale slower(0.5);
    const QByteArray line(70, '=');
    const QByteArray text =
        "Stoerprotokoll Kessel 1\r\n" + line + "\r\nERR 12 OKK NEUV2.0\r\nGr\x94\xe1" + QByteArray("e\0\r\n", 4);
    answers->sendProtocol(text);

    ASSERT_TRUE(waitUntil([&] { return answers->protocolAcks() >= 1; }));
    EXPECT_EQ(sent(), QByteArray("\b"));
    EXPECT_EQ(protocolAdded(), "Stoerprotokoll Kessel 1\r\n" + line + "\r\nERR 12 OKK NEUV2.0\r\nGr\xf6\xe1" "e\r\n\r\n\r\n");
    EXPECT_EQ(kovar::moduleState().answerCode, 0);
    EXPECT_FALSE(kovar::moduleState().protocolRecording);
    EXPECT_TRUE(w.txtprotschreib->isHidden());
    EXPECT_FALSE(w.Timer10.enabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingTest,
                         ::testing::Values(RecordCase{Line::Serial, false, false}, RecordCase{Line::Serial, true, false},
                                           RecordCase{Line::Tcp, false, false}, RecordCase{Line::Tcp, true, true},
                                           RecordCase{Line::Serial, true, true}),
                         [](const auto& info) {
                             const RecordCase& c = info.param;
                             return kovartest::lineName(c.line) + (c.byteByByte ? "ByteByByte" : "Whole")
                                 + (c.remote ? "Remote" : "");
                         });

// Without a usable protocol file the warning counts down and Chr(8) comes at its end; nothing is written.
TEST_F(ControllerLineTest, RecordingWithoutAFileWarnsThenSendsBackspace)
{
    frmTerminal& w = startOn(Line::Serial);
    answers->sendProtocol("Text");
    ASSERT_TRUE(waitUntil([&] { return !w.txtprotwarn->isHidden(); }));
    EXPECT_TRUE(w.Timer10.enabled());
    EXPECT_EQ(answers->protocolAcks(), 0);
    ASSERT_TRUE(waitUntil([&] { return answers->protocolAcks() >= 1; }));
    EXPECT_TRUE(w.txtprotwarn->isHidden());
    EXPECT_FALSE(w.Timer10.enabled());
    EXPECT_EQ(sent(), QByteArray("\b"));
}

} // namespace
