// The terminal program started as its own process on a real X display, serial port 1 on a simulator pty: right after
// its start, without a click into it, the main window has the keyboard, so the keys meant for its menus open them and
// never reach the controller, with or without a window manager.
#include "support/DdeNamespace.h"
#include "support/TerminalProcess.h"
#include "support/WaitUntil.h"
#include "support/XDisplay.h"

#include "controller-sim/Recorder.h"
#include "controller-sim/SimPty.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A window of process `pid` is mapped and viewable: a child of the root, or of a window manager's frame there.
bool showsAWindow(qint64 pid)
{
    xcb_connection_t* c = connection();
    if (!c || pid <= 0)
        return false;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto children = [c](xcb_window_t parent) {
        QList<xcb_window_t> list;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
            const xcb_window_t* w = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                list.append(w[i]);
            std::free(tree);
        }
        return list;
    };
    const auto viewable = [c](xcb_window_t w) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    };
    const auto ofProcess = [&](xcb_window_t w) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p && p->format == 32 && xcb_get_property_value_length(p) == 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(p)) == uint32_t(pid);
        std::free(p);
        return ours;
    };
    for (const xcb_window_t top : children(root)) {
        if (!viewable(top))
            continue;
        if (ofProcess(top))
            return true;
        for (const xcb_window_t inner : children(top))
            if (viewable(inner) && ofProcess(inner))
                return true;
    }
    return false;
}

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
    ASSERT_TRUE(waitUntil([&] { return kovartest::holdsOpen(pid, line.slavePath()) && !line.lineSettings().isEmpty(); }, 30000))
        << "the serial port was not opened";
    ASSERT_TRUE(waitUntil([&] { return showsAWindow(pid); }, 30000)) << "the main window was not shown";
    EXPECT_TRUE(waitUntil([&] { return kovartest::processWithInputFocus() == pid; }, 20000))
        << "the main window does not have the keyboard (it is with process " << kovartest::processWithInputFocus()
        << ")";

    EXPECT_EQ(sentBefore([] { pressKeys({QStringLiteral("alt+a"), QStringLiteral("Escape"), QStringLiteral("x")}); },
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
