#pragma once

#include "link/BatramDumpReception.h"
#include "link/ControllerLink.h"
#include "link/DayRecordHandOver.h"
#include "link/ProtocolRecording.h"
#include "link/RemoteDisplay.h"
#include "link/RemoteDisplayPainter.h"
#include "link/TextBoxView.h"
#include "link/WeeklyCalendarView.h"

#include "shared/ScannerFlag.h"
#include "shared/SettingsLoader.h"

#include "transfer/RawStream.h"

#include "platform/Dialogs.h"
#include "platform/FormTimer.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"
#include "platform/Wait.h"

#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolBar;

namespace kovar::maintenance {
class BatramMenus;
}

// A label or image that reports a click (the port images and the port-state label toggle the port).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The terminal's main window: start-up and shut-down, the serial port toggle, the menus, the toolbar and the status
// bar. Controls and handlers carry the names the rest of the program knows them by. Constructing the window loads it
// (runs Form_Load); closing it runs Form_QueryUnload and Form_Unload.
class frmTerminal : public QMainWindow {
    Q_OBJECT
public:
    explicit frmTerminal(QWidget* parent = nullptr);
    ~frmTerminal() override;

    // The last step of the shut-down ("the program ends"): by default the application's event loop is left with the
    // given exit code. Tests replace it so that ending the program only records that it happened. An empty function
    // puts the default back.
    using EndProgram = std::function<void(int exitCode)>;
    static void setEndProgram(EndProgram endProgram);
    // True once this window has ended the program (also when that happened inside Form_Load, before any event loop
    // ran: the caller then must not enter one).
    bool programEnded() const { return programEnded_; }
    int exitCode() const { return exitCode_; }

    // A start of remote operation while the other line's runs: the line whose remote operation runs is named.
    static const QString RemoteRunsOverSerialText;
    static const QString RemoteRunsOverTcpText;

    // --- state -------------------------------------------------------------------------------------------------
    int32_t secondsCounter = 0;
    int16_t portOpenTicks = 0;
    int16_t resumeTicks = 0;
    int16_t visAliveCountdown = 0;
    // Timer31 is hanging a connection up and waiting; Timer3 then leaves that connection alone.
    bool watchdogHangUp() const;
    // The modem dialogue that is talking to the modem on the serial port: initialisation, search or hang-up. They
    // share the wait for the modem's "OK" and never overlap.
    enum class ModemDialogue { None, Init, Search, HangUp };
    ModemDialogue modemDialogue() const;
    int16_t cellWidth = 0;
    int16_t cellHeight = 0;

    // --- timers, with their design intervals and start states ----------------------------------------------------
    platform::FormTimer Timerglobal{1000, true};
    platform::FormTimer Timer26{400, false};
    platform::FormTimer Timer27{1000, false};
    platform::FormTimer Timer28{1000, false};
    platform::FormTimer Timer5{100, true};
    platform::FormTimer Timer6{1000, false};
    platform::FormTimer Timer11{1000, false};
    platform::FormTimer Timer7{100, true};
    platform::FormTimer Timer8{100, true};
    platform::FormTimer Timer10{1000, false};
    platform::FormTimer Timer3{1200, false};
    platform::FormTimer Timer4{1000, false};
    platform::FormTimer Timer9{2000, true};
    platform::FormTimer Timer12{1000, true};
    platform::FormTimer Timer20{1000, false};
    platform::FormTimer Timer23{1000, false};
    platform::FormTimer Timer24{1000, false};
    platform::FormTimer Timer30{8000, false};
    platform::FormTimer Timer31{20000, false};
    // The tick counter of every timed wait of this window; Timer5's tick counts it down (Timer5's handler).
    platform::WaitCounter waitTicks{&Timer5};

    // --- connection controls ---------------------------------------------------------------------------------------
    platform::SerialPort MSComm1;
    platform::TcpSocket Winsock1;

    // The link to the controller: send routine, receive chain, LOG file, each line's connection and the one copy of
    // the fields they share with this window (timeStamps, the emulator's state, ...). The text of txtterm and txttest10
    // lives here too; the widgets only show it.
    kovar::ControllerLink link;
    // The feed of a running plant visualisation.
    kovar::VisualisationBridge visualisation{link, visAliveCountdown};

