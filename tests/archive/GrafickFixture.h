#pragma once

#include "archive/ArchiveFile.h"
#include "archive/frmgrafick.h"

#include "UnloadWindow.h"

#include "shared/ArchiveWindowHooks.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace grafictest {

using kovartest::waitUntil;

inline const QString kUseAnyway = QStringLiteral("Sollen die Daten trotzdem verwendet werden?");
inline const QString kNotSaved = QStringLiteral("Aktueller Zustand wird nicht gespeichert!!");
inline const QString kYearPrompt = QStringLiteral("Startjahr der 1/4h-Aufzeichnung eingeben: (z.B.: 2009)");
inline const QString kChannelPrompt = QStringLiteral("Anzahl der Datenspuren eingeben (30,60,90,120 oder 150): ");
// A new 30-channel archive as this program writes it.
inline constexpr qint64 kNew30ChannelLength = 58108535;

// The main window on simulated lines (serial port 1 on a pty, a plant on TCP), a phone book in memory that counts as
// read from "telefon.par", a fixed clock, and the chart layer replaced by counters.
class GrafickTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
        ASSERT_TRUE(startWithPortOpen());
        serialSent.clear();

        kovar::resetPhoneBook();
        kovar::PhoneBookFileState& state = kovar::phoneBookFileState();
        state.phoneBookReadWhole = true;
        state.phoneBookReadPath = kovar::settings().terminal.phoneBookPath.toString();
        record(1).Name = kovar::Variant::fromText(QStringLiteral("Anlage Nord"));
        record(1).Number = kovar::Variant::fromText(QStringLiteral("0531 123"));
        record(2).Name = kovar::Variant::fromText(QStringLiteral("Anlage Süd"));
        record(2).QuarterHourFile = kovar::Variant::fromText(QStringLiteral("c:\\Daten\\sued.dat"));

        frmgrafick::Charts charts;
        charts.drawPeriodChart = [this](frmgrafick& w, const kovar::ChartView&) {
            ++redraws;
            locksSeen += w.redrawLock;
        };
        charts.evaluateFormulas = [this](frmgrafick&) { ++evaluations; };
        frmgrafick::registerCharts(charts);
    }

    void TearDown() override
    {
        unloadWithoutSaving();
        frmgrafick::registerCharts({});
        kovar::resetPhoneBook();
        LinkedFrameTest::TearDown();
    }

    static kovar::PhoneBookRecord& record(int index) { return kovar::phoneBook()[std::size_t(index)]; }
    static kovar::ModuleState& ms() { return kovar::moduleState(); }

    QString path(const QString& name) const { return home.filePath(name); }
    QString phoneBookFile() const { return kovar::settings().terminal.phoneBookPath.toString(); }

    // Entry 1 selected, with the archive file `file` (empty: none), as "grafick" would take it.
    void select(const QString& file)
    {
        ms().selectedEntryIndex = 1;
        ms().projectName = QStringLiteral("Anlage Nord");
        ms().archiveProjectName = QStringLiteral("Anlage Nord");
        record(1).QuarterHourFile = kovar::Variant::fromText(file);
    }

    // Writes a new archive of `channels` channels beginning in `startYear`, stored on 15 March 2014; `edit` may change
    // it before the save.
    static void writeArchive(const QString& file, int channels = 30, int startYear = 2014,
                             const std::function<void(kovar::OpenArchive&)>& edit = {})
    {
        kovartest::writeNewArchive(file, channels, startYear, QDate(2014, 3, 15), edit);
    }

    // Entry 1 selected with a new 30-channel archive "nord.dat"; its path.
    QString selectNewArchive()
    {
        const QString file = path(QStringLiteral("nord.dat"));
        writeArchive(file);
        select(file);
        return file;
    }

    // Loads the window and shows it without a modal loop (the opening then runs as it does by hand).
    frmgrafick* openByHand()
    {
        frmgrafick& w = frmgrafick::load();
        w.show();
        return &w;
    }

    // The window opened by hand with its archive loaded, then shown active (focus moves need an active window).
    frmgrafick* openLoaded()
    {
        QPointer<frmgrafick> w = openByHand();
        EXPECT_TRUE(opened(w));
        if (!w || !w->archiveLoaded)
            return nullptr;
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }

    // Opens the window as the collection does, for entry 1.
    frmgrafick* openByCollection()
    {
        ms().autoCollectBusy = true;
        ms().autoCollectDialPending = true;
        ms().autoCollectAwaitingConnect = true;
        ms().selectedEntryIndex = 1;
        ms().projectName = ms().archiveProjectName = QStringLiteral("Anlage Nord");
        kovar::archiveWindowHooks().loadAndShowModeless();
        return frmgrafick::loaded();
    }

    // Waits until the opening has ended or the window closed.
    static bool opened(QPointer<frmgrafick> w)
    {
        return waitUntil([&] { return !w || w->closed() || !w->openingRunning(); });
    }

    // Waits until the window has been deleted. A deletion asked for from the test's own code (outside any event
    // loop) is carried out here, as the program's event loop would.
    static bool gone(QPointer<frmgrafick> w)
    {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        });
    }

    // Runs `action` inside the window's wait for CONNECT, from the event loop as a click or a timer would, once the
    // window has cleared autoCollectDialPending; returns when the action and the wait have ended. (Code of the test
    // body itself runs only after the wait: the wait is an event loop nested in the opening.)
    static bool duringConnectWait(const std::function<void()>& action)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || kovar::moduleState().autoCollectDialPending)
                return;
            ran = true;
            poll.stop();
            action();
        });
        poll.start();
        return waitUntil([&] { return ran; }, 30000);
    }

    // Runs `whileOpen` inside the window's show once its opening has ended; `open` opens the window (it may return at
    // once or only when the window has closed). True when `whileOpen` ran and the window has closed again.
    bool withOpenedWindow(const std::function<void()>& open, const std::function<void(frmgrafick&)>& whileOpen)
    {
        QTimer poll;
        poll.setInterval(1);
        bool ran = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            frmgrafick* w = frmgrafick::loaded();
            if (ran || !w || w->openingRunning())
                return;
            ran = true;
            poll.stop();
            whileOpen(*w);
        });
        poll.start();
        open();
        return waitUntil([&] { return ran && !frmgrafick::loaded(); }, 30000);
    }

    // The "grafick" key with the window shown modally; `whileOpen` runs inside the modal show once the opening ended.
    void grafickModal(const std::function<void(frmgrafick&)>& whileOpen)
    {
        withOpenedWindow([this] { window->mnugrafick_Click(); }, whileOpen);
    }

    QString terminal() const { return window->link.txtterm.text(); }

    int redraws = 0;
    int locksSeen = 0;
    int evaluations = 0;
};

} // namespace grafictest
