// One owner of the line at a time, with the real main window on the simulator's lines: a download by hand while the
// real visualisation program runs gets the line to itself and the visualisation asks again afterwards; a collection
// started while a modem connection is open hangs it up before it dials.
#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include "archive/OpenArchive.h"
#include "archive/frmgrafick.h"
#include "controller-sim/Simulator.h"
#include "link/VisualisationBridge.h"
#include "phonebook/frmtelefon.h"
#include "shared/PhoneBook.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

using kovar::Variant;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QDate kToday(2014, 3, 15);

// Entry 1 with a new 30-channel archive, selected as the phone book leaves it.
QString selectEntryWithArchive(const QString& file, const char* name)
{
    kovartest::writeNewArchive(file, 30, 2014, kToday, {});
    kovar::PhoneBookRecord& r = kovar::phoneBook()[1];
    r.Name = Variant::fromBytes(name);
    r.QuarterHourFile = Variant::fromText(file);
    kovar::ModuleState& ms = kovar::moduleState();
    ms.selectedEntryIndex = 1;
    ms.projectName = ms.archiveProjectName = QString::fromLatin1(name);
    return file;
}

class DownloadBesideVisualisationTest : public kovartest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The started program is ours to collect when it ends, though it was started detached.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        previousScale = qgetenv("KOVAR_TIME_SCALE");
        qputenv("KOVAR_TIME_SCALE", "0.1");
        kovar::VisualisationBridge::setDeliveredProgramFolder(QStringLiteral(KOVAR_BIN_DIR));
        platform::Clock::freeze(QDateTime(kToday, QTime(6, 15, 2)));

        sim::Options options;
        ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--pty"),
                                        QStringLiteral("--no-modem"), QStringLiteral("--vis"), QStringLiteral("A"),
                                        QStringLiteral("--download-channels"), QStringLiteral("3")},
                                       options));
        simulator = std::make_unique<sim::Simulator>(options);
        mapPort(1, simulator->pty()->slavePath());
        kovar::resetPhoneBook();
        kovar::phoneBookFileState().phoneBookReadWhole = true;
    }
    void TearDown() override
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
        if (frmgrafick* w = frmgrafick::loaded()) {
            w->closeWithoutSaving = true;
            w->Unload();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FrameTest::TearDown();
        simulator.reset();
        kovar::resetPhoneBook();
        platform::Clock::reset();
        kovar::VisualisationBridge::setDeliveredProgramFolder({});
        if (previousScale.isEmpty())
            qunsetenv("KOVAR_TIME_SCALE");
        else
            qputenv("KOVAR_TIME_SCALE", previousScale);
    }

    kovartest::ScopedTimeScale scale{0.1};
    std::unique_ptr<sim::Simulator> simulator;
    QByteArray previousScale;
    qint64 pid = 0;
};

// The visualisation of site A runs in remote operation when the user downloads by hand: from the download's Ctrl-A to
// its Chr(8) the controller gets the download's exchange alone (the command line is "DUE3", not "vDUE3"), every record
// is stored, and the visualisation's own watchdog asks again once the download is over.
TEST_F(DownloadBesideVisualisationTest, TheDownloadGetsTheLineAloneAndTheVisualisationAsksAgainAfterIt)
{
    frmTerminal& w = start();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    ASSERT_TRUE(w.MSComm1.portOpen());
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive);
    kovar::moduleState().visualisationPath = QStringLiteral("c:\\Programme\\Kovar\\halvoriavis.exe");
    w.tbrButton(QStringLiteral("visualstart"))->trigger();
    pid = w.visualisation.visualisationPid;
    ASSERT_GT(pid, 0) << "the visualisation did not start";
    ASSERT_TRUE(waitUntil([&] { return w.link.txttovis.text().endsWith("VISEND2"); }, 30000));

    const QString file = selectEntryWithArchive(home.filePath(QStringLiteral("nord.dat")), "Anlage Nord");
    QPointer<frmgrafick> g = &frmgrafick::load();
    g->show();
    ASSERT_TRUE(waitUntil([&] { return !g || !g->openingRunning(); }));
    ASSERT_TRUE(g);
    frmgrafick::press(g->opendathol);
    g->optuebertrag[1]->click();
    for (QComboBox* day : {g->cbodatstart, g->cbodatstop})
        day->setCurrentText(QStringLiteral("5"));
    for (QComboBox* month : {g->cbomonstart, g->cbomonstop})
        month->setCurrentText(QStringLiteral("3"));
    for (QComboBox* year : {g->cbojahrstart, g->cbojahrstop})
        year->setCurrentText(QStringLiteral("2014"));
    // Right after a block was handed over: the visualisation asks for the next one a second later, inside the
    // download's first wait.
    const QByteArray handedOver = w.link.txttovis.text();
    ASSERT_TRUE(waitUntil([&] { return w.link.txttovis.text() != handedOver; }, 30000));
    const sim::Recorder& sent = *simulator->ptyRecorder();
    const qsizetype before = sent.size();
    g->download->click();

    ASSERT_TRUE(waitUntil([&] { return g->labstatus->text() == QStringLiteral("Übertragung fertig!"); }, 60000))
        << g->labstatus->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return simulator->ptyDownload()->finished(); }));
    const QByteArray download = sent.bytes().mid(before);
    const qsizetype ctrlA = download.indexOf('\x01');
    const qsizetype end = download.indexOf('\x08', ctrlA);
    ASSERT_GE(ctrlA, 0);
    ASSERT_GT(end, ctrlA);
    EXPECT_TRUE(download.mid(ctrlA).startsWith("\x01" "DUE3\r")) << sim::Recorder::readable(download).toStdString();
    EXPECT_FALSE(download.mid(ctrlA, end - ctrlA).contains('v')) << sim::Recorder::readable(download).toStdString();
    EXPECT_TRUE(simulator->ptyController()->commandLines().contains("DUE3"));
    EXPECT_EQ(simulator->ptyDownload()->answersEr(), 0);
    for (int q : {1, 48, 96})
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(g->archive.value(0, 3, 5, q, k), float(sim::DownloadPlant::value(QDate(2014, 3, 5), q, k)))
                << "quarter " << q << " channel " << k;

    // Its watchdog asks again, and the "v" goes out now.
    const qsizetype ended = before + end + 1;
    EXPECT_TRUE(waitUntil([&] { return sent.indexOf("v", ended) >= 0; }, 30000)) << "no v after the download";
}

