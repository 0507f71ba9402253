// The opening of the evaluation window's archive: no entry, creation, loading, damaged files, the collection's
// missing file.
#include "GrafickFixture.h"

#include "platform/BusyPointer.h"

#include <QDir>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

using namespace grafictest;
using platform::MsgIcon;
using platform::MsgResult;
using platform::ScriptedDialogs;

namespace {

// Title of the file dialog for a new archive; expectFile picks the scripted answer by this title.
const QString kCreateTitle = QStringLiteral("Datenarchivierungsdatei anlegen");

// Message text for an entry that has no archive; name is the plant name as it appears between the
// angle brackets.
QString noArchiveText(const QString& name)
{
    return QStringLiteral("bisher keine Datenarchivierungsdatei für <%1> angelegt!").arg(name);
}

QStringList datFiles(const QString& folder)
{
    // Only .dat files directly inside folder are listed, which shows whether an archive file was
    // written.
    return QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files);
}

// The file is decoded into both the legacy and the current arrays; only the current records are
// returned.
std::unique_ptr<kovar::PhoneBookArray> recordsIn(const QString& file)
{
    auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
    auto records = std::make_unique<kovar::PhoneBookArray>();
    kovar::decodePhoneBook(kovartest::fileBytes(file), *legacy, *records);
    return records;
}

// While this lives, the process can open no further file.
class NoFreeFileHandles {
public:
    // dup(0) returns the lowest free descriptor, and closing it again leaves that number free.
    // With the soft limit set to that number, every new descriptor would have to lie at or above
    // the limit, so no file can be opened. For example, if descriptors 0 to 6 are in use, dup
    // returns 7 and the limit becomes 7.
    NoFreeFileHandles()
    {
        getrlimit(RLIMIT_NOFILE, &old_);
        // Every handle below the lowest free one is taken; none above it may be given out.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        struct rlimit tight = old_;
        tight.rlim_cur = rlim_t(lowestFree);
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoFreeFileHandles() { lift(); }
    // Restores the saved limit only once, so the destructor does nothing after an explicit lift.
    void lift()
    {
        if (!lifted_)
            setrlimit(RLIMIT_NOFILE, &old_);
        lifted_ = true;
    }

private:
    struct rlimit old_ {};
    bool lifted_ = false;
};

TEST_F(GrafickTest, WithoutASelectedEntryTheUserIsToldAndTheWindowClosesWithoutWritingAFile)
{
    // An index of -1 means no phone-book entry is selected.
    ms().selectedEntryIndex = -1;
    dialogs->expectMessage(QStringLiteral("Bitte zuerst Eintrag im Telefonbuch auswählen!"), MsgResult::OK);
    window->mnugrafick_Click();

    EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);
    EXPECT_EQ(frmgrafick::loaded(), nullptr);
    EXPECT_FALSE(ms().archiveFormOpen);
    EXPECT_TRUE(datFiles(home.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(phoneBookFile()));
}

TEST_F(GrafickTest, AnEntryWithoutArchiveGetsANewOneWhoseFileThePhoneBookThenNames)
{
    select({});
    const auto before = std::make_unique<kovar::PhoneBookArray>(kovar::phoneBook());
    const QString file = path(QStringLiteral("nord.dat"));
    // The scripted answers run in order: the no-archive notice, the save dialog returning file, an
    // empty year answer and 30 channels.
    dialogs->expectMessage(noArchiveText(QStringLiteral("Anlage Nord")), MsgResult::OK);
    dialogs->expectFile(kCreateTitle, file);
    dialogs->expectInput(kYearPrompt, {});
    dialogs->expectInput(kChannelPrompt, QStringLiteral("30"));

    grafickModal([&](frmgrafick& w) {
        EXPECT_TRUE(w.archiveLoaded);
        EXPECT_EQ(w.channelCount, 30);
        // The empty answer to the year prompt results in a start year of 2014.
        EXPECT_EQ(w.archiveStartYear(), 2014);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("1/4h-Daten Auswertung  <Anlage Nord>   Pfad:  ") + file);
        // evaluations counts computations of the derived channels.
        EXPECT_EQ(evaluations, 1) << "the derived channels are computed for the new archive; its load computes nothing";
        EXPECT_TRUE(w.neupfad->isEnabled());
        EXPECT_TRUE(ms().archiveFormOpen);
        EXPECT_EQ(QFileInfo(file).size(), kNew30ChannelLength);
        w.schließen->click();
    });