    // --- remote display ------------------------------------------------------------------------------------------
    // The emulator: parser, screen and the codes it hands on. Its parser state, cursor and editor mode are the
    // link's fields; the cells and the day-record text are its own and are reached through these two names.
    kovar::RemoteDisplay display{link.fields};
    kovar::ScreenBuffer& screenBuffer = display.screen.cells; // [column 0..80][row 0..29]
    QByteArray& txttograph96 = display.txttograph96;
    // What Picture1 and picabs show.
    kovar::RemoteDisplayPainter picture1Image;
    kovar::WeeklyCalendarView picabsImage;
    // Hands day records to the one-day chart window; its key replay is the window's own key handling.
    kovar::DayRecordHandOver dayRecordHandOver;
    // ESC ESC "P": the start steps of a protocol recording, on the line of the chunk that brought it, for the code at
    // that place in the line's text.
    std::function<void(kovar::LinkLine, std::optional<qint64> codeAt)> startProtocolRecording;

    // --- protocol recording, BATRAM dump, snapshots ------------------------------------------------------------
    // Both run at the end of every scan, on the scan buffer of the chunk's line; each reads its own line's only.
    kovar::ProtocolRecording recording{link.scanner.buffers()};
    kovar::BatramDumpReception batramDump{link.scanner.buffers()};
    // The text of the snapshot box: one character per byte of code page 1252, line ends as they were written.
    kovar::TextBoxModel snapshotText;

    // --- controls ------------------------------------------------------------------------------------------------
    kovar::TextBoxView* txtterm = nullptr; // terminal window, showing link.txtterm
    QWidget* Picture1 = nullptr;    // surface of the remote display
    // Hidden and unused: the visualisation's items hold bytes of any length, in link.txttovis,
    // visualisation.txttovis2 and the text of visualisation.txttotermLink.
    QLineEdit* txttovis = nullptr;
    QLineEdit* txttovis2 = nullptr;
    QLineEdit* txttoterm = nullptr;
    kovar::TextBoxView* txtsnapshot = nullptr; // showing snapshotText
    QPushButton* clrtxtsnap = nullptr;
    QLineEdit* txtbattload = nullptr;
    QLineEdit* txtprotschreib = nullptr;
    QLineEdit* txtprotwarn = nullptr;
    kovar::TextBoxView* txttest10 = nullptr; // test window, showing link.txttest10
    QLineEdit* txttest3 = nullptr;  // shows secondsCounter
    QWidget* picabs = nullptr;      // weekly-calendar view of the remote display
    std::array<QLabel*, 10> labkal{}; // labkal1..labkal9 on picabs: texts cut from the screen
    QFrame* Frame1 = nullptr;
    ClickLabel* imgConnected = nullptr;
    ClickLabel* imgNotConnected = nullptr;
    ClickLabel* Label4 = nullptr;
    QLabel* Picture5 = nullptr; // port-state lamp
    QLabel* Picture3 = nullptr; // serial send lamp
    QLabel* Picture4 = nullptr; // serial receive lamp
    QLabel* Picture7 = nullptr; // TCP/IP receive lamp
    QLabel* Picture8 = nullptr; // TCP/IP send lamp
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Picture6 = nullptr; // TCP socket state
    QLabel* Label5 = nullptr;
    QFrame* picipunterbr = nullptr; // warning that the socket is not connected
    QLabel* Label16 = nullptr;      // its text
    QPushButton* Command1 = nullptr;
    QToolBar* tbrToolBar = nullptr;