// The collection's side: a modem entry dialled by hand is on line when the user arms a run; the run ends that
// connection as the hang-up key does (the escape and "ATH") before its first dial, so that no dial string reaches the
// controller as data, and then collects the plant.
class CollectionOverAnOpenConnectionTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        drives = home.filePath(QStringLiteral("drives"));
        qputenv("KOVAR_DRIVES", QFile::encodeName(drives));
        modem.config().connectDelayMs = 20;
        // A modem that takes "+++" without guard times: the terminal keeps none before its first "+++".
        modem.config().guardBeforeMs = 0;
        modem.config().guardAfterMs = 0;
        sim::chain(pty, {&modem, &controller});
        QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
        QObject::connect(&modem, &sim::Stage::toFarSide, [this](const QByteArray& bytes) { farSide += bytes; });
        config.initDelayMs = 300;
        config.initRetryMs = 800;
        config.gapMs = 20;
        player = std::make_unique<sim::DownloadPlayer>(controller, config);
        kovar::resetPhoneBook();
        platform::Clock::freeze(QDateTime(kToday, QTime(6, 15, 2)));
    }
    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_DRIVES");
    }

    sim::HayesModem modem;
    sim::SimController controller;
    sim::DownloadPlayer::Config config;
    std::unique_ptr<sim::DownloadPlayer> player;
    QByteArray farSide;
    QString drives;
};

TEST_F(CollectionOverAnOpenConnectionTest, TheRunHangsUpBeforeItsFirstDial)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
    kovar::settings().terminal.selectedRow = 1;
    kovar::settings().terminal.firstVisibleEntry = Variant::fromInteger(0);
    // Its newest day is complete: the run fetches today.
    const QString file = home.filePath(QStringLiteral("nord.dat"));
    kovartest::writeNewArchive(file, 30, 2014, kToday.addDays(-1), [](kovar::OpenArchive& a) {
        a.value(0, 3, 14, 1, 1) = 1;
        a.value(0, 3, 14, 96, 1) = 1;
    });
    kovar::PhoneBookRecord& r = kovar::phoneBook()[1];
    r.Name = Variant::fromBytes("Anlage Nord");
    r.Number = Variant::fromBytes("0531123");
    r.CollectMode = 8;
    r.QuarterHourFile = Variant::fromText(file);
    ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                          kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())));
    kovar::resetPhoneBook();

    // The user's dial: the modem connects, and remote operation is not wanted.
    frmtelefon& book = openPhoneBook();
    ASSERT_EQ(kovar::moduleState().selectedEntryIndex, 1);
    dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), MsgResult::No);
    book.Command1->click();
    ASSERT_TRUE(waitUntil([&] { return modem.carrier() && dialogs->pending() == 0 && !w.Timer4.enabled(); }));
    ASSERT_TRUE(w.link.connectionOpen());
    EXPECT_EQ(sentOnSerial(), QByteArray("atd0531123\r\x11"));

    // The run, armed in the phone book opened again.
    frmtelefon& again = openPhoneBook();
    again.comautohol->click();
    again.comstart->click();
    ASSERT_TRUE(waitUntil([&] { return again.scheduler.startState == 2; }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();

    // The run's first bytes: the escape, the hang-up, then its dial.
    const QByteArray run = serialSent.bytes();
    const qsizetype hangUp = run.indexOf("ATH\r");
    const qsizetype dial = run.indexOf("atd0531123\r");
    EXPECT_TRUE(run.startsWith("+++")) << sim::Recorder::readable(run).toStdString();
    EXPECT_GT(hangUp, 0);
    EXPECT_GT(dial, hangUp) << sim::Recorder::readable(run).toStdString();
    EXPECT_FALSE(farSide.toLower().contains("atd")) << sim::Recorder::readable(farSide).toStdString();
    EXPECT_EQ(modem.lastDialled(), QByteArray("0531123"));
    EXPECT_TRUE(player->finished()) << "the run collected the plant";
}

} // namespace
