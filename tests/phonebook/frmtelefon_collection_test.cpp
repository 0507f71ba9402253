// The phone book's side of the automatic collection on a real main window: an entry's collection mode, the start
// panel, arming a run, "Abbruch", a run whose plant has no archive, and a run armed while a connection is open or
// seems to be (and a close of the program while the run ends it).
#include "support/ConnectionMoves.h"
#include "CollectedModemPlant.h"

#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"

#include "archive/frmgrafick.h"
#include "phonebook/frmtelefon.h"

#include "archive/OpenArchive.h"
#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"
#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"

#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"
#include "support/WindowWatch.h"
#include "support/XDisplay.h"

#include "platform/ScreenFit.h"
#include "platform/System.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using kovar::Variant;
using kovartest::waitForPlaced;
using kovartest::waitUntil;
using platform::MsgResult;

namespace {

const QByteArray kStars(44, '*');
const QByteArray kDashes(44, '-');

class CollectionPanelTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        drives = home.filePath(QStringLiteral("drives"));
        logFolder = drives + QStringLiteral("/s/Eigene Dateien/kovar/Viertelstundendaten/log");
        ASSERT_TRUE(QDir().mkpath(logFolder));
        qputenv("KOVAR_DRIVES", QFile::encodeName(drives));
        kovar::resetPhoneBook();
        ASSERT_TRUE(startWithPortOpen());
        kovar::settings().terminal.firstVisibleEntry = Variant::fromInteger(0);
        kovar::settings().terminal.selectedRow = -1;
        auto entry = [](int index, const char* name, int mode, const QString& archive) {
            kovar::PhoneBookRecord& r = kovar::phoneBook()[std::size_t(index)];
            r.Name = Variant::fromBytes(name);
            r.Number = Variant::fromBytes("0531 123");
            r.CollectMode = int16_t(mode);
            r.QuarterHourFile = Variant::fromText(archive);
        };
        entry(1, "Anlage Nord", 0, QString());
        entry(2, "Anlage S\xfc" "d", 8, home.filePath(QStringLiteral("fehlt.dat")));
        const QString ost = home.filePath(QStringLiteral("ost.dat"));
        kovartest::writeNewArchive(ost, 30, 2014, QDate(2014, 3, 15));
        entry(4, "Anlage Ost", 8, ost);
        ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                              kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook())));
        kovar::resetPhoneBook();
        platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
    }
    void TearDown() override
    {
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_DRIVES");
    }

    static void press(QWidget* target, Qt::MouseButton button)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(4, 4), target->mapToGlobal(QPointF(4, 4)), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    static kovar::PhoneBookRecord& record(int index) { return kovar::phoneBook()[std::size_t(index)]; }
    QString logFile() const { return logFolder + QStringLiteral("/log140315_0615.txt"); }

    QString drives;
    QString logFolder;
};

TEST_F(CollectionPanelTest, TheRowIconSetsTheEntrysCollectionMode)
{
    frmtelefon& book = openPhoneBook();
    press(book.viertthumb[1], Qt::LeftButton);
    EXPECT_EQ(kovar::moduleState().selectedEntryIndex, 1);
    EXPECT_EQ(frmtelefon::backColor(book.nam1[1]), QColor(255, 0, 0));
    EXPECT_TRUE(book.picdownload->isVisible());
    EXPECT_TRUE(book.optuebertrag[1]->isChecked()) << "collected by hand";
    book.optuebertrag[0]->click();
    EXPECT_EQ(record(1).CollectMode, 8);
    book.closedathol->click();
    EXPECT_FALSE(book.picdownload->isVisible());

    // Any other button toggles the mode at once.
    press(book.viertthumb[2], Qt::RightButton);
    EXPECT_EQ(kovar::moduleState().selectedEntryIndex, 2);
    EXPECT_EQ(record(2).CollectMode, 0);
    EXPECT_FALSE(book.picdownload->isVisible());
    press(book.viertthumb[2], Qt::RightButton);
    EXPECT_EQ(record(2).CollectMode, 8);
}

