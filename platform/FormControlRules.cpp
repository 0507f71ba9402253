// The rules every control of every window follows (see installControlRules in FormControls.h): one watch on the
// application's events, so that every window gets them without a call in its form.
#include "platform/FormControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDial>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>

#include <limits>
#include <optional>

namespace platform::formcontrols {

namespace {

const char* const kWatchedField = "controlRulesField";
const char* const kTypedByUser = "controlRulesTyped";
const char* const kKeepsKeyboard = "controlRulesKeepsKeyboard";

// The length Qt gives a single-line field unless told otherwise; a longer text put into the field is cut there.
constexpr int kQtFieldLength = 32767;

// Kinds of control that draw a mark of their own while they have the focus (in a window that shows the focus). A
// button marks it where the system's style draws it; one whose face the program paints in a style of its own
// (`setFaceColour`) does not.
bool marksItsFocus(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w))
        return w->style() == QApplication::style();
    return qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QSlider*>(w) || qobject_cast<const QDial*>(w) || qobject_cast<const QGroupBox*>(w)
        || qobject_cast<const QMenuBar*>(w);
}

// Controls that put a typed character into their text: fields and text areas the user may edit.
bool takesTypedText(const QWidget* w)
{
    if (const auto* field = qobject_cast<const QLineEdit*>(w))
        return !field->isReadOnly();
    if (const auto* area = qobject_cast<const QTextEdit*>(w))
        return !area->isReadOnly();
    if (const auto* area = qobject_cast<const QPlainTextEdit*>(w))
        return !area->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return false;
}

// Alt with a key that gives a character: meant for a key of the window (a menu's or a button's letter). AltGr, which
// the system reports without Alt (or, as another system does, as Ctrl+Alt), types the character of its key.
bool altWithCharacter(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !key->text().isEmpty()
        && key->text().front().isPrint();
}

// The program disables the control (or every control of the window or panel that holds it) only while a command runs:
// how long that lasts, the nearest setting from the control up to its window; none when the program said nothing.
std::optional<CommandLength> keepsKeyboardWhileDisabled(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        const QVariant length = w->property(kKeepsKeyboard);
        if (length.isValid())
            return CommandLength(length.toInt());
        if (w->isWindow())
            break;
    }
    return std::nullopt;
}

// Tab or Shift+Tab, as Qt's widgets take them: whether it goes backwards (Shift+Tab); nothing for any other key.
std::optional<bool> tabKey(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return std::nullopt;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
        return true;
    if (key->key() == Qt::Key_Tab)
        return false;
    return std::nullopt;
}

// The mark of the control that has the keyboard where its kind draws none, or not one that can be seen: a frame in
// the highlight colour inside its edge.
void drawFocusMark(QWidget* w)
{
    QPainter painter(w);
    painter.setPen(QPen(w->palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // Two pixels wide, right inside a two-pixel edge: the third and the fourth pixel from each side.
    painter.drawRect(QRectF(w->rect()).adjusted(3, 3, -3, -3));
}

// Fields that select their whole text when the focus comes to them by Tab.
bool selectsTextOnTab(const QWidget* w)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// `w` can be given the focus in `window`: it is there, shown, enabled and takes the focus, and it does not lie in
// `leaving` (the control that hides).
bool canTakeFocus(const QWidget* w, const QWidget* window, const QWidget* leaving)
{
    return w->window() == window && w != leaving && !(leaving && leaving->isAncestorOf(w)) && w->isEnabled()
        && w->isVisibleTo(window) && w->focusPolicy() != Qt::NoFocus && !w->focusProxy();
}

// The first control of the window's Tab order that takes the focus, outside `leaving`.
QWidget* firstControl(QWidget* window, const QWidget* leaving)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && canTakeFocus(w, window, leaving))
            return w;
    return nullptr;
}

