#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>

// Makers of the controls of a window laid out by hand: each gets its name (the control's name in the form) and its
// place in window pixels. The screen fit may later move a window's controls into a scroll area: how a form reaches its
// controls is said in platform/ScreenFit.h.
namespace platform::formcontrols {

inline QLabel* label(const QString& text, QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

inline QPushButton* button(const QString& text, QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

inline QCheckBox* checkBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    c->setGeometry(geometry);
    return c;
}

inline QLineEdit* textBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setGeometry(geometry);
    return t;
}

// A drop-down combo box whose value can also be typed.
inline QComboBox* dateBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setGeometry(geometry);
    return c;
}

// A drop-down combo box whose typed text is taken as it stands: nothing completes it while it is typed, and leaving
// the field never exchanges it for an item that differs only in case ("s5" stays "s5" beside the item "S5").
inline QComboBox* typedBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    QComboBox* c = dateBox(parent, name, geometry);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Without a completer the box matches its items case-sensitively.
    c->setCompleter(nullptr);
    return c;
}

// A panel that opens over the window (hidden until needed).
inline QFrame* panel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::Box);
    p->setAutoFillBackground(true);
    p->setGeometry(geometry);
    p->hide();
    return p;
}

// The caption of a label (without a picture) or a button; empty for other controls.
QString captionOf(const QWidget* control);
// A layout of the control's parent sizes and places it.
bool placedByLayout(const QWidget* widget);

// The texts a label or button shows at run time besides its present one (status captions); fitCaptions() makes it
// large enough for the widest of them.
void reserveCaptions(QWidget* control, const QStringList& texts);

// Makes every label and button of a window large enough for its caption (and its reserved texts) in the window's
// own fonts, as this system draws them. A control placed by hand grows in its reading direction (a word-wrapped
// label downwards); the controls beside or below it move only as far as they must to keep clear of it, and the
// panels and the window that hold them grow where they must. Controls in a layout get their widest reserved text as
// their minimum size; the layout does the rest. Call it once the window's controls are built and placed.
// Controls that share a moved control's left edge (its column) or top edge (its row) move with it, so that the rows
// and columns of the design stay aligned; buttons side by side keep their designed gap.
void fitCaptions(QWidget& window);
// The place the form gave a control before fitCaptions() moved or grew it; its present place when no fit ran.
QRect designedGeometry(const QWidget* control);
// The place fitCaptions() gave the control (the window may move it later, as its size or state asks).
QRect fittedGeometry(const QWidget* control);

// Paints a button's face in exactly this colour (with a plain raised or sunken edge), whatever the system's style
// would blend into it; the colour is the button's palette colour QPalette::Button. With the focus, a frame in the
// highlight colour stands inside the edge.
void setFaceColour(QAbstractButton* button, const QColor& colour);

// The rules every control of every window follows; each program installs them once at its start, after the
// application object exists, so that no form has to ask for them:
// - A single-line field that the program fills shows its text from its first character, also a text longer than the
//   field; what the user types keeps its cursor where the typing puts it.
// - A single-line field keeps the whole text it is given or the user types: no length limit but one the program sets
//   cuts it (Qt's fields otherwise keep 32767 characters).
// - An Alt+key that no shortcut of the window takes types nothing into a field or text area: the user meant a key of
//   the window. AltGr types its character.
// - The control that has the focus shows it, also when the window got the focus without the keyboard and on controls
//   whose kind draws no focus mark of its own, or one hard to see (a panel used as a row selector, a scroll bar, a
//   picture, a button whose face the program colours): a frame in the highlight colour inside its edge.
// - Enter on the focused button presses it, as Space does, in every window; a dialog's default button keeps Enter where
//   the focus is on no button.
// - Tab, Backtab or a shortcut that enters a group of option buttons lands on its checked button.
// - A control shown while the window runs (a panel) remembers the control that had the focus before it opened. When
//   it hides while the focus is in it (the panel closes, or its focused button hides), the focus goes back to that
//   control, else to the window's first control that takes the focus by Tab.
// - A control that had the focus when the program disabled it (Qt passes the focus on meanwhile) gets it back when it
//   is enabled again, unless the focus was moved meanwhile (by the user, or by the program on purpose). A control the
//   program disables only while a command runs (keepKeyboardWhileDisabled) keeps the keyboard meanwhile instead: it
//   shows the mark, and a key repeated on it (Enter, Space, a letter) acts on no other control. For a short command
//   every key does nothing in its window, Tab and the window's shortcuts included, until the control is enabled again
//   or the user clicks another control; for a long wait Tab and Shift+Tab move on from it to the enabled controls.
// - A focus move the user did not make by the keyboard never selects a field's text.
// - A menu bar holds the keyboard only where it is seen: Escape that closes its menu gives the keyboard back to the
//   control that had it before the menu opened; while it holds the keyboard without an open menu (Alt pressed alone)
//   its current title is marked as an open menu's title is, and Alt again, Escape or a click elsewhere gives it back.
// - A label placed by hand shows the whole of whatever text the program writes into it (keepLabelTextsWhole).
void installControlRules();
// How long a command keeps the controls it disables disabled.
enum class CommandLength {
    // Seconds (a maintenance panel's command sequence): the window takes no key at all meanwhile.
    Short,
    // A wait that may last hours (an armed collection run): the keys that act on a control do nothing on the disabled
    // one, Tab and Shift+Tab move on from it (so that a button that ends the wait is reached by keys and shows the
    // focus before a key acts on it), and the rest of the window works as ever once the keyboard is there.
    LongWait,
};

// The program disables the control, or every control of the window or panel given, only while a command runs (the
// maintenance panels' buttons while an operation holds the line, the collection panel's buttons while its run is
// armed): disabled with the focus, it keeps the keyboard until it is enabled again, for a long wait until Tab or
// Shift+Tab moves on from it (installControlRules).
void keepKeyboardWhileDisabled(QWidget* controlOrWindow, CommandLength length = CommandLength::Short);
// The menu bars' part of installControlRules(), which installs it.
void installMenuBarRules();
// The label rule of installControlRules: a single-line label placed by hand whose text is wider than the label takes
// the free room beside it (to its right, to its left when it aligns its text right) up to the next control, else a
// narrower face and then a smaller size of its type; a text that fits again gives the label its place and type back.
void keepLabelTextsWhole();

} // namespace platform::formcontrols
