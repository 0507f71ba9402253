// A maintenance panel's command button pressed by keys through the X server, serial port 1 on a simulator pty: the
// button keeps the keyboard through its command and its question, though every command button is disabled meanwhile,
// so the same key repeats the command and Tab goes on from it; the keys pressed while the command runs act on no
// control, on the panels as in the LCD-text dialog they open.
#include "maintenance/PanelFixture.h"
#include "maintenance/frmputlcd.h"

#include "support/FocusMark.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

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

// Runs `action` once, from inside the first controller operation that starts after it is made, while that operation
// waits: what it does happens while the command runs, however fast or slow the machine is.
class WhileTheCommandRuns {
public:
    WhileTheCommandRuns(QObject* context, std::function<void()> action) : action_(std::move(action))
    {
        listener_ = kovar::ControllerOperationGate::instance().addListener([this, context](bool busy) {
            if (!busy || !armed_)
                return;
            armed_ = false;
            QTimer::singleShot(0, context, [this] {
                action_();
                ran_ = true;
            });
        });
    }
    ~WhileTheCommandRuns() { kovar::ControllerOperationGate::instance().removeListener(listener_); }
    WhileTheCommandRuns(const WhileTheCommandRuns&) = delete;
    WhileTheCommandRuns& operator=(const WhileTheCommandRuns&) = delete;
    bool ran() const { return ran_; }

private:
    std::function<void()> action_;
    int listener_ = 0;
    bool armed_ = true;
    bool ran_ = false;
};

class PanelKeysWhileACommandRuns : public kovartest::PanelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay()) << "runs on a real X display only (KOVAR_XDISPLAY)";
        PanelTest::SetUp();
        platform::setScreenSize({});
    }

    // The panel shown with the keyboard, its button reached by Tab from the control before it.
    MaintenancePanel& panelWithKeysOn(const char* name, const char* button)
    {
        MaintenancePanel& p = panel(QString::fromLatin1(name));
        EXPECT_TRUE(kovartest::waitForShown(&p, true)) << "the panel never got the keyboard";
        QAbstractButton* b = control(p, button);
        QWidget* before = nextInTabOrder(b, true);
        before->setFocus();
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == before; }));
        pressKeys({QStringLiteral("Tab")});
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == b; })) << "Tab never landed on it";
        return p;
    }

    // Presses Tab or Shift+Tab until `target` has the keyboard (at most once round the panel).
    static bool tabTo(QWidget* target, bool backwards)
    {
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            pressKeys({backwards ? QStringLiteral("shift+Tab") : QStringLiteral("Tab")});
            if (!waitUntil([&] { return QApplication::focusWidget() != from; }))
                return false;
        }
        return QApplication::focusWidget() == target;
    }
};

struct KeyWhileRunning {
    const char* panel;
    const char* button;
    const char* key;     // pressed while the command runs
    QByteArray sent;     // what the command sends, once

    friend void PrintTo(const KeyWhileRunning& c, std::ostream* os) { *os << c.panel << "." << c.button; }
};

// A Space or an Enter pressed once more while the command runs (a key held a little long) acts on no control: the
// option box keeps its tick and no LCD-text dialog opens, wherever the command's button stands on the panel.
const KeyWhileRunning kKeysWhileRunning[] = {
    {"frmiepcore", "Command7", "space", "SB /TYB/ 57600\r"},
    {"frmiepcore", "Command16", "Return", "sync h0.\r"},
    {"frmdelsat", "Command16", "space", "sync h0.\r"},
    {"frmorvik2", "Command8", "Return", "BAUD=38400\r"},
};

class PanelKeyWhileRunning : public PanelKeysWhileACommandRuns,
                             public ::testing::WithParamInterface<KeyWhileRunning> {};

TEST_P(PanelKeyWhileRunning, TheDisabledButtonKeepsTheKeyboardAndTheKeyActsOnNoControl)
{
    const KeyWhileRunning& c = GetParam();
    startSerial();
    MaintenancePanel& p = panelWithKeysOn(c.panel, c.button);
    QAbstractButton* button = control(p, c.button);
    const QList<QWidget*> windows = shownWindows();
    serialSent.clear();

    QWidget* focusMeanwhile = button;
    bool markMeanwhile = false;
    WhileTheCommandRuns meanwhile(&p, [&] {
        EXPECT_TRUE(p.operationRunning());
        EXPECT_FALSE(button->isEnabled());
        // The command's wait holds while the key goes in, however long the X server takes.
        const int left = p.waitTicks.value();
        p.waitTicks.setValue(1 << 20);
        pressKeys({QString::fromLatin1(c.key)});
        focusMeanwhile = QApplication::focusWidget();
        markMeanwhile = kovartest::showsFocusMark(kovartest::grabFromScreen(button), button);
        EXPECT_TRUE(p.operationRunning()) << "the key came after the command";
        p.waitTicks.setValue(left);
    });
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return meanwhile.ran() && !p.operationRunning() && button->isEnabled(); }));

    EXPECT_EQ(focusMeanwhile, &p) << "the keyboard went to "
                                  << (focusMeanwhile ? focusMeanwhile->objectName().toStdString() : "nothing");
    EXPECT_TRUE(markMeanwhile) << "the disabled button does not show that it has the keyboard";
    EXPECT_EQ(QApplication::focusWidget(), button) << "the button has the keyboard again";
    if (p.checkminusx) {
        EXPECT_TRUE(p.checkminusx->isChecked()) << "the key changed the option";
    }
    EXPECT_EQ(kovar::maintenance::frmputlcd::loaded(), nullptr) << "the LCD-text dialog opened";
    EXPECT_EQ(shownWindows(), windows) << "another window opened";
    EXPECT_EQ(sentOnSerial().count(c.sent), 1);
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelKeyWhileRunning, ::testing::ValuesIn(kKeysWhileRunning),
                         [](const auto& info) { return std::string(info.param.panel) + "_" + info.param.button; });