// The user has typed a caller name and works in a row's name when he opens that row's collection-mode panel and
// closes it with its "OK": the focus goes back to the row's name, so the next key goes there, and the caller name
// keeps its text.
TEST_F(CollectionPanelTest, ClosingTheCollectionModePanelGivesTheFocusBack)
{
    frmtelefon& book = openPhoneBook();
    ASSERT_TRUE(kovartest::showActive(*book.form()));
    QTest::mouseClick(book.txtanrufer, Qt::LeftButton);
    book.txtanrufer->clear();
    QTest::keyClicks(book.txtanrufer, QStringLiteral("Svc Kaminski"));
    QTest::mouseClick(book.nam1[1], Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), book.nam1[1]);

    press(book.viertthumb[1], Qt::LeftButton);
    ASSERT_TRUE(book.picdownload->isVisible());
    QTest::mouseClick(book.closedathol, Qt::LeftButton);
    ASSERT_FALSE(book.picdownload->isVisible());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, Qt::Key_X);

    EXPECT_EQ(book.txtanrufer->text(), QStringLiteral("Svc Kaminski"));
    EXPECT_EQ(focus, book.nam1[1]);
    EXPECT_TRUE(book.nam1[1]->text().contains(u'x')) << book.nam1[1]->text().toStdString();
}

TEST_F(CollectionPanelTest, TheStartPanel)
{
    frmtelefon& book = openPhoneBook();
    book.comautohol->click();
    EXPECT_TRUE(book.picdownl->isVisible());
    EXPECT_EQ(book.labstartdat->text(), QStringLiteral("15.03.2014"));
    EXPECT_EQ(book.labstartuhr->text(), QStringLiteral("06:15"));
    EXPECT_EQ(book.txtstartnr->text(), QStringLiteral("1"));
    EXPECT_EQ(book.txtstopnr->text(), QStringLiteral("2000"));
    EXPECT_EQ(book.labanz->text(), QStringLiteral("2"));
    EXPECT_EQ(book.Label19->text(), QStringLiteral("Projekte für autom. Abholung geplant"));

    for (int i = 0; i < 17; ++i)
        book.comdatplus->click();
    EXPECT_EQ(book.labstartdat->text(), QStringLiteral("01.04.2014"));
    book.comdatminus->click();
    EXPECT_EQ(book.labstartdat->text(), QStringLiteral("31.03.2014"));
    for (int i = 0; i < 20; ++i)
        book.comuhrplus->click();
    EXPECT_EQ(book.labstartuhr->text(), QStringLiteral("23:15")) << "no further than 23";
    for (int i = 0; i < 25; ++i)
        book.comuhrminus->click();
    EXPECT_EQ(book.labstartuhr->text(), QStringLiteral("00:15")) << "no further than 0";

    // The check boxes are what the download reads.
    book.vortagcheck->click();
    book.viertelcheck->click();
    EXPECT_TRUE(kovar::collectUntilYesterday());
    EXPECT_TRUE(kovar::collectQuarterHourPackets());
    book.viertelcheck->click();
    EXPECT_FALSE(kovar::collectQuarterHourPackets());
}

TEST_F(CollectionPanelTest, ArmingRefusesIndexNumbersThatAreNoWholeNumbers)
{
    frmtelefon& book = openPhoneBook();
    book.comautohol->click();
    kovar::settings().network.autoCollectIndex = Variant::fromInteger(9);
    for (const char* text : {"1,5", "40000", "", "eins"}) {
        SCOPED_TRACE(text);
        book.txtstopnr->setText(QString::fromLatin1(text));
        dialogs->expectMessage(QStringLiteral("Fehlerhafte Eingabe!"), MsgResult::OK);
        book.comstart->click();
        EXPECT_FALSE(book.Timer2.enabled());
        EXPECT_TRUE(book.comstart->isEnabled());
        EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 9) << "nothing armed";
        EXPECT_FALSE(QFile::exists(logFile()));
    }

    // A start in an hour: the run is armed, the log begun, and the run waits with its label moving.
    book.txtstopnr->setText(QStringLiteral(" -3 "));
    book.comuhrplus->click();
    book.comstart->click();
    EXPECT_TRUE(book.Timer2.enabled());
    EXPECT_FALSE(book.Timer99.enabled());
    for (QPushButton* b : {book.comstart, book.comdatplus, book.comdatminus, book.comuhrplus, book.comuhrminus})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 0);
    EXPECT_EQ(kovartest::fileBytes(logFile()), QByteArray("\r\nManueller Start 140315_0615\r\n"));
    EXPECT_EQ(book.scheduler.collectStopIndex, -3);
    ASSERT_TRUE(waitUntil([&] { return book.labzustand->text() == QStringLiteral("warte"); }));
    EXPECT_EQ(book.labzustand->pos(), QPoint(300 + 2 * 2, 70 + 2 * 15));
    EXPECT_EQ(book.labuhr->text(), QStringLiteral("06:15:02"));
    EXPECT_EQ(book.scheduler.startState, 0);
}

