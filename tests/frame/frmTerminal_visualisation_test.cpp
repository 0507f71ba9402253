// Starting a plant visualisation from the main window and feeding it: a small program stands in for the
// visualisation, and the test serves its item "sceno|frmsceno|txttoterm" itself.
#include "support/LinkedFrameFixture.h"
#include "support/QtPrinters.h"

#include "shared/ControllerOperationGate.h"

#include "link/VisualisationBridge.h"

#include "platform/Dde.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <optional>

using kovartest::LinkedFrameTest;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QString kNoFile = QStringLiteral("keine Visualisierungsdatei ausgewählt!");
const QString kRunning = QStringLiteral("Visualisierung läuft bereits!!");
const QString kCannotRun = QStringLiteral("Die Visualisierungsdatei läßt sich nicht ausführen");
const QString kOtherTerminal = QStringLiteral("Ein anderes Kovar-Programm bedient bereits die Visualisierung.");
const QString kUnsafeFolder = QStringLiteral("Die Verbindung zur Visualisierung ist nicht möglich. "
                                             "Der Ordner %1 ist für andere Benutzer beschreibbar.");

class VisualisationTest : public LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        program = writeFile(QStringLiteral("vis.sh"), "#!/bin/sh\nexit 0\n", true);
        kovar::moduleState().visualisationPath = program;
    }
    void TearDown() override
    {
        kovar::VisualisationBridge::setDeliveredProgramFolder({});
        LinkedFrameTest::TearDown();
    }

    QString writeFile(const QString& name, const QByteArray& content, bool executable)
    {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // The window started with its port open, remote operation on.
    frmTerminal& startRemote()
    {
        EXPECT_TRUE(startWithPortOpen());
        window->tbrButton(QStringLiteral("bildumschalt"))->trigger();
        EXPECT_TRUE(window->link.fields.remoteActive());
        return *window;
    }
    void clickStart() { window->tbrButton(QStringLiteral("visualstart"))->trigger(); }

    // Starts the visualisation and waits until the terminal follows the stand-in's item.
    void startFollowed()
    {
        ASSERT_EQ(visualisation.listen(), platform::dde::Server::ListenResult::Listening);
        clickStart();
        ASSERT_TRUE(waitUntil([&] { return visualisation.linkCount() == 1; }));
        ASSERT_EQ(sentOnSerial(), QByteArray("v"));
    }

    QString program;
    // The visualisation's item the terminal follows.
    platform::dde::Server visualisation{QStringLiteral("sceno"), "frmsceno", "txttoterm"};
};

TEST_F(VisualisationTest, StartSendsVAfterASecondAndEveryNeuanfAsksAgain)
{
    frmTerminal& w = startRemote();
    w.visAliveCountdown = 1; // a visualisation that fell silent may be started again
    ASSERT_EQ(visualisation.listen(), platform::dde::Server::ListenResult::Listening);
    QElapsedTimer clock;
    clock.start();
    clickStart();
    EXPECT_GE(clock.elapsed(), platform::FormTimer::scaled(1000) - 1) << "the start waits a second before the feed";
    EXPECT_TRUE(w.link.fields.visLinkActive);
    EXPECT_EQ(sentOnSerial(), QByteArray("v"));
    EXPECT_GT(w.visualisation.visualisationPid, 0);
    ASSERT_TRUE(waitUntil([&] { return visualisation.linkCount() == 1; }));

    w.Timer28.setEnabled(false); // holds the countdown where "neuanf" sets it
    visualisation.setText("neuanf");
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("v"); }));
    EXPECT_EQ(w.visAliveCountdown, 6);

    pty.send("AI001 1 010002150\r\nVIS");
    pty.send("END");
    ASSERT_TRUE(waitUntil([&] { return !w.link.txttovis.text().isEmpty(); }));
    EXPECT_EQ(w.link.txttovis.text(), QByteArray("AI001 1 010002150\r\nVISEND1"));
    EXPECT_TRUE(w.link.txtterm.text().isEmpty()) << "blocks do not reach the terminal window";
    EXPECT_EQ(dialogs->shown().size(), 0);
}

