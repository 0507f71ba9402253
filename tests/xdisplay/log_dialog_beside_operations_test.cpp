// The LOG dialog, asked for by the controller on COM1 (ESC ESC "R" in remote operation) or chosen in the menu by keys,
// while an operation on the other line waits: the operation goes on to its end beside the open dialog, and the LOG
// opens once the dialog is answered, by keys through the X server.
//
// - A collection run through the operator's modem pool: the dialog comes right after the first plant's download, as
//   the hang-up after it has begun. The pool modem gets the whole hang-up, and the second plant is collected, while
//   the dialog stays open. (The remote operation is COM1's: the pool's hang-up sends no "E" to end it.)
// - A stream of 20 MB to a plant over TCP/IP: the stream runs to its Ctrl-D while the dialog stays open.
#include "xdisplay/XFrameFixture.h"

#include "phonebook/CollectedModemPlant.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/ModemPool.h"
#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"

#include "transfer/frmCancelSend.h"

#include "support/DialogDeadline.h"
#include "support/FileChecks.h"
#include "support/TimeScale.h"
#include "support/WindowWatch.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/Handlers.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using kovar::Variant;
using kovartest::RealDialogs;
using kovartest::EveryPass;
using kovartest::keysInto;
using kovartest::waitUntil;

namespace {

const QByteArray kLogRequest = "\x1b\x1bR";

// The LOG dialog, while it is shown.
QFileDialog* logDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->windowTitle() == "LOG-Datei öffnen")
            return d;
    return nullptr;
}