TEST_F(CollectionPanelTest, OnALaptopScreenTheStartPanelShowsWholeAndAClickOnOkArmsTheRun)
{
    platform::keepWindowsOnScreen();
    platform::setScreenSize(QSize(1280, 800));
    frmtelefon& book = openPhoneBook();
    // Left alone the phone book closes itself 6 s after its load on the tests' time scale; here it waits for the
    // window manager on what may be a busy machine.
    book.Timer99.setEnabled(false);
    QDialog* view = book.form();
    // A window manager places and frames the window in its own time.
    ASSERT_TRUE(waitForPlaced(view));
    const QSize closed = view->size();
    // With the collection-mode panel of a row open as well.
    press(book.viertthumb[1], Qt::LeftButton);
    book.comautohol->click();
    ASSERT_TRUE(waitForPlaced(view));
    EXPECT_TRUE(platform::availableScreenArea().contains(view->frameGeometry()));
    EXPECT_EQ(platform::windowScrollArea(*view), nullptr) << "nothing to scroll";
    for (QPushButton* b : {book.comstart, book.abbruch}) {
        const QRect onWindow(b->mapTo(view, QPoint(0, 0)), b->size());
        EXPECT_TRUE(view->rect().contains(onWindow)) << b->objectName().toStdString();
        EXPECT_EQ(view->childAt(onWindow.center()), b) << b->objectName().toStdString();
    }

    // A click where the window shows "OK".
    const QPoint at = book.comstart->mapTo(view, book.comstart->rect().center());
    QWidget* hit = view->childAt(at);
    ASSERT_TRUE(hit);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(view, at));
    EXPECT_TRUE(book.Timer2.enabled()) << "armed";
    EXPECT_FALSE(book.comstart->isEnabled());

    // Closed again, the panels give their room back.
    book.abbruch->click();
    book.closedathol->click();
    EXPECT_TRUE(waitUntil([&] { return view->size() == closed; })) << view->width() << " x " << view->height();
}

TEST_F(CollectionPanelTest, AbbruchStopsTheRunAndTheWindowGoesOn)
{
    frmtelefon& book = openPhoneBook();
    book.comautohol->click();
    book.txtstartnr->setText(QStringLiteral("4"));
    book.comstart->click();
    // Once the entry is dialled ("Abbruch" is pressed from inside the window's wait for the connection, as the user
    // would).
    QPointer<frmgrafick> w;
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed || book.scheduler.dialStep != 2)
            return;
        pressed = true;
        EXPECT_EQ(kovar::moduleState().selectedEntryIndex, 4);
        EXPECT_TRUE(kovar::moduleState().autoCollectBusy);
        w = frmgrafick::loaded();
        book.abbruch->click();
        EXPECT_FALSE(book.Timer2.enabled());
        EXPECT_FALSE(book.picdownl->isVisible());
        const kovar::ModuleState& ms = kovar::moduleState();
        EXPECT_FALSE(ms.autoCollectBusy || ms.autoCollectDialPending || ms.autoCollectAwaitingConnect);
        EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 4) << "kept";
    });
    poll.start(1);
    ASSERT_TRUE(waitUntil([&] { return pressed; }, 30000));
    ASSERT_TRUE(w);

    // The window goes on with its entry: nobody answers its download, and it still has the line hung up.
    ASSERT_TRUE(waitUntil([&] { return !w || w->closed(); }, 30000));
    EXPECT_TRUE(window->link.txtterm.text().contains(QStringLiteral("ABBRUCH (Timeout)")));
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("+++"); }, 30000)) << "the hang-up a second later";
    EXPECT_FALSE(kovartest::fileBytes(logFile()).contains("Ende automatische")) << "no end entry";
}

