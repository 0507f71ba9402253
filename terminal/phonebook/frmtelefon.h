#pragma once

#include "shared/ConnectionPlant.h"

#include "link/IpLogin.h"
#include "phonebook/CollectionScheduler.h"

#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QVBoxLayout;

namespace platform {
class SerialPort;
class TcpSocket;
} // namespace platform

namespace kovar {
struct LegacyPhoneRecord;
struct PhoneBookRecord;
class Variant;
} // namespace kovar

class frmtelefon;

// The phone book's window as the user sees it: its controls belong to frmtelefon, which builds them at every load and
// whose handlers run for every way the window closes (close box, Esc, buttons, the automatic close).
class PhoneBookWindow : public QDialog {
    Q_OBJECT
public:
    PhoneBookWindow(frmtelefon& owner, QWidget* parent);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmtelefon& owner_;
};

// The phone book of plants ("Telefonbuch"): the list of 2001 reachable records with in-place editing, scrolling, keys
// and colours; inserting, deleting, searching and swapping records; the settings area; loading and saving
// "telefon.par" and "dispauf.par"; and the ways the window closes.
//
// The object and its fields live for the whole run; its window is built by the load and taken down by a close.
// Other windows that need one of its controls or procedures call ensureLoaded() first, which loads the window
// without showing it when it is not loaded, with every effect of a load (the modem initialisation starts at the first
// load of the run, the automatic close starts counting) but one: the records already read in this run are kept, not
// read again from the file. What the user chose and handed over with "OK" (an entry's visualisation file, a row not
// yet saved) is not replaced behind his back by a load that a dial's timer or a connect makes. A load that shows the
// window reads the files again, and so does the first load of a run, whichever it is.
class frmtelefon : public QObject {
    Q_OBJECT
public:
    // What the phone book uses of the main window, which registers it at its start.
    struct MainWindow {
        QWidget* window = nullptr;                             // owner of the shown phone book
        std::function<QString()> projectPanel;                 // status bar panel "projekt"
        std::function<void(const QString&)> setProjectPanel;
        std::function<void(const QByteArray&)> setSnapshot;    // the snapshot box txtsnapshot (cp1252 bytes)
        std::function<void()> startModemInit;                  // enables the main window's Timer6
        std::function<void()> resetSecondsCounter;             // the main window's secondsCounter := 0
        // What the dial and the login use: the connection controls, the connection timers (Timer4, armed for the
        // socket's connection after the login, starts remote operation; Timer23 watches the pool connect, Timer24,
        // armed for the socket's connection, the remote modem's CONNECT), the panel "Settings", the terminal window and
        // how long the phone book has been loaded.
        platform::SerialPort* MSComm1 = nullptr;
        platform::TcpSocket* Winsock1 = nullptr;
        std::function<void()> startTimer4;
        platform::FormTimer* Timer23 = nullptr;
        std::function<void()> startTimer24;
        std::function<void()> stopTimer24;
        std::function<void(const QString&)> setSettingsPanel;
        std::function<void(const QString&)> writeToTerminal;
        std::function<int32_t()> secondsCounter;
        // saveeinst: the settings files.
        std::function<void()> saveSettings;
        // Ends the connection on the line as the toolbar's hang-up does (the collection, before it dials); false when
        // the hang-up cannot run now (another modem dialogue waits for its modem).
        std::function<bool()> endConnection;
        // Hangs the modem on the serial port up under the dial's hold (a dial never goes into an open connection);
        // true when the modem confirmed it.
        std::function<bool(const kovar::ControllerOperationGate::Hold& under)> hangUpModem;
        // Stops the modem on the serial port under the dial's hold where it may still dial a call that was given up
        // (a dial replaced while it waited for its answer); true when the modem is back in command mode.
        std::function<bool(const kovar::ControllerOperationGate::Hold& under)> stopDialling;
    };

    // The one object of the run, made at its first use.
    static frmtelefon& instance();
    static bool exists();
    // Takes the object down without closing its window (the end of the program; tests).
    static void destroyInstance();
    // Registers the main window and fills the phone book's hooks (PhoneBookHooks).
    static void install(MainWindow mainWindow);

    ~frmtelefon() override;

    bool isLoaded() const { return loaded_; }
    // Loads the window hidden when it is not loaded.
    frmtelefon& ensureLoaded();
    // Loads the window to show it, when it is not loaded: the files are read again.
    frmtelefon& loadToShow();
    // Shows the window modally, loading it first; returns when it has been closed.
    void showModal();
    QDialog* form() const { return view_; }

    // Colours of the list.
    static QColor tooltipColour();
    static QColor scrollBarColour();
    // Background colour of a cell or picture box.
    static QColor backColor(const QWidget* control);