// Enter on "SB /TYB/ 57600" and a Space while it runs, then "rtflash -S 12 -A 10 -D" by keys: the erase carries the
// option " (-X)" that the Space would otherwise have cleared unseen.
TEST_F(PanelKeysWhileACommandRuns, TheEraseAfterASpaceDuringTheBaudCommandStillCarriesMinusX)
{
    startSerial();
    MaintenancePanel& p = panelWithKeysOn("frmiepcore", "Command7");
    QAbstractButton* baud = control(p, "Command7");
    WhileTheCommandRuns meanwhile(&p, [&p] {
        const int left = p.waitTicks.value();
        p.waitTicks.setValue(1 << 20);
        pressKeys({QStringLiteral("space")});
        p.waitTicks.setValue(left);
    });
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return meanwhile.ran() && !p.operationRunning() && baud->isEnabled(); }));
    ASSERT_EQ(QApplication::focusWidget(), baud);

    ASSERT_TRUE(tabTo(control(p, "Command3"), true)) << "Shift+Tab did not reach the erase button";
    dialogs->expectMessage(QStringLiteral("Sollen Flash Sector 12 - 22 gelöscht werden"), platform::MsgResult::Yes);
    serialSent.clear();
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("rtflash"); }));
    ASSERT_TRUE(waitUntil([&] { return !p.operationRunning(); }));
    EXPECT_EQ(sentOnSerial(), QByteArray("\x01" "rtflash -X -S 12 -A 10 -D\r"));
}

// "Text > LCD" by keys: a text typed, Tab to "OK" and Enter. The keys pressed while the text goes to the controller
// (Enter, Space and a letter once more, Tab) act on nothing: "OK" keeps the keyboard and shows it, the text stays as
// typed, and the sequence goes out once before the dialog closes.
TEST_F(PanelKeysWhileACommandRuns, KeysWhileTheLcdTextGoesOutActOnNothingInTheDialog)
{
    using kovar::maintenance::frmputlcd;
    startSerial();
    MaintenancePanel& p = panel(QStringLiteral("frmdelsat"));
    control(p, "Command11")->click();
    QPointer<frmputlcd> dialog = frmputlcd::loaded();
    ASSERT_TRUE(dialog);
    const QWidget* window = dialog;
    ASSERT_TRUE(kovartest::waitForShown(dialog, true)) << "the dialog never got the keyboard";
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->Text1; }));
    pressKeys({QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("o"),
               QStringLiteral("Tab")});
    ASSERT_EQ(dialog->Text1->toPlainText(), QStringLiteral("hallo"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->Command1; })) << "Tab never reached OK";
    serialSent.clear();

    // The dialog and its controls are gone when the test looks: what it saw meanwhile is noted.
    const QWidget* focusMeanwhile = nullptr;
    std::string focusNameMeanwhile = "nothing";
    bool markMeanwhile = false;
    QString textMeanwhile;
    WhileTheCommandRuns meanwhile(&p, [&] {
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->Command1->isEnabled());
        // The dialog's wait holds while the keys go in, however long they take.
        const int left = dialog->waitTicks.value();
        dialog->waitTicks.setValue(1 << 20);
        pressKeys({QStringLiteral("Return"), QStringLiteral("space"), QStringLiteral("x"), QStringLiteral("Tab")});
        focusMeanwhile = QApplication::focusWidget();
        if (focusMeanwhile)
            focusNameMeanwhile = focusMeanwhile->objectName().toStdString();
        markMeanwhile = kovartest::showsFocusMark(kovartest::grabFromScreen(dialog->Command1), dialog->Command1);
        textMeanwhile = dialog->Text1->toPlainText();
        dialog->waitTicks.setValue(left);
    });
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return meanwhile.ran() && (!dialog || !dialog->isVisible()); }))
        << "the dialog did not close after its sequence";

    EXPECT_EQ(focusMeanwhile, window) << "the keyboard went to " << focusNameMeanwhile;
    EXPECT_TRUE(markMeanwhile) << "the disabled OK does not show that it has the keyboard";
    EXPECT_EQ(textMeanwhile.toStdString(), "hallo") << "the keys went into the text";
    EXPECT_EQ(sentOnSerial(), QByteArray("\x01" "COPY PRIO 0 /TYB/ > /ed/lcdxx1\r" "hallo\r" "\x04"
                                         "\x01" "UNLOAD X\r"
                                         "\x01" "DEFINE.X--copy ed.lcdxx1 > AT.; ALL 60 SEC DURING 60 MIN X\r"));
    EXPECT_EQ(frmputlcd::loaded(), nullptr) << "the dialog opened again";
}

} // namespace
