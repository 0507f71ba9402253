// The panels' transfer buttons against the simulated controller on the serial line: each starts its own panel's
// procedure with the argument of its row (its dialog's title and the command the controller gets show which), and the
// panel is hidden exactly while a hide-run-show transfer runs and shown again, placed anew, however it ended.
#include "PanelFixture.h"

#include <QDir>

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

// One row per transfer button; the test checks the row's dialog title, the command line the
// simulated controller receives and, through hides, whether the panel is invisible while the
// transfer runs.
struct ButtonCase {
    const char* panel;
    const char* button;
    const char* title; // the file dialog's title; nullptr: a fixed file, no dialog
    QByteArray command; // the command line that starts the controller's side
    // True when the panel must be invisible at the moment the file dialog is answered or, for a
    // fixed file, when the first command line arrives.
    bool hides;

    // Lets gtest name a failing row as panel.button instead of dumping the struct.
    friend void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.panel << "." << c.button; }
};

// Shared dialog titles: rows on one panel reach different procedures, and the expected title tells
// them apart.
const char* const kSend = "Datei senden";
const char* const kLoad = "Datei laden";
const char* const kChoose = "Datei auswählen";
const char* const kBinary = "Binär-Datei senden";
const char* const kResume = "Datei WEITERsenden";

// Rows with a null title use a fixed file and expect no dialog, so the test watches the
// controller's command lines instead.
const ButtonCase kButtons[] = {
    {"frmorvik", "Command1", nullptr, "LOAD /TYB/", true},
    {"frmorvik", "Command2", nullptr, "LOAD /TYB/", true},
    {"frmorvik", "Command3", kSend, "EMPFB2", true},
    {"frmorvik", "Command33", kSend, "EMPFB1", true},
    {"frmorvik", "Command7", kLoad, "LOAD /TYB/", true},
    {"frmorvik", "Command13", kBinary, "EMPFB2BIN", true},
    {"frmorvik", "Command12", kChoose, "flload BANK 3 OFFS 0 /TYB/", false},
    {"frmorvik2", "Command1", nullptr, "LOAD /TYB/", true},
    {"frmorvik2", "Command2", nullptr, "LOAD /TYB/", true},
    {"frmorvik2", "Command3", kSend, "EMPFB2", true},
    {"frmorvik2", "Command7", kLoad, "LOAD /TYB/", true},
    {"frmorvik2", "Command12", kChoose, "flload BANK 1 OFFS 0 /TYB/", false},
    {"frmorvik2", "Command10", kSend, "SD /TY/ 0B -- COPY PRIO 0 /TYB/ > /ed/test", false},
    {"frmdelsat", "tyueber", kSend, "EMPFTY", false},
    {"frmdelsat", "Command2", kSend, "EMPFB2", false},
    {"frmdelsat", "Command1", kSend, "EMPFB1", false},
    {"frmdelsat", "Command5", kLoad, "LOAD /TYB/", false},
    {"frmdelsat", "Command21", kBinary, "EMPFB2BIN", true},
    {"frmdelsat", "Command12", kChoose, "rtflash -X -T 20140000 -R /TYB/", false},
    {"frmdelsat", "Command13", kChoose, "rtflash -X -T 203C0000 -R /TYB/", false},
    {"frmdelsat", "Command19", kChoose, "rtflash -X -T 20000000 -R /TYB/", false},
    {"frmquen", "Command2", kSend, "EMPFB2", false},
    {"frmquen", "Command23", kSend, "EMPFB3", false},
    {"frmquen", "tyueber", kSend, "EMPFTY", false},
    {"frmquen", "Command12", kChoose, "rtflash -T 900000 -R /TYB/", false},
    {"frmquen", "Command17", kChoose, "rtflash -T 880000 -R /TYB/", false},
    {"frmquen", "Command13", kChoose, "rtflash -T 8A0000 -R /TYB/", false},
    {"frmquen", "Command11", kLoad, "LOAD PRIO 5 AD 1FFF0 /TYB/", false},
    {"frmquen", "Command5", kLoad, "LOAD /TYB/", false},
    {"frmquen", "Command1", kSend, "EMPFB1", false},
    {"frmquen", "Command21", kBinary, "EMPFB2BIN", true},
    {"frmquen", "Modweiter", kResume, "EMPFWEITER", false},
    {"frmiepcore", "tyueber", kSend, "EMPFTY", false},
    {"frmiepcore", "tyueber2", kSend, "EMPFTY2", false},
    {"frmiepcore", "Command2", kSend, "EMPFB2", false},
    {"frmiepcore", "Command12", kChoose, "rtflash -X -T 20240000 -R /TYB/", false},
    {"frmiepcore", "Command13", kChoose, "rtflash -X -T 206C0000 -R /TYB/", false},
    {"frmiepcore", "Command19", kChoose, "rtflash -X -T 20000000 -R /TYB/", false},
    {"frmiepcore", "Command5", kLoad, "LOAD /TYB/", false},
    {"frmiepcore", "Command1", kSend, "EMPFB1", false},
    {"frmiepcore", "Command21", kBinary, "EMPFB2BIN", true},
    {"frmiepcore", "Modweiter", kResume, "EMPFWEITER", false},
};

