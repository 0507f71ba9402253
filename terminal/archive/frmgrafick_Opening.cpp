// The opening of the evaluation window's archive (Timer3's first tick, and again after neupfad): the selected entry's
// file is loaded, or created after its file and parameters were chosen; then the window is filled, the newest stored
// day found, and the download the controller or the collection wants is started.
#include "archive/frmgrafick.h"

#include "archive/ChannelPaging.h"
#include "archive/OpeningSteps.h"

#include "shared/FileNames.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"

#include "platform/BusyPointer.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <new>

namespace {

const QString kArchiveFilter = QStringLiteral("dat Dateien (*.dat)|*.dat");
// The longest wait of a collection's download for the plant's login (ticks of Timer1).
constexpr int kLoginWaitTicks = 100;

} // namespace

kovar::PhoneBookRecord* frmgrafick::selectedRecord()
{
    const int index = kovar::moduleState().selectedEntryIndex;
    if (index < 0 || index >= kovar::kPhoneBookSize)
        return nullptr;
    return &kovar::phoneBook()[std::size_t(index)];
}

bool frmgrafick::refusedPath(const QString& path)
{
    if (platform::isCp1252(path))
        return false;
    platform::msgBox(QStringLiteral("Der Pfad %1 enthält Zeichen, die nicht gespeichert werden können. "
                                    "Bitte einen anderen Namen wählen.")
                         .arg(path),
                     platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return true;
}

void frmgrafick::setFileChoiceEnabled()
{
    neupfad->setEnabled(!openingRunning_ && !kovar::moduleState().captureMode);
}

void frmgrafick::Timer3_Timer()
{
    Timer3.setEnabled(false);
    if (closed_)
        return;
    Operation running(*this);
    openingRunning_ = true;
    setFileChoiceEnabled();
    runOpening();
    if (closed_)
        return;
    openingRunning_ = false;
    setFileChoiceEnabled();
}

void frmgrafick::runOpening()
{
    kovar::ModuleState& ms = kovar::moduleState();
    archiveLoaded = false;
    damage_ = Damage::None;
    setWindowTitle(caption());

    if (!selectedRecord()) {
        platform::msgBox(QStringLiteral("Bitte zuerst Eintrag im Telefonbuch auswählen!"), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        if (!closed_)
            Unload();
        return;
    }
    archiveEntryIndex = ms.selectedEntryIndex;
    archivePath = selectedRecord()->QuarterHourFile.toString();
    if (kovar::archiveLayoutOfFile(archivePath).kind == kovar::ArchiveLayout::Kind::Missing) {
        // The collection never creates an archive.
        if (ms.autoCollectBusy) {
            report(" DATEI EXISTIERT NICHT!!!");
            Unload();
            return;
        }
        if (!createArchive())
            return;
    }

    const kovar::PhoneBookRecord* record = selectedRecord();
    if (!record)
        return;
    archivePath = record->QuarterHourFile.toString();
    if (kovar::archiveLayoutOfFile(archivePath).kind != kovar::ArchiveLayout::Kind::Missing)
        loadArchive();
    if (closed_)
        return;

    FillWindow();
    if (closed_)
        return;
    if (!archiveLoaded) {
        askToUseDamagedData();
        if (closed_)
            return;
    }
    FindNewestData();
    if (ms.graphicsRequested) {
        startControllerRequest();
        if (closed_)
            return;
    }
    if (ms.autoCollectBusy)
        startAutomaticDownload();
}

// --- creation ---------------------------------------------------------------------------------------------------------

bool frmgrafick::createArchive()
{
    const QString name = kovar::moduleState().archiveProjectName;
    platform::msgBox(QStringLiteral("bisher keine Datenarchivierungsdatei für <") + name + QStringLiteral("> angelegt!"),
                     platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    if (closed_)
        return false;

    const NewFileChoice choice = chooseNewArchiveFile();
    if (closed_)
        return false;
    if (!choice.path) {
        Unload();
        return false;
    }
    if (choice.existingArchive) {
        // The file already holds an archive: it becomes the entry's archive and is loaded.
        if (kovar::PhoneBookRecord* record = selectedRecord()) {
            record->QuarterHourFile = kovar::Variant::fromText(*choice.path);
            kovar::savePhoneBookFile();
        }
        return !closed_;
    }
    archivePath = *choice.path;

    AskArchiveParameters();
    if (closed_)
        return false;

    platform::BusyPointer busy;
    try {
        archive.buildNew(channelCount, archiveStartYear(), platform::Clock::today());
    } catch (const std::bad_alloc&) {
        archive.clear();
        busy.release();
        platform::msgBox(QStringLiteral("Für die Datenarchivierungsdatei ist nicht genug Speicher frei."),
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return false;
    }
    channelCount = int16_t(archive.channelCount());
    // An error of the evaluation does not stop the creation.
    if (!evaluateFormulasAndGoOn(EvaluationCaller::Creation))
        return false;
    archiveLoaded = true;
    const kovar::ArchiveSaveOutcome saved = kovar::SaveArchive(archive, *this);
    busy.release();
    if (closed_)
        return false;
    if (saved != kovar::ArchiveSaveOutcome::Saved) {
        // Nothing was created: the window stays open without an archive, and the entry keeps its path.
        archiveLoaded = false;
        archive.clear();
        return false;
    }
    // The entry names the new file only once the file exists.
    if (kovar::PhoneBookRecord* record = selectedRecord()) {
        record->QuarterHourFile = kovar::Variant::fromText(archivePath);
        kovar::savePhoneBookFile();
    }
    return !closed_;
}

frmgrafick::NewFileChoice frmgrafick::chooseNewArchiveFile()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral("Datenarchivierungsdatei anlegen");
    request.filter = kArchiveFilter;
    // The plant's name may come from the controller: it must name one file in the folder shown.
    request.fileName = kovar::cleanFileName(kovar::moduleState().archiveProjectName + QStringLiteral(".dat"));
    for (;;) {
        const std::optional<QString> chosen = platform::Dialogs::instance().fileDialog(request);
        if (closed_ || !chosen)
            return {};
        dialogFileName = *chosen;
        request.fileName = *chosen;
        const QString& path = *chosen;
        if (path.isEmpty() || refusedPath(path)) {
            if (closed_)
                return {};
            continue;
        }
        if (kovar::archiveLayoutOfFile(path).isArchive()) {
            const platform::MsgResult answer = platform::msgBox(
                QStringLiteral("Die Datei %1 enthält bereits 1/4h-Daten. Soll sie eingelesen werden?").arg(path),
                platform::MsgButtons::YesNo, platform::MsgIcon::Question);
            if (closed_)
                return {};
            if (answer == platform::MsgResult::Yes)
                return {path, true};
            continue;
        }
        if (QFileInfo::exists(platform::hostPath(path))) {
            const platform::MsgResult answer = platform::msgBox(
                QStringLiteral("Die Datei %1 existiert bereits. Soll sie überschrieben werden?").arg(path),
                platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, {}, 1);
            if (closed_)
                return {};
            if (answer != platform::MsgResult::Yes)
                continue;
        }
        return {path, false};
    }
}

void frmgrafick::AskArchiveParameters()
{
    const kovar::NewArchiveParameters p = kovar::askNewArchiveParameters(platform::Clock::today());
    if (closed_)
        return;
    archive.archiveStartYear = kovar::Variant::fromInteger(int16_t(p.archiveStartYear));
    channelCount = int16_t(p.channelCount);
}

// --- loading ------------------------------------------------------------------------------------------------------------

void frmgrafick::loadArchive()
{
    const bool collecting = kovar::moduleState().autoCollectBusy;
    const kovar::ArchiveLayout layout = kovar::archiveLayoutOfFile(archivePath);
    if (layout.kind == kovar::ArchiveLayout::Kind::NoLayout) {
        // Such a file is neither read nor ever written: it may be anything.
        archive.clear();
        damage_ = Damage::NoLayout;
        if (!collecting)
            platform::msgBox(QStringLiteral("Die Datei %1 hat keine gültige Länge für eine Datenarchivierungsdatei und "
                                            "wird weder gelesen noch überschrieben.")
                                 .arg(archivePath),
                             platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }

    platform::BusyPointer busy;
    kovar::ArchiveReadResult read;
    try {
        read = kovar::ReadArchive(archive, *this, kovar::ArchiveMessages::Silent);
    } catch (const std::bad_alloc&) {
        archive.clear();
        read.failure = QStringLiteral("Für die Datenarchivierungsdatei %1 ist nicht genug Speicher frei.").arg(archivePath);
    }
    if (!read.opened || !read.valuesComplete)
        damage_ = Damage::Unreadable;
    if (archive.isOpen()) {
        archive.applyFormulaVersionSteps();
        archive.applyDurationDefaults();
        packetMode = int16_t(archive.packetMode());
        channelCount = int16_t(archive.channelCount());
        // The derived channels come from the file as they were saved; loading computes nothing.
    }
    busy.release();
    if (!read.failure.isEmpty() && !collecting) {
        platform::msgBox(read.failure, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        if (closed_)
            return;
    }

    setWindowTitle(caption() + QStringLiteral("   Pfad:  ") + archivePath);
    viewYear = archive.storedViewYear.toInt(0);
    viewDay = archive.storedViewDay.toInt(0);
    viewMonth = archive.storedViewMonth.toInt(0);
    // A stored date outside the archive's years never reaches the charts.
    NormaliseViewDate();
    txberech1->setText(archive.formula1Text.toString());
    txberech2->setText(archive.formula2Text.toString());
}

void frmgrafick::askToUseDamagedData()
{
    if (kovar::moduleState().autoCollectBusy) {
        // Nobody answers in the collection: the question counts as No, and the run goes on with the next plant.
        report(" DATEI FEHLERHAFT!!!");
        Unload();
        return;
    }
    const platform::MsgResult answer =
        platform::msgBox(QStringLiteral("Sollen die Daten trotzdem verwendet werden?"), platform::MsgButtons::YesNo);
    if (closed_ || answer != platform::MsgResult::Yes)
        return;
    switch (damage_) {
    case Damage::None:
        archiveLoaded = true;
        break;
    case Damage::Unreadable:
        // What could not be read whole never replaces the file.
        platform::msgBox(QStringLiteral("Die Daten werden nur angezeigt; die Datei wird nicht überschrieben."),
                         platform::MsgButtons::OK, platform::MsgIcon::Information);
        break;
    case Damage::NoLayout:
        break;
    }
}

// --- the window after the archive -------------------------------------------------------------------------------------

void frmgrafick::FillWindow()
{
    weekdayNames = {QString(),           QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
                    QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("So")};
    showPeriod();
    alwaysQuarterHours = false;
    checkviertel->setChecked(false);
    durationCurveMode = false;
    averageDayMode = false;
    showViewModes();
    firstListedChannel = 121;
    listOnFirstPage = false;

    if (wideLayout) {
        if (channelCount > 60) {
            com1bis30->show();
            com1bis30->setText(kovar::firstPageButtonCaption(channelCount));
        }
        if (channelCount == 30)
            com1bis30->hide();
        // The second column shows channels 31..60 unless the archive has only 30 (also after another file was
        // chosen in the same window).
        for (int i = 31; i <= kListRows; ++i) {
            for (QWidget* w : std::initializer_list<QWidget*>{Commandkanal[i], txkanal[i], kanallinks[i], kanalrechts[i]})
                w->setVisible(channelCount != 30);
        }
    }
    press(com1bis30);
}

void frmgrafick::FindNewestData()
{
    const kovar::NewestData newest = kovar::findNewestData(archive, archiveStartYear());
    newestDay = newest.day;
    newestMonth = newest.month;
    newestYear = newest.year;
    newestComplete = newest.complete;
    neudat->setText(platform::formatNumber(newestDay, QStringLiteral("00")));
    neumon->setText(platform::formatNumber(newestMonth, QStringLiteral("00")));
    neujah->setText(platform::formatNumber(newestYear, QStringLiteral("0000")));
}

// --- the downloads the opening starts ------------------------------------------------------------------------------------

void frmgrafick::startControllerRequest()
{
    packetMode = 1;
    press(opendathol);
    if (closed_)
        return;
    // Record blocks come at once; the range of the panel goes out only when the controller asks for one.
    const std::optional<QByteArray> range =
        kovar::DownloadSession::dateRange(cbodatstart->currentText(), cbomonstart->currentText(),
                                          cbojahrstart->currentText(), cbodatstop->currentText(),
                                          cbomonstop->currentText(), cbojahrstop->currentText());
    downloadSession_->requestAtControllersCall(range.value_or(QByteArray()));
    if (!closed_)
        setFileChoiceEnabled();
}

void frmgrafick::showViewDateIn(QComboBox* day, QComboBox* month, QComboBox* year)
{
    day->setCurrentText(QString::number(viewDay));
    month->setCurrentText(QString::number(viewMonth));
    year->setCurrentText(QString::number(viewYear));
}

void frmgrafick::startAutomaticDownload()
{
    kovar::ModuleState& ms = kovar::moduleState();
    // The window is ready: the scheduler dials now.
    ms.autoCollectDialPending = false;
    if (!waitTicks(3000, platform::WaitKind::Answer, [&ms] { return ms.autoCollectAwaitingConnect; }))
        return;
    // The scanner clears the flag on "CONNECT"; one that came in the wait's last tick counts too.
    if (ms.autoCollectAwaitingConnect) {
        report(" KEIN CONNECT");
        press(schließen);
        return;
    }
    // A plant behind a login reads what comes before the login's end as the answer to its prompt: the request waits
    // until the login has ended or its window has run out (80 ticks of the same length; the bound only guards against
    // a window that nobody ticks down any more).
    if (!waitTicks(kLoginWaitTicks, platform::WaitKind::Answer, [] { return kovar::plantLoginUnderWay(); }))
        return;
    if (!waitTicks(10, platform::WaitKind::Pause))
        return;
    press(opendathol);
    if (closed_)
        return;

    savedViewDay = viewDay;
    savedViewMonth = viewMonth;
    savedViewYear = viewYear;
    // From the newest stored day, or the day after it when that day is complete.
    setViewDate({newestComplete ? newestDay + 1 : newestDay, newestMonth, newestYear});
    NormaliseViewDate();
    showViewDateIn(cbodatstart, cbomonstart, cbojahrstart);

    // Up to today, or yesterday.
    const QDate today = platform::Clock::today();
    setViewDate({today.day(), today.month(), today.year()});
    if (kovar::collectUntilYesterday()) {
        viewDay -= 1;
        NormaliseViewDate();
    }
    showViewDateIn(cbodatstop, cbomonstop, cbojahrstop);

    report(" starte Download");
    newRecordCount = 0;
    press(download);
}

// --- another file -------------------------------------------------------------------------------------------------------

void frmgrafick::neupfad_Click()
{
    // Never under a running opening or download: the opening would replace the archive they work on.
    if (closed_ || openingRunning_ || kovar::moduleState().captureMode)
        return;
    Operation running(*this);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral("Datenarchivierungsdatei auswählen");
    request.filter = kArchiveFilter;
    request.fileName = dialogFileName;
    QString path;
    for (;;) {
        const std::optional<QString> chosen = platform::Dialogs::instance().fileDialog(request);
        if (closed_)
            return;
        if (!chosen) {
            schließen_Click();
            return;
        }
        dialogFileName = *chosen;
        request.fileName = *chosen;
        if (chosen->isEmpty() || refusedPath(*chosen)) {
            if (closed_)
                return;
            continue;
        }
        path = *chosen;
        break;
    }

    // What the window holds is saved before another file is opened ("Schließen ohne Speichern" still discards).
    if (!saveForClose(QStringLiteral("Die 1/4h-Daten wurden nicht gespeichert. Trotzdem andere Datei öffnen?")) || closed_)
        return;
    archiveLoaded = false;
    archivePath = path;
    if (kovar::PhoneBookRecord* record = selectedRecord()) {
        record->QuarterHourFile = kovar::Variant::fromText(path);
        // At once: the phone book reads its file anew at every load and would drop the path.
        kovar::savePhoneBookFile();
        if (closed_)
            return;
    }
    openingRunning_ = true;
    setFileChoiceEnabled();
    Timer3.setEnabled(true);
}
