#include "platform/Dialogs.h"

#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QColorDialog>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

QtDialogs& qtDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

Dialogs*& installedDialogs()
{
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

// The facade that shows the dialogs when no stop is underway: the installed one, else Qt's.
Dialogs& showingDialogs()
{
    Dialogs* installed = installedDialogs();
    return installed ? *installed : qtDialogs();
}

int stopsUnderway = 0;

void tellOnStop(const QString& text)
{
    qWarning().noquote() << QStringLiteral("Beim Beenden nicht angezeigt: ") + text;
}

QString& titleSlot()
{
    static QString title = QStringLiteral("Kovar");
    return title;
}

QString titleOr(const QString& title)
{
    return title.isEmpty() ? Dialogs::applicationTitle() : title;
}

// A window that keeps itself above the others (the transfer progress dialog) would hide a box shown beside it.
bool stayOnTopWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

// The program's main window: its window with a menu bar, status bar and toolbars; a shown one before a hidden one.
QWidget* mainWindow()
{
    QWidget* hidden = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(w))
            continue;
        if (w->isVisible())
            return w;
        if (!hidden)
            hidden = w;
    }
    return hidden;
}

// `widget` is `window` or lies in it, also across the windows of its dialogs.
bool shownFor(const QWidget* widget, const QWidget& window)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == &window)
            return true;
    return false;
}

// The dialogs running in a loop of their own, newest last.
QList<QPointer<QDialog>>& runningDialogs()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

void watchWindows();

} // namespace

// Ends the dialogs of every top-level window that hides (it closes or the program hides it); a window minimised by the
// user keeps them.
class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow())
                showingDialogs().closeDialogsOf(*window);
        }
        return false;
    }
};

namespace {

// Installed with the first dialog that runs a loop of its own.
void watchWindows()
{
    static QPointer<WindowWatch> watch;
    if (watch || !qApp)
        return;
    watch = new WindowWatch(qApp);
    qApp->installEventFilter(watch);
}

// A dialog shown modally for its owner (dialogOwner): in a loop of its own, or beside a running wait (execModal). It
// lives on the heap as the owner's child, so that the owner may go while the dialog is open: the dialog goes with it,
// and exec() answers Rejected; the caller then reads nothing more of it (alive() is false).
template <typename D>
class OwnedDialog {
public:
    template <typename... Args>
    explicit OwnedDialog(Args&&... args) : dialog_(new D(std::forward<Args>(args)...))
    {
    }
    ~OwnedDialog() { delete dialog_.data(); }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;

    D& operator*() const { return *dialog_; }
    D* operator->() const { return dialog_.data(); }
    bool alive() const { return !dialog_.isNull(); }

    // True when the user accepted the dialog and it still exists.
    bool exec()
    {
        watchWindows();
        // Not hidden behind a window that keeps itself on top (the transfer progress dialog).
        if (stayOnTopWindowShown())
            dialog_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        runningDialogs().append(dialog_.data());
        const int result = execModal(*dialog_);
        runningDialogs().removeIf([this](const QPointer<QDialog>& d) { return d.isNull() || d == dialog_; });
        return alive() && result == QDialog::Accepted;
    }

private:
    QPointer<D> dialog_;
};

QList<QMessageBox::StandardButton> buttonsOf(MsgButtons buttons)
{
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case MsgButtons::OK: return {B::Ok};
    case MsgButtons::OKCancel: return {B::Ok, B::Cancel};
    case MsgButtons::AbortRetryIgnore: return {B::Abort, B::Retry, B::Ignore};
    case MsgButtons::YesNoCancel: return {B::Yes, B::No, B::Cancel};
    case MsgButtons::YesNo: return {B::Yes, B::No};
    case MsgButtons::RetryCancel: return {B::Retry, B::Cancel};
    }
    return {B::Ok};
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

MsgResult resultOf(QMessageBox::StandardButton button)
{
    using B = QMessageBox::StandardButton;
    switch (button) {
    case B::Ok: return MsgResult::OK;
    case B::Abort: return MsgResult::Abort;
    case B::Retry: return MsgResult::Retry;
    case B::Ignore: return MsgResult::Ignore;
    case B::Yes: return MsgResult::Yes;
    case B::No: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}

QString kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::Kind::Message: return QStringLiteral("message box");
    case ScriptedDialogs::Kind::Input: return QStringLiteral("input box");
    case ScriptedDialogs::Kind::File: return QStringLiteral("file dialog");
    case ScriptedDialogs::Kind::Font: return QStringLiteral("font dialog");
    case ScriptedDialogs::Kind::Color: return QStringLiteral("colour dialog");
    case ScriptedDialogs::Kind::Printer: return QStringLiteral("printer dialog");
    }
    return {};
}

} // namespace