struct RefusalCase {
    const char* name;
    enum Path { Empty, Missing, NotExecutable, Program } path;
    int countdown;
    // Where the terminal would serve the visualisation's item: free, served by another terminal, or in a folder that
    // others can write.
    enum Item { Free, OtherTerminal, UnsafeFolder } item;
    QString message;

    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusalTest : public VisualisationTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusalSaysWhyAndSendsNothing)
{
    const RefusalCase c = GetParam();
    QString message = c.message;
    std::unique_ptr<platform::dde::Server> first;
    if (c.item == RefusalCase::OtherTerminal) {
        first = std::make_unique<platform::dde::Server>(QStringLiteral("kovar"), "frmTerminal", "txttovis");
        ASSERT_EQ(first->listen(), platform::dde::Server::ListenResult::Listening);
    }
    std::optional<kovartest::ScopedLinkFolder> links;
    if (c.item == RefusalCase::UnsafeFolder) {
        links.emplace();
        ASSERT_TRUE(links->makeWritableByAll());
        message = message.arg(links->folder());
    }
    frmTerminal& w = startRemote();
    switch (c.path) {
    case RefusalCase::Empty:
        kovar::moduleState().visualisationPath.clear();
        break;
    case RefusalCase::Missing:
        kovar::moduleState().visualisationPath = QStringLiteral("c:\\Programme\\Anlage\\fehlt.exe");
        break;
    case RefusalCase::NotExecutable:
        kovar::moduleState().visualisationPath = writeFile(QStringLiteral("plain.exe"), "text", false);
        break;
    case RefusalCase::Program:
        break;
    }
    w.visAliveCountdown = int16_t(c.countdown);
    const QString stored = kovar::moduleState().visualisationPath;
    dialogs->expectMessage(message, MsgResult::OK);
    clickStart();
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(w.link.fields.visLinkActive);
    EXPECT_EQ(w.visualisation.visualisationPid, 0) << "nothing was started";
    EXPECT_EQ(sentOnSerial(), QByteArray());
    EXPECT_EQ(kovar::moduleState().visualisationPath, stored);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RefusalTest,
    ::testing::Values(
        //          name                          path                         countdown item  message
        RefusalCase{"NoPath", RefusalCase::Empty, 0, RefusalCase::Free, kNoFile},
        RefusalCase{"VisualisationStillRunning", RefusalCase::Program, 2, RefusalCase::Free, kRunning},
        RefusalCase{"RunningBeatsMissingFile", RefusalCase::Missing, 2, RefusalCase::Free, kRunning},
        RefusalCase{"MissingFile", RefusalCase::Missing, 1, RefusalCase::Free, kNoFile},
        RefusalCase{"NotExecutable", RefusalCase::NotExecutable, 0, RefusalCase::Free, kCannotRun},
        RefusalCase{"AnotherTerminalServesTheVisualisation", RefusalCase::Program, 0, RefusalCase::OtherTerminal,
                    kOtherTerminal},
        RefusalCase{"LinkFolderWritableByOthers", RefusalCase::Program, 0, RefusalCase::UnsafeFolder, kUnsafeFolder}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VisualisationTest, SecondStartDuringTheFirstOnesSecondIsRefused)
{
    frmTerminal& w = startRemote();
    dialogs->expectMessage(kRunning, MsgResult::OK);
    QTimer::singleShot(0, &w, [this] { clickStart(); });
    clickStart();
    EXPECT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(sentOnSerial(), QByteArray("v")) << "only the first start sends";
}

TEST_F(VisualisationTest, DeliveredProgramIsFoundBesideTheTerminalWhereverTheEntryPointed)
{
    frmTerminal& w = startRemote();
    QDir().mkpath(home.filePath(QStringLiteral("bin")));
    writeFile(QStringLiteral("bin/kerrowvis"), "#!/bin/sh\nexit 0\n", true);
    kovar::VisualisationBridge::setDeliveredProgramFolder(home.filePath(QStringLiteral("bin")));
    const QString stored = QStringLiteral("c:\\Programme\\Kovar\\KerrowVis.exe");
    kovar::moduleState().visualisationPath = stored;
    clickStart();
    EXPECT_EQ(dialogs->shown().size(), 0);
    EXPECT_GT(w.visualisation.visualisationPid, 0);
    EXPECT_EQ(sentOnSerial(), QByteArray("v"));
    EXPECT_EQ(kovar::moduleState().visualisationPath, stored) << "the stored path is kept";
}

TEST_F(VisualisationTest, LinkToAVisualisationThatServesLateOpensOnARetry)
{
    frmTerminal& w = startRemote();
    clickStart();
    ASSERT_EQ(sentOnSerial(), QByteArray("v"));
    waitUntil([] { return false; }, platform::FormTimer::scaled(2000));
    ASSERT_EQ(visualisation.listen(), platform::dde::Server::ListenResult::Listening);
    ASSERT_TRUE(waitUntil([&] { return visualisation.linkCount() == 1; }));
    w.Timer28.setEnabled(false); // holds the countdown where "neuanf" sets it
    visualisation.setText("neuanf");
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("v"); }));
    EXPECT_EQ(w.visAliveCountdown, 6);
}

