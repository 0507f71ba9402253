// The phone book's side of the automatic quarter-hour collection: an entry's collection mode, the start panel, the
// scheduler's tick and the resume of an interrupted run.
#include "phonebook/frmtelefon.h"

#include "link/ControllerLink.h"

#include "shared/ArchiveWindowHooks.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using platform::formcontrols::button;
using platform::formcontrols::checkBox;
using platform::formcontrols::label;
using platform::formcontrols::textBox;

// A whole number from -32768 to 32767, blanks around it allowed.
std::optional<int> wholeInt16(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = !t.isEmpty() && t.at(0) == u'-';
    if (!t.isEmpty() && (t.at(0) == u'-' || t.at(0) == u'+'))
        ++i;
    // An empty text, a lone sign or more than six digits ends here, so the digit loop below never
    // sees more than 999999 and `v` cannot overflow an int.
    if (i >= t.size() || t.size() - i > 6)
        return std::nullopt;
    int v = 0;
    for (; i < t.size(); ++i) {
        if (t.at(i) < u'0' || t.at(i) > u'9')
            return std::nullopt;
        // Accumulates the magnitude only; the sign is applied after the loop. For example,
        // "-32768" skips the sign, builds 32768 from five digits and is negated to -32768.
        v = v * 10 + (t.at(i).unicode() - u'0');
    }
    if (negative)
        v = -v;
    // Six digits can still exceed a 16-bit value. "40000" passes the length check but is rejected
    // here, as is "-40000" after its negation.
    if (v < -32768 || v > 32767)
        return std::nullopt;
    return v;
}

} // namespace

void frmtelefon::setUpScheduler()
{
    // Wires the scheduler's callbacks, so the scheduler reaches the terminal, the settings, the
    // archive window, the controller link and this window only through these hooks.
    kovar::CollectionScheduler::Hooks& h = scheduler.hooks();
    h.writeToTerminal = [](const QByteArray& text) { kovar::InsertIntoTerminal(text); };
    // An unset saveSettings hook of the main window makes saving a no-op.
    h.saveSettings = [this] {
        if (main_.saveSettings)
            main_.saveSettings();
    };
    h.unloadArchiveWindow = [] {
        // Each archive-window hook is called only when it has been set.
        if (const auto& unload = kovar::archiveWindowHooks().unloadIfLoaded)
            unload();
    };
    h.openArchiveWindow = [] {
        if (const auto& open = kovar::archiveWindowHooks().loadAndShowModeless)
            open();
    };
    // The phone book stays loaded, and its timers run on.
    h.hidePhoneBook = [this] {
        if (view_)
            view_->hide();
    };
    // The dial is made under the scheduler's own line hold.
    h.dial = [this] { dialUnder(&scheduler.lineHold()); };
    h.connectionOpen = [] {
        const kovar::ControllerLink* link = kovar::ControllerLink::instance();
        // With no controller link instance, the connection counts as closed.
        return link && link->connectionOpen();
    };
    // An unset endConnection hook counts as success, so the scheduler carries on.
    h.endConnection = [this] { return !main_.endConnection || main_.endConnection(); };
    h.stopTicks = [this] { Timer2.setEnabled(false); };
    h.closePhoneBook = [this] {
        // Closing goes through the same path as the OK button, and only while the window is
        // loaded.
        if (loaded_)
            cmdOK_Click();
    };
    h.showClock = [this](const QString& date, const QString& time, bool waiting, int second, int minute) {
        // The clock labels are used only while the window is loaded; clearCollectionControls sets
        // them to null.
        if (!loaded_)
            return;
        labzustand->show();
        labdat->show();
        labuhr->show();
        labdat->setText(date);
        labuhr->setText(time);
        if (waiting) {
            labzustand->setText(QStringLiteral("warte"));
            // The position follows the clock: second 0..59 gives x 300..418 and minute 0..59 gives
            // y 70..188. Second 30 at minute 10 puts the label at (360, 90).
            labzustand->move(300 + 2 * second, 70 + 2 * minute);
        }
    };
}