    // Menus and their items.
    QMenu* mnuFile = nullptr;
    QAction* mnuOpenLog = nullptr;
    QAction* mnuCloseLog = nullptr;
    QAction* M3 = nullptr;
    QAction* Bar2 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuPort = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* MBar1 = nullptr;
    QAction* mnuProperties = nullptr;
    QAction* modinit = nullptr;
    QAction* modsearch = nullptr;
    QMenu* mnuCall = nullptr;
    QAction* mnutelefonbuch = nullptr;
    QAction* mnuHangUp = nullptr;
    QAction* fernbedauto = nullptr;
    QMenu* mnuzeisa = nullptr;
    QAction* zeisa = nullptr;
    QAction* mnukorrinv = nullptr;
    QAction* mnuzeiabst = nullptr;
    QAction* termfarb = nullptr;
    QAction* zeisa2 = nullptr;
    QAction* frakt = nullptr;
    QMenu* mnubat = nullptr;
    QMenu* mnubatt1 = nullptr;
    QMap<int, QAction*> savebatdelsa;
    QMap<int, QAction*> savebatdelsa2;
    QMenu* mnubatt2 = nullptr;
    QMap<int, QAction*> sendbatdelsa;
    QMenu* mnuentwi = nullptr;
    QAction* mnuftast = nullptr;
    QAction* mnuquen = nullptr;
    QAction* mnudelsat = nullptr;
    QAction* mnuiepcore = nullptr;
    QAction* mnuorvik = nullptr;
    QAction* mnuorvik2 = nullptr;
    QMap<int, QAction*> mnusendtext;
    QMap<int, QAction*> mnuloadText;
    QAction* mnuCHKSUM = nullptr;
    QAction* mnusendonly = nullptr;
    QAction* uhrterm = nullptr;
    QAction* mnubatram = nullptr;
    QAction* resetcount = nullptr;
    QAction* testwindow = nullptr;

    // Toolbar buttons and status-bar panels by key; nullptr for a key that does not exist.
    QAction* tbrButton(const QString& key) const;
    QLabel* sbrPanel(const QString& key) const;
    QString panelText(const QString& key) const;
    void setPanelText(const QString& key, const QString& text);

    // Background colour of a picture box (the lamps).
    static QColor backColor(const QWidget* picture);
    static void setBackColor(QWidget* picture, const QColor& colour);
    // Which of the two port images is in front.
    ClickLabel* frontImage() const;

    // Writes a message of the program into the terminal window at its insertion point (normally its end).
    void writeToTerminal(const QString& text);

    // Opens a device panel of the controller families ("frmquen", "frmdelsat", "frmiepcore", "frmorvik",
    // "frmorvik2") without making it modal, or brings it to the front. The panels register here; unset, the device
    // menu items only send their command line.
    using DevicePanelOpener = std::function<void(const QString& panel)>;
    void setDevicePanelOpener(DevicePanelOpener opener) { devicePanelOpener_ = std::move(opener); }
    // Registers the five maintenance panels as the device menu's panels, with what they use of this window; they go
    // when this window goes.
    void installDevicePanels();
    // Registers the BATRAM menus and the conversion as the handlers of their menu items (installDevicePanels does);
    // unset, the items do nothing.
    void installBatramMenus();
    // The program is ending (this window's close is under way) or has ended.
    bool shuttingDown() const { return closing_ || programEnded_; }
    // The session or the system asks the program to end (SIGTERM, SIGHUP, SIGINT): the window closes as its close box
    // closes it, and nobody is asked anything from then on (platform::StopUnderway), neither by this close nor by the
    // close of another window (the editor keeps its unsaved text in a file of its own, the evaluation window reports a
    // failed save on standard error). A request that comes while a close runs lets that close go on to the end of the
    // program; one that comes while the close's own question is open ends the program at once.
    void stopRequested();

    // --- operations ---------------------------------------------------------------------------------------------
    void Form_Load();
    // Never cancels the closing.
    void Form_QueryUnload();
    // False when the user chose Abort: the window, the port and everything else stay as they were.
    bool Form_Unload();
    // Writes the three settings files; a failure shows its text and the program goes on.
    void saveeinst();

    // Ctrl-A, the 2.2-s pause and "FERNBED" as one command line: it owns the line in use through its pause. Refused
    // with a box while another operation owns the line.
    void StartRemoteOperation();
    void StartVisualisation();
    // Timer3, Timer4, Timer20, Timer24 and Timer31 armed for the connection of `line` (the line whose text ended or
    // may start remote operation, the download's line, the pool modem's socket): each acts only on that connection,
    // whichever line is in use, as long as it lasts (a hang-up, another dial or connect ends it), once its timer's
    // interval has passed for it, and never while an operation owns the line (ControllerLink::lineFree). Timer3 and
    // Timer4 wait behind an owner that lets go soon (the modem initialisation, a hang-up, a dial, the remote start, the
    // toolbar's end), Timer3 also behind the modem search; behind any other Timer3 is left out and Timer4 not even
    // started. Timer20 and Timer31 wait for the line. Timer4 is stopped at every hang-up of its line and when the plant
    // closes its socket. What is armed, waiting for the line or running is its connection's state
    // (LineConnection::Armed); one timer serves both lines and ticks while a connection needs it.
    void startTimer3(kovar::LinkLine line);
    void startTimer4(kovar::LinkLine line);
    void startTimer20(kovar::LinkLine line);
    void startTimer24();
    void stopTimer24();
    void startTimer31(kovar::LinkLine line);
    // The status panel "projekt" names the plant of a running remote operation with this prefix.
    static inline const QString RemotePanelPrefix = QStringLiteral("Fernbed.: ");

