#pragma once

#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/SimController.h"

#include "shared/EntryProtocol.h"

#include <memory>

namespace kovartest {

enum class Line { Serial, Tcp };

inline std::string lineName(Line l)
{
    return l == Line::Serial ? "Serial" : "Tcp";
}

// The main window on a line to a simulated controller with its answers: the serial port's pty or the socket to the
// plant, the controller right on it (no modem).
class ControllerLineTest : public LinkedFrameTest {
protected:
    // The window with its port open and, for TCP/IP, its socket connected; the controller answers as configured.
    frmTerminal& startOn(Line line, const sim::ControllerAnswers::Config& config = {})
    {
        line_ = line;
        if (line == Line::Serial)
            sim::chain(pty, {&controller});
        else
            sim::chain(plant, {&controller});
        answers = std::make_unique<sim::ControllerAnswers>(controller, config);
        EXPECT_TRUE(startWithPortOpen());
        if (line == Line::Tcp) {
            EXPECT_TRUE(connectSocket());
        }
        return *window;
    }

    sim::Recorder& recorder() { return line_ == Line::Serial ? serialSent : tcpSent; }
    QByteArray sent() { return line_ == Line::Serial ? sentOnSerial() : sentOnTcp(); }

    // A protocol file the phone book found usable, holding its creation line.
    void useProtocolFile()
    {
        protocolFile = home.filePath(QStringLiteral("anlage.txt"));
        ASSERT_TRUE(writeFileBytes(protocolFile, kCreated));
        kovar::moduleState().protocolFilePath = protocolFile;
        kovar::moduleState().protocolFileValid = true;
    }
    // What was added to the protocol file.
    QByteArray protocolAdded() const { return fileBytes(protocolFile).mid(kCreated.size()); }

    static inline const QByteArray kCreated = "neu angelegt am:  11.12.2024\r\n";

    sim::SimController controller;
    std::unique_ptr<sim::ControllerAnswers> answers;
    QString protocolFile;

private:
    Line line_ = Line::Serial;
};

} // namespace kovartest
