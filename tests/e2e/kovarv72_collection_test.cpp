// The whole terminal program collecting one plant whose modem never answers: the evaluation window, opened as the
// collection opens it, waits for CONNECT and saves the archive when it gives up, and also when the program is told to
// end during the wait.
#include "support/FrameFixture.h"

#include "archive/ArchiveFile.h"
#include "controller-sim/Simulator.h"
#include "shared/PhoneBook.h"

#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kovartest::waitUntil;

namespace {

class CollectionProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        sim::Options options;
        ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--pty"), QStringLiteral("--dial"),
                                        QStringLiteral("silent")},
                                       options));
        simulator = std::make_unique<sim::Simulator>(options);

        // The plant: entry 1 of the phone book, with its archive.
        archive = home.filePath(QStringLiteral("nord.dat"));
        kovartest::writeNewArchive(archive, 30, 2014, QDate(2014, 1, 1));
        auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
        auto records = std::make_unique<kovar::PhoneBookArray>();
        (*records)[1].Name = kovar::Variant::fromText(QStringLiteral("Anlage Nord"));
        (*records)[1].Number = kovar::Variant::fromText(QStringLiteral("0531123"));
        (*records)[1].QuarterHourFile = kovar::Variant::fromText(archive);
        ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                              kovar::encodePhoneBook(*legacy, *records)));
        inode = kovartest::inodeOf(archive);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KOVAR_HOME"), home.path());
        env.insert(QStringLiteral("KOVAR_DRIVES"), home.filePath(QStringLiteral("drives")));
        env.insert(QStringLiteral("KOVAR_COM1"), simulator->pty()->slavePath());
        env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("0.02"));
        env.insert(QStringLiteral("KOVAR_PROBE_ENTRY"), QStringLiteral("1"));
        env.insert(QStringLiteral("KOVAR_PROBE_LOG"), log());
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(KOVAR_BIN_DIR "/kovarv72_collection_probe"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    QString log() const { return home.filePath(QStringLiteral("lauf.txt")); }
    QByteArray logBytes() const { return QFileInfo::exists(log()) ? kovartest::fileBytes(log()) : QByteArray(); }
    // The program dialled the plant: the window waits for CONNECT.
    bool dialled() { return simulator->ptyRecorder()->bytes().toLower().contains("atd0531123\r"); }
    bool archiveSaved() const
    {
        return kovartest::inodeOf(archive) != inode
               && kovar::archiveLayoutOfFile(archive) == kovar::ArchiveLayout{kovar::ArchiveLayout::Kind::Archive, 30, 2};
    }

    QTemporaryDir home;
    std::unique_ptr<sim::Simulator> simulator;
    QString archive;
    ino_t inode = 0;
    QProcess program;
};

TEST_F(CollectionProgramTest, NoConnectIsReportedAndTheArchiveSaved)
{
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return dialled(); }, 30000)) << "the plant was not dialled";
    // 300 s on the program's clock.
    ASSERT_TRUE(waitUntil([&] { return logBytes().contains(" KEIN CONNECT"); }, 60000));
    const QByteArray entry = logBytes();
    EXPECT_TRUE(entry.endsWith(" KEIN CONNECT\r\n\r\n\r\n")) << entry.toStdString();
    EXPECT_EQ(entry.size(), 8 + 13 + 6);
    EXPECT_TRUE(waitUntil([&] { return archiveSaved(); }, 30000));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(CollectionProgramTest, EndingTheProgramDuringTheWaitSavesTheArchive)
{
    // The wait for CONNECT lasts a minute here, longer than the program may take to end.
    QProcessEnvironment env = program.processEnvironment();
    env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("0.2"));
    program.setProcessEnvironment(env);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return dialled(); }, 30000)) << "the plant was not dialled";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(archiveSaved());
    EXPECT_FALSE(logBytes().contains("KEIN CONNECT"));
}

} // namespace