// The control that Tab (Shift+Tab, `backwards`) reaches from `from` in the window's Tab order, `from` itself left out
// (it may be disabled).
QWidget* nextControl(QWidget* from, bool backwards)
{
    QWidget* window = from->window();
    for (QWidget* w = backwards ? from->previousInFocusChain() : from->nextInFocusChain(); w && w != from;
         w = backwards ? w->previousInFocusChain() : w->nextInFocusChain())
        if (w != window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && canTakeFocus(w, window, nullptr))
            return w;
    return nullptr;
}

// The option buttons of the exclusive group `button` belongs to: its button group, else the buttons beside it that
// exclude each other; empty when it belongs to none.
QList<QAbstractButton*> exclusiveGroup(const QAbstractButton* button)
{
    if (!button->isCheckable())
        return {};
    if (const QButtonGroup* group = button->group())
        return group->exclusive() ? group->buttons() : QList<QAbstractButton*>();
    if (!button->autoExclusive() || !button->parentWidget())
        return {};
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (b->autoExclusive() && b->isCheckable() && !b->group())
            buttons.append(b);
    return buttons;
}

// The checked button of the group `w` belongs to, when that is another button than `w` and can take the focus.
QAbstractButton* checkedInstead(QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button || button->isChecked())
        return nullptr;
    for (QAbstractButton* b : exclusiveGroup(button))
        if (b != button && b->isChecked() && canTakeFocus(b, w->window(), nullptr))
            return b;
    return nullptr;
}

// Watches the fills of a field that has no focus: the field's line control (Qt's own part of every single-line field)
// announces each fill by resetting the input method, before the text and the cursor change.
class FillWatch : public QObject {
    Q_OBJECT
public:
    explicit FillWatch(QLineEdit* field) : QObject(field), field_(field)
    {
        for (QObject* part : field->children())
            if (part->metaObject()->indexOfSignal("resetInputContext()") >= 0)
                connect(part, SIGNAL(resetInputContext()), this, SLOT(aboutToFill()));
    }

private Q_SLOTS:
    void aboutToFill()
    {
        if (!field_->hasFocus())
            field_->setCursorPosition(0);
    }

private:
    QLineEdit* field_;
};

