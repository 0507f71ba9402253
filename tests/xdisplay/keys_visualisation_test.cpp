// The visualisation started from the terminal takes the keyboard, with or without a window manager: a key pressed
// through the X server goes to it and ends it by its own quit path, and nothing of it reaches the controller.
#include "support/StartedVisualisationFixture.h"
#include "support/XDisplay.h"

#include <QAction>

using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

class VisualisationKeysTest : public kovartest::StartedVisualisationTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        StartedVisualisationTest::SetUp();
        platform::setScreenSize({});
        startSimulator(
            {QStringLiteral("--pty"), QStringLiteral("--no-modem"), QStringLiteral("--vis"), QStringLiteral("A")});
    }
};

TEST_F(VisualisationKeysTest, TheStartedVisualisationHasTheKeyboardAndAKeyEndsItWithoutReachingTheController)
{
    frmTerminal& w = start();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled() && w.MSComm1.portOpen(); }));
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(kovartest::waitForShown(&w, true)) << "the main window never got the keyboard";
    w.Picture1->setFocus();

    sim::Recorder& controller = *simulator->ptyRecorder();
    kovar::moduleState().visualisationPath = QStringLiteral("c:\\Programme\\Kovar\\halvoriavis.exe");
    w.tbrButton(QStringLiteral("visualstart"))->trigger();
    programs.pid = w.visualisation.visualisationPid;
    ASSERT_GT(programs.pid, 0) << "the program did not start";
    // Blocks arrive and are shown: the program asks for the next one.
    ASSERT_TRUE(waitUntil([&] { return w.visAliveCountdown > 0; }, 30000)) << "no block was shown";
    ASSERT_TRUE(w.link.fields.visLinkActive);
    EXPECT_TRUE(waitUntil([&] { return kovartest::processWithInputFocus() == programs.pid; }, 30000))
        << "the visualisation does not have the keyboard (it is with process " << kovartest::processWithInputFocus()
        << ")";

    pressKeys({QStringLiteral("x")});
    // The program ends by its own quit path ("ENDE"), which the terminal answers 2.5 s later with a backspace.
    int status = 0;
    EXPECT_TRUE(waitUntil([&] { return programs.ended(status); }, 30000)) << "the program did not end";
    EXPECT_TRUE(waitUntil([&] { return controller.contains("\b"); }, 30000)) << "no ENDE from the program";
    EXPECT_NE(w.link.txttovis.text(), QByteArray("BEENDEN")) << "the terminal ended it";
    EXPECT_FALSE(w.link.fields.visLinkActive);

    // A later key of the terminal's own marks that every key before it has been handled.
    w.activateWindow();
    ASSERT_TRUE(kovartest::waitForShown(&w, true));
    pressKeys({QStringLiteral("m")});
    ASSERT_TRUE(waitUntil([&] { return controller.contains("m"); }));
    const QByteArray sent = controller.bytes();
    EXPECT_FALSE(sent.left(sent.indexOf('m')).contains('x')) << sent.toStdString();
}

} // namespace
