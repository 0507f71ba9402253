// The simulated controller's side of the maintenance commands: the parameter input of "cp co /ty/PARA" up to Ctrl-D
// with the line's speed at each line, the speed of the byte after "SB /TYB/ n", and the session a reset drops.
#include "controller-sim/MaintenanceReceiver.h"
#include "controller-sim/SimController.h"
#include "controller-sim/SimTcpEndpoint.h"

#include "FeedController.h"

#include "support/WaitUntil.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using sim::MaintenanceReceiver;

namespace {

// Feeds the controller byte by byte or in one piece; `speed` is what the line runs at meanwhile.
struct Line {
    sim::SimController controller;
    int speed = 19200;
    MaintenanceReceiver receiver{controller, [this] { return speed; }};

    void feed(const QByteArray& bytes, bool byteByByte) { kovartest::feed(controller, bytes, byteByByte); }
};

} // namespace

TEST(SimMaintenance, ParameterInputTakesLinesUntilCtrlDWithTheSpeedOfEach)
{
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "in pieces");
        Line l;
        l.controller.setEcho(false);
        l.feed("\x01" "cp co /ty/PARA\r", byteByByte);
        l.feed("BAUD=38400\r\n", byteByByte);
        l.speed = 38400;
        l.feed("\x04", byteByByte);
        // Afterwards a command line is a command line again.
        l.feed("\x01" "dir h0.\r", byteByByte);

        ASSERT_EQ(l.receiver.paraInputs().size(), 1);
        const MaintenanceReceiver::ParaInput& p = l.receiver.paraInputs().first();
        EXPECT_EQ(p.command.speed, 19200);
        ASSERT_EQ(p.lines.size(), 1);
        EXPECT_EQ(p.lines[0].text, "BAUD=38400");
        EXPECT_EQ(p.lines[0].speed, 19200);
        ASSERT_TRUE(p.ended);
        EXPECT_EQ(p.end.speed, 38400);
        EXPECT_EQ(l.controller.keysReceived(), QByteArray()) << "the input is no keys";
        ASSERT_EQ(l.receiver.lines().size(), 2);
        EXPECT_EQ(l.receiver.lines()[1].text, "dir h0.");
    }
}

TEST(SimMaintenance, SetBaudNotesTheSpeedOfTheNextByteOnly)
{
    Line l;
    l.feed("\x01" "SB /TYB/ 115200\r", false);
    EXPECT_FALSE(l.receiver.speedCommands().first().nextByte);
    l.speed = 115200;
    l.feed("\x01", false);
    l.speed = 9600;
    l.feed("x", false);
    ASSERT_EQ(l.receiver.speedCommands().size(), 1);
    const MaintenanceReceiver::SpeedCommand& c = l.receiver.speedCommands().first();
    EXPECT_EQ(c.speed, "115200");
    EXPECT_EQ(c.command.speed, 19200);
    ASSERT_TRUE(c.nextByte);
    EXPECT_EQ(c.next.text, "\x01");
    EXPECT_EQ(c.next.speed, 115200);
}

TEST(SimMaintenance, AResetCommandDropsTheSessionWhenAsked)
{
    sim::SimTcpEndpoint endpoint;
    sim::SimController controller;
    sim::chain(endpoint, {&controller});
    MaintenanceReceiver receiver(controller);
    receiver.resetDropMs = 20;

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), endpoint.port());
    ASSERT_TRUE(kovartest::waitUntil([&] { return endpoint.isOpen(); }));
    client.write("\x01" "TERMINATE START\r");
    ASSERT_TRUE(kovartest::waitUntil([&] { return receiver.lines().size() == 1; }));
    EXPECT_EQ(receiver.resets(), 0);
    client.write("\x01" "TERMINATE Watch -- PREVENT WATCHDOG\r");
    ASSERT_TRUE(kovartest::waitUntil([&] { return receiver.resets() == 1; }));
    EXPECT_TRUE(kovartest::waitUntil([&] { return !endpoint.isOpen(); })) << "the restart drops the session";

    // A receiver that is not asked to drop keeps the session.
    receiver.resetDropMs = -1;
    client.abort();
    client.connectToHost(QStringLiteral("127.0.0.1"), endpoint.port());
    ASSERT_TRUE(kovartest::waitUntil([&] { return endpoint.isOpen(); }));
    client.write("\x01" "SYSTEM_RESET\r");
    ASSERT_TRUE(kovartest::waitUntil([&] { return receiver.resets() == 2; }));
    client.write("\x01" "TERMINATE START\r");
    ASSERT_TRUE(kovartest::waitUntil([&] { return receiver.lines().size() == 3; }));
    EXPECT_TRUE(endpoint.isOpen());
}
