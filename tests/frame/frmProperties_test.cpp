/*
 * Tests the COM-port settings dialog on a started main window. The dialog is built either directly
 * on the window or through the menu handler, which shows it modally. The tests check that its
 * lists are preselected from what the port reports, and what OK, Cancel and refused values leave
 * in the port, the settings and the stored file. Tests that need a port that opens first map COM
 * numbers to simulated pty slave paths and only then start the window.
 */
#include "support/FrameFixture.h"

#include "frame/frmProperties.h"

#include "support/WindowWatch.h"

#include "controller-sim/SimPty.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using kovar::Variant;
using kovartest::FrameTest;
using kovartest::waitUntil;

namespace {

class PropertiesTest : public FrameTest {
protected:
    // A started window whose start-up timer has run, with the port closed and no messages about it.
    frmTerminal& startQuietly()
    {
        frmTerminal& w = start();
        // The last test shows that with this at 0, a port still closed after the menu is reported;
        // at 1 that report stays away.
        kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
        EXPECT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
        return w;
    }

    // Runs the menu item while `fill` works the dialog that it shows modally.
    void runPropertiesMenu(frmTerminal& w, const std::function<void(frmProperties&)>& fill)
    {
        bool seen = false;
        // The zero-delay timer is queued before the menu handler runs, so it fires inside the
        // modal dialog's own event loop, while the dialog exists as a child of the window.
        QTimer::singleShot(0, &w, [&] {
            auto* dialog = w.findChild<frmProperties*>();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            // Set before `fill`, so the check after the handler proves the callback found a
            // visible dialog.
            seen = true;
            fill(*dialog);
        });
        w.mnuProperties_Click();
        EXPECT_TRUE(seen);
        // Once the handler has returned, the window has no dialog child left.
        EXPECT_EQ(w.findChild<frmProperties*>(), nullptr);
    }
};

} // namespace

TEST_F(PropertiesTest, ListsArePreselectedFromThePortsSettingsText)
{
    struct Case {
        QString settings;
        int port;
        int handshaking;
        QString speed, parity, dataBits, stopBits;
    };
    // The four cases cover each parity letter (o, n, m, s), each handshaking number 0 to 3 and
    // ports up to 255. For example, "9600,o,7,2" must preselect 9600, Odd, 7 and 2.
    const Case cases[] = {
        {QStringLiteral("9600,o,7,2"), 2, 0, QStringLiteral("9600"), QStringLiteral("Odd"), QStringLiteral("7"),
         QStringLiteral("2")},
        {QStringLiteral("19200,n,8,1.5"), 1, 3, QStringLiteral("19200"), QStringLiteral("None"), QStringLiteral("8"),
         QStringLiteral("1.5")},
        {QStringLiteral("115200,m,5,1"), 255, 2, QStringLiteral("115200"), QStringLiteral("Mark"),
         QStringLiteral("5"), QStringLiteral("1")},
        {QStringLiteral("300,s,6,1"), 7, 1, QStringLiteral("300"), QStringLiteral("Space"), QStringLiteral("6"),
         QStringLiteral("1")},
    };
    frmTerminal& w = startQuietly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        w.MSComm1.setSettings(c.settings);
        w.MSComm1.setCommPort(c.port);
        w.MSComm1.setHandshaking(c.handshaking);
        // Echo is on only in the Com2 case, so both echo options are checked as preselected across
        // the cases.
        kovar::settings().terminal.commEcho = Variant::fromBoolean(c.port == 2);
        frmProperties dialog(w, &w);

        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("COM-Anschluß-Einstellungen"));
        // The port list always has 255 entries, Com1 to Com255, whatever port is current.
        EXPECT_EQ(dialog.cboPort->count(), 255);
        EXPECT_EQ(dialog.cboPort->itemText(254), QStringLiteral("Com255"));
        EXPECT_EQ(dialog.cboPort->currentText(), QStringLiteral("Com%1").arg(c.port));
        EXPECT_EQ(dialog.cboSpeed->currentText(), c.speed);
        EXPECT_EQ(dialog.cboParity->currentText(), c.parity);
        EXPECT_EQ(dialog.cboDataBits->currentText(), c.dataBits);
        EXPECT_EQ(dialog.cboStopBits->currentText(), c.stopBits);
        // The handshaking number indexes the flow options directly, and it is also kept as the
        // dialog's chosen value.
        EXPECT_TRUE(dialog.optFlow[c.handshaking]->isChecked());
        EXPECT_EQ(dialog.chosenHandshaking, c.handshaking);
        EXPECT_EQ(dialog.chosenEcho, c.port == 2);
        EXPECT_TRUE(dialog.optEcho[c.port == 2 ? 1 : 0]->isChecked());
    }
}

