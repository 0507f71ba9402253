#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QPrinter;
class QWidget;

namespace platform {

// Message box buttons, icons and answers, numbered as the classic message box numbers them.
enum class MsgButtons { OK = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
    QString text;
    QString title; // empty: the application title (see Dialogs::setApplicationTitle)
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 0; // 0 = first, 1 = second, 2 = third button
};

struct InputBoxRequest {
    QString prompt;
    QString title;
    QString defaultText;
    // Top-left corner on the screen in twips (1/1440 inch); nothing: centred.
    std::optional<QPoint> positionTwips;
    // What is typed shows as dots (a password).
    bool hideInput = false;
};

struct FileDialogRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    QString title;
    QString filter;   // "Text (*.txt)|*.txt|Alle (*.*)|*.*" as the stored programs write it
    int filterIndex = 1;
    QString initDir;  // a stored path; mapped through hostPath when shown
    QString fileName; // proposed name: the dialog shows it selected, so that a name typed at once replaces it
    bool overwritePrompt = false;
    bool fileMustExist = false;
};

struct FontChoice {
    QString name;
    double size = 10;
    bool bold = false;
    bool italic = false;
};

// Every dialog the programs show goes through this one facade: the Qt implementation shows real dialogs, the
// scripted one answers from a test's script and records every text shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
    // The same box shown without a loop of its own: the call returns at once, and `answered` (when given) gets the
    // answer once the user has given it (Cancel when the box goes without one). The box is modal all the same: the
    // user answers it before working on in the program's windows.
    virtual void showMessage(const MessageBoxRequest& request, std::function<void(MsgResult)> answered) = 0;
    // The entered text; an empty text when cancelled (as the classic input box does).
    virtual QString inputBox(const InputBoxRequest& request) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest& request) = 0;
    // The chosen font, or nothing when cancelled. The dialog offers `current` as the system draws it (a family that is
    // not installed in its substitute); confirmed without a change, the answer is `current` as it was given.
    virtual std::optional<FontChoice> fontDialog(const FontChoice& current) = 0;
    virtual std::optional<QColor> colorDialog(const QColor& current) = 0;
    // Lets the user choose the printer for a job (see newPrintJob) and sets `printer` up for it; true when the user
    // confirmed printing.
    virtual bool printerDialog(QPrinter& printer) = 0;

    // The facade in use; the Qt implementation unless a test installed another. While a stop is underway
    // (StopUnderway), one that shows nothing.
    static Dialogs& instance();
    static void install(Dialogs* dialogs); // nullptr: back to the Qt implementation
    static QString applicationTitle();
    static void setApplicationTitle(const QString& title);

protected:
    // Ends the dialogs shown in a loop of their own for the window (or for a dialog of it) as cancelled. The platform
    // calls it when the window hides (it closes or is hidden); see dialogOwner.
    virtual void closeDialogsOf(QWidget& window) = 0;
    friend class WindowWatch;
};

// Marks, for its lifetime, that the program ends by a stop (SIGTERM, SIGINT, SIGHUP): nobody is there to answer, and
// nobody is asked. A dialog asked for meanwhile is not shown: a message box answers as its escape button does (Cancel,
// No or Abort; OK where it has no other), an input box with an empty text, the other dialogs with nothing, and a box
// shown without a loop gets no answer. The text it would have shown goes to standard error, so that a failure it tells
// of reaches the session's log. A window whose close would ask a person decides without asking while one lives
// (active()). Dialogs open when the stop begins end as their windows close. Objects nest.
class StopUnderway {
public:
    StopUnderway();
    ~StopUnderway();
    StopUnderway(const StopUnderway&) = delete;
    StopUnderway& operator=(const StopUnderway&) = delete;

    static bool active();
};

// The window a dialog that waits for its answer is shown for (its owner): the active modal window, else the active
// window unless it keeps itself on top (an operation's progress window), else the program's main window. When the owner hides (it closes or is hidden) or is deleted while the dialog
// is open, the dialog ends as cancelled and its caller goes on as after a cancel: a message box answers with its
// escape button, an input box with an empty text, the others with nothing. The platform watches every top-level
// window for it; no form has to ask.
QWidget* dialogOwner();

// Short forms for the common cases.
// A message box and the user's answer. A box with the OK button alone that comes while a wait runs (WaitingLoop: a
// handler called inside a sequence's, a transfer's or a stream's wait) is shown without a loop of its own and the call
// returns OK at once: the box's loop would hold that wait up until the user closes the box.
MsgResult msgBox(const QString& text, MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None,
                 const QString& title = {}, int defaultButton = 0);
// A question that must not hold up a wait it may come in (one asked by a timer or by the receive chain): shown without
// a loop of its own; `answered` gets the answer once the user has given it.
void msgBoxLater(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title, int defaultButton,
                 std::function<void(MsgResult)> answered);
QString inputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {},
                 std::optional<QPoint> positionTwips = std::nullopt);
// The program's file dialog, as every file choice shows it: a request without an initial folder opens in the folder
// the previous request gave, and one with a folder leaves it for the next (the one dialog keeps its properties).
std::optional<QString> chooseFile(FileDialogRequest request);