void Dialogs::install(Dialogs* dialogs)
{
    installedDialogs() = dialogs;
}

QString Dialogs::applicationTitle()
{
    return titleSlot();
}

void Dialogs::setApplicationTitle(const QString& title)
{
    titleSlot() = title;
}

MsgResult msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title, int defaultButton)
{
    const MessageBoxRequest request{text, title, buttons, icon, defaultButton};
    if (buttons == MsgButtons::OK && WaitingLoop::running()) {
        Dialogs::instance().showMessage(request, {});
        return MsgResult::OK;
    }
    return Dialogs::instance().messageBox(request);
}

void msgBoxLater(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title, int defaultButton,
                 std::function<void(MsgResult)> answered)
{
    Dialogs::instance().showMessage({text, title, buttons, icon, defaultButton}, std::move(answered));
}

QString inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                 std::optional<QPoint> positionTwips)
{
    return Dialogs::instance().inputBox({prompt, title, defaultText, positionTwips});
}

std::optional<QString> chooseFile(FileDialogRequest request)
{
    static QString lastInitDir;
    if (request.initDir.isEmpty())
        request.initDir = lastInitDir;
    else
        lastInitDir = request.initDir;
    return Dialogs::instance().fileDialog(request);
}

QWidget* dialogOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // A window that keeps itself above the others shows an operation's progress and goes with its end; a dialog shown
    // while it is active opens beside that operation and outlives it (the LOG dialog a controller asks for during a
    // stream, say): it belongs to the main window.
    QWidget* active = QApplication::activeWindow();
    if (active && !active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return active;
    return mainWindow();
}

QStringList fileDialogNameFilters(const QString& filter)
{
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        description = description.trimmed();
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            // "*.*" means every file, also one without a dot in its name.
            patterns.append(pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern);
        }
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        const QString list = patterns.join(u' ');
        filters.append(description.isEmpty() ? list : QStringLiteral("%1 (%2)").arg(description, list));
    }
    return filters;
}

// ---- Qt dialogs ----

namespace {

void setUpBox(QMessageBox& box, const MessageBoxRequest& request)
{
    if (stayOnTopWindowShown())
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowTitle(titleOr(request.title));
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    box.setIcon(iconOf(request.icon));
    QList<QPushButton*> buttons;
    for (auto standard : buttonsOf(request.buttons))
        buttons.append(box.addButton(standard));
    box.setDefaultButton(buttons.value(std::clamp<qsizetype>(request.defaultButton, 0, buttons.size() - 1)));
}

// Closing the box counts as its escape button (Cancel, the only button, No or Abort).
MsgResult answerOf(const QMessageBox& box)
{
    return box.clickedButton() ? resultOf(box.standardButton(box.clickedButton())) : MsgResult::Cancel;
}

// The answer of the escape button, for a box that went without one (closed with its window).
MsgResult escapeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}

// The name a file dialog proposes stands selected once the dialog is shown, as on every desktop, so that a name typed
// at once replaces it: the whole name, extension included, so that the name typed is the name chosen. Without this
// the field would show its text from its start with the cursor in front of it (installControlRules), and what the
// user types would land in front of the proposed name.
class ProposedNameSelection : public QObject {
public:
    ProposedNameSelection(QFileDialog& dialog, QLineEdit& field) : QObject(&dialog), field_(&field)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The dialog lays out its folder and fills its field as it shows; the selection comes after that.
        if (event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] {
                if (field_ && !field_->isUndoAvailable())
                    field_->selectAll();
            });
        return false;
    }

private:
    QPointer<QLineEdit> field_;
};

void selectProposedName(QFileDialog& dialog)
{
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        new ProposedNameSelection(dialog, *field);
}

} // namespace

