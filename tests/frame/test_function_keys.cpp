/*
 * Tests the function-key dialog frmftast, which shows and edits the twelve plain and twelve Ctrl
 * function-key texts held in the global terminal settings. The fixture seeds those settings, and
 * each test opens the dialog and then checks the stored texts after OK or Cancel, the captions,
 * the scroll position, the highlight and the modal open-then-save path. The menu tests start the
 * linked main window, trigger its menu item and check the texts round-trip through the settings
 * file across a restart. Code that must run inside the modal dialog is queued with a zero-delay
 * timer, which fires once the dialog's own event loop is running.
 */
#include "frame/frmFunctionKeys.h"
#include "shared/Settings.h"
#include "support/FieldView.h"
#include "support/LinkedFrameFixture.h"
#include "support/WindowWatch.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kovar::Variant;

// Each entry holds a value that tells the tests which entries the dialog reads and writes: index 0
// holds values no box uses, and 1..12 hold distinct texts.
class FunctionKeysTest : public ::testing::Test {
protected:
    FunctionKeysTest()
    {
        // The settings are global, so they are cleared first to keep values from earlier tests
        // out; the destructor clears them again.
        kovar::settings() = {};
        auto& s = kovar::settings().terminal;
        // Index 0 belongs to no box, so later checks can prove that the dialog leaves it
        // untouched.
        s.fkeyTexts[0] = Variant::fromInteger(77); // belongs to no key
        s.ctrlFkeyTexts[0] = Variant::fromText(QStringLiteral("spare"));
        for (int i = 1; i <= 12; ++i) {
            s.fkeyTexts[i] = Variant::fromText(QStringLiteral("F%1 text").arg(i));
            s.ctrlFkeyTexts[i] = Variant::fromText(QStringLiteral("Strg F%1").arg(i));
        }
        // F11 holds the <01>/<13> marks, F12 an integer and Ctrl+F4 an empty variant, to test how
        // values that are not plain text are shown and stored.
        s.fkeyTexts[11] = Variant::fromText(QStringLiteral("<01>lu<13>"));
        s.fkeyTexts[12] = Variant::fromInteger(5);
        s.ctrlFkeyTexts[4] = Variant(); // empty
    }
    ~FunctionKeysTest() override { kovar::settings() = {}; }
};

