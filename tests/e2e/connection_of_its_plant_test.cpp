// What a connection was made for, on the running main window against the simulated modem on COM1 (with a plant's
// controller behind it) and a plant over TCP/IP, both sides' bytes and the plants' protocol files read: a connection's
// protocol lines go into its own plant's file, whatever plant the phone book has chosen since; the toolbar's hang-up
// takes the way the connection was made; a call that the modem reports dropped ends its remote operation; and a remote
// operation behind the terminal window whose plant is lost leaves the status bar.
#include "ModemAndPlantFixture.h"

#include "support/ConnectionMoves.h"
#include "support/ReadableBytes.h"

#include <QAction>
#include <QTest>

using kovar::LinkLine;
using kovar::Variant;
using kovartest::readable;
using kovartest::waitUntil;
using platform::MsgResult;
using namespace kovartest::modemandplant;

namespace {

const QByteArray kNorthDial = "  Anwahl: atd0 57 21, 123 ";
const QByteArray kWestDial = "  Anwahl: atd" + kOtherNumber + " ";

// Every part in `text`, each after the one before it.
::testing::AssertionResult inOrder(const QByteArray& text, const QList<QByteArray>& parts)
{
    qsizetype at = 0;
    for (const QByteArray& part : parts) {
        const qsizetype found = text.indexOf(part, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "no \"" << readable(part) << "\" after " << at
                                                 << " in: " << readable(text);
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

class ConnectionOfItsPlantTest : public kovartest::ModemAndPlantTest {
protected:
    // The controllers draw their screen right after their "*FERNBED".
    ConnectionOfItsPlantTest() : ModemAndPlantTest(0) {}

    // The terminal with the modem on COM1 and a protocol file for each plant, its phone book loaded once, remote
    // operation started at once after a connect; "Telnet über Voltaris Modem nutzen" ticked as `telnet` says. The
    // dials stay recent however slow the machine.
    frmTerminal& start(bool telnet = false)
    {
        modemOnCom1();
        frmTerminal& w = begin(true);
        kovartest::dialSettings(1, telnet);
        openPhoneBook();
        w.Timer9.setEnabled(false);
        kovartest::dialledTicksAgo(0);
        return w;
    }

    // `row` dialled from the phone book, in remote operation with its controller's start screen shown.
    void inRemoteOperation(Row row, sim::SimController& controller, const QByteArray& plantName)
    {
        dial(showPhoneBook(), row);
        ASSERT_TRUE(waitUntil([&] {
            return controller.commandLines().contains("FERNBED") && window->link.lineFree() && screenShows(plantName);
        })) << readable(serialSent.bytes());
    }

    // Chooses `row` in the phone book with "OK", as before opening its evaluation window: no dial.
    static void choose(Row row)
    {
        frmtelefon& book = showPhoneBook();
        QTest::mouseClick(book.Picture1[row], Qt::LeftButton);
        ASSERT_EQ(kovar::moduleState().selectedEntryIndex, int(row));
        book.cmdOK->click();
    }

    QString panel() const { return window->panelText(QStringLiteral("projekt")); }
};

// "Anlage Nord" is in remote operation through the modem; "Wählen" on "Anlage West" ends it, hangs the modem up and
// dials West. Nord's file gets the hang-up; West's gets its dial, its CONNECT and the start of its remote operation.
TEST_F(ConnectionOfItsPlantTest, AnotherPlantChosenWritesTheHangUpIntoTheFileOfThePlantHungUp)
{
    frmTerminal& w = start();
    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(ModemPlant, modemController, "Anlage Nord"));
    serialSent.clear();
    dial(showPhoneBook(), OtherModemPlant);
    // (The same controller answers behind the modem, whichever number is dialled.)
    ASSERT_TRUE(waitUntil([&] {
        return serialSent.contains("EE+++ATH\ratd" + kOtherNumber + "\r\x11\x01" "FERNBED\r") && w.link.lineFree()
               && protocolOf(OtherModemPlant).contains("*FERNBED");
    })) << readable(serialSent.bytes());

    const QByteArray north = protocolOf(ModemPlant);
    const QByteArray west = protocolOf(OtherModemPlant);
    EXPECT_TRUE(inOrder(north, {kNorthDial, "  CONNECT ", "  *FERNBED ", "  AUFGELEGT "}));
    EXPECT_EQ(north.count("AUFGELEGT"), 1);
    EXPECT_FALSE(north.contains(kWestDial)) << readable(north);
    EXPECT_TRUE(inOrder(west, {kWestDial, "  CONNECT ", "  *FERNBED "}));
    EXPECT_FALSE(west.contains("AUFGELEGT")) << readable(west);
    EXPECT_FALSE(west.contains(kNorthDial)) << readable(west);
    EXPECT_EQ(w.link.fields.lines.shownLine(), LinkLine::Serial);
}

// "Anlage Nord" is in remote operation through the modem; "Anlage Netz" is then chosen with "OK". What the remote
// operation records goes into Nord's file: the protocol its controller sends, and a display snapshot.
TEST_F(ConnectionOfItsPlantTest, WhatARemoteOperationRecordsGoesToItsOwnPlantWhateverIsChosenSince)
{
    frmTerminal& w = start();
    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(ModemPlant, modemController, "Anlage Nord"));
    ASSERT_NO_FATAL_FAILURE(choose(HostPlant));
    ASSERT_TRUE(kovar::moduleState().protocolFileValid) << "Netz's file takes entries";

    modemAnswers.sendProtocol("Kessel 1 Stoerung");
    ASSERT_TRUE(waitUntil([&] { return modemAnswers.protocolAcks() == 1 && !kovar::moduleState().protocolRecording; }));
    w.tbrButton(QStringLiteral("snapshot"))->trigger();

    const QByteArray north = protocolOf(ModemPlant);
    EXPECT_TRUE(inOrder(north, {"  *FERNBED ", "Kessel 1 Stoerung\r\n\r\n", "  Displayaufnahme Anlage Nord"}));
    const QByteArray netz = protocolOf(HostPlant);
    EXPECT_EQ(netz, QByteArray()) << readable(netz);
}

// A dial that waits for the line (a brief operation owns it) goes out for the entry it was asked for, also when another
// plant is chosen meanwhile: its dial line goes into that entry's file.
TEST_F(ConnectionOfItsPlantTest, ADialThatWaitedWritesIntoTheFileOfTheEntryItDials)
{
    start();
    kovar::ControllerOperationGate::Hold brief =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.StartRemoteOperation"));
    brief.brief();
    dial(showPhoneBook(), ModemPlant);
    ASSERT_TRUE(frmtelefon::instance().dialWaiting());
    ASSERT_NO_FATAL_FAILURE(choose(HostPlant));
    brief.release();
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("atd0 57 21, 123\r"); }));

    EXPECT_TRUE(inOrder(protocolOf(ModemPlant), {kNorthDial}));
    EXPECT_FALSE(protocolOf(HostPlant).contains("Anwahl")) << readable(protocolOf(HostPlant));
}

