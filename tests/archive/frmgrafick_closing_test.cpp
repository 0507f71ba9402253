// Every way the evaluation window closes, another file chosen with neupfad, and the axis boxes' redraw lock.
#include "GrafickFixture.h"

#include "support/Warnings.h"

#include "platform/Signals.h"

#include <QDir>

#include <csignal>

using namespace grafictest;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// The title that the file dialog of neupfad must carry.
const QString kChooseTitle = QStringLiteral("Datenarchivierungsdatei auswählen");
// The question that is asked after a failed save, before a close by hand.
const QString kCloseAnyway = QStringLiteral("Die 1/4h-Daten wurden nicht gespeichert. Fenster trotzdem schließen?");

class ClosingTest : public GrafickTest {
protected:
    void SetUp() override
    {
        GrafickTest::SetUp();
        // Each test starts with a new archive selected; file holds its path.
        file = selectNewArchive();
    }

    // The window opened by hand with its archive loaded.
    frmgrafick* openLoaded()
    {
        // The QPointer turns null once the window is deleted, which gone() relies on.
        QPointer<frmgrafick> w = openByHand();
        EXPECT_TRUE(opened(w));
        EXPECT_TRUE(w && w->archiveLoaded);
        return w;
    }

    // The stored chart date of the file (items 16..18 come right after the values and the items before them).
    kovar::ChartDate storedDate() const
    {
        kovar::OpenArchive a;
        kovar::ArchiveWindowState st;
        st.archivePath = file;
        // A fresh OpenArchive is read from disk, so the date is the one last saved, not the
        // window's.
        kovar::ReadArchive(a, st);
        return {a.storedViewDay.toInt(), a.storedViewMonth.toInt(), a.storedViewYear.toInt()};
    }

    QString file;
};

TEST_F(ClosingTest, EveryCauseOfACloseClearsTheFlagsAndSavesUnlessTheUserSaidOtherwise)
{
    struct Cause {
        const char* label;
        std::function<void(frmgrafick&)> close;
        bool saved;
    };
    // Of the five causes, only the confirmed "Schließen ohne Speichern" closes without saving.
    const Cause causes[] = {
        {"Schließen", [](frmgrafick& w) { w.schließen->click(); }, true},
        {"Schließen ohne Speichern, OK",
         [this](frmgrafick& w) {
             // schließen2 first asks kNotSaved, and OK lets the close go on.
             dialogs->expectMessage(kNotSaved, MsgResult::OK);
             w.schließen2->click();
         },
         false},
        {"the close box", [](frmgrafick& w) { w.close(); }, true},
        {"a second request", [this](frmgrafick&) { window->mnugrafick_Click(); }, true},
        {"the collection's next plant", [](frmgrafick&) { kovar::archiveWindowHooks().unloadIfLoaded(); }, true},
    };
    // day rises from 2 to 6, so each saved date differs from the one that the previous case
    // stored.
    int day = 1;
    for (const Cause& c : causes) {
        SCOPED_TRACE(c.label);
        QPointer<frmgrafick> w = openLoaded();
        ASSERT_TRUE(w);
        const kovar::ChartDate before = storedDate();
        w->viewDay = ++day;
        // A close must clear capture mode, the busy flag and the open-form flag. The dial, connect
        // and request flags and the project name must stay.
        ms().captureMode = ms().autoCollectBusy = ms().archiveFormOpen = true;
        ms().autoCollectDialPending = ms().autoCollectAwaitingConnect = ms().graphicsRequested = true;
        ms().archiveProjectName = QStringLiteral("bleibt");
        c.close(*w);
        ASSERT_TRUE(gone(w));

        EXPECT_FALSE(ms().captureMode);
        EXPECT_FALSE(ms().autoCollectBusy);
        EXPECT_FALSE(ms().archiveFormOpen);
        EXPECT_TRUE(ms().autoCollectDialPending && ms().autoCollectAwaitingConnect && ms().graphicsRequested);
        EXPECT_EQ(ms().archiveProjectName, QStringLiteral("bleibt"));
        EXPECT_EQ(storedDate().day, c.saved ? day : before.day);
        // After the close, no window receives the captured bytes.
        EXPECT_EQ(window->link.captureReceiveBox(), nullptr);
        ms().autoCollectBusy = false;
    }
}