TEST_F(FunctionKeysTest, OkStoresTheTwentyFourTextsAsTyped)
{
    frmftast dialog;
    // The integer 5 is shown as "5" and the empty variant as an empty box.
    EXPECT_EQ(dialog.ftast[11]->text(), QStringLiteral("<01>lu<13>"));
    EXPECT_EQ(dialog.ftast[12]->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog.altftast[4]->text(), QString());

    dialog.ftast[3]->setText(QString::fromUtf8("<01>LOAD PRIO 1 /TYB/<13> ü"));
    dialog.altftast[2]->clear();
    // Calling the slot directly skips the click; it writes all 24 boxes back and accepts the
    // dialog.
    dialog.cmdOK_Click();

    const auto& s = kovar::settings().terminal;
    EXPECT_EQ(s.fkeyTexts[3], Variant::fromText(QString::fromUtf8("<01>LOAD PRIO 1 /TYB/<13> ü")));
    EXPECT_EQ(s.ctrlFkeyTexts[2], Variant::fromText(QString())) << "an emptied box stores an empty text";
    EXPECT_EQ(s.fkeyTexts[11], Variant::fromText(QStringLiteral("<01>lu<13>"))) << "kept verbatim, not expanded";
    EXPECT_EQ(s.fkeyTexts[12], Variant::fromText(QStringLiteral("5"))) << "stored as text";
    EXPECT_EQ(s.ctrlFkeyTexts[4], Variant::fromText(QString()));
    EXPECT_EQ(s.fkeyTexts[1], Variant::fromText(QStringLiteral("F1 text")));
    // Only indices 1..12 are written back, so both index-0 values survive with their original
    // types.
    EXPECT_EQ(s.fkeyTexts[0], Variant::fromInteger(77)) << "element 0 is left as it is";
    EXPECT_EQ(s.ctrlFkeyTexts[0], Variant::fromText(QStringLiteral("spare")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FunctionKeysTest, CancelAfterEditingChangesNothing)
{
    // A copy taken before the dialog exists, so the whole arrays can be compared afterwards.
    const kovar::TerminalSettings before = kovar::settings().terminal;
    frmftast dialog;
    for (int i = 1; i <= 12; ++i) {
        dialog.ftast[i]->setText(QStringLiteral("x"));
        dialog.altftast[i]->clear();
    }
    dialog.cmdCancel_Click();
    EXPECT_EQ(kovar::settings().terminal.fkeyTexts, before.fkeyTexts);
    EXPECT_EQ(kovar::settings().terminal.ctrlFkeyTexts, before.ctrlFkeyTexts);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(FunctionKeysTest, CaptionAndExplanationOfTheNotations)
{
    frmftast dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kovar Funktionstastenbelegung"));
    EXPECT_EQ(dialog.explainCtrlA->text(), QString::fromUtf8(" <01> : contr A für RTOS-Betriebssystem"));
    EXPECT_EQ(dialog.explainReturn->text(), QString::fromUtf8(" <13> : Return für Befehlsabschluß"));
    EXPECT_EQ(dialog.cmdOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.cmdCancel->text(), QStringLiteral("Abbrechen"));
}

// Texts longer than their boxes, as the defaults of F1, F6 and F12 are: every box shows its text from the first
// character, the leading Ctrl-A mark and the command in view, also the box that has the focus as the dialog opens.
TEST_F(FunctionKeysTest, EveryBoxShowsItsTextFromTheFirstCharacter)
{
    auto& s = kovar::settings().terminal;
    s.fkeyTexts[1] = Variant::fromText(QStringLiteral("<01>TERMINATE Watch -- PREVENT WATCHDOG"));
    s.fkeyTexts[6] = Variant::fromText(QStringLiteral("<01>FLLOAD BANK 3 OFFS 0 ED.test"));
    s.fkeyTexts[12] = Variant::fromText(QStringLiteral("<01>define.x--clock; ALL 8 SEC x"));
    s.ctrlFkeyTexts[7] = Variant::fromText(QStringLiteral("<01>AFTER 60 MIN ACTIVATE RESET"));
    frmftast dialog;
    // The window is shown and activated so that the box with the focus is in the state the user
    // sees.
    ASSERT_TRUE(kovartest::showActive(dialog));
    QLineEdit* f1 = dialog.ftast[1];
    // Checks the premise of the test: if the font made F1's text fit, the loop below would pass
    // without testing anything.
    ASSERT_GT(f1->fontMetrics().horizontalAdvance(f1->text()), f1->width()) << "longer than its box";
    for (int i = 1; i <= 12; ++i)
        for (QLineEdit* box : {dialog.ftast[i], dialog.altftast[i]})
            EXPECT_EQ(kovartest::firstShownCharacter(box), 0) << box->objectName().toStdString();
}

TEST_F(FunctionKeysTest, ClickingKeepsExactlyOneBoxHighlighted)
{
    frmftast dialog;
    dialog.show();
    // Cyan Base counts as highlighted; white or the application's default counts as plain; any
    // other colour adds a named entry so the comparison fails.
    const QColor white(255, 255, 255), cyan(0, 255, 255);
    auto highlighted = [&] {
        QStringList names;
        for (int i = 1; i <= 12; ++i)
            for (QLineEdit* box : {dialog.ftast[i], dialog.altftast[i]}) {
                const QColor c = box->palette().color(QPalette::Base);
                if (c == cyan)
                    names << box->objectName();
                else if (c != white && c != QApplication::palette().color(QPalette::Base))
                    names << QStringLiteral("odd colour ") + box->objectName();
            }
        return names;
    };
    // The exact list comparison after each click shows that the previously highlighted box went
    // back to plain.
    QTest::mouseClick(dialog.ftast[2], Qt::LeftButton);
    EXPECT_EQ(highlighted(), QStringList{"ftast2"});
    QTest::mouseClick(dialog.altftast[5], Qt::LeftButton);
    EXPECT_EQ(highlighted(), QStringList{"altftast5"});
    QTest::mouseClick(dialog.ftast[12], Qt::LeftButton);
    EXPECT_EQ(highlighted(), QStringList{"ftast12"});
}

// The menu item's way: the dialog modally, then the settings saved; the saved file holds the new texts.
TEST_F(FunctionKeysTest, MenuOpensModallyAndSavesAfterClosing)
{
    QTemporaryDir dir;
    bool dialogGoneWhenSaved = false;
    // The zero-delay timer fires inside the modal dialog's event loop, so the dialog is then the
    // active modal widget; ASSERT_NE only returns from the lambda.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<frmftast*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->ftast[1]->setText(QStringLiteral("<01>FERNBED<13>"));
        dialog->cmdOK_Click();
    });
    // The save callback records whether the dialog had already closed by the time saving ran.
    frmftast::showModalAndSave(nullptr, [&] {
        dialogGoneWhenSaved = QApplication::activeModalWidget() == nullptr;
        kovar::writeSettingsFiles(dir.path());
    });

    EXPECT_TRUE(dialogGoneWhenSaved);
    QFile f(dir.filePath(QString::fromLatin1(kovar::kTerminalSettingsFile)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // The file must equal the encoder's output for the current global settings, showing that OK
    // updated them before the save.
    EXPECT_EQ(saved, kovar::encodeTerminalSettings(kovar::settings().terminal));
    EXPECT_TRUE(saved.contains("<01>FERNBED<13>"));
}

// The window the dialog was shown for goes while it is open: the dialog goes with it, and nothing is saved for the
// window that is gone.
TEST_F(FunctionKeysTest, TheDialogGoesWithItsWindowAndNothingIsSaved)
{
    // Created with new because the timer lambda deletes it while the dialog is still open; the
    // QPointer becomes null when the dialog itself is destroyed.
    auto* owner = new QWidget;
    QPointer<frmftast> shown;
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<frmftast*>(QApplication::activeModalWidget());
        EXPECT_TRUE(shown && shown->parentWidget() == owner) << "shown for the window";
        delete owner;
    });
    bool saved = false;
    frmftast::showModalAndSave(owner, [&] { saved = true; });
    // With the owner gone, showModalAndSave returns without calling the save callback.
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown.isNull());
}