// What the dialogs do while a stop is underway: nobody is asked (see StopUnderway).
class StopDialogs : public Dialogs {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override
    {
        tellOnStop(request.text);
        return escapeAnswer(request.buttons);
    }
    void showMessage(const MessageBoxRequest& request, std::function<void(MsgResult)>) override
    {
        tellOnStop(request.text);
    }
    QString inputBox(const InputBoxRequest& request) override
    {
        tellOnStop(request.prompt);
        return {};
    }
    std::optional<QString> fileDialog(const FileDialogRequest& request) override
    {
        tellOnStop(request.title);
        return std::nullopt;
    }
    std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
    std::optional<QColor> colorDialog(const QColor&) override { return std::nullopt; }
    bool printerDialog(QPrinter&) override { return false; }

protected:
    // It has none: the dialogs open when the stop began end with their windows through the facade that showed them.
    void closeDialogsOf(QWidget&) override {}
};

StopUnderway::StopUnderway()
{
    ++stopsUnderway;
}

StopUnderway::~StopUnderway()
{
    --stopsUnderway;
}

bool StopUnderway::active()
{
    return stopsUnderway > 0;
}

Dialogs& Dialogs::instance()
{
    if (StopUnderway::active()) {
        static StopDialogs nobodyAsked;
        return nobodyAsked;
    }
    return showingDialogs();
}

MsgResult QtDialogs::messageBox(const MessageBoxRequest& request)
{
    OwnedDialog<QMessageBox> box(dialogOwner());
    setUpBox(*box, request);
    box.exec();
    return box.alive() && box->clickedButton() ? answerOf(*box) : escapeAnswer(request.buttons);
}

void QtDialogs::showMessage(const MessageBoxRequest& request, std::function<void(MsgResult)> answered)
{
    // A window of its own: it outlives whichever window was active, and the end of the program closes it with the
    // other top-level windows.
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    setUpBox(*box, request);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [box, answered = std::move(answered)] {
        if (answered)
            answered(answerOf(*box));
    });
    box->show();
}

QString QtDialogs::inputBox(const InputBoxRequest& request)
{
    OwnedDialog<QInputDialog> dialog(dialogOwner());
    dialog->setWindowTitle(titleOr(request.title));
    dialog->setLabelText(request.prompt);
    dialog->setTextValue(request.defaultText);
    if (request.hideInput)
        dialog->setTextEchoMode(QLineEdit::Password);
    if (request.positionTwips) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
        placeWindow(*dialog, origin + QPoint(int(request.positionTwips->x() * dpi / 1440.0),
                                             int(request.positionTwips->y() * dpi / 1440.0)));
    }
    return dialog.exec() ? dialog->textValue() : QString();
}

