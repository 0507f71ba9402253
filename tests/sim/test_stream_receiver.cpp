// The simulated controller's commands that read a stream from the line: which commands read one, where it is kept,
// what ends it, the command line without Ctrl-A after it, and stray bytes.
#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"
#include "controller-sim/TransferReceiver.h"

#include "FeedController.h"

#include "support/WaitUntil.h"

#include <QTest>

#include <gtest/gtest.h>

using sim::StreamReceiver;
using End = StreamReceiver::End;

using kovartest::feed;

TEST(SimStreamCommands, EachCommandNamesItsTargetAndItsEnd)
{
    const struct {
        QByteArray line;
        bool reads;
        QByteArray target;
        End end;
    } cases[] = {
        {"LOAD /TYB/", true, "program", End::Idle},
        {"LOAD PRIO 5 AD 1FFF0 /TYB/", true, "1FFF0", End::Idle},
        {"LOAD PRIO 1 /TYB/", true, "program", End::CtrlD},
        {"rtflash -T 20140000 -R /TYB/", true, "20140000", End::CtrlD},
        {"rtflash -X -T 203C0000 -R /TYB/", true, "203C0000", End::CtrlD},
        {"flload BANK 3 OFFS 0 /TYB/", true, "bank 3", End::CtrlD},
        {"SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /h0/test", true, "/h0/test", End::CtrlD},
        {"SD /TY/ 0B -- COPY PRIO 0 /TYB/ > /ed/test", true, "/ed/test", End::CtrlD},
        {"SD /TY/ 0B", false, {}, End::CtrlD},
        {"SD /TY/ 33", false, {}, End::CtrlD},
        {"load ed.test", false, {}, End::CtrlD},
        {"rtflash -T 20140000 -R /h0/bild", false, {}, End::CtrlD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        StreamReceiver::Reading r;
        EXPECT_EQ(StreamReceiver::readsStream(c.line, r), c.reads);
        if (c.reads) {
            EXPECT_EQ(r.target, c.target);
            EXPECT_EQ(r.end, c.end);
        }
    }
}

TEST(SimStreamCommands, StreamsEndByCtrlDOrSilenceAndABareLineMayFollowCtrlD)
{
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "one chunk");
        sim::SimController controller;
        // The frame receivers sit on the same controller and leave streams alone.
        sim::TransferReceiver frames(controller);
        StreamReceiver streams(controller);
        streams.idleMs = 50;
        QByteArray echo;
        QObject::connect(&controller, &sim::Stage::toTerminal, [&](const QByteArray& b) { echo += b; });

        // Ctrl-A and CR inside the data are data; Ctrl-D ends it, and "SD /TY/ 33" may come without Ctrl-A.
        feed(controller, "\x01" "flload BANK 3 OFFS 0 /TYB/\r" "ab\x01\rcd" "\x04" "SD /TY/ 33\r", byteByByte);
        ASSERT_EQ(streams.streams().size(), 1);
        EXPECT_EQ(streams.stored("bank 3"), QByteArray("ab\x01\rcd"));
        EXPECT_EQ(streams.last()->end, End::CtrlD);
        ASSERT_EQ(streams.lines().size(), 2);
        EXPECT_EQ(streams.lines()[1].text, QByteArray("SD /TY/ 33"));
        EXPECT_TRUE(streams.lines()[1].bare);
        EXPECT_FALSE(streams.lines()[0].bare);
        EXPECT_TRUE(echo.endsWith("SD /TY/ 33\r\n"));

        // A load that nothing ends takes everything, Ctrl-D too, until the line is quiet.
        feed(controller, "\x01" "LOAD /TYB/\r" "S1\x04xy", byteByByte);
        EXPECT_TRUE(streams.active());
        ASSERT_TRUE(kovartest::waitUntil([&] { return !streams.active(); }));
        EXPECT_EQ(streams.last()->end, End::Idle);
        EXPECT_EQ(streams.stored("program"), QByteArray("S1\x04xy"));

        // After it, bytes outside a command line are strays; a line with Ctrl-A is a line again.
        feed(controller, "zz" "\x01" "SD /TY/ 33\r", byteByByte);
        EXPECT_EQ(streams.strays(), QByteArray("zz"));
        EXPECT_FALSE(streams.lines().last().bare);
        EXPECT_EQ(controller.commandLines().last(), QByteArray("SD /TY/ 33"));

        // A new session ends a stream that is still open; its command lines are lines again.
        feed(controller, "\x01" "rtflash -T 900000 -R /TYB/\r" "halb", byteByByte);
        controller.restart();
        EXPECT_EQ(streams.last()->end, End::Session);
        feed(controller, "\x01" "ZUB\r", byteByByte);
        EXPECT_EQ(controller.commandLines().last(), QByteArray("ZUB"));
        EXPECT_EQ(streams.stored("900000"), QByteArray("halb"));
    }
}

TEST(SimStreamCommands, AnEmptyLoadEndsInSilenceAndLinesCarryTheirTickTime)
{
    sim::SimController controller;
    StreamReceiver streams(controller);
    streams.idleMs = 30;
    streams.tickMs = 10;
    controller.fromTerminal("\x01" "LOAD PRIO 5 AD 1FFF0 /TYB/\r");
    ASSERT_TRUE(kovartest::waitUntil([&] { return !streams.active(); }));
    EXPECT_TRUE(streams.stored("1FFF0").isEmpty());
    EXPECT_EQ(streams.last()->firstByteMs, -1);
    QTest::qWait(40);
    controller.fromTerminal("\x01" "ZUB\r");
    ASSERT_EQ(streams.lines().size(), 2);
    EXPECT_GE(streams.lines()[1].tick - streams.lines()[0].tick, 6.0);
    EXPECT_DOUBLE_EQ(streams.lines()[1].tick, streams.lines()[1].ms / 10.0);
}