// Runs `inDialog` on the function-key dialog once the main window's menu item has opened it modally.
void whileDialogIsOpen(const std::function<void(frmftast&)>& inDialog)
{
    // inDialog is captured by value because the timer fires after whileDialogIsOpen has returned.
    QTimer::singleShot(0, [inDialog] {
        auto* dialog = qobject_cast<frmftast*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the function-key dialog is not open";
            return;
        }
        inDialog(*dialog);
    });
}

// The base supplies window, startWithPortOpen, readStoredSettings, storeSettings and
// prepareFirstStartSettings, used below.
class FunctionKeyMenuTest : public kovartest::LinkedFrameTest {};

// Typed in the dialog of the main window's menu, saved in "einst.par", read by the next start and shown again.
TEST_F(FunctionKeyMenuTest, TextsRoundTripThroughTheSettingsFile)
{
    ASSERT_TRUE(startWithPortOpen());
    // A window of its own (a device panel) stays usable while the dialog is open; the main window does not.
    QLineEdit panel;
    panel.show();
    // Parented to the main window and given the focus, so a key sent to the main window would
    // reach it unless window modality blocks it.
    QLineEdit* inMain = new QLineEdit(window.get());
    inMain->show();
    inMain->setFocus();
    QString shownF11;
    whileDialogIsOpen([&](frmftast& d) {
        EXPECT_EQ(d.windowModality(), Qt::WindowModal);
        // X goes to the separate top-level panel and must arrive; Y goes to the main window and
        // must not.
        QTest::keyClick(panel.windowHandle(), Qt::Key_X);
        QTest::keyClick(window->windowHandle(), Qt::Key_Y);
        shownF11 = d.ftast[11]->text();
        d.ftast[1]->setText(QStringLiteral("<01>FERNBED<13>"));
        d.altftast[12]->setText(QString::fromUtf8("<01>lu<13> Grüße"));
        d.cmdOK_Click();
    });
    // Returns only after the dialog has closed, so the checks below see its effects and the saved
    // file.
    window->mnuftast->trigger();
    EXPECT_EQ(panel.text(), QStringLiteral("x"));
    EXPECT_EQ(inMain->text(), QString());
    EXPECT_EQ(shownF11, QStringLiteral("<01>lu<13>")) << "the first start's default of F11";
    const kovar::TerminalSettings saved = readStoredSettings().terminal;
    EXPECT_EQ(saved.fkeyTexts[1], Variant::fromText(QStringLiteral("<01>FERNBED<13>")));
    EXPECT_EQ(saved.ctrlFkeyTexts[12], Variant::fromText(QString::fromUtf8("<01>lu<13> Grüße")));

    // Destroying the window and clearing the settings acts as a restart, so the next dialog can
    // only show what the file holds.
    window.reset();
    kovar::settings() = {};
    ASSERT_TRUE(startWithPortOpen());
    QStringList shown;
    whileDialogIsOpen([&](frmftast& d) {
        shown << d.ftast[1]->text() << d.altftast[12]->text();
        d.ftast[1]->setText(QStringLiteral("verworfen"));
        // Cancel after an edit; the file must still hold the text saved by the first OK.
        d.cmdCancel_Click();
    });
    window->mnuftast->trigger();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("<01>FERNBED<13>"), QString::fromUtf8("<01>lu<13> Grüße")}));
    EXPECT_EQ(readStoredSettings().terminal.fkeyTexts[1], Variant::fromText(QStringLiteral("<01>FERNBED<13>")))
        << "Abbrechen keeps the texts; the save after it writes them unchanged";
}

