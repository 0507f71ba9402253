// A BATRAM backup from the simulated controller through the main window, over the serial port's pty and over
// TCP/IP: the blocks checked, answered, written once and the totals shown; faulty blocks refused and sent again; the
// end mark right behind the last block or after its answer; the key "e"; and a file that cannot be written.
#include "ControllerLineFixture.h"

#include "support/HoldingStage.h"
#include "support/QtPrinters.h"

#include "controller-sim/BatramDumpSource.h"

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using kovartest::ControllerLineTest;
using kovartest::Line;
using kovartest::waitUntil;
using Fault = sim::BatramDumpSource::Fault;

namespace {

// Every byte value once, and then some: three blocks.
QByteArray image(int blocks = 3)
{
    QByteArray bytes;
    for (int i = 0; i < blocks * 100; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    return bytes;
}

int checksumOf(const QByteArray& bytes)
{
    int sum = 0;
    for (char c : sim::BatramDumpSource::encode(bytes))
        sum += static_cast<unsigned char>(c);
    return sum;
}

const QByteArray kOldBackup = "die alte Sicherung";

class DumpTest : public ControllerLineTest {
protected:
    // The backup file already holds an older backup; the dump is started as the save menu starts it, then asked for.
    void startDump(Line line, const sim::BatramDumpSource::Config& dump, const sim::Cut& cut = sim::Cut::none())
    {
        sim::ControllerAnswers::Config config;
        config.batram = dump;
        frmTerminal& w = startOn(line, config);
        controller.output().setDefaultCut(cut);
        target = home.filePath(QStringLiteral("24-05-17BAT.par"));
        ASSERT_TRUE(kovartest::writeFileBytes(target, kOldBackup));
        // What the reception writes into the terminal window, piece by piece (the received text shows around it).
        const auto show = w.batramDump.hooks().toTerminal;
        w.batramDump.hooks().toTerminal = [this, show](const QString& text) {
            written << text;
            show(text);
        };
        ASSERT_TRUE(w.startBatramDump(target, kovar::selectedLine()));
        EXPECT_TRUE(kovar::moduleState().batramDumpActive);
        EXPECT_FALSE(w.txtbattload->isHidden());
        w.link.SendToController("\x01" "SENDBATB2BIN\r");
    }
    // The status words written into the terminal window, in order.
    QStringList words() const
    {
        static const QRegularExpression word(QStringLiteral("^(OKK2|OKK|ERR1|ERR2)$"));
        return written.filter(word);
    }
    bool ended() const { return !kovar::moduleState().batramDumpActive; }
    QStringList leftBehind() const
    {
        return QDir(home.path()).entryList({QStringLiteral("24-05-17BAT.par*")}, QDir::Files);
    }

    QString target;
    QStringList written;
};

struct DumpCase {
    const char* name;
    Line line;
    bool byteByByte;
    QList<sim::BatramDumpSource::BlockFault> faults;
    bool endLate;
    QList<QByteArray> answers; // as the controller heard them
    QStringList words;

    friend void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }
};

class DumpCaseTest : public DumpTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpCaseTest, BackupHoldsEveryBlockOnce)
{
    const DumpCase& c = GetParam();
    sim::BatramDumpSource::Config dump;
    dump.image = image();
    dump.faults = c.faults;
    dump.endAfterAnswer = c.endLate;
    startDump(c.line, dump, c.byteByByte ? sim::Cut::bytes(1) : sim::Cut::none());
    frmTerminal& w = *window;

    // Ended on both sides: the terminal took the end mark, the controller heard the last answer.
    ASSERT_TRUE(waitUntil([&] { return ended() && !answers->batram().running(); }, 30000))
        << w.link.txtterm.text().toStdString();
    EXPECT_EQ(kovartest::fileBytes(target), image());
    EXPECT_EQ(leftBehind(), QStringList{QStringLiteral("24-05-17BAT.par")});
    EXPECT_TRUE(w.txtbattload->isHidden());
    EXPECT_EQ(answers->batram().answers(), c.answers);
    EXPECT_EQ(words(), c.words);
    const QString totals = QStringLiteral("\r\nPC gesCHKSum:  %1\r\nPC gesZeichen: 00000600\r\n")
                               .arg(checksumOf(image()), 8, 10, QLatin1Char('0'));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written.last(), totals);
    EXPECT_TRUE(w.link.txtterm.text().contains(totals));
}

const QList<QByteArray> kThreeOkk = {"OKK", "OKK", "OKK"};
const QStringList kThreeWords = {"OKK", "OKK", "OKK"};

