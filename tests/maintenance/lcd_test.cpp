// The LCD-text dialog opened by the panels' buttons: OK copies the text into the controller's /ed/lcdxx1 and defines
// the display job anew for the device the last opener set, read as the last line goes; "Abbrechen" sends nothing; a
// text that cannot go to the controller is refused and stays.
#include "PanelFixture.h"

#include "maintenance/frmputlcd.h"

#include "controller-sim/FlashDiskShell.h"

#include "platform/FormControls.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using kovar::maintenance::frmputlcd;
using namespace kovartest;

namespace {

const QByteArray kCopy = "COPY PRIO 0 /TYB/ > /ed/lcdxx1\r";
const QByteArray kUnload = "UNLOAD X\r";
const QByteArray kLcdJob = "DEFINE.X--copy ed.lcdxx1 > LCD.; ALL 60 SEC DURING 60 MIN X\r";
const QByteArray kAtJob = "DEFINE.X--copy ed.lcdxx1 > AT.; ALL 60 SEC DURING 60 MIN X\r";

class LcdTest : public PanelTest {
protected:
    // The dialog as the panel's LCD button opens it.
    frmputlcd& open(const char* panelName)
    {
        MaintenancePanel& p = panel(QString::fromLatin1(panelName));
        control(p, "Command11")->click();
        frmputlcd* dialog = frmputlcd::loaded();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        return *dialog;
    }

    // OK, and the wait until the dialog has gone.
    void ok(frmputlcd& dialog)
    {
        QPointer<frmputlcd> d(&dialog);
        clock.count(dialog.Timer1);
        clock.restart(serialSent);
        dialog.Command1->click();
        EXPECT_TRUE(waitUntil([&] { return !d || !d->isVisible(); })) << "the dialog closes after its sequence";
    }

    // What OK sent for `text` ending with `job`, with a second between the pieces.
    void expectSent(const QByteArray& text, const QByteArray& job)
    {
        const QByteArray want = "\x01" + kCopy + text + '\r' + "\x04" + "\x01" + kUnload + "\x01" + job;
        ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= want.size(); }));
        const QByteArray sent = serialSent.bytes();
        EXPECT_EQ(sent, want);
        // The job's line 7 s after the first Ctrl-A; the text's bytes all in one tick (one send).
        EXPECT_NEAR(clock.tickAt(serialSent, sent.size() - 1) - clock.tickAt(serialSent, 0), 70, 1);
        const qsizetype textAt = 1 + kCopy.size();
        EXPECT_EQ(clock.tickAt(serialSent, textAt), clock.tickAt(serialSent, textAt + text.size()));
    }

    sim::FlashDiskShell shell{ptyController};
};

TEST_F(LcdTest, OrvikAndDelsaPanelsEndWithTheirDevice)
{
    startSerial();
    struct Case {
        const char* panel;
        QByteArray job;
        QByteArray device;
    };
    for (const Case& c : {Case{"frmorvik", kLcdJob, "LCD."}, Case{"frmorvik2", kLcdJob, "LCD."},
                          Case{"frmdelsat", kAtJob, "AT."}, Case{"frmiepcore", kAtJob, "AT."}}) {
        SCOPED_TRACE(c.panel);
        frmputlcd& dialog = open(c.panel);
        QTest::keyClicks(dialog.Text1, QStringLiteral("Zeile 1"));
        // Enter makes a new line: neither button takes it.
        QTest::keyClick(dialog.Text1, Qt::Key_Return);
        QTest::keyClicks(dialog.Text1, QStringLiteral("Zeile 2"));
        ok(dialog);
        expectSent("Zeile 1\r\nZeile 2", c.job);
        EXPECT_EQ(ptyStreams.stored("/ed/lcdxx1"), "Zeile 1\r\nZeile 2\r");
        ASSERT_TRUE(shell.displayJob().has_value());
        EXPECT_EQ(shell.displayJob()->device, c.device);
        EXPECT_EQ(shell.displayJob()->source, "ed.lcdxx1");
        EXPECT_EQ(shell.displayJob()->schedule, "ALL 60 SEC DURING 60 MIN");
        sentOnSerial();
        // Opened again: empty.
        EXPECT_EQ(open(c.panel).Text1->toPlainText(), QString());
        frmputlcd::loaded()->Command2->click();
    }
}

