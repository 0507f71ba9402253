// A BATRAM backup and then a restore of the file it wrote, through the main window's menus, against one simulator
// (its controller on the serial port's pty, as the program kovar-sim offers it): the controller that has sent its
// dump still takes the restore's frames.
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include "controller-sim/Simulator.h"

#include <gtest/gtest.h>

#include <memory>

using kovartest::waitUntil;
using platform::MsgResult;

namespace {

// Every byte value, in three blocks of the dump.
QByteArray image()
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    return bytes;
}

class BackupThenRestoreTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        sim::Options options;
        ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--pty"),
                                        QStringLiteral("--no-modem")},
                                       options));
        options.answers.batram.image = image();
        simulator = std::make_unique<sim::Simulator>(options);
        mapPort(1, simulator->pty()->slavePath());
    }

    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        simulator.reset();
    }

    std::unique_ptr<sim::Simulator> simulator;
};

TEST_F(BackupThenRestoreTest, TheControllerTakesTheRestoreOfItsOwnBackup)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovar::settings().terminal.purposeFolders[1] = kovar::Variant::fromText(home.path());
    const QString backup = home.filePath(QStringLiteral("24-05-17BAT.par"));
    const QString program = QStringLiteral("Übertragungsprogramm Delsa senden");

    // The backup: no transfer program sent, the file chosen, the dump taken block by block.
    dialogs->expectFile(program, QString());
    dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"), backup);
    w.savebatdelsa_Click(1);
    sim::BatramDumpSource& dump = simulator->ptyAnswers()->batram();
    ASSERT_TRUE(waitUntil([&] { return !kovar::moduleState().batramDumpActive && !dump.running(); }, 30000))
        << w.link.txtterm.text().toStdString();
    ASSERT_EQ(kovartest::fileBytes(backup), image());
    EXPECT_EQ(dump.answers(), (QList<QByteArray>{"OKK", "OKK", "OKK"}));

    // The restore of that file, without a reset, in the same session of the simulator.
    dialogs->expectMessage(QStringLiteral("Soll Delsa mit Reset gestoppt werden?"), MsgResult::No);
    dialogs->expectFile(program, QString());
    dialogs->expectFile(QStringLiteral("vorhandene Parameter-Datei senden"), backup);
    // A frame byte the controller does not take (it counts as a stray there) would be resent until the transfer
    // gives up: the transfer is stopped at once, as its "Abbrechen" does.
    QByteArray strays;
    QObject::connect(simulator->ptyStreams(), &sim::StreamReceiver::stray, &w, [&strays](char byte) {
        strays += byte;
        kovar::moduleState().transferStop = true;
    });
    w.sendbatdelsa_Click(1);

    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_TRUE(strays.isEmpty()) << "the controller refused the frames: "
                                  << sim::Recorder::readable(strays.left(40)).toStdString();
    const sim::TransferReceiver::Session* restore = simulator->ptyTransfers()->last();
    ASSERT_NE(restore, nullptr) << "no restore reached the controller";
    EXPECT_EQ(restore->command, "EMPFBATB2BIN");
    EXPECT_TRUE(restore->complete) << "every frame taken";
    EXPECT_EQ(restore->rebuilt, image());
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

} // namespace
