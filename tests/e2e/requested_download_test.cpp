// The plant's own download request after a download by hand, with the real main window on the simulator's plant over
// TCP/IP: the records that "DUE5" brings carry as many values as the download by hand named channels, and every one of
// them is stored.
#include "archive/DownloadPanel.h"
#include "archive/UnloadWindow.h"
#include "support/ArchiveFiles.h"
#include "support/LinkedFrameFixture.h"

#include "archive/OpenArchive.h"
#include "archive/frmgrafick.h"
#include "shared/PhoneBook.h"

#include "controller-sim/Simulator.h"

#include "platform/Clock.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

using kovar::Variant;
using kovartest::waitUntil;

namespace {

const QDate kToday(2014, 3, 15);
const QDate kByHand(2014, 3, 5);
const QDate kRequested(2014, 3, 6);

class DownloadRequestTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        platform::Clock::freeze(QDateTime(kToday, QTime(6, 15, 2)));
        kovar::resetPhoneBook();
        kovar::phoneBookFileState().phoneBookReadWhole = true;
    }
    void TearDown() override
    {
        grafictest::unloadWithoutSaving();
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
    }

    // The simulator in this process keeps its nominal times (its init block comes 1 s after the request): the
    // terminal's time-outs stay well above them.
    kovartest::ScopedTimeScale slower{0.2};

    // Entry 1 with a new 30-channel archive, selected as the phone book leaves it.
    QString selectEntryWithArchive()
    {
        const QString file = home.filePath(QStringLiteral("nord.dat"));
        kovartest::writeNewArchive(file, 30, 2014, kToday, {});
        kovar::PhoneBookRecord& r = kovar::phoneBook()[1];
        r.Name = Variant::fromBytes("Anlage Nord");
        r.QuarterHourFile = Variant::fromText(file);
        kovar::ModuleState& ms = kovar::moduleState();
        ms.selectedEntryIndex = 1;
        ms.projectName = ms.archiveProjectName = QStringLiteral("Anlage Nord");
        return file;
    }

    // The socket connected to the simulator's plant, as a direct TCP/IP connect leaves it.
    bool connectTo(quint16 port)
    {
        modemInitDoneEarlier();
        window->Winsock1.connectTo(QStringLiteral("127.0.0.1"), port);
        const bool up = waitUntil([&] {
            return window->Winsock1.state() == platform::TcpSocket::Connected
                && window->link.txtterm.text().contains(QStringLiteral("hergestellt"));
        });
        kovar::moduleState().tcpMode = up;
        return up;
    }

    // The download by hand of 5 March: "Daten holen", quarter-hour packets, "Download starten".
    void downloadByHand(sim::Simulator& simulator)
    {
        QPointer<frmgrafick> g = &frmgrafick::load();
        g->show();
        ASSERT_TRUE(waitUntil([&] { return !g || !g->openingRunning(); }));
        ASSERT_TRUE(g);
        frmgrafick::press(g->opendathol);
        grafictest::setDownloadRange(*g, 1, kByHand, kByHand);
        g->download->click();
        ASSERT_TRUE(waitUntil([&] { return g && g->labstatus->text() == QStringLiteral("Übertragung fertig!"); },
                              60000));
        ASSERT_TRUE(waitUntil([&] { return simulator.plantDownload(0).finished(); }));
        EXPECT_EQ(simulator.plantDownload(0).answersEr(), 0);
        g->close();
        ASSERT_TRUE(waitUntil([&] { return !frmgrafick::loaded(); }));
    }

    // The plant asks for its download from the remote display: waits until the evaluation window has answered it (its
    // closing Chr(8)) and closed, and gives what the plant got meanwhile.
    static void answerPlantsRequest(sim::Simulator& simulator, QByteArray& sent)
    {
        sim::Recorder& plant = simulator.plantRecorder(0);
        plant.clear();
        simulator.plantAnswers(0).requestDownload();
        ASSERT_TRUE(waitUntil([&] { return plant.bytes().endsWith('\x08') && !frmgrafick::loaded(); }, 60000))
            << sim::Recorder::readable(plant.bytes()).toStdString();
        sent = plant.bytes();
    }

    // The archive as `file` stores it.
    static void readStored(const QString& file, kovar::OpenArchive& a)
    {
        kovar::ArchiveWindowState state;
        state.archivePath = file;
        ASSERT_TRUE(kovar::ReadArchive(a, state, kovar::ArchiveMessages::Silent).failure.isEmpty());
    }
};