TEST_F(VisualisationTest, NeuanfAfterTheFeedEndedStillSendsV)
{
    frmTerminal& w = startRemote();
    startFollowed();
    kovar::EndVisualisationFeed(w.link);
    EXPECT_EQ(w.link.txttovis.text(), QByteArray("BEENDEN"));
    visualisation.setText("neuanf");
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("v"); }));
}

TEST_F(VisualisationTest, WithRemoteOperationOffTheAnswerGoesToTheTerminalWindow)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    startFollowed();
    EXPECT_TRUE(w.link.fields.visLinkActive);
    pty.send("AI001 1 010002150\r\nVISEND");
    ASSERT_TRUE(waitUntil([&] { return w.link.txtterm.text().contains(QStringLiteral("VISEND")); }));
    EXPECT_TRUE(w.link.txttovis.text().isEmpty());
    EXPECT_TRUE(w.visualisation.txttovis2.isEmpty());
}

TEST_F(VisualisationTest, EndeGivesABackspace25TicksLaterWhileBlocksStillFlow)
{
    kovartest::ScopedTimeScale slower(0.1);
    frmTerminal& w = startRemote();
    startFollowed();

    // The handover and the backspace, timed from the "ENDE" (the wait runs nested below the test's own loop).
    QElapsedTimer sinceEnde;
    qint64 blockAfter = -1;
    qint64 backspaceAfter = -1;
    const auto serve = w.link.txttovis.changed;
    w.link.txttovis.changed = [&, serve](const QByteArray& text) {
        if (blockAfter < 0 && text.startsWith("AI001"))
            blockAfter = sinceEnde.elapsed();
        serve(text);
    };
    QObject::connect(&serialSent, &sim::Recorder::recorded, [&](const QByteArray& bytes) {
        if (bytes.contains('\x08') && backspaceAfter < 0)
            backspaceAfter = sinceEnde.elapsed();
    });
    visualisation.setText("ENDE");
    sinceEnde.start();
    pty.send("AI001 1 010002150\r\nVISEND");

    ASSERT_TRUE(waitUntil([&] { return backspaceAfter >= 0; }));
    ASSERT_GE(blockAfter, 0);
    EXPECT_LT(blockAfter, backspaceAfter) << "the block came during the wait";
    EXPECT_EQ(w.link.txttovis.text(), QByteArray("AI001 1 010002150\r\nVISEND1"));
    EXPECT_GE(backspaceAfter, platform::FormTimer::scaled(2500) - 5);
    EXPECT_FALSE(w.link.fields.visLinkActive);
    EXPECT_EQ(sentOnSerial(), QByteArray("\x08"));
}

TEST_F(VisualisationTest, StartDuringTheEndeWaitKeepsItsNewFeed)
{
    kovartest::ScopedTimeScale slower(0.1);
    frmTerminal& w = startRemote();
    startFollowed();
    w.visAliveCountdown = 0;
    // The user starts the next visualisation while the terminal still waits after the old one's "ENDE".
    bool started = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!started && w.visualisation.txttotermLink.text() == "ENDE") {
            started = true;
            clickStart();
        }
    });
    watch.start(1);
    visualisation.setText("ENDE");
    ASSERT_TRUE(waitUntil([&] { return started && serialSent.contains("\x08"); }));
    EXPECT_EQ(serialSent.bytes(), QByteArray("v\x08")) << "the new start came inside the wait";
    EXPECT_TRUE(w.link.fields.visLinkActive) << "the ENDE of the old run switched off the new feed";
}

// A request the line cannot take waits for it: the start's "v" while a download owns the line goes out once the line
// is free, and only once (a "neuanf" meanwhile adds no second one).
TEST_F(VisualisationTest, ARequestTheOwnedLineCannotTakeGoesOutOnceItIsFree)
{
    frmTerminal& w = startRemote();
    kovar::ControllerOperationGate::Hold download =
        kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmgrafick.download_Click"));
    ASSERT_EQ(visualisation.listen(), platform::dde::Server::ListenResult::Listening);
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return visualisation.linkCount() == 1; }));
    w.Timer28.setEnabled(false); // holds the countdown where "neuanf" sets it
    visualisation.setText("neuanf");
    ASSERT_TRUE(waitUntil([&] { return w.visAliveCountdown == 6; }));
    EXPECT_EQ(sentOnSerial(), QByteArray());

    download.release();
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("v"); }));
    EXPECT_EQ(sentOnSerial(), QByteArray("v"));
}