    // The keyboard. The window sees every key first, whichever of its controls has the focus, and each press runs
    // Form_KeyDown, then, for a key that produces a character, Form_KeyPress, once; no control acts on a key itself.
    // The text area's handlers get what the window's left of the key.
    void Form_KeyDown(int16_t& KeyCode, int16_t Shift);
    void Form_KeyPress(int16_t& KeyAscii);
    void txtterm_KeyDown(int16_t& KeyCode, int16_t Shift);
    void txtterm_KeyPress(int16_t& KeyAscii);
    // The link of the line the keys go to (ControllerLink::keyLine) is up: the serial port is open, or the TCP/IP
    // mode is on or the socket connected. Only that line counts: with a remote operation on the socket, COM1 closed
    // and the TCP/IP mode off, the keys still reach the plant.
    bool linkUp() const;

    // The start of a BATRAM dump into `path` on `line`, as the BATRAM save menus make it before they send the dump
    // command there. False with the system's reason when the file cannot be prepared (nothing is started then).
    bool startBatramDump(const QString& path, kovar::LinkLine line, QString* error = nullptr);

    // The snapshot box's text as the bytes it holds.
    QByteArray snapshotBytes() const;

    // The copy of a file into the controller as mnusendtext_Click runs it, for a sequence that holds the gate and
    // passes its hold (the BATRAM menus with indexes 2..4). Returns after "SD /TY/ 33" has gone, or at once when the
    // dialog was cancelled.
    kovar::transfer::RawStream::Outcome mnusendtext_Under(int Index, const kovar::ControllerOperationGate::Hold* under);

    // The receive chain's last stage while remote operation is on: every character through the emulator, then the
    // drawing pass.
    void EmulateRemoteDisplay(const QByteArray& chunk, kovar::Transport transport,
                              std::optional<qint64> chunkAt = {});
    // Picture1's font; the cell size follows from the size it reports and the character spacing.
    void setRemoteFont(const QFont& font);
    void setRemoteFontSize(double size);
    // Background, fill and text colours of the remote display and the check mark of termfarb.
    void applyRemoteColours(const kovar::RemoteDisplayColours& colours);
    kovar::CellSize cellSize() const;
    // The socket's state as `Label5`'s caption and `Picture6`'s colour (Timer12's work); a state outside 0..9 changes
    // nothing.
    void showSocketState(int state);
    // Label5's caption for each socket state 0..9.
    static QStringList socketStateCaptions();

public Q_SLOTS:
    // Timers.
    void Timerglobal_Timer();
    void Timer26_Timer();
    void Timer27_Timer();
    void Timer28_Timer();
    void Timer6_Timer();
    void Timer11_Timer();
    void Timer7_Timer();
    void Timer8_Timer();
    void Timer10_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer9_Timer();
    void Timer12_Timer();
    void Timer20_Timer();
    void Timer23_Timer();
    void Timer24_Timer();
    void Timer30_Timer();
    void Timer31_Timer();

    // Connection events.
    void MSComm1_OnComm();
    // The serial port closed itself: its device went away.
    void MSComm1_Lost();
    void Winsock1_Connect();
    void Winsock1_DataArrival(int bytesTotal);
    void Winsock1_Error(int number, const QString& description);
    // The peer closed the connection.
    void Winsock1_Close();

