// A maintenance panel's command button pressed by keys through the X server, serial port 1 on a simulator pty: the
// button keeps the keyboard through its command and its question, though every command button is disabled meanwhile,
// so the same key repeats the command and Tab goes on from it.
#include "maintenance/PanelFixture.h"

#include "support/XDisplay.h"

#include <QApplication>

using kovar::maintenance::MaintenancePanel;
using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

// The control that Tab (or Shift+Tab, `backwards`) lands on from `from` in its window.
QWidget* nextInTabOrder(QWidget* from, bool backwards = false)
{
    QWidget* window = from->window();
    for (QWidget* w = backwards ? from->previousInFocusChain() : from->nextInFocusChain(); w && w != from;
         w = backwards ? w->previousInFocusChain() : w->nextInFocusChain())
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled()
            && w->isVisibleTo(window) && !w->focusProxy())
            return w;
    return nullptr;
}

QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::ToolTip)
            shown.append(w);
    return shown;
}

struct CommandCase {
    const char* panel;
    const char* button;
    const char* key;      // the key that presses it: "Return" or "space"
    const char* question; // asked before the command, or none
    platform::MsgResult first, second; // the answers to the first and the second press
    QByteArray command;

    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.panel << "." << c.button << "." << c.key; }
};

const CommandCase kCases[] = {
    {"frmdelsat", "Command16", "Return", nullptr, {}, {}, "sync h0.\r"},
    {"frmdelsat", "Command16", "space", nullptr, {}, {}, "sync h0.\r"},
    {"frmdelsat", "Command17", "Return", "Soll Flashdisk h0.BATRAM1 (Parameter) gelöscht werden",
     platform::MsgResult::No, platform::MsgResult::Yes, "rm h0.BATRAM1\r"},
    {"frmquen", "Command3", "Return", "Sollen Flash Sector 16 - 36 gelöscht werden", platform::MsgResult::Yes,
     platform::MsgResult::Yes, "rtflash -S 16 -A 20 -D\r"},
};

class PanelCommandKeys : public kovartest::PanelTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        PanelTest::SetUp();
        platform::setScreenSize({});
    }
};

TEST_P(PanelCommandKeys, TheButtonKeepsTheKeyboardThroughItsCommandSoItsKeyRepeatsItAndTabGoesOnFromIt)
{
    const CommandCase& c = GetParam();
    startSerial();
    MaintenancePanel& p = panel(QString::fromLatin1(c.panel));
    ASSERT_TRUE(kovartest::waitForShown(&p, true)) << "the panel never got the keyboard";
    QAbstractButton* button = control(p, c.button);
    QWidget* before = nextInTabOrder(button, true);
    ASSERT_NE(before, nullptr);
    before->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == before; }));
    pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == button; })) << "Tab never landed on it";
    const QList<QWidget*> windows = shownWindows();
    serialSent.clear();

    int sent = 0;
    for (const platform::MsgResult answer : {c.first, c.second}) {
        if (c.question)
            dialogs->expectMessage(QString::fromUtf8(c.question), answer);
        const qsizetype asked = dialogs->shown().size();
        pressKeys({QString::fromLatin1(c.key)});
        if (c.question) {
            EXPECT_TRUE(waitUntil([&] { return dialogs->shown().size() > asked; })) << "the key did not press it";
        }
        if (!c.question || answer == platform::MsgResult::Yes)
            ++sent;
        EXPECT_TRUE(waitUntil([&] { return serialSent.bytes().count(c.command) == sent; }))
            << sim::Recorder::readable(serialSent.bytes()).toStdString();
        EXPECT_TRUE(waitUntil([&] { return !p.operationRunning() && button->isEnabled(); }));
        EXPECT_EQ(QApplication::focusWidget(), button)
            << "the keyboard went to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        EXPECT_EQ(shownWindows(), windows) << "another window opened";
    }
    QWidget* next = nextInTabOrder(button);
    pressKeys({QStringLiteral("Tab")});
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == next; })) << "Tab did not go on from it";
    EXPECT_EQ(sentOnSerial().count(c.command), sent);
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelCommandKeys, ::testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.panel) + "_" + info.param.button + "_" + info.param.key;
});

} // namespace