// --- the panels --------------------------------------------------------------------------------------------------------

void frmtelefon::buildCollectionPanels(QWidget* parent, QVBoxLayout* layout, QHBoxLayout* actions)
{
    // At the end of the row of buttons over the list, before its stretch: the window needs no row of its own for it.
    comautohol = new QPushButton(QStringLiteral("autom. 1/4h-Daten holen"), parent);
    comautohol->setObjectName(QStringLiteral("comautohol"));
    comautohol->setAutoDefault(false);
    // The row's last item is its stretch, so inserting at count-1 places the button just before
    // it.
    actions->insertWidget(actions->count() - 1, comautohol);
    platform::onEvent(comautohol, &QPushButton::clicked, this, &frmtelefon::comautohol_Click);

    // The collection mode of one entry.
    picdownload = new QFrame(parent);
    picdownload->setObjectName(QStringLiteral("picdownload"));
    picdownload->setFrameShape(QFrame::Box);
    picdownload->setFixedSize(300, 110);
    Frame3 = new QFrame(picdownload);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setGeometry(8, 8, 284, 60);
    optuebertrag[0] = new QRadioButton(QStringLiteral("1/4h-Daten automatisch holen"), Frame3);
    optuebertrag[1] = new QRadioButton(QStringLiteral("1/4h-Daten von Hand holen"), Frame3);
    // Index 0 is the automatic mode and index 1 the manual one; each button passes its own index
    // to optuebertrag_Click.
    for (int i = 0; i < 2; ++i) {
        optuebertrag[i]->setObjectName(QStringLiteral("optuebertrag%1").arg(i));
        optuebertrag[i]->setGeometry(6, 4 + 26 * i, 270, 22);
        platform::onEvent(optuebertrag[i], &QRadioButton::clicked, this, [this, i] { optuebertrag_Click(i); });
    }
    closedathol = button(QStringLiteral("OK"), picdownload, QStringLiteral("closedathol"), {8, 76, 70, 26});
    labstatus = label({}, picdownload, QStringLiteral("labstatus"), {90, 80, 200, 20});
    platform::onEvent(closedathol, &QPushButton::clicked, this, &frmtelefon::closedathol_Click);
    // Hidden until an entry's indicator is clicked with the left button.
    picdownload->hide();

    // The start panel: beside the collection-mode panel and no higher than its controls and the moving state label
    // need, so that the phone book with both panels open fits on a laptop screen.
    picdownl = new QFrame(parent);
    picdownl->setObjectName(QStringLiteral("picdownl"));
    picdownl->setFrameShape(QFrame::Box);
    picdownl->setFixedSize(540, 216);
    QWidget* p = picdownl;
    Label20 = label(QStringLiteral("Automatisches Abholen der 1/4h-Daten.  Bitte Startzeitpunkt wählen und OK betätigen!"),
                     p, QStringLiteral("Label20"), {10, 6, 520, 20});
    Label21 = label(QStringLiteral("Start:"), p, QStringLiteral("Label21"), {10, 34, 45, 20});
    labstartdat = label({}, p, QStringLiteral("labstartdat"), {60, 34, 85, 20});
    labstartuhr = label({}, p, QStringLiteral("labstartuhr"), {150, 34, 50, 20});
    comdatplus = button(QStringLiteral("+"), p, QStringLiteral("comdatplus"), {205, 31, 26, 26});
    comdatminus = button(QStringLiteral("-"), p, QStringLiteral("comdatminus"), {233, 31, 26, 26});
    comuhrplus = button(QStringLiteral("+"), p, QStringLiteral("comuhrplus"), {270, 31, 26, 26});
    comuhrminus = button(QStringLiteral("-"), p, QStringLiteral("comuhrminus"), {298, 31, 26, 26});
    labdat = label({}, p, QStringLiteral("labdat"), {340, 34, 85, 20});
    labuhr = label({}, p, QStringLiteral("labuhr"), {430, 34, 70, 20});
    Label23 = label(QStringLiteral("Startindexnummer:"), p, QStringLiteral("Label23"), {10, 64, 120, 22});
    txtstartnr = textBox(p, QStringLiteral("txtstartnr"), {135, 64, 60, 22});
    Label24 = label(QStringLiteral("Stopindexnummer:"), p, QStringLiteral("Label24"), {10, 90, 120, 22});
    txtstopnr = textBox(p, QStringLiteral("txtstopnr"), {135, 90, 60, 22});
    vortagcheck = checkBox(p, QStringLiteral("vortagcheck"), {10, 118, 20, 20});
    Label18 = label(QStringLiteral("Daten nur bis zum Vortag abholen"), p, QStringLiteral("Label18"), {32, 118, 250, 20});
    viertelcheck = checkBox(p, QStringLiteral("viertelcheck"), {10, 140, 20, 20});
    Label17 = label(QStringLiteral("immer nur 1/4h Pakete abholen"), p, QStringLiteral("Label17"), {32, 140, 250, 20});
    labanz = label({}, p, QStringLiteral("labanz"), {10, 162, 40, 20});
    Label19 = label(QStringLiteral("Projekte für autom. Abholung geplant"), p, QStringLiteral("Label19"), {55, 162, 240, 20});
    // Moves with the clock while the run waits for its start, over the free right-hand part (up to 418, 188).
    labzustand = label({}, p, QStringLiteral("labzustand"), {300, 70, 60, 20});
    comstart = button(QStringLiteral("OK"), p, QStringLiteral("comstart"), {10, 186, 80, 26});
    abbruch = button(QStringLiteral("Abbruch"), p, QStringLiteral("abbruch"), {100, 186, 80, 26});
    platform::onEvent(comdatplus, &QPushButton::clicked, this, &frmtelefon::comdatplus_Click);
    platform::onEvent(comdatminus, &QPushButton::clicked, this, &frmtelefon::comdatminus_Click);
    platform::onEvent(comuhrplus, &QPushButton::clicked, this, &frmtelefon::comuhrplus_Click);
    platform::onEvent(comuhrminus, &QPushButton::clicked, this, &frmtelefon::comuhrminus_Click);
    platform::onEvent(comstart, &QPushButton::clicked, this, &frmtelefon::comstart_Click);
    platform::onEvent(abbruch, &QPushButton::clicked, this, &frmtelefon::abbruch_Click);
    // "OK" and the start's buttons stay disabled while the run is armed, which may be for hours: a key repeated on "OK"
    // acts on no other control (not on "Abbruch"), and Tab moves on to "Abbruch".
    platform::formcontrols::keepKeyboardWhileDisabled(picdownl, platform::formcontrols::CommandLength::LongWait);

    // The check boxes show and set the values other windows read.
    vortagcheck->setChecked(vortagcheckValue);
    viertelcheck->setChecked(viertelcheckValue);
    platform::onEvent(vortagcheck, &QCheckBox::toggled, this, [this](bool on) { vortagcheckValue = on; });
    platform::onEvent(viertelcheck, &QCheckBox::toggled, this, [this](bool on) { viertelcheckValue = on; });
    picdownl->hide();

    // Puts both panels side by side, top-aligned, with a stretch that keeps them at the left edge.
    auto* panels = new QHBoxLayout;
    panels->addWidget(picdownload, 0, Qt::AlignTop);
    panels->addWidget(picdownl, 0, Qt::AlignTop);
    panels->addStretch();
    layout->addLayout(panels);
}