// Types `text` into the focused field of `window` in place of what it holds, and confirms it with Return.
void typeInto(const QWidget& window, const QString& text)
{
    // (xdotool's "type" takes every argument after it as text: the Return goes in a run of its own.)
    kovartest::xdotool(keysInto(window, {QStringLiteral("ctrl+a")})
                       + QStringList{QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
    kovartest::xdotool(keysInto(window, {QStringLiteral("Return")}));
}

class LogDialogBesideTest : public kovartest::XFrameTest {
protected:
    void SetUp() override
    {
        XFrameTest::SetUp();
        sim::chain(pty, {&com1});
    }

    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        if (frmtelefon::exists())
            frmtelefon::instance().Timer2.setEnabled(false);
        XFrameTest::TearDown();
    }

    // The controller on COM1 switches the terminal to its remote display, as after "FERNBED".
    void remoteOperationOnCom1(frmTerminal& w)
    {
        pty.send("*FERNBED\r\n");
        ASSERT_TRUE(waitUntil([&] { return w.link.fields.remoteActive(); }));
    }

    // Types the LOG's name into the open dialog and confirms it; waits until the LOG is open.
    void answerLogDialog(frmTerminal& w, const QString& path)
    {
        QFileDialog* dialog = logDialog();
        ASSERT_NE(dialog, nullptr);
        typeInto(*dialog, path);
        ASSERT_TRUE(waitUntil([&] { return w.link.log.isOpen(); }, 30000)) << "the LOG did not open";
        EXPECT_EQ(platform::hostPath(w.link.log.fileName()), path);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(waitUntil([] { return platform::suspendedHandlers() == 0; })) << "the dialog's handler went on";
    }

    // Slow enough for a user's keys inside the pauses of a hang-up or a stream.
    kovartest::ScopedTimeScale slower{0.5};
    kovartest::DialogDeadline deadline{std::chrono::seconds(150)};
    sim::SimController com1;
};

// --- the collection run through the modem pool ----------------------------------------------------------------------

class CollectionRunBesideTheLogDialogTest : public LogDialogBesideTest {
protected:
    void SetUp() override
    {
        LogDialogBesideTest::SetUp();
        pool = std::make_unique<sim::ModemPool>(QList<quint16>{0, 0});
        pool->modem(0).config().connectDelayMs = 20;
        config.initDelayMs = 300;
        config.initRetryMs = 800;
        config.gapMs = 20;
        player = std::make_unique<sim::DownloadPlayer>(pool->controller(0), config);
        QObject::connect(&pool->modem(0), &sim::HayesModem::connectedToPlant, player.get(),
                         &sim::DownloadPlayer::reset);
        poolSent.attach(pool->endpoint(0));
        qputenv("KOVAR_POOL_HOST", "127.0.0.1");
        qputenv("KOVAR_TCP23", QByteArray::number(pool->port(0)));
        qputenv("KOVAR_TCP24", QByteArray::number(pool->port(1)));

        frmTerminal& w = showWithPortOpen();
        modemInitDoneEarlier();
        kovartest::dialSettings(0, true);
        kovar::resetPhoneBook();
        kovartest::markCollectedModemPlant(home.path(), 1, "Anlage Nord", "0531123", QStringLiteral("nord.dat"));
        kovartest::markCollectedModemPlant(home.path(), 2, "Anlage West", "0531456", QStringLiteral("west.dat"));
        ASSERT_TRUE(kovartest::storePhoneBook(home.path()));
        platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
        ASSERT_NO_FATAL_FAILURE(remoteOperationOnCom1(w));
    }

    void TearDown() override
    {
        LogDialogBesideTest::TearDown();
        kovar::resetPhoneBook();
        for (const char* name : {"KOVAR_POOL_HOST", "KOVAR_TCP23", "KOVAR_TCP24"})
            qunsetenv(name);
    }

    // Arms the run in the phone book's start panel; `onFirstHangUp` runs inside the wait that follows the first "+++"
    // of the hang-up after the first plant's download.
    void runWith(std::function<void()> onFirstHangUp)
    {
        // What the terminal had sent to the pool modem when the dialog appeared, and whether the dialog was open at the
        // hang-up's "ATH". (What the pool has read lags behind while its reading is paused.)
        watch.emplace([this] {
            if (!poolWhenTheDialogOpened && logDialog())
                poolWhenTheDialogOpened = sentToThePool;
            const QByteArray sinceTheDownload = sentToThePool.mid(sentToThePool.indexOf('\b'));
            if (downloadEnded && !dialogOpenAtAth && sinceTheDownload.contains("ATH"))
                dialogOpenAtAth = logDialog() != nullptr;
        });
        frmTerminal& w = *window;
        QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &context,
                         [this, step = std::move(onFirstHangUp)](const QByteArray& piece) {
                             sentToThePool += piece;
                             if (piece.contains('\b'))
                                 downloadEnded = true;
                             if (!downloadEnded || stepRan || piece != "+++")
                                 return;
                             stepRan = true;
                             // The pool modem takes the "+++" only once the dialog is open, however long the keys
                             // take to open it: the hang-up waits for its answer until then.
                             pool->endpoint(0).setReadingPaused(true);
                             QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
                         });
        QObject::connect(&w.Timer5, &platform::FormTimer::tick, &context, [this, &w] {
            if (!stepRan || !modemHeld)
                return;
            if (logDialog() || giveUp.hasExpired()) {
                modemHeld = false;
                pool->endpoint(0).setReadingPaused(false);
                return;
            }
            if (w.waitTicks.value() < 5)
                w.waitTicks.setValue(5);
        });
        frmtelefon& book = openPhoneBook();
        ASSERT_TRUE(book.telnet->isChecked());
        book.comautohol->click();
        book.comstart->click();
    }

    bool runEnded() const
    {
        return window->link.txtterm.text().contains(QStringLiteral("Ende automatische Datenabholung"));
    }

    // Both plants collected, the first plant hung up whole, and all of it while the dialog stayed open.
    void expectTheRunWentOnBesideTheDialog()
    {
        ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000))
            << sim::Recorder::readable(poolSent.bytes()).toStdString();
        ASSERT_TRUE(poolWhenTheDialogOpened.has_value()) << "the LOG dialog never opened";
        const QByteArray before = *poolWhenTheDialogOpened;
        const qsizetype firstEnd = before.indexOf('\b');
        ASSERT_GE(firstEnd, 0) << "the dialog opened after the first download";
        EXPECT_FALSE(before.mid(firstEnd).contains("ATH")) << "the dialog opened during the hang-up";

        const QByteArray pool = poolSent.bytes();
        const QByteArray hangUp = pool.mid(pool.indexOf('\b'));
        const qsizetype escape = hangUp.indexOf("+++");
        const qsizetype ath = hangUp.indexOf("ATH\r");
        EXPECT_TRUE(escape >= 0 && ath > escape) << sim::Recorder::readable(hangUp).toStdString();
        EXPECT_FALSE(hangUp.left(escape).contains('E')) << "COM1's remote operation is not ended through the pool";
        ASSERT_TRUE(dialogOpenAtAth.has_value());
        EXPECT_TRUE(*dialogOpenAtAth) << "the ATH went out while the dialog was open";
        EXPECT_TRUE(hangUp.mid(ath).toLower().contains("atd0531456")) << "the second plant was dialled after it";
        EXPECT_EQ(window->link.txtterm.text().count(QStringLiteral(" FERTIG! ")), 2);
        EXPECT_NE(logDialog(), nullptr) << "the dialog is still open at the run's end";
    }

    std::unique_ptr<sim::ModemPool> pool;
    sim::DownloadPlayer::Config config;
    std::unique_ptr<sim::DownloadPlayer> player;
    sim::Recorder poolSent;
    QByteArray sentToThePool;
    QObject context;
    bool downloadEnded = false;
    bool stepRan = false;
    bool modemHeld = true;
    QDeadlineTimer giveUp{120000};
    std::optional<QByteArray> poolWhenTheDialogOpened;
    std::optional<bool> dialogOpenAtAth;
    std::optional<EveryPass> watch;
};

