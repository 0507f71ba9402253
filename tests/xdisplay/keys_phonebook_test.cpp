// The phone book over the main window on a real X display, keys pressed through the X server, a simulated modem on
// serial port 1: an Alt+letter that is no key of the window types nothing into a number, AltGr types its character
// with a German layout, a row selector shows that it has the keyboard, and the collection panel's "OK" keeps the
// keyboard while its run is armed.
#include "xdisplay/XFrameFixture.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "support/FocusMark.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using kovartest::grabFromScreen;
using kovartest::pressKeys;
using kovartest::showsFocusMark;
using kovartest::waitForPlaced;
using kovartest::waitUntil;

namespace {

class PhoneBookKeysTest : public kovartest::XFrameTest {
protected:
    void SetUp() override
    {
        XFrameTest::SetUp();
        modem.config().connectDelayMs = 20;
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
    }

    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        // The display's layout as it was for the next test of this program.
        if (germanLayout_)
            setLayout("us");
        XFrameTest::TearDown();
    }

    // The phone book shown over the main window, with the keyboard; it stays open while the test looks at it.
    frmtelefon& showPhoneBook()
    {
        showWithPortOpen();
        kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(0);
        frmtelefon& book = openPhoneBook();
        book.Timer99.setEnabled(false);
        book.form()->activateWindow();
        EXPECT_TRUE(kovartest::waitForShown(book.form(), true)) << "the phone book never got the keyboard";
        return book;
    }

    // A click of the user's into the control, through the X server.
    static void clickInto(QWidget* control)
    {
        const QPoint centre = control->mapToGlobal(control->rect().center());
        kovartest::clickAt(centre.x(), centre.y());
        EXPECT_TRUE(waitUntil([&] { return control->hasFocus(); })) << control->objectName().toStdString();
    }

    // The X server's keyboard layout, as a user sets it.
    void setLayout(const char* layout)
    {
        QProcess tool;
        tool.start(QStringLiteral("setxkbmap"),
                   {QStringLiteral("-display"), QString::fromLocal8Bit(qgetenv("DISPLAY")), QString::fromLatin1(layout)});
        ASSERT_TRUE(tool.waitForStarted(30000)) << "setxkbmap does not start (is it installed?)";
        ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        germanLayout_ = qstrcmp(layout, "de") == 0;
        // The program has taken the new layout.
        kovartest::syncWithServer();
    }

    // Presses Tab until `target` has the keyboard (at most once round the window).
    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 200 && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            pressKeys({QStringLiteral("Tab")});
            if (!waitUntil([&] { return QApplication::focusWidget() != from; }))
                return false;
        }
        return QApplication::focusWidget() == target;
    }

    sim::HayesModem modem;
    sim::SimController controller;

private:
    bool germanLayout_ = false;
};

// Row 1's number typed anew and then Alt+S, looking for "Suchen" (the window's keys are only "&Einstellungen" and
// "&IP-Login"): the number stays "0123456", and "Wählen" dials it on the modem, not as a host name.
TEST_F(PhoneBookKeysTest, AnAltLetterInANumberTypesNothingAndTheDialGoesToTheModem)
{
    frmtelefon& book = showPhoneBook();
    QLineEdit* number = book.num1[0];
    clickInto(number);
    pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
               QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
               QStringLiteral("alt+s")});
    EXPECT_EQ(number->text(), QStringLiteral("0123456"));
    EXPECT_EQ(kovar::phoneBook()[0].Number.toString(), QStringLiteral("0123456"));

    dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), platform::MsgResult::No);
    const QPoint dial = book.Command1->mapToGlobal(book.Command1->rect().center());
    kovartest::clickAt(dial.x(), dial.y());
    EXPECT_TRUE(waitUntil([&] { return modem.lastDialled() == "0123456"; }))
        << "dialled: " << modem.lastDialled().toStdString();
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("atd0123456\r"); })) << serialSent.bytes().toStdString();
    EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0; })) << "the modem did not connect";
}

// With a German layout, AltGr types "@", "€", "{" and "\" into a remark; an Alt+letter still types nothing there.
TEST_F(PhoneBookKeysTest, AltGrTypesItsCharacterIntoARemarkWithAGermanLayout)
{
    setLayout("de");
    frmtelefon& book = showPhoneBook();
    QLineEdit* remark = book.txtversch[1];
    clickInto(remark);
    pressKeys({QStringLiteral("ISO_Level3_Shift+q"), QStringLiteral("ISO_Level3_Shift+e"),
               QStringLiteral("ISO_Level3_Shift+7"), QStringLiteral("ISO_Level3_Shift+ssharp"),
               QStringLiteral("alt+s")});
    EXPECT_EQ(remark->text(), QString::fromUtf8("@€{\\"));
    EXPECT_EQ(kovar::phoneBook()[1].Remarks.toString(), QString::fromUtf8("@€{\\"));
}