    EXPECT_EQ(dialogs->shown().first().icon, MsgIcon::Exclamation);
    ASSERT_EQ(fileDialogs->fileRequests.size(), 1);
    const platform::FileDialogRequest& request = fileDialogs->fileRequests.first();
    EXPECT_EQ(request.kind, platform::FileDialogRequest::Save);
    EXPECT_EQ(request.filter, QStringLiteral("dat Dateien (*.dat)|*.dat"));
    // The proposed file name is the plant name followed by ".dat".
    EXPECT_EQ(request.fileName, QStringLiteral("Anlage Nord.dat"));

    EXPECT_EQ(record(1).QuarterHourFile.toString(), file);
    const auto stored = recordsIn(phoneBookFile());
    EXPECT_EQ(stored->at(1).QuarterHourFile.toString(), file);
    // Every record except the selected entry must still match the copy taken before the window
    // opened.
    for (int i = 0; i < kovar::kPhoneBookSize; ++i) {
        if (i == 1)
            continue;
        ASSERT_EQ(stored->at(std::size_t(i)), before->at(std::size_t(i))) << "record " << i;
    }
    EXPECT_FALSE(ms().archiveFormOpen);
}

// A new archive that cannot be saved is not made the entry's archive; a path the stored format cannot hold is refused.
TEST_F(GrafickTest, TheEntryNamesANewArchiveOnlyOnceItsFileExists)
{
    select({});
    const QString file = path(QStringLiteral("nord.dat"));
    // The first choice holds characters the stored path cannot hold, so it is refused with a
    // message and the dialog is asked again.
    const QString odd = path(QStringLiteral("Łódź.dat"));
    dialogs->expectMessage(noArchiveText(QStringLiteral("Anlage Nord")), MsgResult::OK);
    dialogs->expectFile(kCreateTitle, odd);
    dialogs->expectMessage(QStringLiteral("Der Pfad %1 enthält Zeichen, die nicht gespeichert werden können. "
                                          "Bitte einen anderen Namen wählen.")
                               .arg(odd),
                           MsgResult::OK);
    dialogs->expectFile(kCreateTitle, file);
    dialogs->expectInput(kYearPrompt, {});
    dialogs->expectInput(kChannelPrompt, QStringLiteral("30"));
    // The text of this message is checked below by how it begins.
    dialogs->expectMessage({}, MsgResult::OK);
    // The 10 MiB limit on file size makes saving the new archive fail; it is lifted as soon as the
    // window is open, so later writes are not affected.
    kovartest::FileSizeLimit limit(10 * 1024 * 1024);
    QPointer<frmgrafick> w = openByHand();
    ASSERT_TRUE(opened(w));
    limit.lift();

    EXPECT_TRUE(dialogs->shown().last().text.startsWith(
        QStringLiteral("Datenarchivierungsdatei kann nicht gespeichert werden: ") + file));
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->closed()) << "the window stays open without an archive";
    EXPECT_FALSE(w->archiveLoaded);
    // After the failed save, the entry still names no archive and neither the phone book nor any
    // .dat file was written.
    EXPECT_TRUE(record(1).QuarterHourFile.toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(phoneBookFile()));
    EXPECT_TRUE(datFiles(home.path()).isEmpty());
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    EXPECT_TRUE(datFiles(home.path()).isEmpty());
}