TEST_F(LcdTest, TabLeavesTheTextForTheButtonsAndSpacePressesOk)
{
    startSerial();
    frmputlcd& dialog = open("frmorvik");
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::focusWidget(), dialog.Text1) << "the text has the focus first";
    const int designedGap = platform::formcontrols::designedGeometry(dialog.Command2).left()
        - platform::formcontrols::designedGeometry(dialog.Command1).right() - 1;
    EXPECT_GE(dialog.Command2->x() - dialog.Command1->geometry().right() - 1, designedGap) << "the buttons' gap";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Command1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Command2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), dialog.Command1);
    EXPECT_EQ(dialog.Text1->toPlainText(), QStringLiteral("ab")) << "no TAB in the text";

    QPointer<frmputlcd> d(&dialog);
    clock.count(dialog.Timer1);
    clock.restart(serialSent);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !d || !d->isVisible(); })) << "Space pressed OK";
    expectSent("ab", kLcdJob);
}

TEST_F(LcdTest, TheTextGoesAsCodePage1252AndAnEmptyTextAsABareCr)
{
    startSerial();
    struct Case {
        QString typed;
        QByteArray sent;
    };
    for (const Case& c : {Case{QString(), QByteArray()}, Case{QStringLiteral("Kühlung ä"), "K\xFChlung \xE4"},
                          Case{QStringLiteral("a\tb\r\nc"), "a\tb\r\nc"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        frmputlcd& dialog = open("frmdelsat");
        dialog.Text1->setPlainText(c.typed);
        ok(dialog);
        expectSent(c.sent, kAtJob);
        EXPECT_EQ(ptyStreams.stored("/ed/lcdxx1"), c.sent + '\r');
        sentOnSerial();
    }
}

TEST_F(LcdTest, AKindSetWhileOkRunsDecidesTheLastLine)
{
    startSerial();
    frmputlcd& dialog = open("frmorvik");
    MaintenancePanel& delsa = panel(QStringLiteral("frmdelsat"));
    dialog.Text1->setPlainText(QStringLiteral("x"));
    // The other family's button, pressed once "UNLOAD X" is on the line: the one dialog is only brought forward.
    QMetaObject::Connection press = QObject::connect(&serialSent, &sim::Recorder::recorded, &delsa, [&] {
        if (serialSent.contains("UNLOAD") && kovar::moduleState().lcdDeviceKind == 1)
            control(delsa, "Command11")->click();
    });
    ok(dialog);
    QObject::disconnect(press);
    expectSent("x", kAtJob);
}

TEST_F(LcdTest, AbbrechenSendsNothingAndARefusedTextStays)
{
    startSerial();
    frmputlcd& dialog = open("frmorvik");
    dialog.Text1->setPlainText(QStringLiteral("abc"));
    QPointer<frmputlcd> d(&dialog);
    dialog.Command2->click();
    EXPECT_TRUE(waitUntil([&] { return !d; })) << "unloaded";
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "not even Ctrl-A";

    // A pasted Ctrl-D would end the copy early and hand the rest to the controller's shell; a character outside the
    // code page cannot be sent at all.
    for (const QString& text : {QStringLiteral("Zeile\x04rm h0.DATEN"), QStringLiteral("\x01"), QStringLiteral("Łódź"),
                                QString(QChar(0x0394))}) {
        frmputlcd& again = open("frmorvik");
        again.Text1->setPlainText(text);
        dialogs->expectMessage(frmputlcd::RefusedText, platform::MsgResult::OK);
        again.Command1->click();
        EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
        EXPECT_TRUE(again.isVisible());
        EXPECT_EQ(again.Text1->toPlainText(), text) << "the text stays";
        EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
        again.Command2->click();
    }
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

TEST_F(LcdTest, WhileOkRunsItsButtonsAreOffAndTheCloseIsRefused)
{
    startSerial();
    frmputlcd& dialog = open("frmdelsat");
    MaintenancePanel& p = *kovar::maintenance::loadedPanel(QStringLiteral("frmdelsat"));
    QPointer<frmputlcd> d(&dialog);
    bool checked = false;
    QMetaObject::Connection check = QObject::connect(&serialSent, &sim::Recorder::recorded, &dialog, [&] {
        if (checked || !serialSent.contains("UNLOAD"))
            return;
        checked = true;
        EXPECT_FALSE(d->Command1->isEnabled());
        EXPECT_FALSE(d->Command2->isEnabled());
        EXPECT_TRUE(kovar::ControllerOperationGate::instance().busy()) << "one operation at a time";
        EXPECT_FALSE(control(p, "Command16")->isEnabled()) << "the panels wait";
        dialogs->expectMessage(MaintenancePanel::CloseRefusedText, platform::MsgResult::OK);
        EXPECT_FALSE(d->close());
        EXPECT_TRUE(d->isVisible());
    });
    ok(dialog);
    QObject::disconnect(check);
    EXPECT_TRUE(checked);
    expectSent(QByteArray(), kAtJob);
    EXPECT_TRUE(control(p, "Command16")->isEnabled());
}

} // namespace
