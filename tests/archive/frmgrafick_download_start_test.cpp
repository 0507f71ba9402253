// The downloads the opening starts: the collection's (wait for CONNECT, date range, " starte Download") and the
// controller's request ("DUE5").
#include "GrafickFixture.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/ScreenWriter.h"
#include "controller-sim/SimController.h"

#include <QTest>

using namespace grafictest;
using platform::MsgResult;

namespace {

// A value of the archive file written in place (30 channels).
void setInFile(const QString& file, int y, int m, int d, int q, int channel, float value)
{
    const qint64 element = channel + 31 * (q + 97 * (d + 32 * (m + 13 * qint64(y))));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(element * 4));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(&value), 4), 4);
}

class CollectionTest : public GrafickTest {
protected:
    void SetUp() override
    {
        GrafickTest::SetUp();
        file = selectNewArchive();
        ms().autoCollectLogOn = true;
        kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(path(QStringLiteral("lauf.txt")));
        window->link.txtterm.clear();
    }
    // The run log's bytes; empty while it does not exist.
    QByteArray runLog() const
    {
        const QString log = path(QStringLiteral("lauf.txt"));
        return QFileInfo::exists(log) ? kovartest::fileBytes(log) : QByteArray();
    }

    QString file;
};

struct StartCase {
    const char* label;
    QDate today;
    bool untilYesterday;
    // Channel 1 on 30 and 31 January of the first year: quarter 1, quarter 96.
    float jan30[2];
    float jan31[2];
    const char* newest[3];
    const char* start[3];
    const char* stop[3];
};

TEST_F(CollectionTest, TheDownloadRunsFromTheNewestStoredDayToTodayOrYesterday)
{
    const float none = kovar::kNotTransferred;
    const StartCase cases[] = {
        {"31 January complete", {2014, 3, 15}, false, {1, 2}, {1, 7.5f}, {"31", "01", "2014"}, {"1", "2", "2014"},
         {"15", "3", "2014"}},
        {"31 January, quarter 96 missing", {2014, 3, 15}, false, {1, 2}, {0, -999}, {"31", "01", "2014"},
         {"31", "1", "2014"}, {"15", "3", "2014"}},
        {"no data on channel 1", {2014, 3, 15}, false, {none, none}, {none, none}, {"01", "01", "2014"},
         {"1", "1", "2014"}, {"15", "3", "2014"}},
        {"until yesterday on 1 March of a leap year", {2016, 3, 1}, true, {none, none}, {1, 5}, {"31", "01", "2014"},
         {"1", "2", "2014"}, {"29", "2", "2016"}},
    };
    frmtelefon& book = frmtelefon::instance();
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.label);
        platform::Clock::freeze(QDateTime(c.today, QTime(6, 15, 2)));
        book.vortagcheckValue = c.untilYesterday;
        setInFile(file, 0, 1, 30, 1, 1, c.jan30[0]);
        setInFile(file, 0, 1, 30, 96, 1, c.jan30[1]);
        setInFile(file, 0, 1, 31, 1, 1, c.jan31[0]);
        setInFile(file, 0, 1, 31, 96, 1, c.jan31[1]);
        window->link.txtterm.clear();
        QFile::remove(path(QStringLiteral("lauf.txt")));

        // A controller's earlier request never makes the collection's window ask for "DUE5" as well.
        ms().graphicsRequested = true;
        serialSent.clear();
        QPointer<frmgrafick> w = openByCollection();
        EXPECT_FALSE(ms().graphicsRequested);
        QSignalSpy fetched(w->opendathol, &QPushButton::clicked);
        QSignalSpy started(w->download, &QPushButton::clicked);
        ms().autoCollectAwaitingConnect = false; // "CONNECT" came at once
        ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }));

        EXPECT_FALSE(ms().autoCollectDialPending);
        EXPECT_EQ(fetched.count(), 1);
        EXPECT_EQ(w->neudat->text(), QString::fromUtf8(c.newest[0]));
        EXPECT_EQ(w->neumon->text(), QString::fromUtf8(c.newest[1]));
        EXPECT_EQ(w->neujah->text(), QString::fromUtf8(c.newest[2]));
        EXPECT_EQ(w->cbodatstart->currentText(), QString::fromUtf8(c.start[0]));
        EXPECT_EQ(w->cbomonstart->currentText(), QString::fromUtf8(c.start[1]));
        EXPECT_EQ(w->cbojahrstart->currentText(), QString::fromUtf8(c.start[2]));
        EXPECT_EQ(w->cbodatstop->currentText(), QString::fromUtf8(c.stop[0]));
        EXPECT_EQ(w->cbomonstop->currentText(), QString::fromUtf8(c.stop[1]));
        EXPECT_EQ(w->cbojahrstop->currentText(), QString::fromUtf8(c.stop[2]));
        // The chart date before the download, which its end puts back (stored by the save as 15 March 2014).
        EXPECT_EQ(QDate(w->savedViewYear, w->savedViewMonth, w->savedViewDay), QDate(2014, 3, 15));
        EXPECT_EQ(w->newRecordCount, 0);
        EXPECT_EQ(terminal(), QStringLiteral("\r06:15:02 starte Download\r"));
        EXPECT_EQ(runLog(), QByteArray("06:15:02 starte Download\r\n\r\n\r\n"));
        EXPECT_FALSE(book.isLoaded()) << "reading the check box loads no window";
        EXPECT_FALSE(sentOnSerial().contains("DUE5"));
        EXPECT_TRUE(ms().captureMode) << "the download has begun";
        w->schließen->click();
        ASSERT_TRUE(gone(w));
    }
}