TEST_F(CollectionRunBesideTheLogDialogTest, TheControllersLogRequestLetsTheRunHangUpAndGoOn)
{
    frmTerminal& w = *window;
    RealDialogs real(*dialogs);
    serialSent.clear();
    runWith([this] { pty.send(kLogRequest); });
    ASSERT_NO_FATAL_FAILURE(expectTheRunWentOnBesideTheDialog());
    EXPECT_FALSE(serialSent.contains("\r")) << "the controller's answer waits for the dialog's";

    const QString path = home.filePath(QStringLiteral("sammlung.log"));
    ASSERT_NO_FATAL_FAILURE(answerLogDialog(w, path));
    // The request is answered on the line it came on.
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("\r"); }));
}

TEST_F(CollectionRunBesideTheLogDialogTest, TheMenusLogDialogLetsTheRunHangUpAndGoOn)
{
    frmTerminal& w = *window;
    RealDialogs real(*dialogs);
    // "Datei" > "LOG-Datei öffnen..." by keys, in the main window.
    runWith([&w] { kovartest::xdotool(keysInto(w, {QStringLiteral("alt+d"), QStringLiteral("f")})); });
    ASSERT_NO_FATAL_FAILURE(expectTheRunWentOnBesideTheDialog());

    ASSERT_NO_FATAL_FAILURE(answerLogDialog(w, home.filePath(QStringLiteral("menu.log"))));
}

// --- a stream over TCP/IP ----------------------------------------------------------------------------------------------

class StreamBesideTheLogDialogTest : public LogDialogBesideTest {
protected:
    void SetUp() override
    {
        LogDialogBesideTest::SetUp();
        sim::chain(plant, {&plantController});
        streams.idleMs = 300;
    }

    sim::SimController plantController;
    sim::StreamReceiver streams{plantController};
};

TEST_F(StreamBesideTheLogDialogTest, TheStreamRunsToItsCtrlDWhileTheDialogStaysOpen)
{
    constexpr qsizetype kSize = 20 * 1024 * 1024;
    frmTerminal& w = showWithPortOpen();
    ASSERT_TRUE(connectSocket());
    ASSERT_NO_FATAL_FAILURE(remoteOperationOnCom1(w));
    const QString file = home.filePath(QStringLiteral("gross.txt"));
    const QByteArray content = kovartest::writeLetterFile(file, kSize);
    RealDialogs real(*dialogs);

    // A megabyte into the stream, the controller on COM1 asks for a LOG.
    bool asked = false;
    std::optional<qsizetype> streamedWhenTheDialogOpened;
    std::optional<bool> dialogOpenAtTheEnd;
    const EveryPass watch([&] {
        const sim::StreamReceiver::Stream* s = streams.last();
        if (!asked && s && s->data.size() >= 1024 * 1024) {
            asked = true;
            pty.send(kLogRequest);
        }
        if (!streamedWhenTheDialogOpened && logDialog())
            streamedWhenTheDialogOpened = s ? s->data.size() : 0;
        if (!dialogOpenAtTheEnd && s && s->end != sim::StreamReceiver::End::Open)
            dialogOpenAtTheEnd = logDialog() != nullptr;
    });

    // "Entwicklung" > "Datei *.*  >  ed.test senden" by keys, the file typed into its dialog.
    kovartest::whenShownModally<QFileDialog>([&](QFileDialog& d) {
        EXPECT_TRUE(kovartest::waitForShown(&d, true));
        typeInto(d, file);
    });
    serialSent.clear();
    QStringList keys = {QStringLiteral("alt+e")};
    for (int i = 0; i < 6; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    kovartest::xdotool(keysInto(w, keys));

    ASSERT_TRUE(waitUntil([&] { return dialogOpenAtTheEnd.has_value(); }, 120000)) << "the stream did not end";
    const sim::StreamReceiver::Stream* s = streams.last();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->target, QByteArray("/ed/test"));
    EXPECT_EQ(s->end, sim::StreamReceiver::End::CtrlD);
    EXPECT_TRUE(s->data == content) << "streamed " << s->data.size() << " of " << content.size() << " bytes";
    ASSERT_TRUE(streamedWhenTheDialogOpened.has_value()) << "the LOG dialog never opened";
    EXPECT_LT(*streamedWhenTheDialogOpened, kSize) << "the dialog opened in the middle of the stream";
    EXPECT_TRUE(*dialogOpenAtTheEnd) << "the stream ended while the dialog was open";

    // The dialog cancelled: no LOG, and the request answered on its line.
    QFileDialog* dialog = logDialog();
    ASSERT_NE(dialog, nullptr);
    kovartest::xdotool(keysInto(*dialog, {QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([] { return platform::suspendedHandlers() == 0 && !logDialog(); }));
    EXPECT_FALSE(w.link.log.isOpen());
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("\r"); }));
}

} // namespace