INSTANTIATE_TEST_SUITE_P(
    Dumps, DumpCaseTest,
    ::testing::Values(
        DumpCase{"Serial", Line::Serial, false, {}, false, kThreeOkk, kThreeWords},
        DumpCase{"SerialByteByByte", Line::Serial, true, {}, false, kThreeOkk, kThreeWords},
        DumpCase{"Tcp", Line::Tcp, false, {}, false, kThreeOkk, kThreeWords},
        DumpCase{"TcpByteByByte", Line::Tcp, true, {}, false, kThreeOkk, kThreeWords},
        DumpCase{"EndMarkAfterTheLastAnswer", Line::Serial, false, {}, true, kThreeOkk, kThreeWords},
        DumpCase{"EndMarkAfterTheLastAnswerByteByByte", Line::Tcp, true, {}, true, kThreeOkk, kThreeWords},
        DumpCase{"DuplicateIsWrittenOnce", Line::Serial, false, {{Fault::Duplicate, 2}}, false,
                 {"OKK", "OKK", "OKK", "OKK"}, {"OKK", "OKK", "OKK2", "OKK"}},
        DumpCase{"PositionAheadIsRefused", Line::Serial, false, {{Fault::WrongPosition, 1}}, false,
                 {"ERR", "OKK", "OKK", "OKK"}, {"ERR1", "OKK", "OKK", "OKK"}},
        DumpCase{"BadSumIsRefusedAndSentAgain", Line::Tcp, false, {{Fault::BadSum, 2}}, false,
                 {"OKK", "ERR", "OKK", "OKK"}, {"OKK", "ERR2", "OKK", "OKK"}},
        DumpCase{"LetterInThePositionIsRefused", Line::Serial, false, {{Fault::NonDigit, 1}}, false,
                 {"ERR", "OKK", "OKK", "OKK"}, {"ERR2", "OKK", "OKK", "OKK"}},
        DumpCase{"PairOutOfRangeIsRefused", Line::Serial, true, {{Fault::OutOfRange, 2}}, false,
                 {"OKK", "ERR", "OKK", "OKK"}, {"OKK", "ERR2", "OKK", "OKK"}},
        DumpCase{"RefusedLastBlockWithItsEndMark", Line::Serial, false, {{Fault::BadSum, 3}}, false,
                 {"OKK", "OKK", "ERR", "OKK"}, {"OKK", "OKK", "ERR2", "OKK"}}),
    [](const auto& info) { return std::string(info.param.name); });

// "h0/r0.BIN auf PC Datei sichern (Ser1 oder Ser2)" while a TCP/IP connection is up: "SENDBIN" goes to the serial
// port, and every answer to the dump that comes there goes back there, not to the plant on the socket; the plant
// closing the socket in the middle of the dump leaves it alone. The backup is the controller's image.
TEST_F(DumpTest, ADumpOnTheSerialPortIsAnsweredThereWhileTcpIpIsUpAndGoesOnWhenTheSocketCloses)
{
    for (const bool socketCloses : {false, true}) {
        SCOPED_TRACE(socketCloses ? "the plant closes the socket during the dump" : "the socket stays up");
        sim::ControllerAnswers::Config config;
        config.batram.image = image();
        // The dump's output is held after its first block until the socket's end has been seen.
        kovartest::HoldingStage holding;
        if (socketCloses)
            holding.holdAfter = [](const QByteArray& passed) { return passed.contains("\x1b\x1b" "b2"); };
        sim::chain(pty, {&holding, &controller});
        answers = std::make_unique<sim::ControllerAnswers>(controller, config);
        if (!window) {
            ASSERT_TRUE(startWithPortOpen());
        }
        frmTerminal& w = *window;
        sim::SimController tcpController;
        sim::chain(plant, {&tcpController});
        ASSERT_TRUE(connectSocket());
        target = home.filePath(socketCloses ? QStringLiteral("sicherung2.par") : QStringLiteral("sicherung.par"));
        dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"), target);
        w.savebatdelsa2_Click(2);
        if (socketCloses) {
            ASSERT_TRUE(waitUntil([&] { return holding.holding(); }));
            plant.dropSession();
            ASSERT_TRUE(waitUntil([&] { return w.Winsock1.state() != platform::TcpSocket::Connected; }));
            holding.release();
        }
        ASSERT_TRUE(waitUntil([&] { return ended() && !answers->batram().running(); }, 30000))
            << w.link.txtterm.text().toStdString();
        EXPECT_EQ(kovartest::fileBytes(target), image());
        EXPECT_EQ(answers->batram().answers(), kThreeOkk);
        EXPECT_TRUE(serialSent.contains("SENDBIN\r"));
        EXPECT_FALSE(tcpSent.contains("OKK")) << sim::Recorder::readable(tcpSent.bytes()).toStdString();
        EXPECT_FALSE(tcpSent.contains("SENDBIN"));
        EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("BATRAM-Sicherung abgebrochen")));
        w.Winsock1.close();
        kovar::moduleState().tcpMode = false;
        serialSent.clear();
    }
}