// The walk takes the entry whose archive is missing: its window reports it and closes, and nothing is dialled; the
// run then ends.
TEST_F(CollectionPanelTest, APlantWithoutArchiveIsNotDialled)
{
    frmtelefon& book = openPhoneBook();
    book.comautohol->click();
    book.txtstopnr->setText(QStringLiteral("3"));
    book.comstart->click();
    ASSERT_TRUE(waitUntil([&] { return book.scheduler.startState == 2; }, 30000));
    EXPECT_FALSE(sentOnSerial().toLower().contains("atd"));
    EXPECT_EQ(window->Winsock1.state(), platform::TcpSocket::Closed);
    EXPECT_TRUE(window->link.txtterm.text().contains(QStringLiteral("06:15:02 DATEI EXISTIERT NICHT!!!")));
    EXPECT_FALSE(book.isLoaded()) << "the phone book closed at the end";
    EXPECT_EQ(kovartest::fileBytes(logFile()),
              "\r\nManueller Start 140315_0615\r\n" + kStars + "\r\n06:15:02 Start automatische Datenabholung  \r\n"
                  + kStars + "\r\n\r\n\r\n" + kDashes + "\r\n06:15:02 lade Datei von:  Anlage S\xfc" "d\r\n\r\n\r\n"
                  + "06:15:02 DATEI EXISTIERT NICHT!!!\r\n\r\n\r\n" + kStars
                  + "\r\n06:15:02 Ende automatische Datenabholung  \r\n" + kStars + "\r\n\r\n\r\n");
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(), 0);
    EXPECT_TRUE(kovar::settings().network.autoCollectLogPath.toString().isEmpty());
}

// A run owns the line from its start: in the pause after an entry no remote operation starts and the visualisation's
// request waits. At its end, or at "Abbruch", it gives the line back: remote operation starts again and the waiting
// request goes out.
TEST_F(CollectionPanelTest, TheRunOwnsTheLineUntilItsEndOrAbbruch)
{
    for (const bool abbruch : {false, true}) {
        SCOPED_TRACE(abbruch ? "Abbruch in the pause" : "the run's end");
        frmTerminal& w = *window;
        w.link.fields.visLinkActive = true; // a visualisation is fed
        frmtelefon& book = openPhoneBook();
        book.comautohol->click();
        book.txtstopnr->setText(QStringLiteral("3"));
        book.comstart->click();

        // In the pause after entry 2, whose window reported its missing archive and closed.
        bool inPause = false;
        bool timer4InPause = true;
        QByteArray sentInPause;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const kovar::ModuleState& ms = kovar::moduleState();
            if (inPause || book.scheduler.startState != 1 || book.scheduler.pauseTicks < 1 || ms.autoCollectBusy)
                return;
            inPause = true;
            w.startTimer4(kovar::selectedLine());
            timer4InPause = w.Timer4.enabled();
            w.Timer4.setEnabled(false);
            w.visualisation.txttoterm_Change("neuanf");
            sentInPause = sentOnSerial();
            if (abbruch)
                book.abbruch->click();
        });
        poll.start(1);
        ASSERT_TRUE(waitUntil([&] { return inPause && (abbruch || book.scheduler.startState == 2); }, 30000));
        poll.stop();
        EXPECT_FALSE(timer4InPause) << "remote operation started into the run";
        EXPECT_EQ(sentInPause, QByteArray()) << "the request went into the run";

        EXPECT_TRUE(waitUntil([&] { return serialSent.contains("v"); })) << "the waiting request";
        EXPECT_EQ(sentOnSerial(), QByteArray("v"));
        w.startTimer4(kovar::selectedLine());
        EXPECT_TRUE(w.Timer4.enabled());
        w.Timer4.setEnabled(false);
        if (abbruch) {
            EXPECT_EQ(book.scheduler.startState, 1) << "stopped where it was";
        }
        book.Timer2.setEnabled(false);
        w.link.fields.visLinkActive = false;
    }
}

// The collection's side: a modem entry dialled by hand is on line when the user arms a run; the run ends that
// connection as the hang-up key does (the escape and "ATH") before its first dial, so that no dial string reaches the
// controller as data, and then collects the plant.
class CollectionOverAnOpenConnectionTest : public CollectionPanelTest {
protected:
    void SetUp() override
    {
        CollectionPanelTest::SetUp();
        modem.config().connectDelayMs = 20;
        // A modem that takes "+++" without guard times: the terminal keeps none before its first "+++".
        kovartest::modemWithPlant(pty, modem, controller);
        QObject::connect(&modem, &sim::Stage::toFarSide, [this](const QByteArray& bytes) { farSide += bytes; });
        config.initDelayMs = 300;
        config.initRetryMs = 800;
        config.gapMs = 20;
        player = std::make_unique<sim::DownloadPlayer>(controller, config);
    }