// "Anlage Nord" is in remote operation through the modem; "Anlage Netz" over TCP/IP is chosen and dialled (its start
// is refused: Nord's runs). Nord's remote operation ends by the toolbar's key, and Timer3 hangs COM1's call up: the
// hang-up goes into Nord's file, not into that of Netz, the plant chosen last.
TEST_F(ConnectionOfItsPlantTest, Timer3WritesItsHangUpIntoTheFileOfItsOwnPlant)
{
    frmTerminal& w = start();
    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(ModemPlant, modemController, "Anlage Nord"));
    dialogs->expectMessage(frmTerminal::RemoteRunsOverSerialText, MsgResult::OK);
    dial(showPhoneBook(), HostPlant);
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && dialogs->openBoxes() == 0 && plant.isOpen(); }));
    ASSERT_EQ(kovar::selectedLine(), LinkLine::Tcp);
    serialSent.clear();

    w.tbrButton(QStringLiteral("notfernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return serialSent.contains("ATH\r") && w.link.lineFree() && !modem.carrier()
               && protocolOf(ModemPlant).contains("AUFGELEGT");
    })) << readable(serialSent.bytes());

    EXPECT_TRUE(inOrder(protocolOf(ModemPlant), {kNorthDial, "  CONNECT ", "  *FERNBED ", "  AUFGELEGT "}));
    const QByteArray netz = protocolOf(HostPlant);
    EXPECT_TRUE(inOrder(netz, {"  Verbindungsversuch mit: 127.0.0.1 ", "  CONNECT "}));
    EXPECT_FALSE(netz.contains("AUFGELEGT")) << readable(netz);
    EXPECT_TRUE(plant.isOpen()) << "the plant's connection stays";
}