// The texts of a hand-written "einst.par", two of them longer than a field holds unless told otherwise, others with
// tabs, umlauts, "€" and blanks at both ends: the dialog shows each whole, and "OK" stores all 24 as they were.
TEST_F(FunctionKeyMenuTest, TextsOfFortyThousandCharactersSurviveOk)
{
    prepareFirstStartSettings();
    kovar::TerminalSettings& t = kovar::settings().terminal;
    QStringList texts;
    for (int i = 1; i <= 24; ++i)
        texts << QString::fromUtf8("  <01>Grüße\t%1 € Ölkessel<13>  ").arg(i);
    // F2 is 39991 letters plus the 9 characters " Ende €ä\t", giving 40000; Ctrl+F12 below is 2 +
    // 39997 + 1 = 40000.
    texts[1] = QString(39991, QLatin1Char('a')) + QString::fromUtf8(" Ende €ä\t");  // F2
    texts[23] = QString::fromUtf8("\tö") + QString(39997, QLatin1Char('z')) + QLatin1Char(' '); // Ctrl+F12
    for (int i = 1; i <= 12; ++i) {
        // texts[0..11] go to F1..F12, and texts[12..23] go to Ctrl+F1..F12.
        t.fkeyTexts[i] = Variant::fromText(texts[i - 1]);
        t.ctrlFkeyTexts[i] = Variant::fromText(texts[i + 11]);
    }
    ASSERT_EQ(texts[1].size(), 40000);
    ASSERT_EQ(texts[23].size(), 40000);
    // After writing the file the globals are cleared, so the next start must read every text back
    // from the file.
    storeSettings();
    kovar::settings() = {};

    ASSERT_TRUE(startWithPortOpen());
    QStringList shown;
    whileDialogIsOpen([&](frmftast& d) {
        for (int i = 1; i <= 12; ++i)
            shown << d.ftast[i]->text();
        for (int i = 1; i <= 12; ++i)
            shown << d.altftast[i]->text();
        // On a real display the click goes through the X server after the dialog is shown;
        // otherwise QTest synthesises it.
        if (kovartest::onRealDisplay()) {
            // The user's click, through the X server.
            ASSERT_TRUE(kovartest::waitForShown(&d, true));
            const QPoint ok = d.cmdOK->mapToGlobal(d.cmdOK->rect().center());
            kovartest::clickAt(ok.x(), ok.y());
        } else {
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        }
    });
    window->mnuftast->trigger();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(shown.value(i).size(), texts[i].size()) << "box " << i + 1;
    const kovar::TerminalSettings saved = readStoredSettings().terminal;
    for (int i = 1; i <= 12; ++i) {
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the stored length, not
        // 40000 characters.
        EXPECT_TRUE(saved.fkeyTexts[i] == Variant::fromText(texts[i - 1]))
            << "F" << i << ": " << saved.fkeyTexts[i].toString().size() << " characters";
        EXPECT_TRUE(saved.ctrlFkeyTexts[i] == Variant::fromText(texts[i + 11]))
            << "Strg+F" << i << ": " << saved.ctrlFkeyTexts[i].toString().size() << " characters";
    }
}

} // namespace