TEST_F(PropertiesTest, OkWithoutChangesStoresWhatThePortReports)
{
    frmTerminal& w = startQuietly();
    // Only the port's settings text is changed here; the port number keeps its default, which the
    // stored value 1 shows.
    w.MSComm1.setSettings(QStringLiteral("9600,o,7,2"));
    frmProperties dialog(w, &w);
    // Handshaking 3 is picked in the dialog, and that choice rather than the port's own value is
    // what gets stored.
    dialog.optFlow[3]->click();
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    dialog.cmdOK->click();

    EXPECT_EQ(accepted.count(), 1);
    const kovar::TerminalSettings& t = kovar::settings().terminal;
    EXPECT_EQ(t.commSettings.toString(), QStringLiteral("9600,o,7,2"));
    EXPECT_EQ(t.commHandshaking.toInt(-1), 3);
    EXPECT_EQ(t.commPort.toInt(), 1);
    EXPECT_EQ(w.panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: Com1  9600,o,7,2"));
}

TEST_F(PropertiesTest, RefusedValuesKeepTheDialogOpenWithTheEarlierStepsApplied)
{
    frmTerminal& w = startQuietly();
    frmProperties dialog(w, &w);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The echo and port choices come before the refused speed. Echo stays on and port index 2 is
    // stored as port 3, while the settings text keeps the default "19200,n,8,1".
    dialog.optEcho[1]->click();
    dialog.cboPort->setCurrentIndex(2);
    dialog.cboSpeed->setCurrentText(QStringLiteral("schnell"));
    dialogs->expectMessage(QString(), platform::MsgResult::OK);

    // Calling the handler directly, not clicking OK, lets the refusal be checked while the dialog
    // object stays alive.
    dialog.cmdOK_Click();

    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().at(0).icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(kovar::settings().terminal.commEcho.toBool());
    EXPECT_EQ(kovar::settings().terminal.commPort.toInt(), 3);
    EXPECT_EQ(w.MSComm1.settings(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(kovar::settings().terminal.commSettings.toString(), QStringLiteral("19200,n,8,1"));
}

TEST_F(PropertiesTest, NewPortThatCannotBeOpenedRestoresTheOldNumber)
{
    sim::SimPty com1;
    mapPort(1, com1.slavePath());
    frmTerminal& w = startQuietly();
    ASSERT_TRUE(w.MSComm1.portOpen());
    frmProperties dialog(w, &w);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.cboPort->setCurrentIndex(3); // Com4: no such device
    dialogs->expectMessage(QString(), platform::MsgResult::OK);

    dialog.cmdOK_Click();

    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(dialogs->shown().at(0).icon, platform::MsgIcon::Exclamation);
    // Com4 cannot be opened, so the old number 1 is put back on the port and stored as the text
    // "1".
    EXPECT_EQ(w.MSComm1.commPort(), 1);
    // It had been open: it stays closed.
    EXPECT_FALSE(w.MSComm1.portOpen());
    EXPECT_EQ(kovar::settings().terminal.commPort.toString(), QStringLiteral("1"));
}

TEST_F(PropertiesTest, MenuRoundTripChangesPortAndSettingsAndSavesThem)
{
    sim::SimPty com1;
    sim::SimPty com2;
    mapPort(1, com1.slavePath());
    mapPort(2, com2.slavePath());
    frmTerminal& w = startQuietly();
    ASSERT_TRUE(w.MSComm1.portOpen());

    // Read inside the callback right after OK. This proves the port was reopened on Com2 before
    // the modal loop ended, not only after the menu handler returned.
    bool reopenedInsideDialog = false;
    runPropertiesMenu(w, [&](frmProperties& d) {
        d.cboPort->setCurrentIndex(1);
        d.cboSpeed->setCurrentText(QStringLiteral("9600"));
        d.cboParity->setCurrentIndex(1); // Odd
        d.cboDataBits->setCurrentText(QStringLiteral("7"));
        d.cboStopBits->setCurrentText(QStringLiteral("2"));
        d.optFlow[0]->click();
        d.cmdOK->click();
        reopenedInsideDialog = w.MSComm1.portOpen() && w.MSComm1.commPort() == 2;
    });

    EXPECT_TRUE(reopenedInsideDialog);
    EXPECT_TRUE(w.MSComm1.portOpen());
    EXPECT_TRUE(w.mnuOpen->isChecked());
    EXPECT_EQ(w.MSComm1.commPort(), 2);
    // A pty keeps 8 data bits without parity whatever it is told; the speed shows what the port was given.
    EXPECT_EQ(com2.lineSpeed(), 9600);
    EXPECT_EQ(w.MSComm1.settings(), QStringLiteral("9600,o,7,2"));
    EXPECT_EQ(w.panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: Com2  9600,o,7,2"));
    // Read back from the stored file, so this checks what was saved and not only the settings in
    // memory.
    const kovar::Settings stored = readStoredSettings();
    EXPECT_EQ(stored.terminal.commSettings.toString(), QStringLiteral("9600,o,7,2"));
    EXPECT_EQ(stored.terminal.commPort.toInt(), 2);
    EXPECT_EQ(stored.terminal.commHandshaking.toInt(-1), 0);
}

TEST_F(PropertiesTest, CancelAppliesNothingButStillSavesAndReopens)
{
    sim::SimPty com1;
    mapPort(1, com1.slavePath());
    frmTerminal& w = start();
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
    // The port closed when the menu is chosen: the menu handler opens it.
    w.Timer26.setEnabled(false);
    ASSERT_FALSE(w.MSComm1.portOpen());
    // The settings file is removed, so finding it afterwards proves that Cancel still saves.
    ASSERT_TRUE(QFile::remove(home.filePath(QStringLiteral("einst.par"))));

    runPropertiesMenu(w, [&](frmProperties& d) {
        d.cboSpeed->setCurrentText(QStringLiteral("1200"));
        d.optFlow[2]->click();
        d.cmdCancel->click();
    });

    EXPECT_TRUE(w.MSComm1.portOpen());
    EXPECT_EQ(w.MSComm1.settings(), QStringLiteral("19200,n,8,1"));
    // Neither the speed 1200 nor flow option 2 reached the port; it keeps the default settings and
    // handshaking 1.
    EXPECT_EQ(w.MSComm1.handshaking(), 1);
    ASSERT_TRUE(QFile::exists(home.filePath(QStringLiteral("einst.par"))));
    EXPECT_EQ(readStoredSettings().terminal.commSettings.toString(), QStringLiteral("19200,n,8,1"));
}

TEST_F(PropertiesTest, PortStillClosedAfterTheMenuIsReportedUnlessOperatorTelnetIsOn)
{
    frmTerminal& w = startQuietly();
    // At 0 a port that stays closed is reported, which is the case this test checks.
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(0);
    // Two toggles, each with the port's error, then the menu's own message.
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    dialogs->expectMessage(QStringLiteral("Com-Port läßt sich nicht öffnen, Einstellungen überprüfen"),
                           platform::MsgResult::OK);

    runPropertiesMenu(w, [](frmProperties& d) { d.cmdOK->click(); });

    EXPECT_FALSE(w.MSComm1.portOpen());
}

// "Xon/Xoff" checked: Tab from the list before the "Protokoll" group lands on it, not on "Kein", and a Space keeps the
// handshaking; with the echo off, Backtab from "OK" into the "Echo" group lands on "Aus", not on "Ein".
TEST_F(PropertiesTest, TabEntersTheOptionGroupsAtTheirCheckedOption)
{
    frmTerminal& w = startQuietly();
    w.MSComm1.setHandshaking(1);
    kovar::settings().terminal.commEcho = Variant::fromBoolean(false);
    w.show();
    frmProperties dialog(w, &w);
    ASSERT_TRUE(kovartest::showActive(dialog));
    ASSERT_TRUE(dialog.optFlow[1]->isChecked());

    // Focus is set directly, so the Tab that follows starts from the last list before the
    // "Protokoll" group.
    dialog.cboStopBits->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(dialog.cboStopBits, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.optFlow[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(dialog.chosenHandshaking, 1);
    EXPECT_TRUE(dialog.optFlow[1]->isChecked());

    dialog.cmdOK->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(dialog.cmdOK, Qt::Key_Backtab);
    // With echo off, optEcho[0] is the checked option, so Backtab has entered the group at the
    // option that is checked.
    EXPECT_EQ(QApplication::focusWidget(), dialog.optEcho[0]);
}