TEST_F(GrafickTest, CancellingTheCreationDialogClosesTheWindowAndWritesNothing)
{
    select({});
    dialogs->expectMessage(noArchiveText(QStringLiteral("Anlage Nord")), MsgResult::OK);
    // Answering the file dialog with no file counts as cancelling.
    dialogs->expectFile(kCreateTitle, {});
    window->mnugrafick_Click();

    EXPECT_EQ(frmgrafick::loaded(), nullptr);
    EXPECT_TRUE(datFiles(home.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(phoneBookFile()));
    EXPECT_TRUE(record(1).QuarterHourFile.toString().isEmpty());
}

TEST_F(GrafickTest, TheCollectionNeverCreatesAnArchiveButReportsTheMissingFile)
{
    const QString log = path(QStringLiteral("lauf.txt"));
    ms().autoCollectLogOn = true;
    kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(log);
    // The first pass has no stored path; the second stores a path to a 999999-byte file. Both must
    // be reported as missing, and the small file must stay as it is.
    for (const char* stored : {"", "klein.dat"}) {
        SCOPED_TRACE(stored);
        QFile::remove(log);
        window->link.txtterm.clear();
        QString file;
        if (*stored) {
            file = path(QString::fromLatin1(stored));
            QFile small(file);
            ASSERT_TRUE(small.open(QIODevice::WriteOnly));
            ASSERT_TRUE(small.resize(999999));
        }
        record(1).QuarterHourFile = kovar::Variant::fromText(file);
        QPointer<frmgrafick> w = openByCollection();
        ASSERT_TRUE(gone(w));

        EXPECT_EQ(terminal(), QStringLiteral("\r06:15:02 DATEI EXISTIERT NICHT!!!\r"));
        // The log gets the report line ending in CR LF, followed by two empty lines.
        EXPECT_EQ(kovartest::fileBytes(log), QByteArray("06:15:02 DATEI EXISTIERT NICHT!!!\r\n\r\n\r\n"));
        // The pending dial stays set because nothing is dialled, while the busy flag clears so
        // that the scheduler moves on.
        EXPECT_TRUE(ms().autoCollectDialPending) << "nothing is dialled";
        EXPECT_FALSE(ms().autoCollectBusy) << "the scheduler goes on";
        EXPECT_EQ(datFiles(home.path()), *stored ? QStringList{QString::fromLatin1(stored)} : QStringList{});
        if (*stored) {
            EXPECT_EQ(QFileInfo(file).size(), 999999);
        }
    }
}

// Creation onto a file that exists: an archive is offered for loading, any other file is overwritten only on Yes.
TEST_F(GrafickTest, CreationOntoAnExistingFileAsksFirst)
{
    const QString other = path(QStringLiteral("andere.dat"));
    writeArchive(other);
    // The inode shows later that the file was never replaced by a newly created one.
    const ino_t otherInode = kovartest::inodeOf(other);
    const QString text = path(QStringLiteral("notiz.dat"));
    ASSERT_TRUE(kovartest::writeFileBytes(text, "keine 1/4h-Daten"));
    const QString loadQuestion =
        QStringLiteral("Die Datei %1 enthält bereits 1/4h-Daten. Soll sie eingelesen werden?").arg(other);
    const QString overwriteQuestion =
        QStringLiteral("Die Datei %1 existiert bereits. Soll sie überschrieben werden?").arg(text);

    // The archive: No asks for another file, Yes makes it the entry's archive and loads it.
    select({});
    dialogs->expectMessage(noArchiveText(QStringLiteral("Anlage Nord")), MsgResult::OK);
    dialogs->expectFile(kCreateTitle, other);
    dialogs->expectMessage(loadQuestion, MsgResult::No);
    dialogs->expectFile(kCreateTitle, other);
    dialogs->expectMessage(loadQuestion, MsgResult::Yes);
    grafickModal([&](frmgrafick& w) {
        EXPECT_TRUE(w.archiveLoaded);
        EXPECT_EQ(w.archivePath, other);
        // Closing without saving keeps the loaded archive from being written back, so the inode
        // check still holds.
        w.closeWithoutSaving = true;
        w.Unload();
    });
    const ScriptedDialogs::Shown& asked = dialogs->shown().at(2);
    EXPECT_EQ(asked.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    // The second dialog proposes the file chosen in the first one.
    EXPECT_EQ(fileDialogs->fileRequests.at(1).fileName, other) << "the dialog keeps the name of its last use";
    EXPECT_EQ(kovartest::inodeOf(other), otherInode) << "nothing was created over it";
    EXPECT_EQ(record(1).QuarterHourFile.toString(), other);
    EXPECT_EQ(recordsIn(phoneBookFile())->at(1).QuarterHourFile.toString(), other);

    // Any other file: No asks again, Yes overwrites it with the new archive.
    select({});
    dialogs->expectMessage(noArchiveText(QStringLiteral("Anlage Nord")), MsgResult::OK);
    dialogs->expectFile(kCreateTitle, text);
    dialogs->expectMessage(overwriteQuestion, MsgResult::No);
    dialogs->expectFile(kCreateTitle, text);
    dialogs->expectMessage(overwriteQuestion, MsgResult::Yes);
    dialogs->expectInput(kYearPrompt, {});
    dialogs->expectInput(kChannelPrompt, QStringLiteral("30"));
    // The overwrite question's position is counted from the number of dialogs already shown in the
    // first half.
    const int shownBefore = int(dialogs->shown().size());
    grafickModal([&](frmgrafick& w) {
        EXPECT_EQ(kovartest::fileBytes(text).size(), kNew30ChannelLength) << "overwritten on Yes only";
        w.schließen->click();
    });
    const ScriptedDialogs::Shown& overwrite = dialogs->shown().at(shownBefore + 2);
    EXPECT_EQ(overwrite.icon, MsgIcon::Exclamation);
    // defaultButton 1 is No.
    EXPECT_EQ(overwrite.defaultButton, 1) << "No is the default";
    EXPECT_EQ(record(1).QuarterHourFile.toString(), text);
}

// A plant name from the controller proposes a file name that stays in the dialog's folder; captions keep the name.
TEST_F(GrafickTest, TheProposedFileNameIsCleanedAndCaptionsKeepTheNameAsReceived)
{
    select({});
    // The slash, colon and control character become underscores in the proposed file name, while
    // the caption keeps the name exactly as received.
    const QString received = QStringLiteral("Halle 3/4: Kessel\x01");
    ms().projectName = received;
    dialogs->expectMessage(noArchiveText(received), MsgResult::OK);
    dialogs->expectFile(kCreateTitle, {});
    QString caption;
    QTimer peek;
    // The window exists only while mnugrafick_Click runs its dialogs, so a zero-interval timer
    // reads the caption from inside that loop.
    QObject::connect(&peek, &QTimer::timeout, [&] {
        if (frmgrafick* w = frmgrafick::loaded())
            caption = w->windowTitle();
    });
    peek.start(0);
    window->mnugrafick_Click();

    ASSERT_EQ(fileDialogs->fileRequests.size(), 1);
    EXPECT_EQ(fileDialogs->fileRequests.first().fileName, QStringLiteral("Halle 3_4_ Kessel_.dat"));
    EXPECT_EQ(caption, QStringLiteral("1/4h-Daten Auswertung  <") + received + QStringLiteral(">"));
}

TEST_F(GrafickTest, AFileThatCannotBeOpenedIsOnlyShownAndNeverWritten)
{
    const QString file = path(QStringLiteral("nord.dat"));
    writeArchive(file);
    const ino_t inode = kovartest::inodeOf(file);
    select(file);
    // The pointer is declared before the callback so the lambda can capture it by reference; it is
    // filled in only after the first drawing.
    std::unique_ptr<NoFreeFileHandles> noHandles;
    // The read has failed by the time its failure is shown; from there on files open again.
    dialogs->expectMessage({}, MsgResult::OK, [&] {
        // The first message appears once the read has failed; from there on files can be opened
        // again, so the dialogs that follow and the rest of the run can work.
        noHandles->lift();
        return true;
    });
    dialogs->expectMessage(kUseAnyway, MsgResult::Yes);
    dialogs->expectMessage(QStringLiteral("Die Daten werden nur angezeigt; die Datei wird nicht überschrieben."),
                           MsgResult::OK);
    QPointer<frmgrafick> w = openByHand();
    // Drawn once with files still at hand (fonts), then no file opens until the read has failed.
    w->grab();
    // Fonts and other files needed for drawing are already loaded by grab, so only the archive
    // read runs into the handle limit.
    noHandles = std::make_unique<NoFreeFileHandles>();
    ASSERT_TRUE(opened(w));
    noHandles.reset();

    ASSERT_GE(dialogs->shown().size(), 3);
    EXPECT_TRUE(dialogs->shown().at(0).text.startsWith(
        QStringLiteral("Datenarchivierungsdatei kann nicht gelesen werden: ") + file))
        << dialogs->shown().at(0).text.toStdString();
    EXPECT_EQ(dialogs->shown().at(1).buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(dialogs->shown().at(1).icon, MsgIcon::None);
    EXPECT_EQ(dialogs->shown().at(2).icon, MsgIcon::Information);
    EXPECT_FALSE(w->archiveLoaded);
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    // The same inode and the new-archive length show that the file was neither recreated nor
    // written.
    EXPECT_EQ(kovartest::inodeOf(file), inode);
    EXPECT_EQ(QFileInfo(file).size(), kNew30ChannelLength);
}

TEST_F(GrafickTest, AFileOfNoArchivesLengthIsNeitherReadNorWritten)
{
    const QString file = path(QStringLiteral("nord.dat"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize fills the file with zero bytes; 1000000 is not a valid archive length.
        ASSERT_TRUE(f.resize(1000000));
    }
    const ino_t inode = kovartest::inodeOf(file);
    const QString refused = QStringLiteral("Die Datei %1 hat keine gültige Länge für eine Datenarchivierungsdatei und "
                                           "wird weder gelesen noch überschrieben.")
                                .arg(file);

    // By hand: the message, then the question; Yes shows what there is and still writes nothing.
    select(file);
    dialogs->expectMessage(refused, MsgResult::OK);
    dialogs->expectMessage(kUseAnyway, MsgResult::Yes);
    QPointer<frmgrafick> w = openByHand();
    ASSERT_TRUE(opened(w));
    EXPECT_EQ(dialogs->shown().first().icon, MsgIcon::Exclamation);
    EXPECT_FALSE(w->archiveLoaded);
    w->schließen->click();
    ASSERT_TRUE(gone(w));

    // In the collection nobody answers: a report, and the run goes on with the next plant.
    ms().autoCollectLogOn = true;
    // In the collection run the same file leads to a report in the terminal and the log instead of
    // a question.
    kovar::settings().network.autoCollectLogPath = kovar::Variant::fromText(path(QStringLiteral("lauf.txt")));
    window->link.txtterm.clear();
    w = openByCollection();
    ASSERT_TRUE(gone(w));
    EXPECT_EQ(terminal(), QStringLiteral("\r06:15:02 DATEI FEHLERHAFT!!!\r"));
    EXPECT_EQ(kovartest::fileBytes(path(QStringLiteral("lauf.txt"))),
              QByteArray("06:15:02 DATEI FEHLERHAFT!!!\r\n\r\n\r\n"));
    EXPECT_FALSE(ms().autoCollectBusy);

    EXPECT_EQ(kovartest::inodeOf(file), inode);
    EXPECT_EQ(QFileInfo(file).size(), 1000000);
    // Every byte is still zero, so nothing was written by hand or by the collection.
    EXPECT_EQ(kovartest::fileBytes(file), QByteArray(1000000, '\0'));
}

TEST_F(GrafickTest, LoadingTakesTheStoredDateWithinTheArchivesYearsAndThePacketMode)
{
    const QString file = path(QStringLiteral("nord.dat"));
    // The archive starts in 2010 with 30 channels. Period 3 shows as the highlighted Monatsgang
    // button, and formula version 100 is moved on to 105 by the loading steps.
    writeArchive(file, 30, 2010, [](kovar::OpenArchive& a) {
        a.formula1Text = kovar::Variant::fromText(QStringLiteral("Vorlauf - Rücklauf"));
        a.viewPeriod = kovar::Variant::fromInteger(3);
        a.setPacketMode(0);
        a.formulaVersion = kovar::Variant::fromInteger(100);
    });
    // Stored as 15 March 2014 by the save; a date after the archive's last year comes back as its last day.
    select(file);
    // The load takes the stored date of 15 March 2014; neudat, neumon and neujah show the
    // archive's first day, 01.01.2010.
    QPointer<frmgrafick> w = openByHand();
    ASSERT_TRUE(opened(w));
    EXPECT_EQ(evaluations, 0) << "the derived channels are loaded as saved, not computed";
    EXPECT_FALSE(platform::BusyPointer::shown());
    EXPECT_TRUE(w->archiveLoaded);
    EXPECT_EQ(w->viewDay, 15);
    EXPECT_EQ(w->viewMonth, 3);
    EXPECT_EQ(w->viewYear, 2014);
    // The loaded weekday for 15 March 2014 is 6.
    EXPECT_EQ(w->viewWeekday, 6);
    EXPECT_EQ(w->packetMode, 0);
    EXPECT_EQ(w->txberech1->text(), QStringLiteral("Vorlauf - Rücklauf"));
    EXPECT_EQ(w->archive.formulaVersion.toInt(), 105) << "the formula-version steps ran";
    EXPECT_EQ(w->archive.durationCurveHours.toInt(), 8760) << "the duration-curve defaults ran";
    EXPECT_EQ(frmgrafick::backColour(w->commonat), QColor(255, 128, 128));
    EXPECT_EQ(w->neudat->text(), QStringLiteral("01"));
    EXPECT_EQ(w->neumon->text(), QStringLiteral("01"));
    EXPECT_EQ(w->neujah->text(), QStringLiteral("2010"));

    // 2031 lies after the archive's last year, 2019, so after saving and reopening the date comes
    // back as 31.12.2019, whatever the day and month were.
    w->viewYear = 2031;
    w->viewDay = 20;
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    w = openByHand();
    ASSERT_TRUE(opened(w));
    EXPECT_EQ(w->viewDay, 31);
    EXPECT_EQ(w->viewMonth, 12);
    EXPECT_EQ(w->viewYear, 2019);
}

} // namespace