// A download takes the line while the block the visualisation asked for is on its way: its capture takes the rest of
// the block, and the visualisation, which got only the block's start, would wait for the rest for ever. Once the line
// is free the block is asked for again, once; a block that came whole meanwhile is not.
TEST_F(VisualisationTest, ABlockADownloadTookIsAskedForAgainOnceTheLineIsFree)
{
    frmTerminal& w = startRemote();
    startFollowed();
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    {
        kovar::ControllerOperationGate::Hold download = gate.tryAcquire(QStringLiteral("frmgrafick.download_Click"));
        w.visualisation.FeedVisualisation("AI001 1 0100");
    }
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("v"); }));
    EXPECT_EQ(sentOnSerial(), QByteArray("v"));

    // The block comes whole while an operation owns the line: nothing is asked again.
    {
        kovar::ControllerOperationGate::Hold command = gate.tryAcquire(QStringLiteral("frmdelsat.Command3_Click"));
        w.visualisation.FeedVisualisation("02150\r\nVISEND");
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

// COM1's controller is in remote operation while the plant's socket is the line in use: the visualisation's requests
// ("v" at the start and after each "neuanf", the backspace after its "ENDE") go to COM1, whose answer alone fills the
// blocks; the plant gets nothing.
TEST_F(VisualisationTest, ItsRequestsGoToTheControllerWhoseRemoteOperationRuns)
{
    frmTerminal& w = startRemote();
    ASSERT_EQ(w.link.fields.lines.remoteLine(), kovar::LinkLine::Serial);
    ASSERT_TRUE(connectSocket());
    ASSERT_TRUE(kovar::moduleState().tcpMode);
    startFollowed();
    if (HasFatalFailure())
        return;

    w.Timer28.setEnabled(false); // holds the countdown where "neuanf" sets it
    visualisation.setText("neuanf");
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("v"); }));
    pty.send("AI001 1 010002150\r\nVISEND");
    ASSERT_TRUE(waitUntil([&] { return !w.link.txttovis.text().isEmpty(); }));
    EXPECT_EQ(w.link.txttovis.text(), QByteArray("AI001 1 010002150\r\nVISEND1"));
    visualisation.setText("ENDE");
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\b"); }));
    EXPECT_EQ(sentOnSerial(), QByteArray("v\b"));
    EXPECT_EQ(sentOnTcp(), QByteArray()) << "the plant got the visualisation's requests";
}

// What the visualisation asks of the controller goes to the connection it belongs to, and to none while an operation
// owns the line: no "v" for a "neuanf" during a collection run, and no backspace after an "ENDE" when the connection
// was replaced during the wait (the port closed and opened again).
TEST_F(VisualisationTest, ItsRequestsReachNoOtherConnection)
{
    for (const bool run : {true, false}) {
        SCOPED_TRACE(run ? "neuanf during a collection run" : "ENDE, the connection replaced during the wait");
        frmTerminal& w = startRemote();
        startFollowed();
        QTimer watch;
        kovar::ControllerOperationGate::Hold owner;
        if (run) {
            owner = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmtelefon.Timer2_Timer"));
            w.Timer28.setEnabled(false); // holds the countdown where "neuanf" sets it
            visualisation.setText("neuanf");
            ASSERT_TRUE(waitUntil([&] { return w.visAliveCountdown == 6; }));
        } else {
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (w.visualisation.txttotermLink.text() == "ENDE" && w.MSComm1.portOpen() && watch.isActive()) {
                    watch.stop();
                    w.mnuOpen_Click();
                    w.mnuOpen_Click();
                }
            });
            watch.start(1);
            visualisation.setText("ENDE");
            ASSERT_TRUE(waitUntil([&] { return !watch.isActive() && !w.link.fields.visLinkActive; }));
            ASSERT_TRUE(w.MSComm1.portOpen());
        }
        EXPECT_EQ(sentOnSerial(), QByteArray());
        // The next window's link must not find this case's text in the item.
        visualisation.setText(QByteArray());
        visualisation.close();
        window.reset();
        kovar::moduleState() = {};
        kovar::moduleState().visualisationPath = program;
    }
}

} // namespace