    // Menu "&Datei".
    void mnuOpenLog_Click();
    void mnuCloseLog_Click();
    void mnuFileExit_Click();
    // Menu "&COM-Anschluß".
    void mnuOpen_Click();
    void mnuProperties_Click();
    void modinit_Click();
    void modsearch_Click();
    // Menu "&Anruf".
    void mnutelefonbuch_Click();
    void mnuHangUp_Click();
    void fernbedauto_Click();
    // Menu "&Darstellung".
    void zeisa_Click();
    void mnukorrinv_Click();
    void mnuzeiabst_Click();
    void termfarb_Click();
    void zeisa2_Click();
    void frakt_Click();
    // Menu "&Gepufferte Daten".
    void savebatdelsa_Click(int Index);
    void savebatdelsa2_Click(int Index);
    void sendbatdelsa_Click(int Index);
    // Menu "&Entwicklung".
    void mnuftast_Click();
    void mnuquen_Click();
    void mnudelsat_Click();
    void mnuiepcore_Click();
    void mnuorvik_Click();
    void mnuorvik2_Click();
    void mnusendtext_Click(int Index);
    void mnuloadText_Click(int Index);
    void mnuCHKSUM_Click();
    void mnusendonly_Click();
    void uhrterm_Click();
    void mnubatram_Click();
    void resetcount_Click();
    void testwindow_Click();

    // Toolbar and the archive window.
    void tbrToolBar_ButtonClick(QAction* Button);
    void mnugrafick_Click();

    // Other controls.
    void imgConnected_Click();
    void imgNotConnected_Click();
    void Label4_Click();
    void Command1_Click();
    void clrtxtsnap_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The key preview.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void connectTimers();

    void setUpWindow();
    void applyFontsAndPort();
    void layOutViews(int width, int height);
    void endProgram(int exitCode);
    // The last steps of the unload: the port closed, the LOG file closed, the end.
    void finishUnload();
    // The timers whose handlers can open a box or start a dialogue with the user stop before the close's own waits,
    // so that nothing of theirs can hold the close up; a close that is called off starts them again.
    void holdTimersForClose();
    void resumeTimersAfterCancelledClose();
    // Timer3's and Timer4's question, asked without a loop of its own: `then` runs with the answer, unless the window
    // went or the program ended meanwhile.
    void askLater(const QString& question, std::function<void(bool yes)> then);
    using Armed = kovar::LineConnection::Armed;
    // The timer of each armed kind: Timer3, Timer4, Timer20, Timer31, Timer24.
    platform::FormTimer& timerOf(Armed kind);
    // `kind` armed for the connection on `line`, its timer on.
    void arm(kovar::LinkLine line, Armed kind);
    // The timer of `kind` stops unless a connection has it armed or under way (Timer3 also while a line's text is kept
    // out of the terminal window).
    void settle(Armed kind);
    // The run of `kind` for the connection on `line` is over.
    void finishRun(kovar::LinkLine line, Armed kind);
    // The one tick of every timer that serves both lines: `run` for each connection whose `kind` is due; the timer
    // settles afterwards.
    void tickArmed(Armed kind, const std::function<void(kovar::LineConnection&)>& run);
    // The run of `kind` for the connection `armed` waits for the line: `go` once `canGo` holds, as long as that
    // connection lasts (its state Waiting meanwhile).
    void waitArmedForLine(const kovar::LinkSession& armed, Armed kind, std::function<bool()> canGo,
                          std::function<void()> go);
    // Timer20's hang-up after a collected plant is under way or waits for the line.
    bool collectionHangUpUnderWay() const;
    // The remote operation on `line` is over without a word from its controller (ControllerLink::Hooks::
    // remoteOperationOver).
    void remoteOperationOver(kovar::LinkLine line, bool wasShown);

    // Toolbar actions that have no menu item of their own. The hang-up key: true when it ran (false when it was left
    // out, or waits for the line and runs once it is free). The end of remote operation by key owns its line through
    // its pauses, and is refused with a box while another operation owns the line.
    bool hangUpByKey();
    void endRemoteByKey();
    // StartRemoteOperation on `line`; `sayWhenOwned`: a start refused because the line is owned says so (the key's,
    // not Timer4's, which waited for the free line).
    void runRemoteStart(bool sayWhenOwned, kovar::LinkLine line);
    void switchView();
    // Remote operation on for the connection on `line` (`starts`: it starts there; else it is already Shown again): the
    // remote display shown and cleared, the emulator at its start.
    void showRemoteDisplay(kovar::LinkLine line, bool starts = true);
    // A start of remote operation on `line` while the remote operation of the other line's open connection runs: it
    // is refused with a message, true. One remote operation at a time; the user ends the running one first.
    bool remoteStartRefused(kovar::LinkLine line);
    void clearAll();
    void clearPicture1();
    void buildRemoteDisplay(QWidget* client);
    // cellWidth and cellHeight from the size Picture1's font reports and the character spacing.
    void recomputeCellSize();
    class DisplaySink;
    friend class DisplaySink;
    std::unique_ptr<kovar::RemoteDisplaySink> displaySink_;