    // The player's times are real ones: its init block (0.3 s after the request) comes after the terminal's 0.8 s of
    // dropped input (80 ms here), and a retry (0.8 s later) still before the download's 16-s watchdog (1.6 s here),
    // however a busy machine stretches either.
    kovartest::ScopedTimeScale slower{0.1};
    sim::HayesModem modem;
    sim::SimController controller;
    sim::DownloadPlayer::Config config;
    std::unique_ptr<sim::DownloadPlayer> player;
    QByteArray farSide;
};

TEST_F(CollectionOverAnOpenConnectionTest, TheRunHangsUpBeforeItsFirstDial)
{
    frmTerminal& w = *window;
    kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
    kovar::settings().terminal.selectedRow = 1;
    kovar::settings().terminal.firstVisibleEntry = Variant::fromInteger(0);
    // Its newest day is complete: the run fetches today.
    ASSERT_TRUE(kovartest::storeCollectedModemPlant(home.path()));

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

// A run waits for the CONNECT of its modem plant on COM1 (the modem dials and never connects) while the user dials a
// TCP/IP plant from the phone book: that dial is refused while the run owns the line, so no connect of the socket can
// come and pass for the run's CONNECT. The run goes on waiting and gives its entry up without one.
class RunWaitingForItsConnectTest : public CollectionOverAnOpenConnectionTest {
protected:
    void SetUp() override
    {
        CollectionOverAnOpenConnectionTest::SetUp();
        modem.config().dialResult = sim::HayesModem::DialResult::Silent;
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
        kovar::resetPhoneBook();
        kovartest::markCollectedModemPlant(home.path(), 1, "Anlage Nord", "0531123", QStringLiteral("nord.dat"));
        kovar::PhoneBookRecord& r = kovar::phoneBook()[3];
        r.Name = Variant::fromBytes("Anlage Netz");
        r.Number = Variant::fromBytes("127.0.0.1");
        r.Remarks = Variant::fromBytes("port 1100");
        ASSERT_TRUE(kovartest::storePhoneBook(home.path()));
        qputenv("KOVAR_TCP1100", QByteArray::number(plant.port()));
    }
    void TearDown() override
    {
        CollectionOverAnOpenConnectionTest::TearDown();
        qunsetenv("KOVAR_TCP1100");
    }
};

TEST_F(RunWaitingForItsConnectTest, NoConnectOfTheSocketCanAnswerTheRunsWait)
{
    frmTerminal& w = *window;
    kovar::ModuleState& ms = kovar::moduleState();
    frmtelefon& book = openPhoneBook();
    book.comautohol->click();
    book.comstart->click();
    ASSERT_TRUE(waitUntil([&] {
        return book.scheduler.dialStep == 2 && ms.autoCollectAwaitingConnect && modem.lastDialled() == "0531123";
    }, 30000));

    // The user's "Wählen" on the TCP/IP plant, chosen in the phone book.
    dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
    ms.selectedEntryIndex = 3;
    book.Command1_Click();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_FALSE(plant.isOpen());
    EXPECT_NE(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    EXPECT_TRUE(ms.autoCollectAwaitingConnect);

    ASSERT_TRUE(waitUntil([&] { return w.link.txtterm.text().contains(QStringLiteral("KEIN CONNECT")); }, 60000))
        << w.link.txtterm.text().toStdString();
    EXPECT_FALSE(plant.isOpen());
    book.Timer2.setEnabled(false);
}

// Two modem plants marked for a run, each with an archive whose newest day is complete.
class TwoPlantRunTest : public CollectionOverAnOpenConnectionTest {
protected:
    void SetUp() override
    {
        CollectionOverAnOpenConnectionTest::SetUp();
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
        kovar::resetPhoneBook();
        kovartest::markCollectedModemPlant(home.path(), 1, "Anlage Nord", "0531123", QStringLiteral("nord.dat"));
        kovartest::markCollectedModemPlant(home.path(), 2, "Anlage West", "0531456", QStringLiteral("west.dat"));
        ASSERT_TRUE(kovartest::storePhoneBook(home.path()));
    }

    frmtelefon& startRun()
    {
        frmtelefon& book = openPhoneBook();
        book.comautohol->click();
        book.comstart->click();
        return book;
    }

    bool runEnded() const
    {
        return window->link.txtterm.text().contains(QStringLiteral("Ende automatische Datenabholung"));
    }
};

// The line holds the terminal's output (Xoff) after the first plant's download when the user closes the main window
// and answers the close's question "Abbrechen": the run goes on where it was (the second plant is dialled, the run
// reaches its end line), and its place in lan.par stays as it was, so that a later start could still resume it.
TEST_F(TwoPlantRunTest, ACloseAnsweredAbbrechenLeavesTheRunGoing)
{
    frmTerminal& w = *window;
    w.MSComm1.setHandshaking(1);
    frmtelefon& book = startRun();
    ASSERT_TRUE(waitUntil([&] { return player->finished(); }, 60000));
    pty.send("\x13");
    // The hang-up after the plant is held in the output.
    ASSERT_TRUE(waitUntil([&] { return w.MSComm1.outBufferCount() > 0; }, 30000));
    const int place = kovar::settings().network.autoCollectIndex.toInt(0);
    ASSERT_GT(place, 0);
    dialogs->expectMessage(QStringLiteral("Daten können nicht gesendet werden"), MsgResult::Abort);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(kovar::settings().network.autoCollectIndex.toInt(0), place);
    EXPECT_EQ(readStoredSettings().network.autoCollectIndex.toInt(0), place) << "lan.par as before the close";
    EXPECT_TRUE(book.Timer2.enabled());
    pty.send("\x11");

    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 60000)) << terminalText().toStdString();
    EXPECT_EQ(modem.lastDialled(), QByteArray("0531456")) << "the second plant was dialled";
    EXPECT_EQ(book.scheduler.startState, 2);
}

