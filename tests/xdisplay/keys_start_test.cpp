// The terminal program started as its own process on a real X display, serial port 1 on a simulator pty: right after
// its start, without a click into it, the main window has the keyboard, so the keys meant for its menus open them and
// never reach the controller, with or without a window manager.
#include "support/DdeNamespace.h"
#include "support/TerminalProcess.h"
#include "support/WaitUntil.h"
#include "support/XDisplay.h"

#include "controller-sim/Recorder.h"
#include "controller-sim/SimPty.h"

#include <gtest/gtest.h>

#include <functional>

using kovartest::pressKeys;
using kovartest::processShowsAWindow;
using kovartest::waitUntil;

namespace {

class StartKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        ASSERT_TRUE(home.isValid());
        sent.attach(line);
        // The display and the platform plugin are this test's.
        QProcessEnvironment env = kovartest::terminalEnvironment(home, line.slavePath(), QStringLiteral("0.05"));
        env.insert(QStringLiteral("KOVAR_DDE_NS"), QString::fromLatin1(kovartest::ScopedDdeNamespace::fresh()));
        kovartest::prepareTerminal(program, env);
    }

    void TearDown() override { kovartest::killIfRunning(program); }

    // Presses the keys and waits until the marker key's character reached the line: what was sent before it.
    QByteArray sentBefore(const std::function<void()>& keys, const QByteArray& marker)
    {
        sent.clear();
        keys();
        EXPECT_TRUE(waitUntil([&] { return sent.contains(marker); }, 20000))
            << sim::Recorder::readable(sent.bytes()).toStdString();
        const QByteArray bytes = sent.bytes();
        return bytes.left(bytes.indexOf(marker));
    }

    QTemporaryDir home;
    sim::SimPty line;
    sim::Recorder sent;
    QProcess program;
};

// Alt with a menu's letter opens that menu and Alt alone marks the first title: the Escape that closes the menu or
// gives the keyboard back, and the key typed while the bar holds it, never go out.
TEST_F(StartKeysTest, RightAfterTheStartTheMenuKeysAreTheWindowsAndNeverReachTheController)
{
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    const auto portOpen = [&] { return kovartest::holdsOpen(pid, line.slavePath()) && !line.lineSettings().isEmpty(); };
    ASSERT_TRUE(waitUntil(portOpen, 30000)) << "the serial port was not opened";
    ASSERT_TRUE(waitUntil([&] { return processShowsAWindow(pid); }, 30000)) << "the main window was not shown";
    EXPECT_TRUE(waitUntil([&] { return kovartest::processWithInputFocus() == pid; }, 20000))
        << "the main window does not have the keyboard (it is with process " << kovartest::processWithInputFocus()
        << ")";

    // The user presses Escape once the menu shows, and types on once it has gone.
    EXPECT_EQ(sentBefore(
                  [pid] {
                      pressKeys({QStringLiteral("alt+a")});
                      EXPECT_TRUE(waitUntil([pid] { return kovartest::processShowsAPopup(pid); }, 20000))
                          << "the menu did not open";
                      pressKeys({QStringLiteral("Escape")});
                      EXPECT_TRUE(waitUntil([pid] { return !kovartest::processShowsAPopup(pid); }, 20000))
                          << "the menu did not close";
                      pressKeys({QStringLiteral("x")});
                  },
                  "x"),
              QByteArray());
    EXPECT_EQ(sentBefore(
                  [] {
                      kovartest::tapModifier(QStringLiteral("alt"));
                      pressKeys({QStringLiteral("1"), QStringLiteral("Escape"), QStringLiteral("2")});
                  },
                  "2"),
              QByteArray());
}

} // namespace