void frmtelefon::clearCollectionControls()
{
    // Only resets the pointers of the collection controls; it deletes none of the widgets.
    picdownload = Frame3 = picdownl = nullptr;
    optuebertrag.fill(nullptr);
    for (QPushButton** b : {&closedathol, &comautohol, &comdatplus, &comdatminus, &comuhrplus, &comuhrminus, &comstart,
                            &abbruch})
        *b = nullptr;
    for (QLabel** l : {&labstatus, &Label20, &Label21, &labstartdat, &labstartuhr, &Label23, &Label24, &Label18,
                       &Label17, &labanz, &Label19, &labzustand, &labdat, &labuhr})
        *l = nullptr;
    txtstartnr = txtstopnr = nullptr;
    vortagcheck = viertelcheck = nullptr;
}

// --- the collection mode of an entry -------------------------------------------------------------------------------

void frmtelefon::viertthumb_MouseDown(int Index, Qt::MouseButton Button)
{
    // Index is a visible row, 0..kRows-1; anything else, or a click while not loaded, is ignored.
    if (!loaded_ || Index < 0 || Index >= kRows)
        return;
    ResetRowColours();
    markRow(Index, QColor(255, 0, 0));
    kovar::ModuleState& ms = kovar::moduleState();
    // Maps the visible row to a phone-book index. The sum can pass the end of the book, which the
    // check below catches after the details are refreshed.
    ms.selectedEntryIndex = firstVisibleEntry() + Index;
    RefreshEntryDetails();
    if (ms.selectedEntryIndex < 0 || ms.selectedEntryIndex >= kovar::kPhoneBookSize)
        return;
    kovar::PhoneBookRecord& record = kovar::phoneBook()[std::size_t(ms.selectedEntryIndex)];
    // A left click opens the mode panel with the button matching the entry: mode 8 selects
    // automatic, and any other mode selects manual. The call after it writes that choice back, so
    // a mode other than 0 or 8 becomes 0.
    if (Button == Qt::LeftButton) {
        picdownload->show();
        const int option = record.CollectMode == 8 ? 0 : 1;
        optuebertrag[option]->setChecked(true);
        optuebertrag_Click(option);
        return;
    }
    // Any other button toggles the mode directly without the panel. 8 becomes 0, and any other
    // value, for example 3, becomes 8.
    record.CollectMode = record.CollectMode == 8 ? 0 : 8;
    RefreshEntryDetails();
}