// "Abbruch" of a run while its plant's download still captures: the download keeps the line to its end, so nothing
// of the terminal's own goes into it meanwhile ("Modem initialisieren" is refused, the visualisation's "v" and
// remote operation wait); afterwards the line is free again.
TEST_F(TwoPlantRunTest, AbbruchLeavesTheLineToTheRunsDownloadUntilItsEnd)
{
    frmTerminal& w = *window;
    w.link.fields.visLinkActive = true;
    frmtelefon& book = startRun();
    bool stopped = false;
    bool timer4Started = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const kovar::ModuleState& ms = kovar::moduleState();
        if (stopped || !ms.captureMode || !ms.autoCollectBusy)
            return;
        stopped = true;
        book.abbruch->click();
        dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, MsgResult::OK);
        w.modinit_Click();
        w.startTimer4(kovar::selectedLine());
        timer4Started = w.Timer4.enabled();
        w.visualisation.txttoterm_Change("neuanf");
    });
    poll.start(1);
    ASSERT_TRUE(waitUntil([&] { return stopped && player->finished(); }, 60000));
    poll.stop();
    EXPECT_FALSE(timer4Started) << "remote operation started into the download";
    EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0; })) << "the modem initialisation was refused";
    // Afterwards the line is free. The waiting request went out once the download gave the line back, or the run's
    // hang-up of its plant took the line first and ended the connection the request was made on: a request made now
    // goes out in either case.
    const auto downloadEnded = [&] { return serialSent.bytes().indexOf('\x08') > 0; };
    ASSERT_TRUE(waitUntil([&] { return downloadEnded() && !kovar::ControllerOperationGate::instance().busy(); }, 30000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    w.visualisation.txttoterm_Change("neuanf");
    const QByteArray line = serialSent.bytes();
    const qsizetype end = line.indexOf('\x08');
    ASSERT_TRUE(waitUntil([&] { return serialSent.bytes().mid(end).contains('v'); }, 30000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();
    EXPECT_FALSE(line.left(end).contains("AT\r")) << sim::Recorder::readable(line).toStdString();
    EXPECT_FALSE(line.left(end).contains('v'));
    EXPECT_TRUE(player->finished()) << "the download ended whole";
    const QList<QByteArray>& commands = modem.commands();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const QByteArray& c) { return c.startsWith("ATD"); }),
              1)
        << "no further plant after the Abbruch";
    w.link.fields.visLinkActive = false;
}