std::optional<QString> QtDialogs::fileDialog(const FileDialogRequest& request)
{
    QString folder = hostPath(request.initDir);
    // A remembered full file name opens the dialog in its folder.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    OwnedDialog<QFileDialog> dialog(dialogOwner(), request.title, folder);
    const bool save = request.kind == FileDialogRequest::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(!save && request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    const QStringList filters = fileDialogNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.value(std::clamp<qsizetype>(request.filterIndex - 1, 0, filters.size() - 1)));
    }
    if (!request.fileName.isEmpty()) {
        const bool withFolder = request.fileName.contains(u'\\') || request.fileName.contains(u'/');
        dialog->selectFile(withFolder ? hostPath(request.fileName) : request.fileName);
        selectProposedName(*dialog);
    }
    if (!dialog.exec() || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

std::optional<FontChoice> QtDialogs::fontDialog(const FontChoice& current)
{
    QFont font(current.name);
    font.setPointSizeF(current.size > 0 ? current.size : 10);
    font.setBold(current.bold);
    font.setItalic(current.italic);
    // The dialog offers the font the system draws with: a family that is not installed is drawn in a substitute.
    font.setFamily(QFontInfo(font).family());
    OwnedDialog<QFontDialog> dialog(font, dialogOwner());
    const QFont offered = dialog->currentFont();
    if (!dialog.exec())
        return std::nullopt;
    const QFont chosen = dialog->selectedFont();
    // Confirmed as offered, the font stays as it was given, also a family the system only substitutes.
    if (chosen.family() == offered.family() && chosen.pointSizeF() == offered.pointSizeF()
        && chosen.bold() == offered.bold() && chosen.italic() == offered.italic())
        return current;
    return FontChoice{chosen.family(), chosen.pointSizeF(), chosen.bold(), chosen.italic()};
}

std::optional<QColor> QtDialogs::colorDialog(const QColor& current)
{
    OwnedDialog<QColorDialog> dialog(current, dialogOwner());
    if (!dialog.exec())
        return std::nullopt;
    const QColor chosen = dialog->selectedColor();
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

bool QtDialogs::printerDialog(QPrinter& printer)
{
    // The dialog works on the job's own printer, so that the printer the user picks is the one that prints.
    OwnedDialog<QPrintDialog> dialog(&printer, dialogOwner());
    return dialog.exec();
}

void QtDialogs::closeDialogsOf(QWidget& window)
{
    // The newest first: a dialog shown on top of another ends before the one under it.
    const QList<QPointer<QDialog>> running = runningDialogs();
    for (auto it = running.crbegin(); it != running.crend(); ++it)
        if (QDialog* dialog = it->data(); dialog && shownFor(dialog->parentWidget(), window))
            dialog->reject();
}

// ---- Scripted dialogs ----

// A held dialog: the window it was shown for, and whether that window closed it.
struct ScriptedDialogs::Held {
    QPointer<QWidget> window;
    bool closed = false;
};

ScriptedDialogs::ScriptedDialogs() : context_(std::make_unique<QObject>())
{
    install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    if (&instance() == this)
        install(nullptr);
}

ScriptedDialogs& ScriptedDialogs::expectMessage(const QString& text, MsgResult answer, std::function<bool()> answerWhen)
{
    Expectation e;
    e.kind = Kind::Message;
    e.text = text;
    e.result = answer;
    e.answerWhen = std::move(answerWhen);
    return expect(std::move(e));
}

ScriptedDialogs& ScriptedDialogs::expectInput(const QString& prompt, const QString& answer)
{
    Expectation e;
    e.kind = Kind::Input;
    e.text = prompt;
    e.answerText = answer;
    return expect(std::move(e));
}

ScriptedDialogs& ScriptedDialogs::expectFile(const QString& title, const QString& path)
{
    Expectation e;
    e.kind = Kind::File;
    e.text = title;
    e.answerText = path;
    e.cancel = path.isEmpty();
    return expect(std::move(e));
}

ScriptedDialogs& ScriptedDialogs::expect(Expectation e)
{
    queue_.append(std::move(e));
    return *this;
}

QStringList ScriptedDialogs::shownTexts() const
{
    QStringList texts;
    for (const Shown& s : shown_)
        texts.append(s.text);
    return texts;
}

int ScriptedDialogs::pending() const
{
    return int(queue_.size());
}

void ScriptedDialogs::fail(const QString& message) const
{
    if (onFailure)
        onFailure(message);
    else
        qWarning("%s", qPrintable(message));
}

std::optional<ScriptedDialogs::Expectation> ScriptedDialogs::match(const Shown& shown)
{
    shown_.append(shown);
    const QString what = QStringLiteral("%1 \"%2\"").arg(kindName(shown.kind), shown.text);
    if (queue_.isEmpty()) {
        fail(QStringLiteral("unexpected %1: no dialog expected").arg(what));
        return std::nullopt;
    }
    const Expectation& next = queue_.first();
    if (next.kind != shown.kind || (!next.text.isEmpty() && next.text != shown.text)) {
        // The expectation stays queued: the dialog it waits for may still come.
        fail(QStringLiteral("unexpected %1: expected %2 \"%3\"").arg(what, kindName(next.kind), next.text));
        return std::nullopt;
    }
    return queue_.takeFirst();
}

std::optional<ScriptedDialogs::Expectation> ScriptedDialogs::take(const Shown& shown, bool* closedByWindow)
{
    watchWindows();
    std::optional<Expectation> e = match(shown);
    if (e && e->answerWhen) {
        const QString what = QStringLiteral("%1 \"%2\"").arg(kindName(shown.kind), shown.text);
        // Held open like a real dialog: events (and nested dialogs) run until the condition holds.
        const QDeadlineTimer deadline(e->timeoutMs);
        QWidget* window = dialogOwner();
        Held held{window};
        held_.append(&held);
        const auto closed = [&] { return held.closed || (window && held.window.isNull()); };
        bool expired = false;
        if (maySuspend()) {
            // Beside the wait the handler came in, as a real dialog opens: the handler waits for the answer, and the
            // answer comes from the event loop.
            QTimer poll;
            poll.setInterval(5);
            suspendUntilWoken([&](std::function<void()> wake) {
                QObject::connect(&poll, &QTimer::timeout, [&, wake] {
                    if (!closed() && !e->answerWhen() && !(expired = deadline.hasExpired()))
                        return;
                    poll.stop();
                    wake();
                });
                poll.start();
            });
        } else {
            detail::noteOwnLoopInsideWait(QStringLiteral("The held %1").arg(what));
            QTimer wake;
            wake.start(5);
            const RunningLoop loop;
            while (!closed() && !e->answerWhen()) {
                if ((expired = deadline.hasExpired()))
                    break;
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            }
        }
        held_.removeOne(&held);
        if (expired) {
            fail(QStringLiteral("%1 held open for %2 ms: its answer condition never held").arg(what).arg(e->timeoutMs));
            return std::nullopt;
        }
        if (closed()) {
            if (closedByWindow)
                *closedByWindow = true;
            return std::nullopt;
        }
    }
    return e;
}

void ScriptedDialogs::closeDialogsOf(QWidget& window)
{
    for (Held* h : held_)
        if (h->window && shownFor(h->window, window))
            h->closed = true;
}

MsgResult ScriptedDialogs::messageBox(const MessageBoxRequest& request)
{
    bool closedByWindow = false;
    const auto e = take({Kind::Message, request.text, titleOr(request.title), request.buttons, request.icon,
                         request.defaultButton},
                        &closedByWindow);
    if (closedByWindow)
        return escapeAnswer(request.buttons);
    return e ? e->result : MsgResult::Cancel;
}

void ScriptedDialogs::showMessage(const MessageBoxRequest& request, std::function<void(MsgResult)> answered)
{
    const Shown shown{Kind::Message, request.text, titleOr(request.title), request.buttons, request.icon,
                      request.defaultButton};
    const std::optional<Expectation> e = match(shown);
    ++openBoxes_;
    const QString what = QStringLiteral("%1 \"%2\"").arg(kindName(shown.kind), shown.text);
    const MsgResult result = e ? e->result : MsgResult::Cancel;
    const std::function<bool()> answerWhen = e ? e->answerWhen : std::function<bool()>();
    const int timeoutMs = e ? e->timeoutMs : 0;
    // The box stays open while events run; it is answered from the event loop once its condition holds.
    auto* poll = new QTimer(context_.get());
    poll->setInterval(5);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, answerWhen, deadline, timeoutMs, what, result,
                                                     answered = std::move(answered)] {
        MsgResult answer = result;
        if (answerWhen && !answerWhen()) {
            if (!deadline.hasExpired())
                return;
            fail(QStringLiteral("%1 held open for %2 ms: its answer condition never held").arg(what).arg(timeoutMs));
            answer = MsgResult::Cancel;
        }
        poll->stop();
        poll->deleteLater();
        --openBoxes_;
        if (answered)
            answered(answer);
    });
    poll->start(answerWhen ? 5 : 0);
}