    // What a dial that is not made says, and what the window shows while one waits for the line.
    static const QString NotHungUpText;
    static const QString LineGoneText;
    static const QString DialWaitsText;
    // A dial waits for the line.
    bool dialWaiting() const { return dialWaiting_; }

    // --- fields (kept while the window is closed) ---------------------------------------------------------------
    int16_t columnMode = 1;            // field shown in the fourth column: 1 Remarks, 2 ProtocolFile, 3 Visual..., 4 QuarterHourFile
    bool closeWithoutSaving = false;   // the close a button starts writes no files
    bool closeCancelled = false;       // the close a button starts copies nothing back
    bool modemInitStarted = false;     // a load of this run started the modem initialisation
    int16_t autoCloseTicks = 0;        // seconds counted by Timer99
    bool swapAwaitingFirst = false;
    bool swapAwaitingSecond = false;
    int16_t swapFirstIndex = 0;
    int16_t swapSecondIndex = 0;
    bool blinkRed = false;             // phase of the caller-name warning
    // State of the collection panel's check boxes `vortagcheck` and `viertelcheck`; other windows read them through
    // PhoneBookHooks without loading this one.
    bool vortagcheckValue = false;
    bool viertelcheckValue = false;
    // The login window of a direct dial (loginWindowOpen, phoneBookWaitTicks).
    kovar::IpLogin ipLogin;
    // The entry the last dial chose; the dial through the pool modem and the second pool modem work on it.
    int dialledEntryIndex = -1;

    // --- timers --------------------------------------------------------------------------------------------------
    platform::FormTimer Timer1{2000, false};  // hides the swap panel after a swap
    platform::FormTimer Timer3{500, true};    // blinks the caller-name warning
    platform::FormTimer Timer99{1000, false}; // the automatic close
    // The dial's timers run on while the window is closed; the login window's Timer20 runs only while it is loaded.
    platform::FormTimer Timer4{1000, false};  // time-out of a direct connect
    platform::FormTimer Timer14{500, false};  // the dial through the pool modem, half a second after its connect
    platform::FormTimer Timer15{500, false};  // the connect to the second pool modem
    platform::FormTimer Timer20{100, false};  // the login window (on at every load)
    // The automatic collection runs on while the window is closed: its scheduler, and the resume's wait.
    platform::FormTimer Timer2{1000, false};
    platform::FormTimer Timer5{200, false};
    platform::WaitCounter resumeWaitTicks{&Timer5};
    kovar::CollectionScheduler scheduler;

    // --- controls (nullptr while the window is not loaded) -------------------------------------------------------
    static constexpr int kRows = 10;
    std::array<QFrame*, kRows> Picture1{};     // row selectors
    std::array<QLineEdit*, kRows> nr{};        // positions
    std::array<QLineEdit*, kRows> nam1{};      // Name
    std::array<QLineEdit*, kRows> num1{};      // Number
    std::array<QLineEdit*, kRows> txtversch{}; // the switchable fourth column
    std::array<QPushButton*, kRows> Comausw{}; // "..." file buttons
    std::array<QLabel*, kRows> visthumb{};
    std::array<QLabel*, kRows> viertthumb{};
    QLabel* picauto = nullptr;
    QLabel* picnotauto = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QScrollBar* HScroll1 = nullptr;

    QLineEdit* txtanrufer = nullptr;
    QLineEdit* txtmodinit = nullptr;
    QCheckBox* txtprestrcheck = nullptr;
    QLineEdit* txtprestrtext = nullptr;
    QLineEdit* mdexport = nullptr;
    QCheckBox* telnet = nullptr;
    QLabel* tellabel = nullptr;
    QFrame* Picture3 = nullptr; // the caller-name warning
    QLabel* Label16 = nullptr;
    QLabel* Label22 = nullptr;  // seconds to the automatic close
    QLabel* labwaehlen = nullptr; // says that a dial waits for the line

    QPushButton* Command1 = nullptr;  // "Wählen"
    QPushButton* Command2 = nullptr;  // "Positionen tauschen"
    QPushButton* Command4 = nullptr;  // "Protokoll editieren"
    QPushButton* Command5 = nullptr;  // "Freie Position einfügen"
    QPushButton* Command6 = nullptr;  // "Position löschen"
    QPushButton* Command7 = nullptr;  // "Suchen"
    QPushButton* Command11 = nullptr; // "Schließen und Änderungen SPEICHERN !!"
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QFrame* Picture2 = nullptr; // the swap panel
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QPushButton* Command3 = nullptr; // "Abbruch"

