// The operations that run as command sequences, each started on COM1 while the socket is down: a command of each
// panel, "Text > LCD", a BATRAM backup of the main window's menu and a device menu's command line. The socket connects
// to a plant in the operation's first pause, after its first Ctrl-A, so that the TCP/IP mode comes on under it: every
// byte of the operation still goes to COM1, and the plant gets nothing but the connect's Chr(8).
#include "PanelFixture.h"

#include "maintenance/frmputlcd.h"

#include "controller-sim/BatramDumpSource.h"
#include "controller-sim/FlashDiskShell.h"

#include "support/OnceSent.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using kovar::maintenance::MaintenancePanel;
using kovar::maintenance::frmputlcd;
using namespace kovartest;

namespace {

class SequenceLineTest;

struct SequenceCase {
    const char* name;
    // Starts the operation; returns when its handler has returned (a sequence runs inside it).
    std::function<void(SequenceLineTest&)> start;
    // Everything COM1 gets.
    QByteArray com1;

    friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class SequenceLineTest : public PanelTest, public ::testing::WithParamInterface<SequenceCase> {
public:
    // A panel's button, with its question (if any) answered Yes.
    void click(const char* panelName, const char* button, const char* question = nullptr)
    {
        MaintenancePanel& p = panel(QString::fromLatin1(panelName));
        if (question)
            dialogs->expectMessage(QString::fromUtf8(question), platform::MsgResult::Yes);
        control(p, button)->click();
    }

    void lcdText(const QString& text)
    {
        control(panel(QStringLiteral("frmorvik")), "Command11")->click();
        frmputlcd* dialog = frmputlcd::loaded();
        ASSERT_NE(dialog, nullptr);
        dialog->Text1->setPlainText(text);
        QPointer<frmputlcd> d(dialog);
        dialog->Command1->click();
        ASSERT_TRUE(waitUntil([&] { return !d || !d->isVisible(); }));
    }

    void batramBackup()
    {
        sim::BatramDumpSource::Config config;
        config.image = QByteArray(300, 'b');
        dump = std::make_unique<sim::BatramDumpSource>(ptyController, config);
        kovar::settings().terminal.purposeFolders[1] = kovar::Variant::fromText(home.path());
        // The transfer program's dialog cancelled; then the backup's file.
        dialogs->expectFile(QStringLiteral("Übertragungsprogramm Delsa senden"), QString());
        dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"),
                            home.filePath(QStringLiteral("sicherung.par")));
        window->savebatdelsa_Click(1);
        ASSERT_TRUE(waitUntil([] { return !kovar::moduleState().batramDumpActive; }));
    }

    // "Entwicklung" > "Quenta": its command line, then its panel.
    void deviceMenu() { window->mnuquen_Click(); }

    sim::FlashDiskShell disk{ptyController};
    std::unique_ptr<sim::BatramDumpSource> dump;
};

TEST_P(SequenceLineTest, EveryByteGoesToTheLineItStartedOnWhileTheOtherLineConnects)
{
    const SequenceCase& c = GetParam();
    sim::chain(plant, {&plantController});
    frmTerminal& w = startSerial();
    w.setDevicePanelOpener([](const QString&) {});
    ASSERT_FALSE(kovar::moduleState().tcpMode);
    sentOnSerial();
    bool connected = false;
    const OnceWritten connectMeanwhile(w.MSComm1, "\x01", [&] { connected = connectSocket(); });

    c.start(*this);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(connectMeanwhile.ran);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= c.com1.size() && w.link.lineFree(); }))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    EXPECT_TRUE(kovar::moduleState().tcpMode);

    EXPECT_EQ(sim::Recorder::readable(sentOnSerial()).toStdString(), sim::Recorder::readable(c.com1).toStdString());
    EXPECT_EQ(sim::Recorder::readable(sentOnTcp()).toStdString(), "") << "nothing of it on the socket";
}

const QByteArray kA = "\x01";

INSTANTIATE_TEST_SUITE_P(
    Operations, SequenceLineTest,
    ::testing::Values(
        SequenceCase{"OrvikFlashErase",
                     [](SequenceLineTest& t) {
                         t.click("frmorvik", "Command5", "Sollen Flash Block 3 - 8 gelöscht werden");
                     },
                     kA + "CLEARFLASH AD 3 SZ 6\r"},
        SequenceCase{"Orvik2Reset", [](SequenceLineTest& t) { t.click("frmorvik2", "Commandreset"); },
                     kA + "SYSTEM_RESET\r" + kA + "TERMINATE START\r" + kA + "AFTER 60 MIN ACTIVATE RESET\r"},
        SequenceCase{"DelsaFlashDiskDeletion",
                     [](SequenceLineTest& t) {
                         t.click("frmdelsat", "Command17", "Soll Flashdisk h0.BATRAM1 (Parameter) gelöscht werden");
                     },
                     kA + "dir h0.\r" + kA + "rm h0.BATRAM1\r" + kA + "dir h0.\r" + kA + "SYNC h0.\r"},
        SequenceCase{"QuentaGo", [](SequenceLineTest& t) { t.click("frmquen", "Command15"); }, kA + "GO a000e\r"},
        SequenceCase{"IepcoreSync", [](SequenceLineTest& t) { t.click("frmiepcore", "Command16"); },
                     kA + "sync h0.\r"},
        SequenceCase{"TextToLcd", [](SequenceLineTest& t) { t.lcdText(QStringLiteral("Kessel")); },
                     kA + "COPY PRIO 0 /TYB/ > /ed/lcdxx1\rKessel\r\x04" + kA + "UNLOAD X\r" + kA
                         + "DEFINE.X--copy ed.lcdxx1 > LCD.; ALL 60 SEC DURING 60 MIN X\r"},
        SequenceCase{"BatramBackup", [](SequenceLineTest& t) { t.batramBackup(); },
                     kA + "TERMINATE SERTAST\r" + kA + "load ed.test\r" + kA + "SENDBATB2BIN\r"
                         + "OKK\rOKK\rOKK\r"},
        SequenceCase{"DeviceMenuCommandLine", [](SequenceLineTest& t) { t.deviceMenu(); },
                     kA + "ZUB\r"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