QString ScriptedDialogs::inputBox(const InputBoxRequest& request)
{
    Shown shown{Kind::Input, request.prompt, titleOr(request.title)};
    shown.defaultText = request.defaultText;
    shown.positionTwips = request.positionTwips;
    shown.hideInput = request.hideInput;
    const auto e = take(shown);
    return e && !e->cancel ? e->answerText : QString();
}

std::optional<QString> ScriptedDialogs::fileDialog(const FileDialogRequest& request)
{
    Shown shown{Kind::File, request.title, request.title};
    shown.fileMustExist = request.fileMustExist;
    const auto e = take(shown);
    if (!e || e->cancel || e->answerText.isEmpty())
        return std::nullopt;
    return e->answerText;
}

std::optional<FontChoice> ScriptedDialogs::fontDialog(const FontChoice& current)
{
    const auto e = take({Kind::Font, current.name, {}});
    if (!e || e->cancel)
        return std::nullopt;
    return e->font;
}

std::optional<QColor> ScriptedDialogs::colorDialog(const QColor& current)
{
    const auto e = take({Kind::Color, current.name(), {}});
    if (!e || e->cancel)
        return std::nullopt;
    return e->color;
}

bool ScriptedDialogs::printerDialog(QPrinter& printer)
{
    Q_UNUSED(printer);
    const auto e = take({Kind::Printer, {}, {}});
    return e && !e->cancel;
}

} // namespace platform