    void wireLink();
    // The keyboard, the protocol recording, the BATRAM dump and the snapshot box.
    void wireKeysAndRecording();
    // A function-key macro: Ctrl-A and a tick, the payload, a tick and CR, as its tokens ask, all on `line`. It owns
    // the free line through its ticks; behind an operation that owns the line its keys go out as typed keys do.
    void sendMacro(const QByteArray& text, kovar::LinkLine line);
    // Shows an exclamation box once the event being handled has returned (the receive chain never asks).
    void exclaimLater(const QString& text);
    // The toolbar keys of the snapshots.
    void takeSnapshot();
    void toggleSnapshotView();
    void printSnapshots();
    // Registers this window with the phone book and fills the phone book's hooks.
    void wirePhoneBook();
    // Registers this window as the evaluation window's owner, with the collection's entry points.
    void wireArchiveWindow();
    // The main window's part of the keyword scanner's hooks: its timers, the status panel and the view switch.
    void wireScanner();
    // Ends a direct TCP/IP link: the socket closed, the TCP/IP mode off, "Verbindung beendet".
    void closeDirectLink();
    // The program closes the socket: the TCP/IP mode off, and the socket's connection ended (connectionEnded).
    void closeSocket();
    // The program ends the connection on `line` (a hang-up, the socket closed: `lineClosed`): Timer4 stops when it was
    // armed for that connection, and what was armed for it no longer finds it.
    void connectionEnded(kovar::LinkLine line, bool lineClosed = false);
    // Remote operation off again without a word to the controller: the terminal window in front.
    void showTerminalView();
    // How a hang-up of the modem went: it did not run (left out, or it waits for the line and runs once it is free),
    // or it ran and the modem did or did not confirm it ("OK" to "ATH", or "NO CARRIER").
    enum class HangUpResult { NotRun, Unconfirmed, Confirmed };
    // The menu's hang-up of the modem on `line`, under `under` when a hang-up sequence of the window (or a dial) runs
    // it as its step: "E" twice in remote operation, "+++" and "ATH", every byte to that line whatever line is in use
    // meanwhile. Asked for while the initialisation or the search talks to the modem, it waits for their end.
    HangUpResult hangUp(kovar::LinkLine line, const kovar::ControllerOperationGate::Hold* under = nullptr);
    // Under a dial's hold: the modem on the serial port may still dial a call that was given up. "AT" stops a dial
    // (any character does; the modem says "NO CARRIER") or is answered "OK" by a modem that has finished; a modem that
    // connected the call meanwhile is hung up. True when the modem takes commands again.
    bool stopDialling(const kovar::ControllerOperationGate::Hold& under);
    // The initialisation or the search talks to the modem on the serial port.
    bool modemTalks() const
    {
        return link.connection(kovar::LinkLine::Serial).dialogue() != kovar::LineConnection::Dialogue::None;
    }
    // A hang-up of `line` was asked for while the connection on it cannot end yet (the initialisation or the search
    // still talks to the modem there): the start of remote operation armed for that connection goes now.
    void dropRemoteStart(kovar::LinkLine line);
    // The line for a hang-up on `line`, held from its first byte to its last. First the operations that live on that
    // line's connection (a stream, a transfer, a download, a dump, a panel's commands) are ended, so that no byte of
    // the hang-up goes into their data and nothing of theirs goes out after it; then the line is taken (a share of a
    // collection run's hold, whose hang-ups these are). Empty while an operation still owns the line: `again` then
    // runs once the line can be had (a re-login is asked to give it up where it can).
    kovar::ControllerOperationGate::Hold lineForHangUp(kovar::LinkLine line, std::function<void()> again,
                                                        const kovar::ControllerOperationGate::Hold* under = nullptr);
    // The window is the controller's keyboard: the view shown of the two, the terminal window or the remote display,
    // has the focus, however the view was switched, unless the menu bar holds the keyboard.
    void focusShownView();
    // Runs `act` once the line can be had (`canGo`), as long as `armed` is still the connection on its line; a wait
    // of the same name asked for before is replaced (ControllerOperationGate::whenFree).
    void waitForLine(const QString& name, kovar::LinkSession armed, std::function<bool()> canGo,
                     std::function<void()> act);
    // Timer4's question (or, with the automatic start, the start itself) for the connection `armed`.
    void askRemoteStart(const kovar::LinkSession& armed);
    // Timer3's end of the connection `armed` after remote operation: the socket closed or the modem hung up, asking
    // first unless remote operation starts by itself. Behind the modem's initialisation or search it waits for the
    // line; behind any other owner it is left out.
    void endAfterRemoteOperation(const kovar::LinkSession& armed);
    // Timer20's and Timer31's hang-ups, for the connection each was started for; they wait while the line is owned.
    void timer20HangUp(const kovar::LinkSession& armed);
    void timer31HangUp(const kovar::LinkSession& armed);
    // The socket's connection ends: through the operator's pool the modem hangs up the plant and 2 s later the socket
    // to the pool closes; on a direct link a running remote operation is ended ("E", 2 s) and the socket closes. The
    // line is owned from the first byte to the close. True when it ran.
    bool hangUpSocket(bool throughPool);
    // A timed wait of n ticks on waitTicks, of its kind (a pause or a wait for an answer); false when the window is
    // gone or the program ended meanwhile.
    bool waitAlive(int ticks, platform::WaitKind kind);
    // "E", a second, "E", a second: ends remote operation on the controller. False when the window is gone or the
    // program ended meanwhile.
    bool sendEndKeys(kovar::LinkLine line);
    // Ctrl-A, a 0.4-s pause, then the command and CR under `hold`; false when the window is gone, the program ended
    // or the hold's connection ended meanwhile.
    bool sendCommandLine(const QByteArray& command, const kovar::ControllerOperationGate::Hold& hold);
    // The device menu items: the command line when there is one, then the panel, then saveeinst.
    void openDevicePanel(const QByteArray& command, const QString& panel);
    // A file-sending menu's stream on this window's counter; "TransmitTextFile" enabled when it ends.
    kovar::transfer::RawStream::Outcome runSendingMenu(const kovar::transfer::RawMember& member,
                                                       const kovar::ControllerOperationGate::Hold* under = nullptr);
    void enableTransmitKey();
    // The port's indicators (menu check, image, lamp, label, status panel "Settings", the phone and hang-up keys) as
    // the port is now.
    void showPortState();