// An archive that already holds every day up to the stop (a second run on the same day): nothing is asked for, and
// the plant ends as a finished download with no new records: its lines, the save, the close and the hang-up.
TEST_F(CollectionTest, AnArchiveCompleteUpToTheStopAsksForNothing)
{
    struct Case {
        const char* label;
        bool untilYesterday;
        int lastDay; // of March 2014, complete on channel 1; today is the 15th
    };
    const Case cases[] = {{"complete up to today", false, 15}, {"until yesterday, complete up to yesterday", true, 14}};
    frmtelefon& book = frmtelefon::instance();
    // The hang-up loads the phone book, whose first load would initialise the modem.
    modemInitDoneEarlier();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        book.vortagcheckValue = c.untilYesterday;
        // The hang-up's load of the phone book read the entries anew from their file.
        select(file);
        writeArchive(file);
        setInFile(file, 0, 3, c.lastDay, 1, 1, 1);
        setInFile(file, 0, 3, c.lastDay, 96, 1, 2);
        const ino_t inode = kovartest::inodeOf(file);
        window->link.txtterm.clear();
        QFile::remove(path(QStringLiteral("lauf.txt")));
        serialSent.clear();
        QSignalSpy hangUp(&window->Timer20, &platform::FormTimer::tick);

        QPointer<frmgrafick> w = openByCollection();
        ms().autoCollectAwaitingConnect = false;
        ASSERT_TRUE(gone(w));
        EXPECT_EQ(terminal(),
                  QStringLiteral("\r06:15:02 starte Download\r\r06:15:02 FERTIG! 0!!!!!!!!!! neue 1/4h-Daten \r"));
        EXPECT_TRUE(runLog().startsWith("06:15:02 starte Download\r\n\r\n\r\n06:15:02 FERTIG! 0 neue 1/4h-Daten   "))
            << runLog().toStdString();
        EXPECT_FALSE(ms().captureMode);
        EXPECT_FALSE(ms().autoCollectBusy);
        EXPECT_NE(kovartest::inodeOf(file), inode) << "the archive was saved";
        ASSERT_TRUE(waitUntil([&] { return hangUp.count() > 0; })) << "the line is hung up";
        EXPECT_FALSE(sentOnSerial().contains("DUE")) << "no request";
        EXPECT_FALSE(sentOnSerial().contains('\x01'));
    }
    book.vortagcheckValue = false;
}

TEST_F(CollectionTest, AConnectAfterTwoMinutesEndsTheWaitAndTheDownloadFollows)
{
    QPointer<frmgrafick> w = openByCollection();
    QSignalSpy started(w->download, &QPushButton::clicked);
    // 120 s on the window's clock after the wait began.
    QTimer::singleShot(platform::FormTimer::scaled(120000),
                       [] { kovar::moduleState().autoCollectAwaitingConnect = false; });
    bool choiceOff = false;
    ASSERT_TRUE(duringConnectWait([&] { choiceOff = !w->neupfad->isEnabled(); }));
    EXPECT_TRUE(choiceOff) << "no other file while the opening waits";
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }, 30000));
    EXPECT_EQ(terminal(), QStringLiteral("\r06:15:02 starte Download\r"));
    EXPECT_FALSE(runLog().contains("KEIN CONNECT"));
}

TEST_F(CollectionTest, WithoutConnectTheWindowReportsItSavesAndCloses)
{
    kovartest::ScopedTimeScale faster(0.005);
    const ino_t inode = kovartest::inodeOf(file);
    QPointer<frmgrafick> w = openByCollection();
    QSignalSpy fetched(w->opendathol, &QPushButton::clicked);
    ASSERT_TRUE(gone(w)) << "300 s without CONNECT";

    EXPECT_EQ(terminal(), QStringLiteral("\r06:15:02 KEIN CONNECT\r"));
    EXPECT_EQ(runLog(), QByteArray("06:15:02 KEIN CONNECT\r\n\r\n\r\n"));
    EXPECT_NE(kovartest::inodeOf(file), inode) << "the archive was saved";
    EXPECT_EQ(fetched.count(), 0);
    EXPECT_FALSE(ms().autoCollectBusy);
    EXPECT_FALSE(ms().autoCollectDialPending);
}

