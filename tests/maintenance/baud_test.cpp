// The baud buttons on the serial line: the controller is told the new speed, the open port follows with its parity,
// data and stop bits as they were, and the status bar shows what the port reports; nothing is stored.
#include "PanelFixture.h"

#include "support/FileChecks.h"

#include "shared/Settings.h"

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

// A baud button: its panel, its name on that panel and the speed it selects.
struct BaudCase {
    const char* panel;
    const char* button;
    int speed;
    bool orvik; // "cp co /ty/PARA" and Ctrl-D, else "SB /TYB/"

    // Lets gtest name a failing case by its panel and button.
    friend void PrintTo(const BaudCase& c, std::ostream* os) { *os << c.panel << "." << c.button; }
};

// frmorvik and frmorvik2 use the PARA protocol. The other panels use "SB /TYB/", as marked in each
// case's last field.
const BaudCase kBaud[] = {
    {"frmorvik", "Command8", 38400, true},    {"frmorvik", "Command9", 19200, true},
    {"frmorvik2", "Command8", 38400, true},   {"frmorvik2", "Command9", 19200, true},
    {"frmdelsat", "Command6", 115200, false}, {"frmdelsat", "Command7", 57600, false},
    {"frmquen", "Command7", 57600, false},    {"frmquen", "Command6", 38400, false},
    {"frmquen", "Command14", 19200, false},   {"frmiepcore", "Command6", 115200, false},
    {"frmiepcore", "Command7", 57600, false},
};

class BaudTest : public PanelTest, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(BaudTest, TellsTheControllerThenSwitchesThePort)
{
    const BaudCase& c = GetParam();
    startSerial();
    // Every case starts from 19200 with n,8,1 on both the port and the pty, so the old speed in
    // the checks below is always 19200.
    ASSERT_EQ(window->MSComm1.settings(), QStringLiteral("19200,n,8,1"));
    ASSERT_EQ(pty.lineSpeed(), 19200);
    // The stored settings file is read before the click so the test can prove afterwards that the
    // click did not rewrite it.
    const QByteArray stored = fileBytes(home.filePath(QStringLiteral("einst.par")));
    ASSERT_FALSE(stored.isEmpty());
    MaintenancePanel& p = panel(QString::fromLatin1(c.panel));
    // Counts the panel's own Timer5 ticks and starts the serial record afresh before the click.
    clock.count(p.Timer5);
    clock.restart(serialSent);

    control(p, c.button)->click();

    const QByteArray speed = QByteArray::number(c.speed);
    const QString settingsText = QString::fromLatin1(speed) + QStringLiteral(",n,8,1");
    EXPECT_EQ(window->MSComm1.settings(), settingsText);
    EXPECT_EQ(pty.lineSpeed(), c.speed);
    EXPECT_EQ(window->panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: Com1  ") + settingsText);
    if (c.orvik) {
        // The PARA path takes 40 ticks: BAUD= goes out about 20 ticks after Ctrl-A, and Ctrl-D
        // goes out about 40 ticks after it.
        EXPECT_EQ(clock.ticks(), 40);
        ASSERT_TRUE(waitUntil([&] { return !ptyCommands.paraInputs().isEmpty() && ptyCommands.paraInputs()[0].ended; }));
        const sim::MaintenanceReceiver::ParaInput& input = ptyCommands.paraInputs()[0];
        EXPECT_EQ(input.command.speed, 19200);
        ASSERT_EQ(input.lines.size(), 1);
        EXPECT_EQ(input.lines[0].text, "BAUD=" + speed);
        // The BAUD line must reach the controller at the old speed. Only Ctrl-D, sent after the
        // switch, uses the new speed.
        EXPECT_EQ(input.lines[0].speed, 19200) << "told at the old speed";
        EXPECT_EQ(input.end.speed, c.speed) << "Ctrl-D at the new speed";
        EXPECT_EQ(serialSent.bytes(), "\x01" "cp co /ty/PARA\r" "BAUD=" + speed + "\r\x04");
        EXPECT_NEAR(clock.tickOf(serialSent, "\x04") - clock.tickOf(serialSent, "\x01"), 40, 1);
        EXPECT_NEAR(clock.tickOf(serialSent, "BAUD=") - clock.tickOf(serialSent, "\x01"), 20, 1);
    } else {
        // The SB path sends no Ctrl-D, so it ends at the switch, 20 ticks after Ctrl-A.
        EXPECT_EQ(clock.ticks(), 20) << "the click ends with the switch";
        EXPECT_EQ(sentOnSerial(), "\x01" "SB /TYB/ " + speed + '\r') << "no Ctrl-D";
        ASSERT_EQ(ptyCommands.speedCommands().size(), 1);
        const sim::MaintenanceReceiver::SpeedCommand& sb = ptyCommands.speedCommands()[0];
        EXPECT_EQ(sb.command.speed, 19200);
        EXPECT_EQ(sb.speed, speed);
        // The simulated controller reports whether another byte came after the SB line, and at
        // what speed. The test requires one and checks its speed.
        ASSERT_TRUE(sb.nextByte);
        EXPECT_EQ(sb.next.speed, c.speed) << "what follows goes at the new speed";
    }
    // The switch changes only the open port. The speed held in the settings stays at 19200.
    EXPECT_EQ(kovar::settings().terminal.commSettings.toString(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(fileBytes(home.filePath(QStringLiteral("einst.par"))), stored) << "nothing stored";
}

// A case name such as frmdelsat_Command6 follows from the panel and the button.
INSTANTIATE_TEST_SUITE_P(Buttons, BaudTest, ::testing::ValuesIn(kBaud), [](const auto& info) {
    return std::string(info.param.panel) + "_" + info.param.button;
});

TEST_F(PanelTest, ParityDataAndStopBitsStayAsTheyWere)
{
    startSerial();
    // Non-default parity, data and stop bits are set so that the test can see whether the switch
    // keeps them.
    window->MSComm1.setSettings(QStringLiteral("57600,e,7,2"));
    MaintenancePanel& p = panel(QStringLiteral("frmdelsat"));
    control(p, "Command6")->click();
    EXPECT_EQ(window->MSComm1.settings(), QStringLiteral("115200,e,7,2"));
    EXPECT_EQ(window->panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: Com1  115200,e,7,2"));
}

TEST_F(PanelTest, ThePortSwitchesAlsoOverTcpAndWithoutALink)
{
    startTcp();
    MaintenancePanel& p = panel(QStringLiteral("frmquen"));
    control(p, "Command7")->click();
    // Over TCP/IP the SB line goes to the plant's controller, yet the serial port's speed still
    // changes.
    EXPECT_EQ(plantController.commandLines(), QList<QByteArray>{"SB /TYB/ 57600"});
    EXPECT_EQ(window->MSComm1.settings(), QStringLiteral("57600,n,8,1"));

    window->Winsock1.close();
    // With the TCP/IP link closed and the serial port shut, the button still sets the port's speed
    // but sends nothing.
    kovar::moduleState().tcpMode = false;
    window->MSComm1.setPortOpen(false);
    control(p, "Command14")->click();
    EXPECT_EQ(window->MSComm1.settings(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(window->panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: Com1  19200,n,8,1"));
    EXPECT_EQ(serialSent.bytes(), QByteArray());
}

} // namespace