void frmtelefon::optuebertrag_Click(int Index)
{
    const int selected = kovar::moduleState().selectedEntryIndex;
    if (selected < 0 || selected >= kovar::kPhoneBookSize)
        return;
    // The automatic choice stores 8 and the manual choice stores 0.
    kovar::phoneBook()[std::size_t(selected)].CollectMode = Index == 0 ? 8 : 0;
}

void frmtelefon::closedathol_Click()
{
    if (!loaded_)
        return;
    // Refreshing the details shows any mode changed while the panel was open.
    picdownload->hide();
    RefreshEntryDetails();
}

// --- the start panel --------------------------------------------------------------------------------------------------

void frmtelefon::ShowStartTime()
{
    if (!loaded_)
        return;
    // Shows the scheduler's current start date and time, not the panel's own state.
    labstartdat->setText(scheduler.startDateText());
    labstartuhr->setText(scheduler.startTimeText());
}

void frmtelefon::NormaliseStartDate()
{
    // The scheduler adjusts the stored start day.
    scheduler.NormaliseStartDate();
}

void frmtelefon::comautohol_Click()
{
    if (!loaded_)
        return;
    picdownl->show();
    // Each opening resets the start to the current time and the index range to 1..2000. It also
    // shows how many entries are marked for the automatic run.
    scheduler.presetStart(platform::Clock::now());
    txtstartnr->setText(QStringLiteral("1"));
    txtstopnr->setText(QStringLiteral("2000"));
    labanz->setText(QString::number(kovar::CollectionScheduler::markedEntries()));
    ShowStartTime();
}