TEST_F(CollectionTest, AClosingDuringTheConnectWaitEndsItWithoutReport)
{
    struct Case {
        const char* label;
        std::function<void(frmgrafick&)> close;
    };
    const Case cases[] = {
        {"the close box", [](frmgrafick& w) { w.close(); }},
        {"the collection's next plant", [](frmgrafick&) { kovar::archiveWindowHooks().unloadIfLoaded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ino_t inode = kovartest::inodeOf(file);
        ms().autoCollectLogOn = true;
        QPointer<frmgrafick> w = openByCollection();
        ASSERT_TRUE(duringConnectWait([&] { c.close(*w); }));
        ASSERT_TRUE(gone(w));
        EXPECT_NE(kovartest::inodeOf(file), inode) << "saved";
        EXPECT_FALSE(ms().autoCollectBusy);
        EXPECT_TRUE(ms().autoCollectAwaitingConnect) << "the close leaves the scheduler's flags";
        QTest::qWait(platform::FormTimer::scaled(20000));
        EXPECT_TRUE(terminal().isEmpty()) << terminal().toStdString();
        EXPECT_TRUE(runLog().isEmpty()) << runLog().toStdString();
    }
}

// The program's end closes the collection's window as its close box would: the archive is saved.
TEST_F(CollectionTest, TheProgramsEndSavesTheArchiveOfTheWaitingWindow)
{
    const ino_t inode = kovartest::inodeOf(file);
    QPointer<frmgrafick> w = openByCollection();
    ASSERT_TRUE(duringConnectWait([&] { window->close(); }));
    ASSERT_TRUE(waitUntil([&] { return !endCalls.empty(); }));
    EXPECT_EQ(endCalls, std::vector<int>{0});
    ASSERT_TRUE(gone(w));
    EXPECT_NE(kovartest::inodeOf(file), inode);
    EXPECT_FALSE(terminal().contains(QStringLiteral("KEIN CONNECT")));
}

// The controller's request: Ctrl-A, at least 0.3 s, "DUE5" CR on the line; the echo is captured, and after the close
// the controller's text reaches the terminal window again.
class RequestTest : public GrafickTest {
protected:
    // `request` makes the request, over `line`, whose controller it gets.
    void requestOver(sim::Endpoint& line, sim::Recorder& sent, const std::function<void(sim::SimController&)>& request)
    {
        const QString file = path(QStringLiteral("nord.dat"));
        writeArchive(file);
        select(file);
        sim::SimController controller;
        sim::chain(line, {&controller});
        kovartest::ScopedTimeScale slower(0.5);
        sent.clear();
        window->link.txtterm.clear();

        const bool closed = withOpenedWindow([&] { request(controller); }, [&](frmgrafick& w) {
            EXPECT_TRUE(ms().graphicsRequested);
            EXPECT_TRUE(ms().archiveFormOpen);
            EXPECT_EQ(w.packetMode, 1);
            EXPECT_EQ(w.downloadPhase, 0);
            EXPECT_TRUE(ms().captureMode);
            EXPECT_FALSE(w.txtempf->isHidden());
            EXPECT_EQ(w.labstatus->text(), QStringLiteral("warte auf Rückmeldung"));
            EXPECT_TRUE(w.Timer4.enabled());
            EXPECT_FALSE(w.neupfad->isEnabled()) << "no other file while a download captures";
            EXPECT_TRUE(waitUntil([&] { return w.txtempfBytes().contains("DUE5\r\n"); }));
            EXPECT_TRUE(waitUntil([&] { return w.txtempf->toPlainText().contains(QStringLiteral("DUE5")); }));
            // Remote operation, in which the request came over TCP/IP, has ended meanwhile.
            window->link.connection(kovar::LinkLine::Tcp).remoteSwitchedOff();
            w.schließen->click();
        });
        ASSERT_TRUE(closed);

        ASSERT_EQ(sent.bytes(), QByteArray("\x01" "DUE5\r"));
        // A wait of 3 ticks (0.3 s, here 150 ms) between the sending of Ctrl-A and that of the command (a millisecond
        // for the rounding of the two times).
        EXPECT_GE(sent.gap(0, 1), 149) << sent.dump().toStdString();
        EXPECT_FALSE(terminal().contains(QStringLiteral("DUE5")));
        EXPECT_FALSE(ms().captureMode);
        EXPECT_FALSE(ms().archiveFormOpen);
        EXPECT_TRUE(ms().graphicsRequested) << "the close leaves the request as it is";

        controller.send("nach dem Schliessen");
        EXPECT_TRUE(waitUntil([&] { return terminal().contains(QStringLiteral("nach dem Schliessen")); }));
    }
};

// The plant asks during remote operation over TCP/IP: ESC ESC "q".
TEST_F(RequestTest, OverTcpAsThePlantAsks)
{
    ASSERT_TRUE(connectSocket());
    requestOver(plant, tcpSent, [this](sim::SimController& controller) {
        window->link.fields.lines.startRemote(kovar::LinkLine::Tcp);
        controller.send(sim::ScreenWriter().requestDownload());
    });
}

// The window's request goes out on the serial line as well.
TEST_F(RequestTest, OverTheSerialLine)
{
    requestOver(pty, serialSent, [this](sim::SimController&) {
        ms().graphicsRequested = true;
        window->mnugrafick_Click();
    });
}

} // namespace