    // The collection-mode panel of an entry.
    QFrame* picdownload = nullptr;
    QFrame* Frame3 = nullptr;
    std::array<QRadioButton*, 2> optuebertrag{}; // 0 "1/4h-Daten automatisch holen", 1 "1/4h-Daten von Hand holen"
    QPushButton* closedathol = nullptr;          // "OK"
    QLabel* labstatus = nullptr;
    // The start panel of the automatic collection.
    QPushButton* comautohol = nullptr;
    QFrame* picdownl = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* labstartdat = nullptr;
    QLabel* labstartuhr = nullptr;
    QPushButton* comdatplus = nullptr;
    QPushButton* comdatminus = nullptr;
    QPushButton* comuhrplus = nullptr;
    QPushButton* comuhrminus = nullptr;
    QLabel* Label23 = nullptr;
    QLineEdit* txtstartnr = nullptr;
    QLabel* Label24 = nullptr;
    QLineEdit* txtstopnr = nullptr;
    QCheckBox* vortagcheck = nullptr;
    QLabel* Label18 = nullptr;
    QCheckBox* viertelcheck = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* labanz = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* labzustand = nullptr;
    QLabel* labdat = nullptr;
    QLabel* labuhr = nullptr;
    QPushButton* comstart = nullptr;
    QPushButton* abbruch = nullptr;

    QMenu* mnuEinstellungen = nullptr;
    QAction* mnutele = nullptr;
    QMenu* mnulogin = nullptr;
    QAction* mnuuser = nullptr;
    QAction* mnupass = nullptr;
    QAction* mnuloginauto = nullptr;

    // --- the window ----------------------------------------------------------------------------------------------
    void Form_Load();
    // Runs at every close in the mode the closing button chose (close box: save and copy back); never cancels.
    void Form_QueryUnload();
    // Closes the window: Form_QueryUnload, then the controls go.
    void Unload();
    void cmdOK_Click();
    void cmdCancel_Click();
    void Command11_Click();
    void Timer99_Timer();
    void mnutele_Click();

    // --- the list ------------------------------------------------------------------------------------------------
    void ResetRowColours();
    void VScroll1_Change();
    void HScroll1_Change();
    void Picture1_Click(int Index);
    void Picture1_DblClick(int Index);
    void Picture1_KeyDown(int Index, int KeyCode, int Shift);
    void nr_Click(int Index);
    void nam1_Click(int Index);
    void num1_Click(int Index);
    void txtversch_Click(int Index);
    void nam1_Change(int Index);
    void num1_Change(int Index);
    void txtversch_Change(int Index);
    void txtanrufer_Click();
    void txtanrufer_Change();
    void Timer3_Timer();

    // --- editing and search --------------------------------------------------------------------------------------
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command2_Click();
    void Command3_Click();
    void Timer1_Timer();
    void SwapFirstChosen();
    void SwapSecondChosen();

    // --- procedures other windows call -----------------------------------------------------------------------------
    // Facts derived from the selected record and the shown rows (protocol file, row icons).
    void RefreshEntryDetails();
    // Resumes an interrupted automatic collection; loads the window hidden first.
    void weiterholen();

    // --- automatic collection (frmtelefon_Collection.cpp) --------------------------------------------------------
    void viertthumb_MouseDown(int Index, Qt::MouseButton Button);
    void optuebertrag_Click(int Index);
    void closedathol_Click();
    void comautohol_Click();
    void comdatplus_Click();
    void comdatminus_Click();
    void comuhrplus_Click();
    void comuhrminus_Click();
    void comstart_Click();
    void abbruch_Click();
    void Timer2_Timer();
    void Timer5_Timer();
    void ShowStartTime();
    void NormaliseStartDate();
    static bool FileExists(const QString& path);
    static bool FolderExists(const QString& path);

    // --- dialing and login ----------------------------------------------------------------------------------------
    // "Wählen": dials the selected entry (also the row's double click). The dial owns the line for its moment. It
    // replaces the connection on its own line only: a modem dial the serial port's, a direct or pool dial the
    // socket's. While a hang-up, the modem initialisation or an operation of the connection it replaces still owns the
    // line, the dial waits (labwaehlen says so, also after the window was closed and opened again) and goes out after
    // it, for the entry it was asked for; behind any other owner (an operation on the other line, a collection run) it
    // is refused with the busy text. A modem dial goes out only to a modem that has hung up: one that does not confirm
    // the hang-up before the dial, or a serial port gone while the dial waited, refuses it with a box.
    void Command1_Click();
    // The collection's dial of its entry, under the run's hold.
    void dialUnder(const kovar::ControllerOperationGate::Hold* under);
    void ZWEITESMODEM();
    void DIALTELNET();
    void Timer4_Timer();
    void Timer14_Timer();
    void Timer15_Timer();
    void Timer20_Timer();
    void mnuuser_Click();
    void mnupass_Click();
    void mnuloginauto_Click();

