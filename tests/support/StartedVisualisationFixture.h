#pragma once

#include "support/FrameFixture.h"

#include "controller-sim/Simulator.h"

#include "link/VisualisationBridge.h"

#include <csignal>
#include <memory>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace kovartest {

// The terminal starting the real visualisation programs (the ones beside the test's own), with the simulated controller
// behind serial port 1 and on its plants answering every "v" with a data block. The started program runs on the
// terminal's shrunk time; it is collected when it ends and killed when the test ends before it.
class StartedVisualisationTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The started program is ours to collect when it ends, though it was started detached.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // The visualisation runs on the same shrunk time as the terminal.
        previousScale = qgetenv("KOVAR_TIME_SCALE");
        qputenv("KOVAR_TIME_SCALE", "0.1");
        kovar::VisualisationBridge::setDeliveredProgramFolder(QStringLiteral(KOVAR_BIN_DIR));
    }

    void TearDown() override
    {
        if (pid > 0 && !reaped) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
        FrameTest::TearDown();
        simulator.reset();
        kovar::VisualisationBridge::setDeliveredProgramFolder({});
        if (previousScale.isEmpty())
            qunsetenv("KOVAR_TIME_SCALE");
        else
            qputenv("KOVAR_TIME_SCALE", previousScale);
    }

    // The simulator with these options (those of kovar-sim's command line), its pty as serial port 1.
    void startSimulator(const QStringList& arguments)
    {
        sim::Options options;
        ASSERT_FALSE(sim::parseOptions(QStringList{QStringLiteral("kovar-sim")} + arguments, options));
        simulator = std::make_unique<sim::Simulator>(options);
        mapPort(1, simulator->pty()->slavePath());
    }

    // The exit status of the visualisation program once it has ended.
    bool ended(int& status)
    {
        if (!reaped && ::waitpid(pid_t(pid), &exitStatus, WNOHANG) == pid_t(pid))
            reaped = true;
        status = exitStatus;
        return reaped;
    }

    ScopedTimeScale scale{0.1};
    std::unique_ptr<sim::Simulator> simulator;
    QByteArray previousScale;
    // The started program.
    qint64 pid = 0;
    bool reaped = false;
    int exitStatus = 0;
};

} // namespace kovartest
