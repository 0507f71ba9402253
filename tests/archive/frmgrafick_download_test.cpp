// Downloads of the evaluation window from the simulated controller (kovar-sim's download player) over the serial line
// through its modem and over TCP/IP: by hand with quarter-hour and four-hour packets, at the controller's request, and
// with each fault the controller can make. The archive file is checked after the window closed.
#include "support/ConnectionMoves.h"
#include "GrafickFixture.h"

#include "support/HoldingStage.h"
#include "support/RemoteScreenText.h"

#include "DownloadPanel.h"

#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/ScreenWriter.h"
#include "controller-sim/SimController.h"

#include "platform/Signals.h"
#include "platform/Text.h"

#include <QRadioButton>

#include <csignal>

using namespace grafictest;
using platform::MsgResult;
using sim::DownloadPlayer;
using sim::DownloadPlant;
using Fault = sim::DownloadPlayer::Fault;

namespace {

constexpr double kScale = 0.1;

class DownloadTest : public GrafickTest {
protected:
    enum class Line { Modem, Tcp };

    void SetUp() override
    {
        GrafickTest::SetUp();
        config.initDelayMs = 300;
        config.initRetryMs = 800;
        config.gapMs = 20;
    }
    void TearDown() override
    {
        disconnect();
        GrafickTest::TearDown();
    }

    // A new controller on the line, reached through the modem on the serial port (dialled) or by TCP/IP; without
    // `playing` it answers no download. `holding`: a stage in front of the controller that can hold its output back.
    void connect(Line line, bool playing = true, kovartest::HoldingStage* holding = nullptr)
    {
        disconnect();
        controller = std::make_unique<sim::SimController>();
        if (playing)
            player = std::make_unique<DownloadPlayer>(*controller, config);
        if (line == Line::Tcp) {
            if (holding)
                sim::chain(plant, {holding, controller.get()});
            else
                sim::chain(plant, {controller.get()});
            ASSERT_TRUE(connectSocket());
            sent = &tcpSent;
            return;
        }
        sim::HayesModem::Config modemConfig;
        modemConfig.connectDelayMs = 20;
        modemConfig.guardBeforeMs = modemConfig.guardAfterMs = 50;
        modem = std::make_unique<sim::HayesModem>(modemConfig);
        if (holding)
            sim::chain(pty, {modem.get(), holding, controller.get()});
        else
            sim::chain(pty, {modem.get(), controller.get()});
        // Dialled by hand long ago, as far as the terminal knows: its CONNECT starts no remote operation.
        kovartest::dialledTicksAgo(1000);
        window->MSComm1.output("ATD0531123\r");
        // The terminal answers the modem's CONNECT with Chr(17); that answer belongs to the dial, not to what follows.
        ASSERT_TRUE(waitUntil([&] {
            return modem->carrier() && terminal().contains(QStringLiteral("CONNECT")) && serialSent.contains("\x11");
        }));
        serialSent.clear();
        sent = &serialSent;
    }

    // The controller and its line go.
    void disconnect()
    {
        if (window && window->Winsock1.state() != platform::TcpSocket::Closed) {
            window->Winsock1.close();
            ms().tcpMode = false;
        }
        player.reset();
        modem.reset();
        controller.reset();
    }

    // Entry 1 with a new archive of `channels` channels, the window open by hand and its panel open.
    QPointer<frmgrafick> openWithArchive(int channels)
    {
        file = path(QStringLiteral("nord.dat"));
        writeArchive(file, channels);
        select(file);
        QPointer<frmgrafick> w = openByHand();
        EXPECT_TRUE(opened(w));
        frmgrafick::press(w->opendathol);
        return w;
    }

    // A download by hand of 5 March 2014 (to `stopDay` March) in the packet size given.
    void downloadByHand(frmgrafick& w, int packetMode, int stopDay = 5)
    {
        setDownloadRange(w, packetMode, QDate(2014, 3, 5), QDate(2014, 3, stopDay));
        w.download->click();
    }