    // Raises awaitingModemOk and waits up to `ticks` for the scanner to clear it on the modem's "OK" (then
    // modemAnswered_), a wait for an answer; false when the window is gone or the program ended meanwhile. The flag is held until the modem
    // dialogue ends.
    bool waitModemOk(int ticks, kovar::LinkLine line);
    kovar::ScannerFlag modemOk_;
    bool modemAnswered_ = false;
    // The menu asked for the initialisation: when the line is owned by the time its tick comes, it says so.
    bool initAskedByMenu_ = false;
    // One port of the modem search: "AT" straight to the port, twice at most; true when the modem answered.
    bool searchProbe(bool& alive);
    class ModemDialogueGuard;
    class HangUpGuard;

    bool programEnded_ = false;
    int exitCode_ = 0;
    // Settings files the start-up's recovery kept aside; the user is told once the window shows.
    QStringList damagedSettingsNotices_;
    bool closing_ = false;
    // A stop was asked for by a signal: the close asks nothing, and from then on no window or dialog asks anyone.
    bool stopSignalled_ = false;
    std::optional<platform::StopUnderway> stopUnderway_;
    // The close's question "Daten können nicht gesendet werden" is open.
    bool drainQuestionOpen_ = false;
    std::vector<platform::FormTimer*> heldForClose_;
    // The close stopped a collection's scheduler that was ticking.
    bool collectionHeldForClose_ = false;
    // The hang-ups that wait for the line, by name (what is armed for a connection waits in its connection's state).
    kovar::LineWaits lineWaits_;
    QMap<QString, QLabel*> panels_;
    DevicePanelOpener devicePanelOpener_;
    std::shared_ptr<kovar::maintenance::BatramMenus> batramMenus_;
};

// True when useOperatorTelnet is 1 (plants are reached through the operator's modem pool).
bool operatorTelnetInUse();
