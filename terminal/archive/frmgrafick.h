#pragma once

#include "archive/ArchiveFile.h"
#include "archive/ChartDate.h"
#include "archive/ChartLegend.h"
#include "archive/ChartView.h"
#include "archive/DownloadSession.h"
#include "archive/FormulaPanel.h"
#include "archive/OpenArchive.h"
#include "archive/RedrawGuard.h"
#include "archive/SonderPanel.h"
#include "archive/ValueEditorTable.h"

#include "link/ControllerLink.h"

#include "platform/FormTimer.h"
#include "platform/MovablePanel.h"
#include "platform/Wait.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace kovar {
struct PhoneBookRecord;
}

// The evaluation window ("1/4h-Daten Auswertung"): the one window in which a plant's quarter-hour archive is open.
// It is loaded when it is opened and unloaded when it closes; there is at most one loaded window.
//
// Who opens it:
// - by hand and at the controller's request, the main window's mnugrafick_Click: showModal();
// - the automatic collection, once per plant: the entry points registered in kovar::archiveWindowHooks()
//   (loadAndShowModeless, unloadIfLoaded).
// Its load only lays the window out and starts Timer3; Timer3's first tick opens the archive (Timer3_Timer): the
// selected phone-book entry's file is loaded, or created by hand after its file, first year and channel count were
// chosen; at the controller's request or in the collection the download is started.
//
// Every close, whatever its cause, runs Form_QueryUnload: the archive is saved unless the user chose "Schließen ohne
// Speichern", the capture ends, autoCollectBusy and archiveFormOpen are cleared, the receive box goes back to the link.
// The object is deleted later (deleteLater), never while one of its operations is running: an operation that waits
// or shows a dialog holds an Operation, and a close that comes meanwhile marks the window closed and hides it, which
// ends the dialogs open on it as cancelled (platform::dialogOwner). Every wait of the window (waitTicks) and every
// dialog ends with a look at closed(); after a close the operation returns without touching the window's controls or
// the shared state again.
//
// Seams for the parts built on this window:
// - Charts: what the chart layer and the formulas register (registerCharts): `buildFormulaDisplay` and
//   `drawPeriodChart`, steps of the one redraw entry RefreshChannelsAndRedraw (see there), and `evaluateFormulas`
//   (EvaluateFormulas, called after a creation, at the end of a download, when the download panel closes and by the
//   formula panel). The program registers the window's own BuildFormulaDisplay and EvaluateFormulas with
//   installFormulas().
// - One drawing at a time: RefreshChannelsAndRedraw asked for while a drawing or a print runs only notes that one
//   more drawing is due, which follows when the running one has ended. A print goes through printChart, which runs it
//   under the same guard. A drawing works on the view taken at its start (currentView()).
// - The download (frmgrafick_Download.cpp): the panel picdownload with its handlers; the exchange itself is a
//   kovar::DownloadSession, whose fields (packetMode, downloadPhase, newRecordCount, the watchdog's counters) are the
//   window's own. The opening presses opendathol and download (press()) and writes the six date boxes.
//   setFileChoiceEnabled() keeps neupfad off while a download captures.
// - The receive box: while the window is loaded it is the link's capture box; the session keeps the captured bytes.
class frmgrafick : public QWidget,
                   public kovar::CaptureReceiveBox,
                   public kovar::ArchiveWindowState,
                   public kovar::DownloadFields {
    Q_OBJECT
public:
    // What the window uses of the main window, registered at its start.
    struct Owner {
        QWidget* window = nullptr; // parent of the window
        // The main window's Timer20 (hang-up after a collected plant) and Timer31 (remote operation ended and hang-up
        // 20 s later), switched on at the end of a download for the connection on its line.
        std::function<void(kovar::LinkLine)> startTimer20;
        std::function<void(kovar::LinkLine)> startTimer31;
    };
    // What the chart layer and the formulas register; a function left empty does nothing.
    struct Charts {
        // Step 6 of RefreshChannelsAndRedraw, first: BuildFormulaDisplay, the readable formulas of the derived rows
        // (txkanalb, txberech1/2).
        std::function<void(frmgrafick&)> buildFormulaDisplay;
        // Step 6, then: DrawPeriodChart, the chart of `view` (period curves, duration curves or the average daily
        // profile) through the window's canvas, showing the statistics labels it fills. Runs while redrawLock is set
        // and never inside another drawing; it may process events.
        std::function<void(frmgrafick&, const kovar::ChartView& view)> drawPeriodChart;
        // EvaluateFormulas: the derived channels B2 and B1 for every slot. May throw kovar::FormulaError.
        std::function<void(frmgrafick&)> evaluateFormulas;
        // The print command of plott ("Drucken").
        std::function<void(frmgrafick&)> print;
    };
    // Registers the window's BuildFormulaDisplay and EvaluateFormulas as the two hooks; the others stay.
    static void installFormulas();

    // Registers the owner and fills kovar::archiveWindowHooks().
    static void install(Owner owner);
    static Owner& owner();
    static void registerCharts(Charts charts);
    static Charts& charts();

    // The loaded window, or nullptr.
    static frmgrafick* loaded();
    // The loaded window; loads it (Form_Load) when none is.
    static frmgrafick& load();
    // Loads the window and shows it modally; returns when it has closed. A window the collection loaded is brought to
    // the front instead, and this returns at once (false); true when this call showed the window.
    static bool showModal();
    // The collection's entry points (see kovar::ArchiveWindowHooks).
    static void loadAndShowModeless();
    static void unloadIfLoaded();

    ~frmgrafick() override;

    // The window has closed (it is deleted later).
    bool closed() const { return closed_; }
    // Loaded by the automatic collection.
    bool openedByCollection() const { return openedByCollection_; }
    // The opening (Timer3_Timer) is running, or due after a choice of another file.
    bool openingRunning() const { return openingRunning_ || Timer3.enabled(); }

    // --- fields ----------------------------------------------------------------------------------------------------
    // archivePath, archiveLoaded and the view date viewDay/viewMonth/viewYear are ArchiveWindowState's.
    kovar::OpenArchive archive;
    int16_t channelCount = 0;        // N of the archive in the window; 0 before one was opened
    bool wideLayout = false;         // 60 list rows in two columns (screen wider than 1350 pixels)
    bool closeWithoutSaving = false; // the next close does not save
    bool redrawLock = false;         // set while the chart is redrawn and for two ticks after an axis click
    bool keyPreview = false;         // the window's key handler sees every key first (the value editor uses it)
    // Loop counters the renderers, the value editor and the exports share; no routine keeps a meaning in them.
    int16_t loopChannel = 0;
    int16_t loopQuarter = 0;
    // Each ticker counts its own counter, so that no wait ends early: Timer1 the waits, Timer2 the redraw lock.
    platform::FormTimer Timer1{100, false};
    platform::WaitCounter tickCounter{&Timer1};
    int redrawTicks = 0;

    int newestDay = 1;
    int newestMonth = 1;
    int newestYear = 2000;
    bool newestComplete = false;
    std::array<QString, 8> weekdayNames; // 1..7 "Mo".."So"

    int viewDayNumber = 0; // days since 1 January 2000
    int viewWeekday = 1;   // 1 Monday .. 7 Sunday
    int workDay = 1;
    int workMonth = 1;
    int workYear = 2000;

    bool alwaysQuarterHours = false;
    bool durationCurveMode = false;
    bool averageDayMode = false;
    int firstListedChannel = 121;
    bool listOnFirstPage = false;
    // After duration curves were drawn: positions 1..37000 hold the last curve, sorted descending.
    std::vector<float> durationBuffer = std::vector<float>(37001, 0.0f);
    int32_t durationFill = 1;  // the buffer's next position
    int32_t durationCount = 0; // the values of the last curve, at positions 1..durationCount
    // The averages and sums of the last drawing, for the printed legend.
    kovar::ChartLegend chartLegend;

    // Download state besides DownloadFields: the chart date before an automatic download.
    int savedViewDay = 0;
    int savedViewMonth = 0;
    int savedViewYear = 0;

    // The file dialog's file name of its last use while the window is open.
    QString dialogFileName;
    // The colour dialog's colour: the colour chosen last in this window (black before the first choice).
    QColor dialogColour{0, 0, 0};
    // The channels the two channel dialogs edit (measured 1..N, derived 0..4); kept until the next opening.
    int dialogChannel = 1;
    int derivedDialogChannel = 0;
    // The chart on the screen: white, one pixel per chart unit, shown unscaled by Picture1. The chart layer draws
    // into it (ChartCanvas) and updates Picture1.
    QImage picture1Image;

    // --- timers -------------------------------------------------------------------------------------------------
    platform::FormTimer Timer2{100, false}; // releases redrawLock
    platform::FormTimer Timer3{100, false}; // one-shot start of the opening
    platform::FormTimer Timer4{1000, false}; // download watchdog
    platform::FormTimer Timer5{500, false};  // the download's date-range sequencer

    // --- controls -------------------------------------------------------------------------------------------------
    static constexpr int kListRows = 60;
    QWidget* Picture1 = nullptr; // the chart: shows picture1Image
    std::array<QPushButton*, kListRows + 1> Commandkanal{}; // 1..60
    std::array<QLineEdit*, kListRows + 1> txkanal{};
    std::array<QCheckBox*, kListRows + 1> kanallinks{};
    std::array<QCheckBox*, kListRows + 1> kanalrechts{};
    std::array<QPushButton*, 5> Commandkanalb{}; // derived rows 0..4 (2..4 stand on the special-functions panel)
    std::array<QLineEdit*, 2> txkanalb{};
    std::array<QCheckBox*, 5> kanallinksb{};
    std::array<QCheckBox*, 5> kanalrechtsb{};
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label27 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label101 = nullptr; // title of derived row 0
    QLabel* label100 = nullptr; // "B2:"
    QLabel* txberech1 = nullptr;
    QLabel* txberech2 = nullptr;
    QPushButton* openformel2 = nullptr;
    QPushButton* com1bis30 = nullptr;
    QPushButton* comtag = nullptr;
    QPushButton* comwoch = nullptr;
    QPushButton* commonat = nullptr;
    QPushButton* comjahr = nullptr;
    QLabel* Label46 = nullptr;
    QLabel* neudat = nullptr;
    QLabel* neumon = nullptr;
    QLabel* neujah = nullptr;
    QLabel* Label33 = nullptr;
    QPushButton* schließen = nullptr;
    QPushButton* schließen2 = nullptr;
    QPushButton* neupfad = nullptr;

    // The list's statistics (filled and shown by the chart, hidden by every refresh).
    std::array<QLabel*, kListRows + 1> summkanal{}; // 1..60
    std::array<QLabel*, kListRows + 1> schnittkanal{};
    std::array<QLabel*, 5> summkanalb{}; // 0..4
    std::array<QLabel*, 5> schnittkanalb{};
    QCheckBox* checkviertel = nullptr; // always quarter-hour values
    QLabel* Label40 = nullptr;
    // The special-functions panel: derived rows 2..4 stand on it.
    QFrame* picsonder = nullptr;
    // Navigation, period-mode and export buttons.
    QPushButton* minustag = nullptr;
    QPushButton* plustag = nullptr;
    QPushButton* minuswoche = nullptr;
    QPushButton* pluswoche = nullptr;
    QPushButton* minusmonat = nullptr;
    QPushButton* plusmonat = nullptr;
    QPushButton* minusjahr = nullptr;
    QPushButton* plusjahr = nullptr;
    QPushButton* comdauer = nullptr;
    QPushButton* comtagschnitt = nullptr;
    QPushButton* datexport = nullptr; // enabled only while the period curves are shown
    QPushButton* plott = nullptr;     // "Drucken": prints the chart with its legend
    // The y-scale panel.
    QPushButton* openyskala = nullptr;
    QFrame* picyskala = nullptr;
    QLineEdit* txylimax = nullptr;
    QLineEdit* txylimin = nullptr;
    QLineEdit* txylischr = nullptr;
    QLineEdit* txyremax = nullptr;
    QLineEdit* txyreschr = nullptr;
    QPushButton* closepicy = nullptr;
    // The dialog of a measured channel.
    QFrame* pickanal = nullptr;
    QLineEdit* txnam = nullptr;
    QLineEdit* txeinh = nullptr;
    QPushButton* comkanalein = nullptr;
    QPushButton* comkanalaus = nullptr;
    QPushButton* comkanalfarbe = nullptr;
    QFrame* pickanalfarbe = nullptr;
    QPushButton* closepickanal = nullptr;
    // The dialog of a derived channel.
    QFrame* pickanalb = nullptr;
    QPushButton* comkanaleinb = nullptr;
    QPushButton* comkanalausb = nullptr;
    QPushButton* comkanalfarbeb = nullptr;
    QFrame* pickanalfarbeb = nullptr;
    QPushButton* closepickanalb = nullptr;

    // The download panel.
    QPushButton* opendathol = nullptr;
    QFrame* picdownload = nullptr;
    QLabel* Label12 = nullptr; // instructions
    QLabel* Label13 = nullptr; // "Startdatum:"
    QLabel* Label17 = nullptr; // "Stopdatum:"
    QLabel* Label14 = nullptr; // "Tag"
    QLabel* Label15 = nullptr; // "Monat"
    QLabel* Label16 = nullptr; // "Jahr"
    QComboBox* cbodatstart = nullptr;
    QComboBox* cbomonstart = nullptr;
    QComboBox* cbojahrstart = nullptr;
    QComboBox* cbodatstop = nullptr;
    QComboBox* cbomonstop = nullptr;
    QComboBox* cbojahrstop = nullptr;
    QFrame* Frame1 = nullptr; // holds the packet-size options
    std::array<QRadioButton*, 2> optuebertrag{}; // 0 "4h Pakete", 1 "1/4h Pakete"
    QCheckBox* checkauflegen = nullptr;
    QLabel* Label53 = nullptr; // "Auflegen wenn Fertig"
    QLabel* labstatus = nullptr;
    QPushButton* download = nullptr;
    QPushButton* closedathol = nullptr;
    QPlainTextEdit* txtempf = nullptr; // shows the first kTxtempfShown captured bytes
    static constexpr qsizetype kTxtempfShown = 1024;
    QLabel* Label58 = nullptr;         // "Dateinr. " during an automatic download

    // --- the receive box ---------------------------------------------------------------------------------------------
    // What txtempf holds: the captured bytes since it was last emptied (or since the last marker).
    const QByteArray& txtempfBytes() const;
    void clearReceiveBox() override;
    void appendToReceiveBox(const QByteArray& chunk) override;

    // --- the frame ------------------------------------------------------------------------------------------------
    void Form_Load();
    // Every close ends here. False only when the user keeps the window open after a failed save.
    bool Form_QueryUnload();
    // Closes the window: Form_QueryUnload, then the window goes (deleted later).
    void Unload();
    void Timer1_Timer();
    void Timer2_Timer();
    void schließen_Click();
    void schließen2_Click();

    // A wait of n ticks on tickCounter, of its kind (a pause or a wait for an answer), also ended by `keepWaiting`
    // returning false. False when the window closed meanwhile: the caller must then return at once.
    bool waitTicks(int n, platform::WaitKind kind, const std::function<bool()>& keepWaiting = {});
    // Presses a button from code: its click handler runs at once, as a click would (also when it is hidden).
    static void press(QPushButton* button);
    // Back colour of a button (the period buttons, the colour buttons of the channel list).
    static QColor backColour(const QWidget* control);
    static void setBackColour(QWidget* control, const QColor& colour);

    // --- the opening (Timer3) -----------------------------------------------------------------------------------------
    void Timer3_Timer();
    void FindNewestData();
    void AskArchiveParameters();
    void neupfad_Click();
    // The window's part of the opening after the archive: weekday names, period buttons, modes, the list's first page.
    void FillWindow();
    // neupfad is enabled while no opening runs and no download captures.
    void setFileChoiceEnabled();
    // A report of the collection: CR, "hh:mm:ss" + text, CR into the terminal window, and the run-log entry.
    static void report(const QByteArray& text);
    // Bytes into the terminal window at its caret; the caret then goes to the end.
    static void writeToTerminal(const QByteArray& text);

    // --- the download (frmgrafick_Download.cpp) --------------------------------------------------------------------
    void opendathol_Click();
    void optuebertrag_Click(int Index);
    void download_Click();
    void txtempf_Change();
    void Timer4_Timer();
    void Timer5_Timer();
    void closedathol_Click();
    kovar::DownloadSession& downloadSession();

    // --- channel list and dates -----------------------------------------------------------------------------------
    // The one redraw entry, in this order: 1. set redrawLock; 2./3. refresh list rows 1..30 (and 31..60 in the wide
    // layout with more than 30 channels) from the channel metadata: text, colour button (white when hidden), axis
    // boxes; 4. the derived rows 0, (1 in the wide layout,) 4, 2, 3; 5. hide every statistics label; 6. the charts'
    // buildFormulaDisplay, then drawPeriodChart of currentView(); 7. clear redrawLock. Asked for while a drawing or a
    // print runs, it draws once more after that one (RedrawGuard) instead.
    void RefreshChannelsAndRedraw();
    // Runs a print job under the redraw guard: at once when nothing draws, else after the running drawing and the
    // redraw waiting behind it. The job sets up the printer (the canvas's print mode), draws with drawOnceForPrint()
    // and ends the print mode before it returns.
    void printChart(std::function<void()> job);
    // Steps 1..7 of RefreshChannelsAndRedraw once, now: only inside a job that printChart runs.
    void drawOnceForPrint();
    // A drawing or a print is running.
    bool drawingRunning() const { return redrawGuard_.drawing(); }
    // The view a drawing starting now works on.
    kovar::ChartView currentView() const;
    void com1bis30_Click();
    void kanallinks_Click(int Index);
    void kanalrechts_Click(int Index);
    void kanallinksb_Click(int Index);
    void kanalrechtsb_Click(int Index);
    void checkviertel_Click();
    void NormaliseViewDate();
    void NormaliseWorkDate();
    int archiveStartYear() const;

    // --- the y-scale panel --------------------------------------------------------------------------------------------
    // Opens the panel with the five scale values; the opening changes nothing (the right-step rule runs only on the
    // user's changes of txyremax).
    void openyskala_Click();
    // Takes the five fields; when they cannot draw a chart (see kovar::drawableChartScales) it says " Eingabefehler!",
    // the panel stays open with the typed texts, and the five values are put back to what they were before the
    // opening. Otherwise it closes the panel, keeps the texts as typed and redraws.
    void closepicy_Click();
    // Every change of txyremax: the five fields into the five values, then the right step for common zero lines.
    void txyremax_Change();

    // --- the channel dialogs ---------------------------------------------------------------------------------------------
    void Commandkanal_Click(int Index);
    void comkanalein_Click();
    void comkanalaus_Click();
    void closepickanal_Click();
    void comkanalfarbe_Click();
    void Commandkanalb_Click(int Index);
    void comkanaleinb_Click();
    void comkanalausb_Click();
    void closepickanalb_Click();
    void comkanalfarbeb_Click();

    // --- navigation, period and view modes ---------------------------------------------------------------------------
    void minustag_Click();
    void plustag_Click();
    void minuswoche_Click();
    void pluswoche_Click();
    void minusmonat_Click();
    void plusmonat_Click();
    void minusjahr_Click();
    void plusjahr_Click();
    void comtag_Click();
    void comwoch_Click();
    void commonat_Click();
    void comjahr_Click();
    void comdauer_Click();
    void comtagschnitt_Click();
    // Prints the current view with its title and legend (the charts' print command).
    void plott_Click();

    // --- the special functions (panel picsonder, frmgrafick_Sonder.cpp) -------------------------------------------
    // Feed-in is stored negated (the check box einspeisnegativ); false whenever the window is loaded, never stored.
    bool feedInNegative = false;
    kovar::SonderPanel specialPanel{archive, feedInNegative};
    QPushButton* sonderfunkt = nullptr; // "Sonderfunktionen": opens the panel
    QPushButton* spezial = nullptr;     // "Spezial": no action
    QPushButton* closesonder = nullptr;
    // Feed-in and purchase: the demand and generation channels are cbospur(10) and cbospur(11).
    QCheckBox* einspeisnegativ = nullptr;
    // The analytic annual duration curve: the parameters, the figures ("??" until computed) and the button.
    QLineEdit* txjahrdausum = nullptr;
    QLineEdit* txjahrdauende = nullptr;
    QLineEdit* txjahrdaup1 = nullptr;
    QLineEdit* txjahrdaup2 = nullptr;
    QLabel* schnittdau = nullptr;
    QLabel* maxdau = nullptr;
    QLabel* mindau = nullptr;
    QLabel* m0dau = nullptr;
    QLabel* mdau = nullptr;
    QLabel* cdau = nullptr;
    QLabel* bdau = nullptr;
    QPushButton* jahrdauwerte = nullptr;
    // The date range of the deletion and the project export: "von Startdatum:" and "bis Stopdatum:".
    QComboBox* cbodatstart2 = nullptr;
    QComboBox* cbomonstart2 = nullptr;
    QComboBox* cbojahrstart2 = nullptr;
    QComboBox* cbodatstop2 = nullptr;
    QComboBox* cbomonstop2 = nullptr;
    QComboBox* cbojahrstop2 = nullptr;
    QPushButton* loeschdaten = nullptr;
    QPushButton* erstjahrplus1 = nullptr;
    // The exports of the panel: "Daten exp.   .csv", and "Datenexport Vexel" with the project number field ("500").
    QPushButton* datexport2 = nullptr;
    QPushButton* datexport3 = nullptr;
    QLineEdit* txtprj = nullptr;
    // The texts of the six date lists.
    kovar::DateRangeTexts dateRangeTexts() const;

    void sonderfunkt_Click();
    void spezial_Click();
    void closesonder_Click();
    void einspeisnegativ_Click();
    void jahrdauwerte_Click();
    void loeschdaten_Click();
    void erstjahrplus1_Click();

    // --- the exports (frmgrafick_Export.cpp) ---------------------------------------------------------------------------
    // The phone-book entry the archive was opened for: its index is the project export's project number.
    int archiveEntryIndex = -1;
    // The shown period into a text file for a spreadsheet (kovar::ViewExport); no message at the end.
    void datexport_Click();
    // One CSV file per channel and day of 1..20 January 2014 (kovar::ChannelDayCsv), then " FERTIG!".
    void datexport2_Click();
    // The fixed-width project file (kovar::ProjectExport) for the days of the panel's date range, then " FERTIG!". The
    // project number is archiveEntryIndex.
    void datexport3_Click();
    // datexport3_Click with the range read from the date lists (nothing: a text that names no day, month or year).
    void exportProject(const std::optional<kovar::DateRange>& range);

    // --- the value editor (panel picbearb, frmgrafick_Editor.cpp) --------------------------------------------------
    // The table's state and what its last fill wrote; the panel shows it. Only the editor's own actions refill it.
    kovar::ValueEditorTable editor{archive, workDay, workMonth, workYear, durationCurveMode, durationBuffer};
    // Dragging of the window's panels; its anchor is the window's dragStartX / dragStartY.
    platform::MovablePanels movablePanels;
    QPushButton* openbearb = nullptr;
    QFrame* picbearb = nullptr;
    std::array<QLineEdit*, kovar::ValueEditorTable::kColumns + 1> txbearb{}; // headers 1..6
    std::array<QLineEdit*, kovar::ValueEditorTable::kRows + 1> txbearbdat{}; // row labels 1..15
    // The value cells of columns 1..6, rows 1..15.
    std::array<QLineEdit*, kovar::ValueEditorTable::kRows + 1> datbearb1{}, datbearb2{}, datbearb3{}, datbearb4{},
        datbearb5{}, datbearb6{};
    QScrollBar* srollbearbzeit = nullptr;
    QScrollBar* srollbearbdat = nullptr;
    QPushButton* bearbminus15viert = nullptr;
    QPushButton* bearbplus15viert = nullptr;
    QPushButton* bearbminustag = nullptr;
    QPushButton* bearbplustag = nullptr;
    QPushButton* bearbminusmonat = nullptr;
    QPushButton* bearbplusmonat = nullptr;
    QLabel* bearbmonat = nullptr;
    QLabel* bearbjahr = nullptr;
    QLabel* Label4 = nullptr; // legend "übertragene Fehldaten"
    QLabel* Label5 = nullptr; // legend "noch nicht übertragene Daten"
    QWidget* picabdeck = nullptr;
    QPushButton* closebearb = nullptr;
    // The value cell of `column` 1..6, `row` 1..15.
    QLineEdit* datbearb(int column, int row) const;

    void openbearb_Click();
    void closebearb_Click();
    void srollbearbzeit_Change();
    void srollbearbdat_Change();
    void bearbminus15viert_Click();
    void bearbplus15viert_Click();
    void bearbminustag_Click();
    void bearbplustag_Click();
    void bearbminusmonat_Click();
    void bearbplusmonat_Click();
    void datbearb1_LostFocus(int Index);
    void datbearb2_LostFocus(int Index);
    void datbearb3_LostFocus(int Index);
    void datbearb4_LostFocus(int Index);
    void datbearb5_LostFocus(int Index);
    void datbearb6_LostFocus(int Index);
    // The window's key preview: every key typed into one of its fields comes here first.
    void Form_KeyPress(int KeyAscii);
    void FillEditorTable();
    void ClampEditorMonth();
    void NormaliseWorkQuarter();

    // --- the formulas (frmgrafick_Formula.cpp) -----------------------------------------------------------------------
    // B2 and B1 over the whole archive, then feed-in and purchase (kovar::DerivedChannels). Throws kovar::FormulaError.
    void EvaluateFormulas();
    // The readable formulas and their descriptions in the derived rows (kovar::formulaDisplayRows).
    void BuildFormulaDisplay();
    // The callers of the evaluation that go on whatever it does. An error is reported and the caller goes on: after a
    // creation it is not reported; by hand a box "BERECHNUNGSFEHLER (<error>)" (exclamation); in the collection the
    // terminal line and the run-log entry " BERECHNUNGSFEHLER (<error>)"; at the controller's request the terminal
    // line. False when the window closed meanwhile.
    enum class EvaluationCaller { Creation, ByHand, Collection, ControllerRequest };
    bool evaluateFormulasAndGoOn(EvaluationCaller caller);

    // The formula panel picformel. editingFormula1: the panel edits B1 (else B2); set by every opening.
    bool editingFormula1 = true;
    kovar::FormulaPanel formulaPanel{archive, editingFormula1};
    QPushButton* openformel = nullptr; // "=" beside derived row 0 (openformel2 beside row 1)
    QFrame* picformel = nullptr;
    // Operands 1..8 of the formula panel (elements 1..8; further elements belong to other panels).
    std::array<QComboBox*, 12> cbospur{};
    // The operators 1..8: option buttons 0 "+", 1 "-", 2 "*", 3 "/", each set in its own frame.
    std::array<QRadioButton*, 4> optrech1{}, optrech2{}, optrech3{}, optrech4{}, optrech5{}, optrech6{}, optrech7{},
        optrech8{};
    // The frames of optrech1..optrech8, named Frame1, Frame2, Frame4 .. Frame9 inside the panel.
    std::array<QFrame*, 9> optrechFrames{};
    QLineEdit* txfaktor = nullptr;
    QLineEdit* txberech3 = nullptr;
    QLabel* Label30 = nullptr; // which formula is edited
    QLabel* Label22 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* Label25 = nullptr;
    QLabel* Label26 = nullptr;
    QPushButton* closeformel = nullptr;
    QPushButton* notformel = nullptr;
    // The option buttons of operator k (1..8).
    std::array<QRadioButton*, 4>& optrech(int k);

    void openformel_Click();
    void openformel2_Click();
    void txkanalb_Click(int Index);
    void optrech1_Click(int Index);
    void optrech2_Click(int Index);
    void optrech3_Click(int Index);
    void optrech4_Click(int Index);
    void optrech5_Click(int Index);
    void optrech6_Click(int Index);
    void optrech7_Click(int Index);
    void optrech8_Click(int Index);
    void txberech3_Change();
    void closeformel_Click();
    void notformel_Click();

    // --- the chart's counts and the cursor read-out (frmgrafick_Readout.cpp) -----------------------------------------
    // The panel under the chart, the list and the buttons: moving the mouse over its bare surface ends the read-out,
    // dragging it with the left button moves the window's content.
    QWidget* Picture2 = nullptr;
    QLabel* viertist = nullptr;  // present quarter-hours of the last measured channel drawn
    QLabel* viertkann = nullptr; // "von " and the possible quarter-hours
    QLabel* Label32 = nullptr;   // mouse position over the chart (Label33 is the other)
    QLabel* Label34 = nullptr;   // mouse position over the panel
    QLabel* Label35 = nullptr;
    QLabel* Label54 = nullptr;   // the time under the mouse while the read-out runs
    QLabel* Label55 = nullptr;
    // The read-out has taken over the list's average column.
    bool cursorReadoutActive = false;
    // Button: 1 left, 2 right, 4 middle (or-ed); X and Y in the control's pixels.
    void Picture1_MouseMove(int Button, int Shift, float X, float Y);
    void Picture2_MouseMove(int Button, int Shift, float X, float Y);
    void Picture2_MouseDown(int Button, int Shift, float X, float Y);

Q_SIGNALS:
    // The window has closed (Form_QueryUnload ran); it is deleted later.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmgrafick(QWidget* parent);

    // Marks an operation of the window as running: while one runs, a close does not delete the window.
    class Operation {
    public:
        explicit Operation(frmgrafick& w) : w_(w) { ++w_.operations_; }
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        frmgrafick& w_;
    };

    void buildControls();
    void buildReadoutControls();
    void buildChannelList(QWidget* parent);
    // The chart's controls: navigation, periods and modes, the statistics labels, the scale panel, the channel
    // dialogs and the special-functions panel that carries derived rows 2..4.
    void buildChartControls();
    void buildScalePanel();
    void buildChannelDialogs();
    // Steps 1..7 of the redraw entry.
    void refreshChannelsAndDraw();
    void refreshChannelRows();
    void refreshDerivedRow(int row);
    void hideStatistics();
    // The period buttons by viewPeriod, and the two mode buttons and datexport by the modes.
    void showPeriod();
    void showViewModes();
    void choosePeriod(int period);
    void stepViewDate(int days, int months, int years);
    // The colour chooser, starting from the last colour chosen; the chosen colour or nothing (Cancel).
    std::optional<QColor> chooseColour();
    void takeChannelDialogFields();
    void buildDownloadPanel(QWidget* parent);
    // The download's session and what it uses of the window.
    class DownloadHost;
    void setUpDownload();
    QString caption() const;

    // Steps of the opening; createArchive is false when the opening ends there.
    void runOpening();
    bool createArchive();
    // The file chosen in the creation dialog: nothing when the dialog was cancelled; `existingArchive` when the user
    // chose to load the archive the file already holds.
    struct NewFileChoice {
        std::optional<QString> path;
        bool existingArchive = false;
    };
    NewFileChoice chooseNewArchiveFile();
    void loadArchive();
    void askToUseDamagedData();
    void startControllerRequest();
    void startAutomaticDownload();
    // The view date into three date boxes of the download panel, as decimal numbers without leading zeros.
    void showViewDateIn(QComboBox* day, QComboBox* month, QComboBox* year);
    // A chosen path that the stored format cannot keep (code page 1252): the user is told; true when refused.
    static bool refusedPath(const QString& path);
    // The phone-book record of the selected entry; nullptr when none is selected.
    static kovar::PhoneBookRecord* selectedRecord();
    // Saves the archive for a close or another file. After a failed save the user decides (`question`, Yes/No) whether
    // to go on; in the collection the failure is reported instead. True when the caller may go on.
    bool saveForClose(const QString& question);
    // An axis box's click: the channel's axis from the box's state, the partner box the other way round. True when the
    // partner box changed (its own handler then runs, as a click on it would).
    bool setAxisBoxes(QCheckBox* clicked, QCheckBox* partner, kovar::Variant* rightAxis, bool clickedIsRight);
    // After a measured row's axis click: one redraw unless the lock holds, then the lock for two ticks of Timer2.
    void redrawAfterAxisClick();
    void setViewDate(const kovar::ChartDate& d);
    kovar::ChartDate viewDate() const { return {viewDay, viewMonth, viewYear}; }

    void showTxtempfLater();

    kovar::RedrawGuard redrawGuard_{[this] { refreshChannelsAndDraw(); }, [this] { return !closed_; }};
    // The five scale values as they were when the scale panel was opened.
    std::array<kovar::Variant, 5> scaleValuesAtOpening_;
    class EditorEvents;
    void buildEditorPanel(QWidget* parent);
    // The special-functions panel's controls around the derived rows 2..4 that the channel list placed on it.
    void buildSpecialPanel();
    // " Eingabefehler!", the special functions' refusal (exclamation, OK).
    void specialInputError();
    // Feed-in and purchase with the current negation; an error is refused with specialInputError(). True when done.
    bool computeFeedInPurchase();
    void buildFormulaPanel(QWidget* parent);
    void openFormulaPanel(bool formula1);
    // The panel shows what the editor's last fill wrote (the scroll bars set without their own change signals).
    void showEditorTable();
    void editorCellLostFocus(int column, int row);
    void refuseEntry();
    void destroyEditorEvents();
    // Deleted first in the destructor, so that no event of the controls being destroyed reaches the editor.
    EditorEvents* editorEvents_ = nullptr;
    bool entryRefusalPending_ = false;

    struct DownloadHostDeleter {
        void operator()(DownloadHost* host) const;
    };
    std::unique_ptr<DownloadHost, DownloadHostDeleter> downloadHost_;
    std::unique_ptr<kovar::DownloadSession> downloadSession_;
    bool txtempfRefreshPending_ = false;
    QByteArray txtempfShown_;
    bool closed_ = false;
    bool unloading_ = false;
    bool openedByCollection_ = false;
    bool openingRunning_ = false;
    // Why the file open in the window must never be written back: it could not be read whole, or its length is no
    // archive's.
    enum class Damage { None, Unreadable, NoLayout };
    Damage damage_ = Damage::None;
    int operations_ = 0;
};
