// Remote operation and protocol recording against the simulated controller, over the serial port's pty and over
// TCP/IP: "Fernbedienung starten" and the controller's start screen with its keys, and a protocol the controller
// sends for the plant's protocol file.
#include "ControllerLineFixture.h"

#include "support/QtPrinters.h"
#include "support/ReadableBytes.h"
#include "support/RemoteScreenText.h"

#include "controller-sim/RemoteMenu.h"

#include "platform/Clock.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

using kovartest::ControllerLineTest;
using kovartest::Line;
using kovartest::readable;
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

// How the controller's protocol reaches the terminal: in one piece, cut between the two ESCs of its start code or of
// its end code, or byte by byte.
enum class Pieces { Whole, StartCodeCut, EndCodeCut, ByteByByte };

std::string piecesName(Pieces p)
{
    switch (p) {
    case Pieces::Whole: return "Whole";
    case Pieces::StartCodeCut: return "StartCodeCut";
    case Pieces::EndCodeCut: return "EndCodeCut";
    case Pieces::ByteByByte: return "ByteByByte";
    }
    return {};
}

struct RecordCase {
    Line line;
    Pieces pieces;
    bool remote;
};

class RecordingTest : public ControllerLineTest, public ::testing::WithParamInterface<RecordCase> {};

// The controller's protocol reaches the file exactly: NUL removed, umlaut codes converted, the transfer answers kept
// (they are not taken as answers while a recording runs), then CR LF twice; the controller gets one Chr(8). In remote
// operation ("Fernbedienung starten") the display shows the protocol's text where the controller wrote it, and meets
// the same ESC ESC "P" that the scan started the recording with: it starts nothing more. The controller's next screen
// (its answer to Page Down; without remote operation a line of text) then ends no further recording: the file holds
// the text once and one end, and the Chr(8) stays the only one.
TEST_P(RecordingTest, ControllerProtocolGoesIntoTheProtocolFileOnce)
{
    const RecordCase c = GetParam();
    frmTerminal& w = startOn(c.line);
    useProtocolFile();
    // The recording's 50 s, on a scale that leaves them long against the controller's pace (a millisecond between
    // two bytes, many more on a loaded machine).
    kovartest::ScopedTimeScale slower(0.5);
    if (c.remote) {
        w.tbrButton(QStringLiteral("fernbed"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 1) == "03:20 iiiiiiii"; }))
            << kovartest::layer(w.screenBuffer, 1);
    }
    const QByteArray line(70, '=');
    const QByteArray text =
        "Stoerprotokoll Kessel 1\r\n" + line + "\r\nERR 12 OKK NEUV2.0\r\nGr\x94\xe1" + QByteArray("e\0\r\n", 4);
    // The remote start's entry stands in front of the protocol.
    const QByteArray recorded = protocolAdded() + "Stoerprotokoll Kessel 1\r\n" + line
                                + "\r\nERR 12 OKK NEUV2.0\r\nGr\xf6\xe1" "e\r\n\r\n\r\n";
    const int endCode = 3 + int(text.size());
    switch (c.pieces) {
    case Pieces::Whole: controller.output().setDefaultCut(sim::Cut::none()); break;
    case Pieces::StartCodeCut: controller.output().setDefaultCut(sim::Cut::at({1})); break;
    case Pieces::EndCodeCut: controller.output().setDefaultCut(sim::Cut::at({endCode + 1})); break;
    case Pieces::ByteByByte: controller.output().setDefaultCut(sim::Cut::bytes(1)); break;
    }
    sent();
    answers->sendProtocol(text);

    ASSERT_TRUE(waitUntil([&] { return answers->protocolAcks() >= 1 && controller.output().idle(); }));
    controller.output().setDefaultCut(sim::Cut::none());
    EXPECT_EQ(readable(protocolAdded()), readable(recorded));
    if (c.remote) {
        const std::string shown = kovartest::layer(w.screenBuffer, 0);
        EXPECT_NE(shown.find("Stoerprotokoll Kessel 1"), std::string::npos) << shown;
        EXPECT_NE(shown.find("ERR 12 OKK NEUV2.0"), std::string::npos) << shown;
        QTest::keyClick(w.Picture1, Qt::Key_PageDown);
        ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 0).find("03:02 Brenner") != std::string::npos; }));
        EXPECT_EQ(readable(sent()), readable("\b\x1b" "F"));
    } else {
        controller.send("Kessel 1 Vorlauf 55 Grad\r\n");
        ASSERT_TRUE(waitUntil([&] { return w.link.txtterm.text().contains(QStringLiteral("Vorlauf 55 Grad")); }));
        EXPECT_EQ(readable(sent()), readable("\b"));
    }
    EXPECT_EQ(answers->protocolAcks(), 1);
    EXPECT_EQ(readable(protocolAdded()), readable(recorded));
    EXPECT_EQ(kovar::moduleState().answerCode, 0);
    EXPECT_FALSE(kovar::moduleState().protocolRecording);
    EXPECT_TRUE(w.txtprotschreib->isHidden());
    EXPECT_FALSE(w.Timer10.enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingTest,
    ::testing::Values(RecordCase{Line::Serial, Pieces::Whole, false}, RecordCase{Line::Serial, Pieces::StartCodeCut, false},
                      RecordCase{Line::Serial, Pieces::EndCodeCut, false}, RecordCase{Line::Serial, Pieces::ByteByByte, false},
                      RecordCase{Line::Tcp, Pieces::Whole, false}, RecordCase{Line::Serial, Pieces::Whole, true},
                      RecordCase{Line::Serial, Pieces::StartCodeCut, true}, RecordCase{Line::Serial, Pieces::EndCodeCut, true},
                      RecordCase{Line::Serial, Pieces::ByteByByte, true}, RecordCase{Line::Tcp, Pieces::Whole, true},
                      RecordCase{Line::Tcp, Pieces::ByteByByte, true}),
    [](const auto& info) {
        const RecordCase& c = info.param;
        return kovartest::lineName(c.line) + piecesName(c.pieces) + (c.remote ? "Remote" : "");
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
