// Remote operation on a real X display, keys pressed through the X server: once the view switches to the remote
// display, the remote display has the keyboard and shows it, no button of the main window shows a focus the keys do not
// reach, and the keys, Alt+F1 among them, go to the controller: remote operation switched on by the controller over
// the serial line, and started by itself after a TCP/IP dial from the phone book. The keys follow the remote
// display's own line, also while the other line is the one in use.
#include "xdisplay/XFrameFixture.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/SimController.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "support/FileChecks.h"
#include "support/FocusMark.h"

#include <QPushButton>

using kovar::Variant;
using kovartest::pressKeys;
using kovartest::waitUntil;

namespace {

enum class Start { ControllerPrintsFernbed, AutomaticStartAfterATcpDial };

class RemoteDisplayFocusTest : public kovartest::XFrameTest, public ::testing::WithParamInterface<Start> {
protected:
    void TearDown() override
    {
        XFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_TCP1100");
    }

    // What went out on the line of this case.
    sim::Recorder& line() { return GetParam() == Start::ControllerPrintsFernbed ? serialSent : tcpSent; }

    // Dials the phone book's entry of a plant reached over TCP/IP ("127.0.0.1", "port 1100"), which starts remote
    // operation by itself once connected.
    void dialThePlant()
    {
        sim::chain(plant, {&plantController});
        qputenv("KOVAR_TCP1100", QByteArray::number(plant.port()));
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(1);
        kovar::PhoneBookRecord& r = kovar::phoneBook()[0];
        r.Name = Variant::fromText(QStringLiteral("Anlage Netz"));
        r.Number = Variant::fromText(QStringLiteral("127.0.0.1"));
        r.Remarks = Variant::fromText(QStringLiteral("port 1100"));
        ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                              kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())));
        kovar::resetPhoneBook();
        frmtelefon& book = openPhoneBook();
        book.Picture1_Click(0);
        book.Command1->click();
        ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("FERNBED\r"); }, 20000))
            << "remote operation did not start: " << tcpSent.bytes().toStdString();
        // The main window in front again, as the closed phone book leaves it.
        window->activateWindow();
        ASSERT_TRUE(kovartest::waitForShown(window.get(), true));
    }

    sim::SimController plantController;
};

TEST_P(RemoteDisplayFocusTest, TheRemoteDisplayHasTheKeyboardAndTheKeysReachTheController)
{
    frmTerminal& w = showWithPortOpen();
    kovar::settings().terminal.fkeyTexts[1] = Variant::fromText(QStringLiteral("m1"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.txtterm; }))
        << "the terminal window has the keyboard from the start";
    // A click on the test button leaves the keyboard where it is.
    const QPoint button = w.Command1->mapToGlobal(w.Command1->rect().center());
    kovartest::clickAt(button.x(), button.y());
    EXPECT_EQ(QApplication::focusWidget(), w.txtterm);

    if (GetParam() == Start::ControllerPrintsFernbed)
        pty.send("*FERNBED\r\n");
    else
        dialThePlant();
    ASSERT_TRUE(waitUntil([&] { return w.Picture1->isVisible() && w.link.fields.remoteActive(); }, 20000))
        << "the remote display is not shown";
    kovartest::syncWithServer();

    EXPECT_EQ(QApplication::focusWidget(), w.Picture1)
        << "the keyboard is with "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_FALSE(w.Command1->hasFocus());
    EXPECT_TRUE(kovartest::showsFocusMark(kovartest::grabFromScreen(w.Picture1), w.Picture1))
        << "the remote display does not show that it has the keyboard";

    line().clear();
    pressKeys({QStringLiteral("x"), QStringLiteral("alt+F1"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return line().contains("xm1\r"); })) << line().bytes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Starts, RemoteDisplayFocusTest,
                         ::testing::Values(Start::ControllerPrintsFernbed, Start::AutomaticStartAfterATcpDial),
                         [](const auto& info) {
                             return info.param == Start::ControllerPrintsFernbed ? "ControllerPrintsFernbed"
                                                                                 : "AutomaticStartAfterATcpDial";
                         });

// A plant is connected over TCP/IP, the line in use, without remote operation; COM1's controller then switches its
// display on. Down, Down and "+" pressed through the X server reach COM1's controller, and the plant gets none of them.
using RemoteDisplayLineTest = kovartest::XFrameTest;

TEST_F(RemoteDisplayLineTest, KeysPressedIntoTheDisplayOfCom1GoToCom1WhileTheSocketIsTheLineInUse)
{
    frmTerminal& w = showWithPortOpen();
    kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
    ASSERT_TRUE(connectSocket());
    ASSERT_FALSE(w.link.fields.remoteActive());

    pty.send("*FERNBED\r\n");
    ASSERT_TRUE(waitUntil([&] { return w.Picture1->isVisible() && w.link.fields.remoteActive(); }, 20000))
        << "the remote display is not shown";
    ASSERT_TRUE(kovar::moduleState().tcpMode) << "the socket stays the line in use";
    w.activateWindow();
    ASSERT_TRUE(kovartest::waitForShown(&w, true));
    kovartest::syncWithServer();
    ASSERT_EQ(QApplication::focusWidget(), w.Picture1);

    sentOnSerial();
    sentOnTcp();
    pressKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("plus")});
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("\n\n+"); }))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    EXPECT_EQ(sim::Recorder::readable(sentOnTcp()).toStdString(), "") << "the plant got keys typed into COM1's display";
}

} // namespace