TEST_F(ClosingTest, CancelOfSchliessenOhneSpeichernKeepsTheWindowAndSavesNothing)
{
    QPointer<frmgrafick> w = openLoaded();
    // A save replaces the archive file, so an unchanged inode means that nothing was saved.
    const ino_t inode = kovartest::inodeOf(file);
    dialogs->expectMessage(kNotSaved, MsgResult::Cancel);
    w->schließen2->click();

    const platform::ScriptedDialogs::Shown& asked = dialogs->shown().last();
    // The question has OK and Cancel, no icon, and the title "Kovar".
    EXPECT_EQ(asked.buttons, platform::MsgButtons::OKCancel);
    EXPECT_EQ(asked.icon, MsgIcon::None);
    EXPECT_EQ(asked.title, QStringLiteral("Kovar"));
    // Pending events run first, so a deferred close would show up here.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->closed());
    EXPECT_FALSE(w->closeWithoutSaving);
    EXPECT_EQ(kovartest::inodeOf(file), inode);
    EXPECT_EQ(window->link.captureReceiveBox(), w.data());
}

// "grafick" pressed again while its window is shown closes it with saving; the first press then saves the settings.
TEST_F(ClosingTest, ASecondGrafickClosesTheWindowAndTheFirstThenSavesTheSettings)
{
    const QString settingsFile = home.filePath(QStringLiteral("einst.par"));
    const ino_t settingsBefore = kovartest::inodeOf(settingsFile);
    bool settingsSavedEarly = false;
    // The second press inside the modal run only closes the window, with saving. The settings file
    // changes only after the first press's modal run returns.
    grafickModal([&](frmgrafick& w) {
        EXPECT_TRUE(ms().archiveFormOpen);
        w.viewDay = 27;
        window->mnugrafick_Click();
        settingsSavedEarly = kovartest::inodeOf(settingsFile) != settingsBefore;
    });
    EXPECT_FALSE(settingsSavedEarly) << "the second press only closes";
    EXPECT_NE(kovartest::inodeOf(settingsFile), settingsBefore);
    EXPECT_EQ(storedDate().day, 27);
    EXPECT_FALSE(ms().archiveFormOpen);
    EXPECT_EQ(frmgrafick::loaded(), nullptr);

    // The next press opens it again.
    bool reopened = false;
    // A third press opens the window again with its archive loaded.
    grafickModal([&](frmgrafick& w) {
        reopened = w.archiveLoaded;
        w.schließen->click();
    });
    EXPECT_TRUE(reopened);
}

// "grafick" or the controller's request while the collection's window downloads: it comes to the front and stays.
TEST_F(ClosingTest, GrafickLeavesTheCollectionsWindowOpen)
{
    QPointer<frmgrafick> w = openByCollection();
    ASSERT_TRUE(duringConnectWait([&] {
        // Neither press sets the open-form flag or closes the collection's window.
        for (int press = 0; press < 2; ++press) {
            window->mnugrafick_Click();
            EXPECT_FALSE(ms().archiveFormOpen);
            ASSERT_TRUE(w);
            EXPECT_FALSE(w->closed());
            EXPECT_EQ(frmgrafick::loaded(), w.data());
        }
        // The window is unloaded without saving so that the connect wait ends.
        w->closeWithoutSaving = true;
        w->Unload();
    }));
}