    // The controller's first record block passes, what it sends after it is held.
    static void holdAfterTheFirstRecordBlock(kovartest::HoldingStage& holding)
    {
        holding.holdAfter = [d6 = false](const QByteArray& passed) mutable {
            const bool block = d6 && passed.contains(DownloadPlant::marker('5'));
            d6 = d6 || passed.contains(DownloadPlant::marker('6'));
            return block;
        };
    }

    // A download by hand over the modem whose controller's output is held after its first record block, until the
    // watchdog has said "Timeout (keine Reaktion)"; null when that never came.
    QPointer<frmgrafick> timedOutAfterTheFirstRecordBlock(kovartest::HoldingStage& holding)
    {
        holdAfterTheFirstRecordBlock(holding);
        connect(Line::Modem, true, &holding);
        QPointer<frmgrafick> w = openWithArchive(30);
        downloadByHand(*w, 0);
        if (!status(*w, QStringLiteral("Timeout (keine Reaktion)")))
            return nullptr;
        return w;
    }

    // The player has its Chr(8).
    bool ended() { return waitUntil([&] { return player->finished(); }, 60000); }
    testing::AssertionResult status(frmgrafick& w, const QString& text, int timeoutMs = 60000)
    {
        if (waitUntil([&] { return w.labstatus->text() == text; }, timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the status shows \"" << w.labstatus->text().toStdString() << '"';
    }

    // The archive as the close saved it.
    std::unique_ptr<kovar::OpenArchive> saved()
    {
        auto archive = std::make_unique<kovar::OpenArchive>();
        kovar::ArchiveWindowState state;
        state.archivePath = file;
        const kovar::ArchiveReadResult r = kovar::ReadArchive(*archive, state, kovar::ArchiveMessages::Silent);
        EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
        return archive;
    }

    // What the controller sent for a quarter-hour of 5 March 2014, as the archive must hold it.
    float expected(int quarter, int channel, QDate day = QDate(2014, 3, 5)) const
    {
        if (config.plant.isMissing(day, quarter, channel))
            return kovar::kTransferredMissing;
        return float(DownloadPlant::value(day, quarter, channel));
    }

    void expectDayStored(const kovar::OpenArchive& a, int channels, QList<int> skipped = {})
    {
        for (int q = 1; q <= 96; ++q)
            for (int k : {1, channels}) {
                SCOPED_TRACE(testing::Message() << "quarter " << q << " channel " << k);
                ASSERT_EQ(a.value(0, 3, 5, q, k), skipped.contains(q) ? kovar::kNotTransferred : expected(q, k));
            }
    }

    // The download by hand in `w` ran to its end with every record of the day, and the window closes with saving: the
    // day is on file.
    void expectWholeDayAndClose(QPointer<frmgrafick>& w)
    {
        ASSERT_TRUE(status(*w, QStringLiteral("Übertragung fertig!")));
        ASSERT_TRUE(ended());
        EXPECT_EQ(w->newRecordCount, 96);
        w->schließen->click();
        ASSERT_TRUE(gone(w));
        expectDayStored(*saved(), 2);
    }

    kovartest::ScopedTimeScale scale{kScale};
    DownloadPlayer::Config config;
    std::unique_ptr<sim::SimController> controller;
    std::unique_ptr<sim::HayesModem> modem;
    std::unique_ptr<DownloadPlayer> player;
    sim::Recorder* sent = nullptr;
    QString file;
};

TEST_F(DownloadTest, ByHandOverBothLinesWithBothPacketSizes)
{
    struct Case {
        const char* label;
        Line line;
        int packetMode;
        int channels;
        int countWidth;
        bool umlauts;
    };
    const Case cases[] = {
        {"quarter-hour packets through the modem, 2 channels", Line::Modem, 1, 2, 2, false},
        {"four-hour packets over TCP/IP, 2 channels", Line::Tcp, 0, 2, 3, false},
        {"four-hour packets through the modem, 150 channels", Line::Modem, 0, 150, 3, true},
        {"quarter-hour packets over TCP/IP, 150 channels", Line::Tcp, 1, 150, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        config.plant.channels = c.channels;
        config.plant.countWidth = c.countWidth;
        config.plant.umlauts = c.umlauts;
        config.plant.missing = true;
        connect(c.line);
        QPointer<frmgrafick> w = openWithArchive(c.channels == 2 ? 30 : 150);
        downloadByHand(*w, c.packetMode);
        ASSERT_TRUE(ended());
        ASSERT_TRUE(status(*w, QStringLiteral("Übertragung fertig!")));
        EXPECT_FALSE(ms().captureMode);
        EXPECT_FALSE(w->Timer4.enabled());
        EXPECT_EQ(w->newRecordCount, 96);
        EXPECT_TRUE(w->isVisible()) << "a download by hand leaves the window open";
        EXPECT_FALSE(w->txtempf->isVisible());

        // What the terminal sent: Ctrl-A, at least 1.5 s, the request, "OK" for the init block and every block,
        // the range, Chr(8) once.
        const QByteArray bytes = sent->bytes();
        ASSERT_EQ(bytes.left(1), QByteArray("\x01"));
        const QByteArray request = c.packetMode == 1 ? "DUE3\r" : "DUE4\r";
        ASSERT_EQ(bytes.mid(1, 5), request);
        // From the sending of Ctrl-A to that of the request (a millisecond for the rounding of the two times).
        EXPECT_GE(sent->gap(0, 1), qint64(1500 * kScale) - 1) << sent->dump().left(400).toStdString();
        const int blocks = c.packetMode == 1 ? 96 : 6;
        EXPECT_EQ(bytes.mid(6), "OK" "05050303201420140505030320142014" + QByteArray("OK").repeated(blocks) + "\x08");
        EXPECT_EQ(player->backspaces(), 1);
        EXPECT_EQ(player->answersEr(), 0);

        w->schließen->click();
        ASSERT_TRUE(gone(w));
        const std::unique_ptr<kovar::OpenArchive> a = saved();
        expectDayStored(*a, c.channels);
        EXPECT_EQ(a->controllerChannelCount.toInt(), c.channels);
        EXPECT_EQ(a->channelUnits[1].toBytes(), config.plant.unit(1));
        // Names in code page 437 are stored in code page 1252.
        QByteArray name = config.plant.name(2);
        platform::convertUmlauts(name);
        EXPECT_EQ(a->channelNames[2].toBytes(), name);
        if (c.umlauts) {
            EXPECT_TRUE(a->channelNames[1].toString().startsWith(QStringLiteral("Rücklauf")))
                << a->channelNames[1].toString().toStdString();
        }
    }
}

// Ctrl-C with the window still open after a download by hand ends the program as the system's stop does: the window
// closes with saving, and the program ends with status 0.
TEST_F(DownloadTest, CtrlCAfterADownloadSavesTheArchiveAndEndsTheProgram)
{
    config.plant.channels = 2;
    connect(Line::Tcp);
    QPointer<frmgrafick> w = openWithArchive(30);
    downloadByHand(*w, 1);
    ASSERT_TRUE(ended());
    ASSERT_TRUE(status(*w, QStringLiteral("Übertragung fertig!")));
    // As the program's main sets it up.
    platform::onTerminateSignal(*window, [this] { window->stopRequested(); });
    std::raise(SIGINT);
    ASSERT_TRUE(waitUntil([&] { return !endCalls.empty(); }, 60000));
    EXPECT_EQ(endCalls, std::vector<int>{0});
    ASSERT_TRUE(gone(w));
    expectDayStored(*saved(), 2);
}

TEST_F(DownloadTest, AtTheControllersRequestTheRecordsComeAtOnceAndTheWindowCloses)
{
    config.due5From = QDate(2014, 3, 5);
    config.due5Records = 4;
    connect(Line::Tcp);
    file = path(QStringLiteral("nord.dat"));
    writeArchive(file);
    select(file);
    window->link.fields.lines.startRemote(kovar::LinkLine::Tcp);
    controller->send(sim::ScreenWriter().requestDownload());
    ASSERT_TRUE(waitUntil([&] { return player->finished() && !frmgrafick::loaded(); }, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(tcpSent.bytes(), QByteArray("\x01" "DUE5\r" "OKOKOKOK\x08"));
    const std::unique_ptr<kovar::OpenArchive> a = saved();
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(a->value(0, 3, 5, q, 2), expected(q, 2));
    EXPECT_EQ(a->value(0, 3, 5, 5, 1), kovar::kNotTransferred);
    EXPECT_EQ(evaluations, 1) << "at the end (the load computes nothing)";
}

TEST_F(DownloadTest, EachFaultOfTheController)
{
    struct Case {
        const char* label;
        Fault fault;
        bool always;
        int packetMode;
        QString status;
        int answersEr;
        int records;        // newRecordCount
        QList<int> skipped; // quarters not stored (when the download ended)
    };
    const QString done = QStringLiteral("Übertragung fertig!");
    const QString timeout = QStringLiteral("Timeout (keine Reaktion)");
    const Case cases[] = {
        {"a wrong copy in the init block", Fault::InitCopy, false, 0, done, 1, 96, {}},
        {"a wrong copy in every init block", Fault::InitCopy, true, 0, timeout, 10, 0, {}},
        {"a block one character too long", Fault::LengthPlus, false, 0, done, 1, 96, {}},
        {"every block one character too short", Fault::LengthMinus, true, 0, timeout, 10, 0, {}},
        // The record's first channel was stored and counted before the blank field; the block comes again.
        {"a value of eight blanks", Fault::Blanks, false, 0, done, 1, 97, {}},
        {"a record in 2099 in a four-hour block", Fault::Year, false, 0, done, 0, 95, {3}},
        {"a quarter-hour block in 2099 is answered OK", Fault::Year, false, 1, done, 0, 95, {1}},
        {"D6 with the first block's start", Fault::D6WithBlock, false, 0, done, 0, 96, {}},
        {"the last block with D4", Fault::LastBlockWithD4, false, 0, done, 0, 96, {}},
        {"silence after the first block", Fault::Silence, false, 0, timeout, 0, 16, {}},
        // The megabyte and the block behind it are one block of the wrong length; the block alone comes again.
        {"a megabyte of digits in front of the first block", Fault::Flood, false, 0, done, 1, 96, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A controller of its own for each case: one that was left sending its init block again and again would
        // otherwise answer the next request before it hears the Ctrl-A.
        config.faults = {{c.fault, c.always}};
        connect(Line::Tcp);
        QPointer<frmgrafick> w = openWithArchive(30);
        downloadByHand(*w, c.packetMode);
        ASSERT_TRUE(status(*w, c.status));
        // Every answer went out before the status was set; the last may still be on its way.
        sentOnTcp();
        EXPECT_EQ(player->answersEr(), c.answersEr);
        EXPECT_EQ(w->newRecordCount, c.records);
        if (c.status == done) {
            EXPECT_EQ(player->backspaces(), 1);
            EXPECT_FALSE(ms().captureMode);
        } else {
            // A download that gave up after its tenth "ER" ends its capture; one whose controller fell silent
            // listens on. Either way the line is free.
            EXPECT_EQ(ms().captureMode, c.answersEr == 0);
            EXPECT_TRUE(window->link.lineFree());
            EXPECT_FALSE(w->Timer4.enabled());
        }
        w->closedathol->click();
        EXPECT_FALSE(ms().captureMode);
        w->schließen->click();
        ASSERT_TRUE(gone(w));
        if (c.status == done)
            expectDayStored(*saved(), 2, c.skipped);
    }
}

TEST_F(DownloadTest, CutsOfEveryWriteAlsoBetweenTheTwoEscs)
{
    config.cutAt = {1, 5, 9};
    config.cutBetweenEscs = true;
    connect(Line::Modem);
    QPointer<frmgrafick> w = openWithArchive(30);
    downloadByHand(*w, 0);
    ASSERT_TRUE(status(*w, QStringLiteral("Übertragung fertig!")));
    EXPECT_EQ(player->answersEr(), 0);
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    expectDayStored(*saved(), 2);
}

// More channels than the archive: the user is told, nothing is answered, the capture ends.
TEST_F(DownloadTest, AControllerWithMoreChannelsIsRefusedWithABox)
{
    config.faults = {{Fault::Count, false}};
    connect(Line::Tcp);
    QPointer<frmgrafick> w = openWithArchive(30);
    dialogs->expectMessage(QStringLiteral("Der Regler meldet mehr Kanäle als die Datei hat."), MsgResult::OK);
    downloadByHand(*w, 0);
    ASSERT_TRUE(status(*w, QStringLiteral("ÜBERTRAGUNGSFEHLER")));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_FALSE(ms().captureMode);
    EXPECT_FALSE(w->Timer4.enabled());
    EXPECT_TRUE(w->neupfad->isEnabled()) << "the file choice is back";
    EXPECT_EQ(sentOnTcp(), QByteArray("\x01" "DUE4\r")) << "no answer to the init block";
    w->schließen->click();
    ASSERT_TRUE(gone(w));
}

// The panel: its lists are filled anew at each opening; a start with a bad range sends nothing; no second start
// while one captures; closing the panel ends the capture and the range is no longer sent.
TEST_F(DownloadTest, ThePanelChecksTheRangeAndStartsOneDownloadAtATime)
{
    connect(Line::Tcp);
    QPointer<frmgrafick> w = openWithArchive(30);
    frmgrafick::press(w->opendathol);
    EXPECT_EQ(w->cbodatstart->count(), 31);
    EXPECT_EQ(w->cbomonstop->count(), 12);
    EXPECT_EQ(w->cbojahrstart->count(), 10);
    EXPECT_EQ(w->cbojahrstart->itemText(0), QStringLiteral("2014"));
    EXPECT_EQ(w->cbodatstart->currentText(), QStringLiteral("15"));
    EXPECT_EQ(w->cbomonstop->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(w->optuebertrag[1]->isChecked()) << "the archive's packet size";

    // Four-hour packets are kept with the archive.
    w->optuebertrag[0]->click();
    EXPECT_EQ(w->packetMode, 0);
    EXPECT_EQ(w->archive.packetOptionSlot(), -999.0f);

    w->cbomonstart->setCurrentText(QStringLiteral("13"));
    dialogs->expectMessage(QStringLiteral("Fehlerhafte Eingabe!"), MsgResult::OK);
    tcpSent.clear();
    w->download->click();
    EXPECT_FALSE(ms().captureMode);
    EXPECT_TRUE(sentOnTcp().isEmpty());

    // A range that starts after its stop is not sent either; the status line says why.
    w->cbomonstart->setCurrentText(QStringLiteral("3"));
    w->cbodatstart->setCurrentText(QStringLiteral("16"));
    w->download->click();
    EXPECT_EQ(w->labstatus->text(), QStringLiteral("Startdatum liegt nach dem Stopdatum: nichts abzuholen"));
    EXPECT_FALSE(ms().captureMode);
    EXPECT_TRUE(sentOnTcp().isEmpty());
    EXPECT_TRUE(w->picdownload->isVisible());
    w->cbodatstart->setCurrentText(QStringLiteral("15"));

    // A controller that answers nothing: the range would go out after an init block; closing the panel first ends
    // the capture and stops the sequencer, while the watchdog runs on.
    connect(Line::Tcp, false);
    w->cbomonstart->setCurrentText(QStringLiteral("3"));
    w->download->click();
    EXPECT_TRUE(ms().captureMode);
    EXPECT_FALSE(w->neupfad->isEnabled());
    w->download->click();
    EXPECT_EQ(sentOnTcp().count("DUE"), 1) << "no second start while capturing";
    // The panel closes from the event loop right after the "OK" to the init block has gone out, before the
    // sequencer's first tick (on a loaded machine it could send the range before the test looked again).
    bool sequencerRan = false;
    bool closed = false;
    QObject::connect(
        &window->Winsock1, &platform::TcpSocket::sent, w,
        [&](const QByteArray& bytes) {
            if (bytes != "OK" || closed)
                return;
            sequencerRan = w->Timer5.enabled();
            w->closedathol->click();
            closed = true;
        },
        Qt::QueuedConnection);
    controller->send("002002" "  bar  bar   kW   kW" + QByteArray(56, 'n') + "\x1b\x1b" "D5");
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_TRUE(sequencerRan);
    EXPECT_FALSE(w->Timer5.enabled());
    EXPECT_TRUE(w->Timer4.enabled());
    EXPECT_FALSE(w->picdownload->isVisible());
    EXPECT_TRUE(w->neupfad->isEnabled());
    // The watchdog gives up long after the sequencer would have sent the range.
    ASSERT_TRUE(status(*w, QStringLiteral("Timeout (keine Reaktion)")));
    EXPECT_FALSE(sentOnTcp().contains("0505")) << "no range after the panel closed";
    w->schließen->click();
    ASSERT_TRUE(gone(w));
}

// A download by hand that timed out with its panel left open holds the line no more: the collection run resumed
// afterwards takes its entry and dials (after it has hung up the connection the user left open).
TEST_F(DownloadTest, ARunResumedAfterADownloadThatTimedOutDials)
{
    connect(Line::Modem, false);
    QPointer<frmgrafick> w = openWithArchive(30);
    downloadByHand(*w, 0);
    ASSERT_TRUE(status(*w, QStringLiteral("Timeout (keine Reaktion)")));
    ASSERT_TRUE(w->picdownload->isVisible()) << "the panel stays open";
    serialSent.clear();

    // The phone book as the resume finds it: loaded, with a second plant marked for the run.
    frmtelefon::instance().ensureLoaded();
    record(4).Name = kovar::Variant::fromText(QStringLiteral("Anlage Ost"));
    record(4).Number = kovar::Variant::fromText(QStringLiteral("0531444"));
    record(4).CollectMode = 8;
    record(4).QuarterHourFile = kovar::Variant::fromText(file);
    kovar::settings().network.autoCollectIndex = kovar::Variant::fromInteger(3);
    kovar::phoneBookHooks().weiterholen();
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("atd0531444\r"); }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString() << terminal().toStdString();
    frmtelefon::instance().abbruch_Click();
}

// The resume's hang-up at its 10th second while the user's download owns the line: the countdown waits, nothing of
// the hang-up reaches the controller before the download's end, and the hang-up goes out after it, before the run is
// resumed.
TEST_F(DownloadTest, TheResumesHangUpWaitsForADownloadByHand)
{
    connect(Line::Modem);
    QPointer<frmgrafick> w = openWithArchive(30);
    QByteArray sentWhenResumed;
    kovar::phoneBookHooks().weiterholen = [&] { sentWhenResumed = serialSent.bytes(); };
    frmTerminal& t = *window;
    downloadByHand(*w, 0);
    ASSERT_TRUE(ms().captureMode);
    t.resumeTicks = 9;
    t.Timer27_Timer();
    EXPECT_EQ(t.resumeTicks, 9) << "the countdown waits before its 10th second";
    t.Timer27.setEnabled(true);

    ASSERT_TRUE(ended());
    ASSERT_TRUE(waitUntil([&] { return !t.Timer27.enabled(); }, 60000));
    const QByteArray& line = sentWhenResumed;
    const qsizetype end = line.indexOf("\x08");
    ASSERT_GT(end, 0) << sim::Recorder::readable(line).toStdString();
    EXPECT_FALSE(line.left(end).contains("+++")) << sim::Recorder::readable(line).toStdString();
    EXPECT_FALSE(line.left(end).contains("ATH"));
    EXPECT_TRUE(line.mid(end).contains("+++"));
    EXPECT_TRUE(line.mid(end).contains("ATH\r")) << "the hang-up went out before the run was resumed";
}

// A controller that goes on 20 s after the download's time-out, as a line that held its output back would: the
// download by hand listens on with its panel open and the line free, takes the line back when the controller sends
// again, and stores and answers every record; ESC ESC "D4" ends it with Chr(8).
TEST_F(DownloadTest, ADownloadByHandThatTimedOutGoesOnWhenItsControllerSendsAgain)
{
    kovartest::HoldingStage holding;
    QPointer<frmgrafick> w = timedOutAfterTheFirstRecordBlock(holding);
    ASSERT_TRUE(w);
    ASSERT_TRUE(holding.holding());
    EXPECT_TRUE(window->link.lineFree()) << "the line is free while the download listens";
    EXPECT_TRUE(ms().captureMode);
    EXPECT_TRUE(w->picdownload->isVisible());
    EXPECT_EQ(player->answersOk(), 2) << "the init block and the first record block";

    holding.release();
    ASSERT_TRUE(status(*w, QStringLiteral("Übertragung fertig!")));
    ASSERT_TRUE(ended());
    EXPECT_EQ(player->backspaces(), 1);
    EXPECT_EQ(player->answersEr(), 0);
    EXPECT_EQ(w->newRecordCount, 96);
    EXPECT_FALSE(ms().captureMode);
    EXPECT_TRUE(window->link.lineFree());
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    expectDayStored(*saved(), 2);
}

// While a download by hand listens after its time-out, whatever takes the line ends the listening: the controller's
// late blocks then go to the terminal window, unanswered.
TEST_F(DownloadTest, WhatTakesTheLineEndsTheListeningOfATimedOutDownload)
{
    kovartest::HoldingStage holding;
    QPointer<frmgrafick> w = timedOutAfterTheFirstRecordBlock(holding);
    ASSERT_TRUE(w);
    ASSERT_TRUE(ms().captureMode);

    // The visualisation's request of its own accord takes the free line.
    ASSERT_TRUE(window->link.sendOfOwnAccord("v"));
    EXPECT_FALSE(ms().captureMode);
    EXPECT_FALSE(w->txtempf->isVisible());
    const QString late = QString::fromLatin1(holding.held().left(8));
    holding.release();
    ASSERT_TRUE(waitUntil([&] { return terminal().contains(late); })) << "the late block goes to the terminal window";
    sentOnSerial();
    EXPECT_EQ(player->answersOk(), 2) << "nothing more is answered";
    EXPECT_EQ(w->labstatus->text(), QStringLiteral("Timeout (keine Reaktion)"));
    w->schließen->click();
    ASSERT_TRUE(gone(w));
}

// Remote operation started by hand while a download by hand listens after its time-out: the start takes the line and
// ends the listening, so the controller's screen goes to the remote display, not into the download's receive box.
TEST_F(DownloadTest, StartingRemoteOperationEndsTheListeningOfATimedOutDownload)
{
    kovartest::HoldingStage holding;
    QPointer<frmgrafick> w = timedOutAfterTheFirstRecordBlock(holding);
    ASSERT_TRUE(w);
    ASSERT_TRUE(ms().captureMode);
    frmTerminal& t = *window;
    serialSent.clear();

    t.tbrButton(QStringLiteral("fernbed"))->trigger();
    EXPECT_FALSE(ms().captureMode) << "the listening ended with the start";
    EXPECT_EQ(sentOnSerial(), QByteArray("\x01" "FERNBED\r"));

    // The controller answers with its screen.
    pty.send("*FERNBED\r\nStartbild Anlage Nord");
    ASSERT_TRUE(waitUntil([&] {
        return QString::fromStdString(kovartest::layer(t.display.screen, 0)).contains(QStringLiteral("Anlage Nord"));
    })) << kovartest::layer(t.display.screen, 0);
    EXPECT_TRUE(t.link.fields.remoteActive());
    EXPECT_FALSE(w->txtempfBytes().contains("Anlage Nord"));
    EXPECT_EQ(w->labstatus->text(), QStringLiteral("Timeout (keine Reaktion)"));
    EXPECT_EQ(player->answersOk(), 2) << "nothing more is answered";
    w->schließen->click();
    ASSERT_TRUE(gone(w));
}

// A download by hand over TCP/IP captures its own line's bytes only, while it waits for its controller and while it
// listens after its time-out: what the serial line brings meanwhile is shown in the terminal window, and the download
// still takes every record of its controller.
TEST_F(DownloadTest, ADownloadOverTcpCapturesNothingOfTheSerialLine)
{
    kovartest::HoldingStage holding;
    holdAfterTheFirstRecordBlock(holding);
    connect(Line::Tcp, true, &holding);
    QPointer<frmgrafick> w = openWithArchive(30);
    downloadByHand(*w, 0);
    ASSERT_TRUE(waitUntil([&] { return holding.holding(); }));

    const auto serialText = [&](const QString& text) {
        pty.send(text.toLatin1() + "\r\n");
        EXPECT_TRUE(waitUntil([&] { return terminal().contains(text); }))
            << "the serial line's text is shown: " << terminal().toStdString();
        EXPECT_FALSE(w->txtempfBytes().contains(text.toLatin1())) << "nothing of it is captured";
        EXPECT_TRUE(ms().captureMode);
    };
    serialText(QStringLiteral("Modem ruft an 1"));
    ASSERT_TRUE(status(*w, QStringLiteral("Timeout (keine Reaktion)")));
    serialText(QStringLiteral("Modem ruft an 2"));

    holding.release();
    ASSERT_NO_FATAL_FAILURE(expectWholeDayAndClose(w));
    EXPECT_EQ(player->answersEr(), 0);
}

// A download by hand over the modem on COM1 while the socket connects to a plant (the TCP/IP mode comes on under it):
// the download sends the rest of its answers, its Chr(8) included, to COM1, and the plant gets nothing of it.
TEST_F(DownloadTest, ADownloadByHandOverTheModemStaysOnCom1WhileTheSocketConnects)
{
    kovartest::HoldingStage holding;
    holdAfterTheFirstRecordBlock(holding);
    connect(Line::Modem, true, &holding);
    QPointer<frmgrafick> w = openWithArchive(30);
    downloadByHand(*w, 0);
    ASSERT_TRUE(waitUntil([&] { return holding.holding(); }));

    sim::SimController plantController;
    sim::chain(plant, {&plantController});
    ASSERT_TRUE(connectSocket());
    ASSERT_TRUE(ms().tcpMode);
    holding.release();
    ASSERT_NO_FATAL_FAILURE(expectWholeDayAndClose(w));

    EXPECT_EQ(player->backspaces(), 1) << "the Chr(8) reached the controller behind the modem";
    EXPECT_EQ(sim::Recorder::readable(sentOnTcp()).toStdString(), "") << "nothing of the download on the socket";
}

// The serial port's end during a download by hand over TCP/IP: COM1's far end going away, and COM1 opened by its
// toggle. Neither ends the download, which runs on the socket; the controller's output is held back until the port's
// end has been seen, and the download then runs to its Chr(8) with every record stored.
TEST_F(DownloadTest, TheSerialPortsEndLeavesADownloadOverTcpAlone)
{
    enum class Event { PortLost, PortOpened };
    for (const Event event : {Event::PortLost, Event::PortOpened}) {
        SCOPED_TRACE(event == Event::PortLost ? "COM1's far end gone" : "COM1 opened by its toggle");
        frmTerminal& t = *window;
        // COM1 closed by its toggle; for the loss it is opened again on a device of its own.
        std::unique_ptr<sim::SimPty> farEnd;
        t.mnuOpen_Click();
        ASSERT_FALSE(t.MSComm1.portOpen());
        if (event == Event::PortLost) {
            farEnd = std::make_unique<sim::SimPty>();
            mapPort(1, farEnd->slavePath());
            t.mnuOpen_Click();
            ASSERT_TRUE(t.MSComm1.portOpen());
        }

        kovartest::HoldingStage holding;
        holdAfterTheFirstRecordBlock(holding);
        connect(Line::Tcp, true, &holding);
        QPointer<frmgrafick> w = openWithArchive(30);
        downloadByHand(*w, 0);
        ASSERT_TRUE(waitUntil([&] { return holding.holding(); }));
        if (event == Event::PortLost) {
            farEnd.reset();
            ASSERT_TRUE(waitUntil([&] { return !t.MSComm1.portOpen(); }));
        } else {
            t.mnuOpen_Click();
            ASSERT_TRUE(t.MSComm1.portOpen());
        }
        EXPECT_NE(w->labstatus->text(), kovar::DownloadSession::kConnectionEnded);
        holding.release();
        ASSERT_NO_FATAL_FAILURE(expectWholeDayAndClose(w));
        EXPECT_EQ(player->backspaces(), 1);

        // COM1 back on the test's line for the next round.
        if (t.MSComm1.portOpen())
            t.mnuOpen_Click();
        mapPort(1, pty.slavePath());
        t.mnuOpen_Click();
        ASSERT_TRUE(t.MSComm1.portOpen());
    }
}

} // namespace