class TransferButtonTest : public PanelTest, public ::testing::WithParamInterface<ButtonCase> {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Set once for every row, before any button runs.
        ptyTransfers.script.resumePosition = 1;
        // Creates both program files under drives/c/pearl, so that every procedure finds whichever
        // of them it reads.
        QDir(home.path()).mkpath(QStringLiteral("drives/c/pearl"));
        for (const char* name : {"drives/c/pearl/uebertr.psr", "drives/c/pearl/flload.psr"})
            file(QString::fromLatin1(name), "program");
    }
};

TEST_P(TransferButtonTest, StartsItsOwnProcedureHiddenOrInPlace)
{
    const ButtonCase& c = GetParam();
    startSerial();
    MaintenancePanel& p = panel(QString::fromLatin1(c.panel));
    // The 100-byte file that answers each row's file dialog.
    const QString data = file(QStringLiteral("daten.bin"), QByteArray(100, 'x'));
    // Moves the panel off its placement, so that pos() == placement() at the end shows whether it
    // was placed anew.
    p.move(5, 5);

    // Stays empty unless the dialog was answered or a command line arrived; the assertion below
    // then fails rather than comparing nothing.
    std::optional<bool> visibleWhileRunning;
    auto noteVisibility = [&] {
        visibleWhileRunning = p.isVisible();
        return true;
    };
    if (c.title) {
        platform::ScriptedDialogs::Expectation e;
        e.kind = platform::ScriptedDialogs::Kind::File;
        e.text = QString::fromUtf8(c.title);
        e.answerText = data;
        e.answerWhen = noteVisibility;
        dialogs->expect(e);
    }
    // Only the first command line records visibility; a later line, sent after the panel may have
    // shown again, must not overwrite it.
    if (!c.title) {
        // A fixed file: the panel is looked at when the command comes.
        QObject::connect(&ptyController, &sim::SimController::commandLine, &p, [&](const QByteArray&) {
            if (!visibleWhileRunning)
                noteVisibility();
        });
    }

    control(p, c.button)->click();

    ASSERT_TRUE(visibleWhileRunning.has_value());
    // Only a hiding row expects the panel invisible; for example, frmorvik.Command12 keeps it
    // visible.
    EXPECT_EQ(*visibleWhileRunning, !c.hides);
    EXPECT_TRUE(ptyController.commandLines().contains(c.command))
        << sim::Recorder::readable(ptyController.commandLines().join('|')).toStdString();
    EXPECT_TRUE(p.isVisible()) << "shown again at the end";
    const bool placedOnActivation = p.design().placeOnActivate;
    // Only a hiding row on a panel placed at activation returns to its placement; every other row
    // leaves the panel at (5, 5).
    EXPECT_EQ(p.pos() == p.placement(), c.hides && placedOnActivation)
        << "a panel placed at activation is placed anew when it shows again";
    // The operation gate is free again, so a later operation can take the line.
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

INSTANTIATE_TEST_SUITE_P(Buttons, TransferButtonTest, ::testing::ValuesIn(kButtons), [](const auto& info) {
    return std::string(info.param.panel) + "_" + info.param.button;
});

TEST_F(PanelTest, AHiddenPanelShowsAgainWhenItsDialogIsCancelled)
{
    startSerial();
    for (const char* name : {"frmorvik", "frmdelsat"}) {
        SCOPED_TRACE(name);
        MaintenancePanel& p = panel(QString::fromLatin1(name));
        // frmorvik.Command3 and frmdelsat.Command21 are both hiding rows in kButtons, so the panel
        // is hidden while its dialog is open.
        const char* button = QByteArray(name) == "frmorvik" ? "Command3" : "Command21";
        bool hidden = false;
        platform::ScriptedDialogs::Expectation e;
        e.kind = platform::ScriptedDialogs::Kind::File;
        e.cancel = true;
        e.answerWhen = [&] {
            // Recorded when the dialog is answered, while the panel should still be hidden.
            hidden = p.isHidden();
            return true;
        };
        dialogs->expect(e);
        // The cancelled block transfers say so.
        dialogs->expectMessage(QStringLiteral("Abbruch durch Benutzer"), platform::MsgResult::OK);
        p.move(7, 7);
        control(p, button)->click();
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(p.isVisible());
        // The panel returns to its placement only if its design places it on activation; otherwise
        // it stays at (7, 7).
        EXPECT_EQ(p.pos() == p.placement(), p.design().placeOnActivate);
    }
    // Neither cancelled transfer sent anything on the serial line.
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

} // namespace