TEST_F(ClosingTest, AFailedSaveAsksBeforeTheWindowClosesByHandAndIsReportedInTheCollection)
{
    QPointer<frmgrafick> w = openLoaded();
    const ino_t inode = kovartest::inodeOf(file);
    // A file size limit of 10 MiB makes the save fail, and the later warning reads "File too
    // large". Resetting the pointer lifts the limit.
    auto limit = std::make_unique<kovartest::FileSizeLimit>(10 * 1024 * 1024);
    // The first box is the failure, with any text, and the second is the question, answered No.
    dialogs->expectMessage({}, MsgResult::OK);
    dialogs->expectMessage(kCloseAnyway, MsgResult::No);
    w->schließen->click();
    EXPECT_TRUE(dialogs->shown().at(0).text.startsWith(
        QStringLiteral("Datenarchivierungsdatei kann nicht gespeichert werden: ") + file));
    // The question's default button is index 1.
    EXPECT_EQ(dialogs->shown().at(1).defaultButton, 1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w) << "No keeps the window and what it holds";
    EXPECT_FALSE(w->closed());
    EXPECT_TRUE(w->archiveLoaded);
    EXPECT_EQ(kovartest::inodeOf(file), inode);

    // In the collection nobody answers: the failure is reported and the window closes.
    const QString log = path(QStringLiteral("lauf.txt"));
    ms().autoCollectLogOn = true;
    kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(log);
    // With autoCollectBusy set, no box is asked: the failure goes to the terminal and the run log,
    // and the window closes.
    ms().autoCollectBusy = true;
    window->link.txtterm.clear();
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    limit.reset();
    EXPECT_EQ(terminal(), QStringLiteral("\r06:15:02 DATEI FEHLERHAFT!!!\r"));
    EXPECT_EQ(kovartest::fileBytes(log), QByteArray("06:15:02 DATEI FEHLERHAFT!!!\r\n\r\n\r\n"));
    EXPECT_EQ(kovartest::inodeOf(file), inode);
}

// A stop of the program (SIGTERM, SIGINT, SIGHUP) while the window's archive cannot be saved (a full disk, a vanished
// share) asks no one: the failure goes to standard error in place of its box, the question whether to close all the
// same is not asked, the window closes and the program ends. The archive file stays as it was saved last. The same
// holds for the window of the automatic collection, stopped in its wait for the CONNECT: its failure, which it
// otherwise reports only in the terminal window and the run log (both gone with the close), goes to standard error
// too.
class StopClosingTest : public ClosingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopClosingTest, AFailedSaveAsksNoOneAndTheProgramEnds)
{
    // true runs the case in the collection's window, false by hand.
    const bool collection = GetParam();
    // As the program's main sets it up.
    platform::onTerminateSignal(*window, [this] { window->stopRequested(); });
    const QByteArray before = kovartest::fileBytes(file);
    const kovartest::Warnings warnings;
    std::unique_ptr<kovartest::FileSizeLimit> limit;
    // The limit is set just before the signal, so the save done by the stop is the one that fails.
    const auto stop = [&] {
        limit = std::make_unique<kovartest::FileSizeLimit>(10 * 1024 * 1024);
        std::raise(SIGTERM);
    };
    QPointer<frmgrafick> w;
    if (collection) {
        w = openByCollection();
        ASSERT_TRUE(duringConnectWait(stop));
    } else {
        w = openLoaded();
        ASSERT_TRUE(w);
        w->viewDay = 27;
        stop();
    }
    // The wait allows 60 s for the program's end; exactly one end call with code 0 is expected.
    ASSERT_TRUE(waitUntil([&] { return !endCalls.empty(); }, 60000));
    limit.reset();
    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_TRUE(gone(w));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(kovartest::fileBytes(file) == before) << "the archive file changed";
    EXPECT_EQ(warnings.lines(QStringLiteral("Beim Beenden")),
              QStringList(QStringLiteral("Beim Beenden nicht angezeigt: Datenarchivierungsdatei kann nicht gespeichert "
                                         "werden: %1 (File too large)")
                              .arg(file)));
}

INSTANTIATE_TEST_SUITE_P(ByHandAndInTheCollection, StopClosingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "collection" : "byHand"; });

TEST_F(ClosingTest, TwoAxisClicksWithinTwoTicksDrawOnceAndBothTakeEffect)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_FALSE(w->redrawLock);
    const int before = redraws;
    // Two quick clicks on the right-axis boxes draw once, set both flags, uncheck both left boxes
    // and leave the lock set.
    w->kanalrechts[1]->click();
    w->kanalrechts[2]->click();
    EXPECT_EQ(redraws, before + 1);
    EXPECT_TRUE(w->archive.channelRightAxis[1].toBool());
    EXPECT_TRUE(w->archive.channelRightAxis[2].toBool());
    EXPECT_FALSE(w->kanallinks[1]->isChecked());
    EXPECT_FALSE(w->kanallinks[2]->isChecked());
    EXPECT_TRUE(w->redrawLock);

    // Two ticks later the lock is gone and the next click draws again.
    ASSERT_TRUE(waitUntil([&] { return !w->redrawLock; }));
    w->kanallinks[1]->click();
    EXPECT_EQ(redraws, before + 2);
    EXPECT_FALSE(w->archive.channelRightAxis[1].toBool());
    EXPECT_FALSE(w->kanalrechts[1]->isChecked());
    EXPECT_EQ(locksSeen, redraws);
}