    // --- wired, filled by the entry files ------------------------------------------------------------------------
    void Command4_Click();
    void Comausw_Click(int Index);

    // Record shown in the first row.
    static int firstVisibleEntry();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmtelefon();

    friend class PhoneBookWindow;

    // While one of the phone book's own dialogs is open the automatic close does not count.
    class OwnDialog {
    public:
        explicit OwnDialog(frmtelefon& f) : f_(f) { ++f_.ownDialogs_; }
        ~OwnDialog() { --f_.ownDialogs_; }
        OwnDialog(const OwnDialog&) = delete;
        OwnDialog& operator=(const OwnDialog&) = delete;

    private:
        frmtelefon& f_;
    };

    // Stops what is left of an earlier dial: the connect and dial watchdogs and the pool timers.
    void stopDialTimers();
    // How a dial was asked for: a dial that waited for the line knows whether the serial port was open then.
    struct DialAsked {
        bool waited = false;
        bool serialWasOpen = false;
    };
    // Dials `entry` (the selected one, or the one a waiting dial was asked for).
    void dialEntry(int entry, const kovar::ControllerOperationGate::Hold* under, DialAsked asked);
    // The line for the dial of `entry`, which replaces the connection on `replaced`: the gate (a share of `under` when
    // given); empty when the dial waits for the line (it runs again once it is free) or was refused.
    kovar::ControllerOperationGate::Hold lineForDial(const kovar::ControllerOperationGate::Hold* under, int entry,
                                                     kovar::LinkLine replaced);
    // A dial waits for the line, or no longer does: labwaehlen follows.
    void setDialWaiting(bool waiting);
    // The connection the dial makes (the serial port's for a modem call, else the socket's) is made for `plant`.
    static void madeFor(const kovar::ConnectionPlant& plant, kovar::ConnectionWay way);
    bool dialWaiting_ = false;
    // What waits for the line: a dial asked for while it was owned, the dial through the pool modem.
    kovar::LineWaits lineWaits_;
    void writeToTerminal(const QString& text);

    void buildView();
    void buildList(QWidget* parent);
    // Room in the column labels for every column's captions.
    void reserveColumnCaptions();
    void buildSettingsArea(QWidget* parent);
    void buildSwapPanel(QWidget* parent);
    void buildCollectionPanels(QWidget* parent, QVBoxLayout* layout, QHBoxLayout* actions);
    void stepStartDay(int days);
    void clearCollectionControls();
    void setUpScheduler();
    // The pictures of the row icons and of their holders picauto and picnotauto.
    void setUpEntryIcons();
    // The picker's work for a protocol file: the chosen path into the row's cell and protocolFilePath, the file made
    // ready for entries.
    void chooseProtocolFile(int Index, const QString& chosen);
    void clearControls();
    void loadSettingsArea();
    void readFiles();
    void copyBack();
    void tearDownView();

    // Rows filled from the records without storing anything back.
    void fillRows();
    void showCell(QLineEdit* cell, const QString& text);
    void cellClick(QLineEdit* cell, int Index);
    // Typing (or a picker) changed a cell: its text goes into the field `field` picks of the shown record.
    void storeCell(int Index, QLineEdit* cell, kovar::Variant* (*field)(kovar::PhoneBookRecord&, int));
    // The selected record for an insert or delete, or -1 after telling the user to select one first.
    int selectedForEditing();
    // A Yes/No question whose default is No; true for Yes.
    bool confirm(const QString& question);
    void markRow(int row, const QColor& colour);
    // What a click and a double click on a row selector share: the row marked and selected, a pending swap fed.
    // True when the click went to the swap.
    bool selectRow(int Index, const QColor& colour);
    static kovar::Variant* columnField(kovar::PhoneBookRecord& record, int mode);
    static void setFirstVisibleEntry(int index);
    void scrollTo(int value);
    bool viewAlive(const QDialog* view) const { return loaded_ && view_ == view; }

    MainWindow main_;
    QDialog* view_ = nullptr;
    bool loaded_ = false;
    // The load under way shows the window; the records have been read from the file in this run.
    bool loadingToShow_ = false;
    bool recordsRead_ = false;
    bool unloading_ = false;
    int fillingRows_ = 0;
    int ownDialogs_ = 0;

    // The records and their file as the load left them, for "Abbrechen".
    struct AsLoaded;
    std::unique_ptr<AsLoaded> asLoaded_;
};