class RequestedDownloadTest : public DownloadRequestTest, public ::testing::WithParamInterface<int> {};

// The simulator as the README's download example starts it (any free port; "DUE5" brings a day the download by hand
// did not): 4 quarter-hours of 6 March, each with a value for every channel, all stored and saved with the archive.
TEST_P(RequestedDownloadTest, StoresEveryValueOfTheRecordsAfterADownloadOfThatManyChannels)
{
    const int channels = GetParam();
    sim::Options options;
    ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--plant"), QStringLiteral("0"),
                                    QStringLiteral("--download-channels"), QString::number(channels),
                                    QStringLiteral("--download-due5"), QStringLiteral("06.03.2014,4")},
                                   options));
    sim::Simulator simulator(options);

    frmTerminal& w = start();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    ASSERT_TRUE(connectTo(simulator.plantEndpoint(0).port()));
    // After the connect, whose hidden load of the phone book reads its file.
    const QString file = selectEntryWithArchive();

    downloadByHand(simulator);
    if (HasFatalFailure())
        return;

    // Remote operation, and the plant asks: the evaluation window opens, sends "DUE5", stores, saves and closes.
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());
    QByteArray sent;
    answerPlantsRequest(simulator, sent);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(sent, QByteArray("\x01" "DUE5\r" "OKOKOKOK\x08")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_EQ(simulator.plantDownload(0).answersEr(), 0);

    kovar::OpenArchive a;
    readStored(file, a);
    if (HasFatalFailure())
        return;
    for (const QDate& day : {kByHand, kRequested})
        for (int q = 1; q <= 4; ++q)
            for (int k = 1; k <= channels; ++k)
                EXPECT_EQ(a.value(0, day.month(), day.day(), q, k), float(sim::DownloadPlant::value(day, q, k)))
                    << day.toString(Qt::ISODate).toStdString() << " quarter " << q << " channel " << k;
    EXPECT_EQ(a.value(0, kRequested.month(), kRequested.day(), 5, 1), -997.0f) << "no more than the request sent";
}

INSTANTIATE_TEST_SUITE_P(Channels, RequestedDownloadTest, ::testing::Values(30, 7),
                         [](const auto& info) { return std::to_string(info.param) + "Channels"; });

// The plant's remote operation over TCP/IP runs while the serial port is the line in use (a modem dial on COM1 leaves
// the plant's socket connected): the plant's request is answered on the socket, its download goes to the plant, and
// COM1 gets nothing.
TEST_F(DownloadRequestTest, ThePlantsRequestIsAnsweredOnTheSocketWhileTheSerialPortIsInUse)
{
    sim::Options options;
    ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--plant"), QStringLiteral("0"),
                                    QStringLiteral("--download-channels"), QStringLiteral("30"),
                                    QStringLiteral("--download-due5"), QStringLiteral("06.03.2014,4")},
                                   options));
    sim::Simulator simulator(options);

    frmTerminal& w = start();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    ASSERT_TRUE(w.MSComm1.portOpen());
    ASSERT_TRUE(connectTo(simulator.plantEndpoint(0).port()));
    const QString file = selectEntryWithArchive();
    downloadByHand(simulator);
    if (HasFatalFailure())
        return;
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());
    ASSERT_EQ(w.link.fields.lines.remoteLine(), kovar::LinkLine::Tcp);
    kovar::moduleState().tcpMode = false;
    serialSent.clear();

    QByteArray sent;
    answerPlantsRequest(simulator, sent);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(sent, QByteArray("\x01" "DUE5\r" "OKOKOKOK\x08")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "the download went to COM1";

    kovar::OpenArchive a;
    readStored(file, a);
    if (HasFatalFailure())
        return;
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(a.value(0, kRequested.month(), kRequested.day(), q, 1),
                  float(sim::DownloadPlant::value(kRequested, q, 1)));
}

} // namespace