// A stored file filter "Desc (*.x)|*.x|Alle (*.*)|*.*" as Qt name filters, one per description/pattern pair; the
// patterns after each '|' are the ones that count (";" separates several).
QStringList fileDialogNameFilters(const QString& filter);

// Real dialogs on Qt widgets. A dialog that waits for its answer is a child of its owner (dialogOwner) and is shown as
// execModal shows it (Modal.h): beside a running wait when a handler that came during it asks, else in a loop of its
// own; when the owner goes while the dialog is open, the dialog goes with it. A box shown without waiting for its
// answer is a window of its own.
class QtDialogs : public Dialogs {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override;
    void showMessage(const MessageBoxRequest& request, std::function<void(MsgResult)> answered) override;
    QString inputBox(const InputBoxRequest& request) override;
    std::optional<QString> fileDialog(const FileDialogRequest& request) override;
    std::optional<FontChoice> fontDialog(const FontChoice& current) override;
    std::optional<QColor> colorDialog(const QColor& current) override;
    bool printerDialog(QPrinter& printer) override;

protected:
    void closeDialogsOf(QWidget& window) override;
};

// Dialogs for tests: a queue of expected dialogs with their answers. A dialog that does not match the next expectation
// (or comes when none is left) is reported through the failure handler and answered with Cancel / nothing. An
// expectation can hold its answer back until a condition holds; events are processed meanwhile, as they are while a
// real dialog is open (a box shown without a loop of its own stays open meanwhile, and the caller goes on). An answer
// to such a box comes from the event loop, never inside the call that showed it. A held dialog follows the rule of the
// real ones (Modal.h): asked for by a handler that came during a wait, it waits beside that wait, and the handler goes
// on with the answer from the event loop; elsewhere the answer is held in a loop of its own. Installs itself on construction and
// uninstalls on destruction. A held dialog ends as the real one does when its owner (dialogOwner) hides or is
// deleted: answered as cancelled, its expectation used up.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, Input, File, Font, Color, Printer };

    struct Shown {
        Kind kind;
        QString text;  // message text, input prompt or file dialog title
        QString title;
        MsgButtons buttons = MsgButtons::OK;
        MsgIcon icon = MsgIcon::None;
        int defaultButton = 0;
        QString defaultText{};                 // input box
        std::optional<QPoint> positionTwips{}; // input box
        bool hideInput = false;                // input box in password mode
        bool fileMustExist = false;            // file dialog that accepts only an existing file
    };

    struct Expectation {
        Kind kind = Kind::Message;
        QString text;            // must equal the shown text; empty: any text
        MsgResult result = MsgResult::OK;
        QString answerText;      // input box text or file path
        bool cancel = false;     // file/font/colour/printer dialog cancelled
        FontChoice font;
        QColor color;
        std::function<bool()> answerWhen; // held open, processing events, until this returns true
        int timeoutMs = 30000;   // a held answer fails after this long (real time)
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    ScriptedDialogs& expectMessage(const QString& text, MsgResult answer, std::function<bool()> answerWhen = {});
    ScriptedDialogs& expectInput(const QString& prompt, const QString& answer);
    ScriptedDialogs& expectFile(const QString& title, const QString& path); // empty path: cancelled
    ScriptedDialogs& expect(Expectation e);

    // Every dialog shown so far, in order.
    const QList<Shown>& shown() const { return shown_; }
    QStringList shownTexts() const;
    int pending() const;
    // Boxes shown without a loop of their own that have not been answered yet.
    int openBoxes() const { return openBoxes_; }
    // Called with a description of each unexpected dialog; tests point it at their failure macro.
    std::function<void(const QString&)> onFailure;

    MsgResult messageBox(const MessageBoxRequest& request) override;
    void showMessage(const MessageBoxRequest& request, std::function<void(MsgResult)> answered) override;
    QString inputBox(const InputBoxRequest& request) override;
    std::optional<QString> fileDialog(const FileDialogRequest& request) override;
    std::optional<FontChoice> fontDialog(const FontChoice& current) override;
    std::optional<QColor> colorDialog(const QColor& current) override;
    // The printer is left as the job set it up.
    bool printerDialog(QPrinter& printer) override;

protected:
    void closeDialogsOf(QWidget& window) override;

private:
    // Records the dialog and takes its expectation off the queue (nothing when it was not the one expected).
    std::optional<Expectation> match(const Shown& shown);
    // match, then the answer held back in a loop of its own until the expectation's condition holds; nothing when
    // the dialog's window closed it meanwhile (`closedByWindow` set).
    std::optional<Expectation> take(const Shown& shown, bool* closedByWindow = nullptr);
    void fail(const QString& message) const;

    QList<Expectation> queue_;
    QList<Shown> shown_;
    int openBoxes_ = 0;
    // The held dialogs, innermost last.
    struct Held;
    QList<Held*> held_;
    // Owns the timers of the boxes shown without a loop: they go with the script.
    std::unique_ptr<QObject> context_;
};

} // namespace platform