// A row selector that Tab or Shift+Tab reaches shows at once that it has the keyboard, and shows nothing once Tab has
// gone on.
TEST_F(PhoneBookKeysTest, ARowSelectorShowsItsMarkAfterTabAndShiftTab)
{
    frmtelefon& book = showPhoneBook();
    QWidget* selector = book.Picture1[1];
    clickInto(book.txtversch[0]);

    pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return selector->hasFocus(); })) << "Tab from row 1's last cell";
    EXPECT_TRUE(showsFocusMark(grabFromScreen(selector), selector)) << "after Tab";

    pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return book.nr[1]->hasFocus(); }));
    EXPECT_FALSE(showsFocusMark(grabFromScreen(selector), selector)) << "after Tab went on";

    pressKeys({QStringLiteral("shift+Tab")});
    ASSERT_TRUE(waitUntil([&] { return selector->hasFocus(); })) << "Shift+Tab back";
    EXPECT_TRUE(showsFocusMark(grabFromScreen(selector), selector)) << "after Shift+Tab";
}

// The collection panel by keys: its start date one day on, Enter on "OK" arms the run, and Enter again 0.6 s later (a
// key held a little long) acts on no control: "OK" keeps the keyboard and shows it, the run stays armed and the panel
// open. Tab then reaches "Abbruch", which shows the focus, and Enter there stops the run and closes the panel.
TEST_F(PhoneBookKeysTest, EnterAgainOnTheCollectionPanelsOkKeepsTheRunArmedAndTabReachesAbbruch)
{
    platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
    frmtelefon& book = showPhoneBook();
    QDialog* view = book.form();
    book.comautohol->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return book.comautohol->hasFocus(); }));
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return book.picdownl->isVisible(); })) << "Enter did not open the start panel";
    ASSERT_TRUE(tabTo(book.comdatplus)) << "Tab never reached the date's \"+\"";
    pressKeys({QStringLiteral("Return")});
    ASSERT_EQ(book.labstartdat->text(), QStringLiteral("16.03.2014"));
    ASSERT_TRUE(tabTo(book.comstart)) << "Tab never reached \"OK\"";
    const QImage abbruchWithoutFocus = kovartest::grabFromScreen(book.abbruch);

    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(book.Timer2.enabled()) << "Enter on \"OK\" did not arm the run";
    ASSERT_FALSE(book.comstart->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return book.labzustand->text() == QStringLiteral("warte"); }));
    ASSERT_TRUE(waitForPlaced(view));
    const QSize armed = view->size();
    // The user's finger is still on the key.
    QTest::qWait(600);
    pressKeys({QStringLiteral("Return")});

    EXPECT_EQ(QApplication::focusWidget(), view)
        << "the keyboard went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_TRUE(showsFocusMark(grabFromScreen(book.comstart), book.comstart))
        << "the disabled \"OK\" does not show that it has the keyboard";
    EXPECT_TRUE(book.picdownl->isVisible()) << "the panel closed";
    EXPECT_TRUE(book.Timer2.enabled()) << "the run no longer waits";
    // The run's next ticks show it waiting for its start.
    book.labzustand->clear();
    EXPECT_TRUE(waitUntil([&] { return book.labzustand->text() == QStringLiteral("warte"); }));
    EXPECT_TRUE(book.labzustand->isVisible());
    EXPECT_EQ(book.labstartdat->text(), QStringLiteral("16.03.2014"));
    EXPECT_EQ(book.labstartuhr->text(), QStringLiteral("06:15"));
    ASSERT_TRUE(waitForPlaced(view));
    EXPECT_EQ(view->size(), armed);

    pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == book.abbruch; }))
        << "Tab did not reach \"Abbruch\"";
    EXPECT_TRUE(book.Timer2.enabled()) << "Tab acted on a button";
    QImage abbruchWithFocus;
    EXPECT_TRUE(waitUntil([&] { return (abbruchWithFocus = grabFromScreen(book.abbruch)) != abbruchWithoutFocus; }))
        << "\"Abbruch\" does not show the focus";
    EXPECT_FALSE(showsFocusMark(grabFromScreen(book.comstart), book.comstart)) << "\"OK\" still shows the keyboard";

    pressKeys({QStringLiteral("Return")});
    EXPECT_FALSE(book.Timer2.enabled()) << "Enter on \"Abbruch\" did not stop the run";
    EXPECT_FALSE(book.picdownl->isVisible());
}

} // namespace