// A run armed while a line may still seem open: a direct TCP/IP connection the user made is closed before the run's
// first dial and gets nothing of the run; a modem connection that ended with COM1's close is not hung up again (no
// escape, no "ATH" before the dial). Before the run has ended a connection it owns the line, and the start of remote
// operation a connect armed asks nothing then; a close of the program meanwhile ends the run there.
class RunOnAnOpenLineTest : public CollectionOverAnOpenConnectionTest {
protected:
    void SetUp() override
    {
        CollectionOverAnOpenConnectionTest::SetUp();
        sim::chain(plant, {&plantController});
        kovar::settings().terminal.remoteAutoStart = Variant::fromInteger(0);
        ASSERT_TRUE(kovartest::storeCollectedModemPlant(home.path()));
    }

    // A dial by hand, long ago as far as the terminal knows (its CONNECT asks nothing): the modem is on line.
    void modemConnectedByHand()
    {
        kovartest::dialledTicksAgo(1000);
        window->link.SendToController("ATD4711\r");
        ASSERT_TRUE(waitUntil([&] { return modem.mode() == sim::HayesModem::Mode::Online; }));
        ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\x11"); }));
    }

    sim::SimController plantController;
};

enum class Before { DirectTcpConnection, ModemConnectionEndedByClosingCom1 };

struct RunOnAnOpenLineCase {
    const char* name;
    Before before;

    friend void PrintTo(const RunOnAnOpenLineCase& c, std::ostream* os) { *os << c.name; }
};

class RunOnAnOpenLineCaseTest : public RunOnAnOpenLineTest,
                                public ::testing::WithParamInterface<RunOnAnOpenLineCase> {};

TEST_P(RunOnAnOpenLineCaseTest, TheRunDialsFirstOnALineWithNoConnectionOpen)
{
    const RunOnAnOpenLineCase& c = GetParam();
    frmTerminal& w = *window;
    frmtelefon& book = openPhoneBook();
    switch (c.before) {
    case Before::DirectTcpConnection:
        ASSERT_TRUE(connectSocket());
        break;
    case Before::ModemConnectionEndedByClosingCom1:
        ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
        w.mnuOpen_Click();
        ASSERT_FALSE(w.MSComm1.portOpen());
        w.mnuOpen_Click();
        ASSERT_TRUE(w.MSComm1.portOpen());
        // The modem drops the call as the port closes, as a modem set to follow the port does.
        modem.restart();
        break;
    }
    serialSent.clear();
    tcpSent.clear();
    // The socket as the run's dial finds it.
    bool socketOpenAtTheDial = false;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &w, [&](const QByteArray& bytes) {
        if (bytes.toLower().startsWith("atd"))
            socketOpenAtTheDial = w.Winsock1.state() != platform::TcpSocket::Closed;
    });

    book.comautohol->click();
    book.comstart->click();
    ASSERT_TRUE(waitUntil([&] { return book.scheduler.startState == 2; }, 60000))
        << sim::Recorder::readable(serialSent.bytes()).toStdString();

    const QByteArray run = serialSent.bytes();
    const qsizetype dial = run.indexOf("atd0531123\r");
    ASSERT_GE(dial, 0) << sim::Recorder::readable(run).toStdString();
    EXPECT_EQ(run.left(dial), QByteArray()) << "before the dial: " << sim::Recorder::readable(run).toStdString();
    EXPECT_FALSE(socketOpenAtTheDial) << "the run dialled beside an open TCP/IP connection";
    EXPECT_EQ(w.Winsock1.state(), platform::TcpSocket::Closed);
    EXPECT_EQ(tcpSent.bytes(), QByteArray()) << "sent into the TCP/IP connection";
    EXPECT_EQ(modem.lastDialled(), QByteArray("0531123"));
    EXPECT_TRUE(player->finished()) << "the run collected the plant";
}