// The key "e" ends the dump at once: it goes to the controller, the old backup stays as it was, and the terminal
// window says so.
TEST_F(DumpTest, KeyEKeepsTheOldBackup)
{
    sim::BatramDumpSource::Config dump;
    dump.image = image(200);
    startDump(Line::Serial, dump);
    frmTerminal& w = *window;
    ASSERT_TRUE(waitUntil([&] { return answers->batram().answers().size() >= 2; }));
    QTest::keyClick(w.txtterm, Qt::Key_E, Qt::NoModifier);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(w.txtbattload->isHidden());
    EXPECT_EQ(kovartest::fileBytes(target), kOldBackup);
    EXPECT_EQ(leftBehind(), QStringList{QStringLiteral("24-05-17BAT.par")});
    EXPECT_EQ(written.last(),
              QStringLiteral("\r\nBATRAM-Sicherung abgebrochen: ") + target + QStringLiteral(" wurde nicht geändert\r\n"));
    EXPECT_TRUE(w.link.txtterm.text().contains(written.last()));
    EXPECT_TRUE(sentOnSerial().endsWith('e'));
}

// A block whose write fails is answered "ERR" and not counted; the dump ends with the system's reason, and the old
// backup stays.
TEST_F(DumpTest, WriteFailureEndsTheDumpAndKeepsTheOldBackup)
{
    sim::BatramDumpSource::Config dump;
    dump.image = image();
    startDump(Line::Serial, dump);
    frmTerminal& w = *window;
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    {
        kovartest::FileSizeLimit limit(150);
        ASSERT_TRUE(waitUntil([&] { return ended(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    const platform::ScriptedDialogs::Shown& box = dialogs->shown().last();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("BATRAM-Datei kann nicht geschrieben werden: ") + target
                                    + QStringLiteral(" (")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QLatin1Char(')')));
    EXPECT_GT(box.text.size(), target.size() + 48) << "the system's reason";
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    ASSERT_TRUE(waitUntil([&] { return answers->batram().answers().size() >= 2; }));
    EXPECT_EQ(answers->batram().answers(), (QList<QByteArray>{"OKK", "ERR"}));
    EXPECT_EQ(words(), QStringList{QStringLiteral("OKK")});
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("PC ges")));
    EXPECT_EQ(kovartest::fileBytes(target), kOldBackup);
    EXPECT_TRUE(w.txtbattload->isHidden());
}

// A backup asked for through its menu whose controller falls silent right after ESC ESC "b1": 30 s later the dump has
// ended as the key "e" ends it, the line is free again ("Modem initialisieren" sends its "AT"), and the old backup is
// unchanged.
TEST_F(DumpTest, ABackupWhoseControllerFallsSilentEndsAfter30Seconds)
{
    sim::ControllerAnswers::Config config;
    config.batram.image = image();
    config.batram.silentAfterHeader = true;
    frmTerminal& w = startOn(Line::Serial, config);
    target = home.filePath(QStringLiteral("24-05-17BAT.par"));
    ASSERT_TRUE(kovartest::writeFileBytes(target, kOldBackup));
    dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"), target);
    dialogs->expectMessage(QStringLiteral("Bestehende Datei ersetzen - ") + target + QStringLiteral("?"),
                           platform::MsgResult::Yes);
    w.savebatdelsa2_Click(2);
    ASSERT_TRUE(waitUntil([&] { return w.batramDump.batramHeaderSeen; }));
    EXPECT_FALSE(w.link.lineFree()) << "the backup owns the line while its controller may still send";

    ASSERT_TRUE(waitUntil([&] { return ended(); }, 30000)) << "the silence ends the dump";
    EXPECT_TRUE(w.txtbattload->isHidden());
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("\r\nBATRAM-Sicherung abgebrochen: ") + target
                                                + QStringLiteral(" wurde nicht geändert\r\n")));
    EXPECT_TRUE(w.link.lineFree());
    sentOnSerial();
    w.modinit_Click();
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("AT\r"); })) << "the modem initialisation goes out";
    EXPECT_EQ(kovartest::fileBytes(target), kOldBackup);
    EXPECT_EQ(leftBehind(), QStringList{QStringLiteral("24-05-17BAT.par")});
}

} // namespace