void frmtelefon::comdatplus_Click()
{
    stepStartDay(+1);
}

void frmtelefon::comdatminus_Click()
{
    stepStartDay(-1);
}

void frmtelefon::stepStartDay(int days)
{
    // An unset start day counts as 0. The stepped day is normalised by the scheduler before it is
    // shown.
    scheduler.startDay = scheduler.startDay.value_or(0) + days;
    NormaliseStartDate();
    ShowStartTime();
}

void frmtelefon::comuhrplus_Click()
{
    const int hour = scheduler.startHour.value_or(0);
    // The hour stays within 0..23 and does not wrap into the next day. An unset hour counts as 0,
    // so "+" makes it 1.
    if (hour < 23)
        scheduler.startHour = hour + 1;
    ShowStartTime();
}

void frmtelefon::comuhrminus_Click()
{
    // "-" at hour 0, or with no hour set, leaves the hour unchanged.
    const int hour = scheduler.startHour.value_or(0);
    if (hour > 0)
        scheduler.startHour = hour - 1;
    ShowStartTime();
}

void frmtelefon::comstart_Click()
{
    if (!loaded_)
        return;
    // Both index fields must parse as 16-bit whole numbers; otherwise a message box appears and
    // nothing is armed.
    const std::optional<int> first = wholeInt16(txtstartnr->text());
    const std::optional<int> last = wholeInt16(txtstopnr->text());
    if (!first || !last) {
        OwnDialog own(*this);
        platform::msgBox(QStringLiteral("Fehlerhafte Eingabe!"), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        return;
    }
    // Freezes the start settings while the run is armed; this handler does not enable them again.
    for (QPushButton* b : {comstart, comdatplus, comdatminus, comuhrplus, comuhrminus})
        b->setEnabled(false);
    // The phone book no longer closes by itself.
    Timer99.setEnabled(false);
    // Arming comes first, so the first Timer2 tick already sees the armed run.
    scheduler.arm(*first, *last);
    Timer2.setEnabled(true);
}

void frmtelefon::abbruch_Click()
{
    if (loaded_)
        picdownl->hide();
    kovar::ModuleState& ms = kovar::moduleState();
    // Runs even when the window is not loaded: it stops the scheduler, clears both run flags in
    // the module state and halts the ticks.
    scheduler.stop();
    ms.autoCollectBusy = false;
    ms.autoCollectDialPending = false;
    Timer2.setEnabled(false);
}

// --- the scheduler and the resume --------------------------------------------------------------------------------------

void frmtelefon::Timer2_Timer()
{
    // Each Timer2 tick lets the scheduler check its start time and advance the run.
    scheduler.tick();
}

void frmtelefon::Timer5_Timer()
{
    // Timer5 advances the counter that the wait in weiterholen counts down.
    resumeWaitTicks.tick();
}

void frmtelefon::weiterholen()
{
    // Resumes an interrupted run. It loads the window, waits for the modem, freezes the start
    // controls as comstart_Click does, and lets the scheduler resume instead of arming a new
    // range.
    ensureLoaded();
    // The modem initialisation the start began may still wait for its "OK": at most 4 s.
    platform::waitTicks(resumeWaitTicks, 20, platform::WaitKind::Answer,
                        [] { return kovar::moduleState().awaitingModemOk; });
    if (loaded_) {
        // The buttons exist only while the window is loaded.
        for (QPushButton* b : {comstart, comdatplus, comdatminus, comuhrplus, comuhrminus})
            b->setEnabled(false);
    }
    Timer99.setEnabled(false);
    scheduler.resume();
    Timer2.setEnabled(true);
}

bool frmtelefon::FileExists(const QString& path)
{
    // Both existence checks are answered by the scheduler's static helpers.
    return kovar::CollectionScheduler::fileExists(path);
}

bool frmtelefon::FolderExists(const QString& path)
{
    return kovar::CollectionScheduler::folderExists(path);
}