// A connect armed the start of remote operation (Timer4), and before its tick a run fell due and owns the line (its
// hang-up of the open connection not yet under way). With the automatic start off, Timer4's question does not open
// inside the run, and nothing of a remote-operation start goes out.
TEST_F(RunOnAnOpenLineTest, TheRemoteOperationQuestionNeverOpensInsideARun)
{
    frmTerminal& w = *window;
    openPhoneBook();
    ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
    int timer4Ticks = 0;
    QObject::connect(&w.Timer4, &platform::FormTimer::tick, [&timer4Ticks] { ++timer4Ticks; });
    w.startTimer4(kovar::selectedLine());
    ASSERT_TRUE(w.Timer4.enabled());
    kovar::ControllerOperationGate::Hold run =
        kovar::ControllerOperationGate::instance().tryAcquire(kovar::CollectionScheduler::kHolder);
    ASSERT_TRUE(run.held());
    run.admitHangUps();
    ASSERT_TRUE(waitUntil([&] { return timer4Ticks >= 1 && !w.Timer4.enabled(); }));

    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_FALSE(serialSent.contains("FERNBED"));
}

// The program is closed while the run's first tick hangs up the connection the user left open (its wait for the
// modem's answer to the escape). The close goes through; the run takes no entry after it: no evaluation window, no
// dial, and the files keep the close's cleared collection, so that the next start resumes nothing.
TEST_F(RunOnAnOpenLineTest, ACloseDuringTheRunsHangUpEndsTheRunThere)
{
    frmTerminal& w = *window;
    frmtelefon& book = openPhoneBook();
    ASSERT_NO_FATAL_FAILURE(modemConnectedByHand());
    serialSent.clear();
    w.link.txtterm.clear();
    // The user's close comes as the first thing the hang-up's wait handles after its escape went out.
    const kovartest::OnceWritten close(w.MSComm1, "+++", [&w] { w.close(); });
    book.comautohol->click();
    book.comstart->click();
    ASSERT_TRUE(waitUntil([&] { return !endCalls.empty(); }, 60000));
    ASSERT_TRUE(close.ran);

    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("lade Datei von"))) << "the run took an entry";
    EXPECT_EQ(frmgrafick::loaded(), nullptr);
    EXPECT_FALSE(serialSent.bytes().toLower().contains("atd"));
    EXPECT_FALSE(book.Timer2.enabled());
    EXPECT_EQ(readStoredSettings().network.autoCollectIndex.toInt(-1), 0) << "the next start would resume the run";
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

// Through the operator's pool the hang-up after a collected plant (Timer20) ends in a pause before the socket to the
// pool closes. The run's pause may end at any moment of it (here: a tick of the run at every moment from the "ATH"
// on): the run waits for that hang-up to end and sends no hang-up of its own after it.
TEST_F(RunOnAnOpenLineTest, TheRunWaitsForTheHangUpAfterItsPlantThroughThePool)
{
    frmTerminal& w = *window;
    frmtelefon& book = openPhoneBook();
    ASSERT_TRUE(connectSocket());
    book.telnet->setChecked(true);
    // The plant's connection was made through the pool, as the run's dial made it.
    w.link.connection(kovar::LinkLine::Tcp).madeFor({}, kovar::ConnectionWay::PoolModem);
    // In the pause after entry 1, whose download has ended: the run walks on at its next tick.
    book.scheduler.arm(1, kovar::CollectionScheduler::kLastEntry);
    book.scheduler.startState = 1;
    book.scheduler.walkIndex = 1;
    int runTicks = 0;
    QTimer pauseEnds;
    pauseEnds.setInterval(1);
    QObject::connect(&pauseEnds, &QTimer::timeout, [&] {
        if (!tcpSent.contains("ATH\r") || book.scheduler.startState != 1)
            return;
        ++runTicks;
        book.Timer2_Timer();
    });
    pauseEnds.start();
    w.startTimer20(kovar::selectedLine());
    ASSERT_TRUE(waitUntil([&] { return book.scheduler.startState == 2; }, 30000));

    const QByteArray sent = tcpSent.bytes();
    EXPECT_GE(runTicks, 2);
    EXPECT_EQ(sent.count("ATH\r"), 1) << sim::Recorder::readable(sent).toStdString();
    EXPECT_FALSE(sent.mid(sent.indexOf("ATH\r")).contains("+++")) << sim::Recorder::readable(sent).toStdString();
    EXPECT_EQ(w.Winsock1.state(), platform::TcpSocket::Closed);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunOnAnOpenLineCaseTest,
    ::testing::Values(
        RunOnAnOpenLineCase{"DirectTcpConnection", Before::DirectTcpConnection},
        RunOnAnOpenLineCase{"ModemConnectionEndedByClosingCom1", Before::ModemConnectionEndedByClosingCom1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