TEST_F(ClosingTest, AnotherFileSavesTheOpenArchiveStoresThePathAtOnceAndLoadsIt)
{
    const QString other = path(QStringLiteral("andere.dat"));
    // The other archive starts in 2012, so its start year shows which file is loaded.
    writeArchive(other, 30, 2012);
    QPointer<frmgrafick> w = openLoaded();
    // This edit is made in memory before the switch and must end up in the old file.
    w->archive.value(0, 1, 1, 1, 1) = 42.5f;
    dialogs->expectFile(kChooseTitle, other);
    w->neupfad->click();
    ASSERT_TRUE(opened(w));

    const platform::FileDialogRequest& request = fileDialogs->fileRequests.last();
    // The dialog is a Save dialog without an overwrite prompt, so an existing file can be chosen.
    EXPECT_EQ(request.kind, platform::FileDialogRequest::Save);
    EXPECT_EQ(request.filter, QStringLiteral("dat Dateien (*.dat)|*.dat"));
    EXPECT_FALSE(request.overwritePrompt);
    EXPECT_TRUE(w->archiveLoaded);
    EXPECT_EQ(w->archivePath, other);
    EXPECT_EQ(w->archiveStartYear(), 2012);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("1/4h-Daten Auswertung  <Anlage Nord>   Pfad:  ") + other);
    EXPECT_EQ(record(1).QuarterHourFile.toString(), other);
    {
        // The phone book is decoded from its file to show that the new path was written at once.
        auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
        auto records = std::make_unique<kovar::PhoneBookArray>();
        kovar::decodePhoneBook(kovartest::fileBytes(phoneBookFile()), *legacy, *records);
        EXPECT_EQ(records->at(1).QuarterHourFile.toString(), other) << "written at once";
    }
    kovar::OpenArchive old;
    kovar::ArchiveWindowState st;
    st.archivePath = file;
    kovar::ReadArchive(old, st);
    EXPECT_EQ(old.value(0, 1, 1, 1, 1), 42.5f) << "the edit went to the old file";
}

TEST_F(ClosingTest, AnotherFileThatDoesNotExistYetIsCreated)
{
    // A file that does not exist leads to a notice, a create dialog, then the prompts for start
    // year and channel count.
    const QString fresh = path(QStringLiteral("neu.dat"));
    QPointer<frmgrafick> w = openLoaded();
    dialogs->expectFile(kChooseTitle, fresh);
    dialogs->expectMessage(QStringLiteral("bisher keine Datenarchivierungsdatei für <Anlage Nord> angelegt!"),
                           MsgResult::OK);
    dialogs->expectFile(QStringLiteral("Datenarchivierungsdatei anlegen"), fresh);
    dialogs->expectInput(kYearPrompt, QStringLiteral("2013"));
    dialogs->expectInput(kChannelPrompt, QStringLiteral("30"));
    w->neupfad->click();
    ASSERT_TRUE(opened(w));
    EXPECT_TRUE(w->archiveLoaded);
    EXPECT_EQ(w->archivePath, fresh);
    EXPECT_EQ(w->archiveStartYear(), 2013);
    // The created file has the length of a new 30-channel archive.
    EXPECT_EQ(QFileInfo(fresh).size(), kNew30ChannelLength);
    // The create dialog proposes the plant's name plus ".dat".
    EXPECT_EQ(fileDialogs->fileRequests.at(1).fileName, QStringLiteral("Anlage Nord.dat"));
}

TEST_F(ClosingTest, CancellingTheChoiceOfAnotherFileClosesWithSaving)
{
    QPointer<frmgrafick> w = openLoaded();
    w->viewDay = 9;
    // An empty answer cancels the choice: the window closes with saving and keeps the old path.
    dialogs->expectFile(kChooseTitle, {});
    w->neupfad->click();
    ASSERT_TRUE(gone(w));
    EXPECT_EQ(storedDate().day, 9);
    EXPECT_EQ(record(1).QuarterHourFile.toString(), file);
}

} // namespace