class Rules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::Polish:
        case QEvent::FocusAboutToChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ShowToParent:
        case QEvent::Hide:
        case QEvent::Paint:
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::EnabledChange:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto* field = qobject_cast<QLineEdit*>(w))
                liftLengthLimit(field);
            return false;
        case QEvent::Polish:
            if (auto* field = qobject_cast<QLineEdit*>(w))
                watchField(field);
            return false;
        case QEvent::FocusAboutToChange:
            // Qt marks the window again when the move that follows is the user's, by the keyboard.
            w->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
            return false;
        case QEvent::FocusIn:
            noteFocusIn(w, static_cast<QFocusEvent*>(event)->reason());
            if (w->isWindow())
                updateHeld(w);
            return focusIn(w, static_cast<QFocusEvent*>(event));
        case QEvent::FocusOut:
            // Disabled with the focus: Qt passes the focus on (or clears it) before it tells the control.
            if (!w->isWindow() && !w->isEnabled())
                passingOn_ = w;
            if (!w->isWindow() && !marksItsFocus(w))
                w->update();
            if (w->isWindow())
                updateHeld(w);
            return false;
        case QEvent::EnabledChange:
            if (!w->isWindow())
                enabledChanged(w);
            return false;
        case QEvent::ShowToParent:
            if (!w->isWindow())
                rememberFocus(w);
            return false;
        case QEvent::Hide:
            // Hidden by the program itself, not with its window or a panel around it.
            if (!w->isWindow() && w->isHidden() && !event->spontaneous())
                giveFocusBack(w);
            return false;
        case QEvent::Paint:
            return paintWithMark(w, event);
        case QEvent::ShortcutOverride:
        case QEvent::KeyRelease:
            return keyOfHeldWindow(w, event);
        case QEvent::KeyPress:
            if (keyOfHeldWindow(w, event))
                return true;
            if (altWithCharacter(static_cast<QKeyEvent*>(event)) && takesTypedText(w))
                // No shortcut of the window took it: the letter is not typed instead.
                return true;
            return pressOnEnter(w, static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    // The program's fills show the field's text from its first character. The field is not filled by the user before
    // it is first shown (polished), so it starts there too.
    static void watchField(QLineEdit* field)
    {
        if (field->property(kWatchedField).toBool())
            return;
        field->setProperty(kWatchedField, true);
        field->setCursorPosition(0);
        // Qt tells an edit of the user's (typing, pasting, undo) before the change itself.
        connect(field, &QLineEdit::textEdited, field, [field] { field->setProperty(kTypedByUser, true); });
        connect(field, &QLineEdit::textChanged, field, [field] {
            if (field->property(kTypedByUser).toBool()) {
                field->setProperty(kTypedByUser, false);
                return;
            }
            // A completion offered in a list while the user types.
            if (field->hasFocus() && QApplication::activePopupWidget())
                return;
            field->setCursorPosition(0);
        });
        // Filled with the text it already holds, the field tells no change, only that Qt put its cursor at the end (and
        // forgot what could be undone). What the user types can be undone, and the cursor is the user's in the field
        // that has the focus.
        connect(field, &QLineEdit::cursorPositionChanged, field, [field](int, int now) {
            if (now > 0 && now == field->text().size() && !field->hasFocus() && !field->isUndoAvailable()
                && !field->hasSelectedText())
                field->setCursorPosition(0);
        });
        // A cursor left at the end (by a Tab through the field, a selection, a click) does not move when the field is
        // filled with the text it holds: the field tells nothing at all. Every fill announces itself to the field's
        // line control before it happens; the cursor goes to the start then, so that the fill's move to the end is one
        // the rule above sees.
        new FillWatch(field);
    }

    static bool focusIn(QWidget* w, QFocusEvent* event)
    {
        QWidget* window = w->window();
        // Set by Qt (and cleared at the move's start) when the user moved the focus by the keyboard.
        const bool byKeyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
        // The styles draw the focus marks of buttons, tabs and option buttons only in a window so marked.
        window->setAttribute(Qt::WA_KeyboardFocusChange, true);
        if (w != window && !marksItsFocus(w))
            w->update();
        const Qt::FocusReason reason = event->reason();
        const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        if (tab || reason == Qt::ShortcutFocusReason) {
            // Entering a group of option buttons: at its checked one, so that a Space does not change the choice.
            if (QAbstractButton* checked = checkedInstead(w)) {
                checked->setFocus(reason);
                return true;
            }
        }
        if (tab && !byKeyboard && selectsTextOnTab(w)) {
            // Passed on by the program (a control before it hid or was disabled): the field keeps its text as it is.
            QFocusEvent other(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(w, &other);
            return true;
        }
        return false;
    }

    void rememberFocus(QWidget* panel)
    {
        QWidget* focus = panel->window()->focusWidget();
        // Nothing to remember while the window moves its own content (its focus is held off meanwhile).
        if (!focus || focus == panel || panel->isAncestorOf(focus))
            return;
        // One watch per panel for its whole life: a panel shown again after it gave the focus back (the terminal window
        // and the remote display take turns at every connection) adds none.
        if (!watchedPanels_.contains(panel)) {
            watchedPanels_.insert(panel);
            connect(panel, &QObject::destroyed, this, [this](QObject* gone) {
                focusBefore_.remove(gone);
                watchedPanels_.remove(gone);
            });
        }
        focusBefore_.insert(panel, focus);
    }

    // What this rule knows of a window's focus.
    struct WindowFocus {
        // The control with the focus as last seen (a window that is not active moves its focus without telling).
        QPointer<QWidget> seen;
        // The control that had the focus when the program disabled it, until it is enabled again or the focus moves.
        QPointer<QWidget> disabled;
        // That control keeps the keyboard while it is disabled: the window's focus rests on the window itself.
        bool held = false;
        // It holds it for a long wait: Tab and Shift+Tab move on from it.
        bool tabMovesOn = false;
    };

    WindowFocus& focusOf(QWidget* window)
    {
        auto found = windowFocus_.find(window);
        if (found == windowFocus_.end()) {
            connect(window, &QObject::destroyed, this, [this](QObject* gone) { windowFocus_.remove(gone); });
            found = windowFocus_.insert(window, {});
        }
        return *found;
    }

    // The control that keeps the keyboard of `window` while it is disabled; nullptr when none does.
    QWidget* heldIn(const QWidget* window) const
    {
        const auto found = windowFocus_.constFind(window);
        if (found == windowFocus_.cend() || !found->held || !found->disabled || window->focusWidget() != window)
            return nullptr;
        return found->disabled;
    }

    // The window's keyboard is with a disabled control: keys do nothing there, no shortcut of the window included;
    // for a long wait Tab and Shift+Tab move on from the control along the window's Tab order.
    bool keyOfHeldWindow(QWidget* w, QEvent* event)
    {
        if (!w->isWindow())
            return false;
        QWidget* held = heldIn(w);
        if (!held)
            return false;
        event->accept();
        if (event->type() != QEvent::KeyPress || !windowFocus_.value(w).tabMovesOn)
            return true;
        const std::optional<bool> backwards = tabKey(static_cast<QKeyEvent*>(event));
        if (!backwards)
            return true;
        // A move by the keyboard (Qt marks it so: the Tab key is being handled); the disabled control gives up the
        // keyboard, as on a click elsewhere, and does not take it back when it is enabled again.
        if (QWidget* next = nextControl(held, *backwards))
            next->setFocus(*backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }

    // The control that keeps the keyboard shows its mark while its window is the active one.
    void updateHeld(const QWidget* window) const
    {
        if (QWidget* held = heldIn(window))
            held->update();
    }

    // The disabled control no longer gets the focus back (nor keeps the keyboard).
    static void forgetDisabled(WindowFocus& focus)
    {
        if (focus.held && focus.disabled)
            focus.disabled->update();
        focus.disabled = nullptr;
        focus.held = false;
        focus.tabMovesOn = false;
    }

    // A focus move that is neither the one Qt makes for a control the program disabled nor the window's own coming
    // and going (activation, a menu or popup that opens and closes) is the user's or the program's choice: the
    // disabled control no longer gets the focus back.
    void noteFocusIn(QWidget* w, Qt::FocusReason reason)
    {
        QWidget* window = w->window();
        if (w == window)
            return;
        WindowFocus& focus = focusOf(window);
        focus.seen = w;
        if (!focus.disabled || (passingOn_ && passingOn_->window() == window))
            return;
        const bool windowOnly = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
            || reason == Qt::MenuBarFocusReason;
        if (w == focus.disabled || !windowOnly)
            forgetDisabled(focus);
    }

    // A control that had the focus when the program disabled it gets it back when it is enabled again, unless the
    // focus was moved meanwhile; the first of several disabled in turn is the one the user left it on. A control that
    // the program disables only while a command runs keeps the keyboard meanwhile: the focus rests on its window, where
    // keys do nothing, and the control shows the mark.
    void enabledChanged(QWidget* w)
    {
        QWidget* window = w->window();
        WindowFocus& focus = focusOf(window);
        if (!w->isEnabled()) {
            const bool hadIt = passingOn_ == w
                || (!window->isActiveWindow() && focus.seen == w && window->focusWidget() != w);
            if (passingOn_ == w)
                passingOn_ = nullptr;
            if (!hadIt || focus.disabled)
                return;
            focus.disabled = w;
            const std::optional<CommandLength> length = keepsKeyboardWhileDisabled(w);
            if (length && window->isEnabled()) {
                focus.held = true;
                focus.tabMovesOn = *length == CommandLength::LongWait;
                // Without the window's focus changing hands: an inactive window only notes where its focus is.
                focus.seen = window;
                window->setFocus(Qt::OtherFocusReason);
                w->update();
            }
            return;
        }
        if (focus.disabled != w)
            return;
        forgetDisabled(focus);
        if (window->focusWidget() != w && canTakeFocus(w, window, nullptr)) {
            w->setFocus(Qt::OtherFocusReason);
            focus.seen = w;
        }
    }

    // Called before Qt passes the focus on along the Tab order (which would select the next field's text).
    void giveFocusBack(QWidget* hidden)
    {
        QWidget* window = hidden->window();
        const QWidget* focus = window->focusWidget();
        // A disabled control that keeps the keyboard has it as the focus has it.
        if (QWidget* held = heldIn(window))
            focus = held;
        if (!focus || (focus != hidden && !hidden->isAncestorOf(focus)))
            return;
        QWidget* target = nullptr;
        // The hidden control, or the nearest panel around it, that remembers where the focus was before it opened.
        for (QWidget* w = hidden; w && w != window && !target; w = w->parentWidget()) {
            const auto remembered = focusBefore_.constFind(w);
            if (remembered == focusBefore_.cend())
                continue;
            if (*remembered && canTakeFocus(*remembered, window, hidden))
                target = *remembered;
            focusBefore_.remove(w);
        }
        if (!target)
            target = firstControl(window, hidden);
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }

    // Enter on the focused button presses it, as Space does; a dialog's default button keeps Enter where the focus is
    // on no button.
    static bool pressOnEnter(QWidget* w, QKeyEvent* key)
    {
        auto* button = qobject_cast<QPushButton*>(w);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!button || !enter || !button->hasFocus() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }

    // A control that draws no focus mark of its own gets one over what it draws, and so does a disabled control that
    // keeps the keyboard of the active window.
    bool paintWithMark(QWidget* w, QEvent* event)
    {
        if (painting_ || w->isWindow())
            return false;
        const bool held = heldIn(w->window()) == w && QApplication::focusWidget() == w->window();
        if (!held && (w != QApplication::focusWidget() || marksItsFocus(w)))
            return false;
        {
            const QScopedValueRollback<bool> inner(painting_, true);
            QCoreApplication::sendEvent(w, event);
        }
        drawFocusMark(w);
        return true;
    }

    // Qt's single-line field keeps at most 32767 characters unless told otherwise and cuts a longer text put into it.
    // The field's line control is its first child: the field is told of it while it is being made, before any text
    // goes in, so a text the program fills in, typed or pasted stays whole. A limit the program sets stands.
    static void liftLengthLimit(QLineEdit* field)
    {
        if (field->maxLength() == kQtFieldLength)
            field->setMaxLength(std::numeric_limits<int>::max());
    }

    QHash<const QObject*, QPointer<QWidget>> focusBefore_;
    // The panels whose end is watched (their entry above goes with them).
    QSet<const QObject*> watchedPanels_;
    QHash<const QObject*, WindowFocus> windowFocus_;
    // The disabled control whose focus Qt is passing on.
    QPointer<QWidget> passingOn_;
    bool painting_ = false;
};

} // namespace

void keepKeyboardWhileDisabled(QWidget* controlOrWindow, CommandLength length)
{
    controlOrWindow->setProperty(kKeepsKeyboard, int(length));
}

void installControlRules()
{
    static QPointer<Rules> rules;
    if (rules || !qApp)
        return;
    rules = new Rules(qApp);
    qApp->installEventFilter(rules);
    installMenuBarRules();
    keepLabelTextsWhole();
}

} // namespace platform::formcontrols

#include "FormControlRules.moc"
