#pragma once

#include "support/FrameFixture.h"
#include "support/VisualisationPrograms.h"

#include "controller-sim/Simulator.h"

#include <memory>

namespace kovartest {

// The terminal starting the real visualisation programs (the ones beside the test's own), with the simulated controller
// behind serial port 1 and on its plants answering every "v" with a data block. The started program runs on the
// terminal's shrunk time; it is collected when it ends and killed when the test ends before it.
class StartedVisualisationTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(programs.collected());
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        simulator.reset();
    }

    // The simulator with these options (those of kovar-sim's command line), its pty as serial port 1.
    void startSimulator(const QStringList& arguments)
    {
        sim::Options options;
        ASSERT_FALSE(sim::parseOptions(QStringList{QStringLiteral("kovar-sim")} + arguments, options));
        simulator = std::make_unique<sim::Simulator>(options);
        mapPort(1, simulator->pty()->slavePath());
    }

    ScopedTimeScale scale{0.1};
    // The visualisation runs on the same shrunk time as the terminal.
    VisualisationPrograms programs{"0.1"};
    std::unique_ptr<sim::Simulator> simulator;
};

} // namespace kovartest