// A plant reached straight over TCP/IP while "Telnet über Voltaris Modem nutzen" is ticked, in remote operation; then a
// plant behind a telephone number is chosen with "OK". The toolbar's hang-up ends the plant's connection the way it
// was made: "E" and the close, no pool modem's "+++" or "ATH".
TEST_F(ConnectionOfItsPlantTest, TheHangUpKeyEndsADirectLinkAsOneWhateverPlantWasChosenSince)
{
    frmTerminal& w = start(true);
    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(HostPlant, plantController, "Anlage Netz"));
    ASSERT_NO_FATAL_FAILURE(choose(ModemPlant));
    ASSERT_FALSE(kovar::moduleState().entryIsHost);
    tcpSent.clear();
    serialSent.clear();

    w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !plant.isOpen() && w.link.lineFree(); }));

    EXPECT_EQ(readable(tcpSent.bytes()), readable("E"));
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_TRUE(w.txtterm->isVisibleTo(&w));
}

// COM1's controller in remote operation through the modem; the call drops and the modem says "NO CARRIER". That
// remote operation is over: a plant dialled over TCP/IP then starts its own, which takes the display and the keys.
TEST_F(ConnectionOfItsPlantTest, ADroppedCallEndsItsRemoteOperation)
{
    frmTerminal& w = start();
    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(ModemPlant, modemController, "Anlage Nord"));
    modem.remoteHangUp();
    ASSERT_TRUE(waitUntil([&] {
        const kovar::LineConnection& com1 = w.link.connection(LinkLine::Serial);
        return com1.call() == kovar::LineConnection::Call::Idle && !com1.remoteRunning();
    }));
    EXPECT_TRUE(w.txtterm->isVisibleTo(&w)) << "the dead screen gave way to the terminal window";
    EXPECT_EQ(panel(), QStringLiteral("offline"));

    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(HostPlant, plantController, "Anlage Netz"));
    EXPECT_EQ(w.link.fields.lines.shownLine(), LinkLine::Tcp);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
    serialSent.clear();
    tcpSent.clear();
    int16_t down = 40;
    w.Form_KeyDown(down, 0);
    ASSERT_TRUE(waitUntil([&] { return tcpSent.contains("\n"); }));
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_TRUE(inOrder(protocolOf(HostPlant), {"  CONNECT ", "  *FERNBED "}));
}

// The plant's remote operation runs behind the LOG file; the plant closes its connection. The status bar no longer
// names it, and the LOG's close brings no remote operation back.
TEST_F(ConnectionOfItsPlantTest, ARemoteOperationBehindTheLogWhosePlantIsLostLeavesTheStatusBar)
{
    frmTerminal& w = start();
    ASSERT_NO_FATAL_FAILURE(inRemoteOperation(HostPlant, plantController, "Anlage Netz"));
    ASSERT_TRUE(waitUntil([&] { return panel().startsWith(QStringLiteral("Fernbed.: Anlage Netz")); })) << panel().toStdString();
    openLog();
    ASSERT_TRUE(waitUntil([&] {
        return w.link.connection(LinkLine::Tcp).remote() == kovar::LineConnection::Remote::BehindLog;
    }));

    plant.dropSession();
    ASSERT_TRUE(waitUntil([&] { return !w.link.connection(LinkLine::Tcp).remoteRunning(); }));
    EXPECT_EQ(panel(), QStringLiteral("offline"));
    w.tbrButton(QStringLiteral("CloseLogFile"))->trigger();
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_TRUE(w.txtterm->isVisibleTo(&w));
    EXPECT_EQ(panel(), QStringLiteral("offline"));
}

} // namespace
