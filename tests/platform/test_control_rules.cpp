// The rules every control of every window follows once the program has installed them (the tests' main does, as
// the programs do): fields shown from their start and keeping texts of any length, the focus seen, option groups
// entered at their checked button, the focus given back when a panel closes or a control disabled with it is enabled
// again, a button disabled while a command runs keeping the keyboard, and no Alt+letter typed into a field.
#include "platform/FormControls.h"

#include "support/FieldView.h"
#include "support/WindowWatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString kLong = QStringLiteral("01: Vorlauf_HK1 (°C) und noch viel mehr");

// A window shown and active, so that its controls get the focus as the user's would.
void showActive(QWidget& window)
{
    ASSERT_TRUE(kovartest::showActive(window));
}

TEST(ControlRules, AFieldTheProgramFillsShowsItsTextFromTheStart)
{
    struct Case {
        const char* name;
        std::function<void(QWidget& window, QLineEdit* field, QComboBox* box)> fill;
    };
    const Case cases[] = {
        {"filled before the window shows", [](QWidget&, QLineEdit* field, QComboBox*) { field->setText(kLong); }},
        {"filled while shown", [](QWidget& window, QLineEdit* field, QComboBox*) {
             showActive(window);
             field->setText(kLong);
         }},
        {"filled while it has the focus", [](QWidget& window, QLineEdit* field, QComboBox*) {
             showActive(window);
             field->setFocus();
             field->setText(kLong);
         }},
        {"a drop-down list's field", [](QWidget& window, QLineEdit*, QComboBox* box) {
             showActive(window);
             box->setCurrentIndex(1);
         }},
        // The cursor left at the end, where a fill puts it, and the same text filled again.
        {"its own text again after the keyboard passed through it", [](QWidget& window, QLineEdit* field,
                                                                      QComboBox* box) {
             field->setText(kLong);
             showActive(window);
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Backtab);
             EXPECT_EQ(field->selectedText(), kLong) << "Backtab selects its text";
             QTest::keyClick(field, Qt::Key_Tab);
             EXPECT_TRUE(box->hasFocus());
             field->setText(kLong);
         }},
        {"its own text again after a selection up to its end", [](QWidget& window, QLineEdit* field,
                                                                 QComboBox* box) {
             field->setText(kLong);
             showActive(window);
             field->setFocus(Qt::MouseFocusReason);
             field->setSelection(5, int(kLong.size()) - 5);
             box->setFocus(Qt::MouseFocusReason);
             field->setText(kLong);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* field = new QLineEdit(&window);
        field->setGeometry(10, 10, 80, 24);
        auto* box = new QComboBox(&window);
        box->setEditable(true);
        box->addItems({QStringLiteral("kurz"), kLong});
        box->setGeometry(10, 40, 80, 24);
        c.fill(window, field, box);
        showActive(window);
        QLineEdit* filled = box->currentIndex() == 1 ? box->lineEdit() : field;
        ASSERT_EQ(filled->text(), kLong);
        EXPECT_EQ(kovartest::firstShownCharacter(filled), 0);
    }
}

// What the user types stays where the typing puts it: at the cursor, which follows it.
TEST(ControlRules, TypingKeepsItsCursor)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 80, 24);
    showActive(window);
    field->setFocus();
    QTest::keyClicks(field, kLong);
    EXPECT_EQ(field->text(), kLong);
    EXPECT_EQ(field->cursorPosition(), kLong.size());
    EXPECT_GT(kovartest::firstShownCharacter(field), 0) << "the field shows where the user types";
}

// A key as the window system delivers it: to the control that has the focus, the window's shortcuts first.
void pressKey(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::sendKeyEvent(QTest::Press, focus, key, text, modifiers);
    if (QWidget* still = QApplication::focusWidget())
        QTest::sendKeyEvent(QTest::Release, still, key, text, modifiers);
}

// The pixels that differ clearly (by more than a third of the scale, summed over the colour's parts) between two
// pictures of a control: a mark the eye picks out, not a tint.
int clearlyDifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 255)
                ++count;
        }
    return count;
}

// The focus given without the keyboard (as a window gets it when it opens, or a click) can be seen: the control looks
// different with it. Buttons, option buttons and tabs draw their own mark; a panel used as a selector gets one that
// stands out clearly all around it.
TEST(ControlRules, TheFocusCanBeSeenAlsoWhereTheKeyboardDidNotMoveIt)
{
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget* parent)> make;
    };
    const Case cases[] = {
        {"panel", [](QWidget* parent) {
             auto* selector = new QFrame(parent);
             selector->setFrameShape(QFrame::Panel);
             selector->setFrameShadow(QFrame::Raised);
             selector->setFixedSize(16, 20);
             selector->setFocusPolicy(Qt::StrongFocus);
             return selector;
         }},
        {"button", [](QWidget* parent) { return new QPushButton(QStringLiteral("OK"), parent); }},
        {"button with a coloured face", [](QWidget* parent) {
             auto* button = new QPushButton(QStringLiteral("Tagesgang"), parent);
             platform::formcontrols::setFaceColour(button, QColor(255, 224, 192));
             return button;
         }},
        {"option button", [](QWidget* parent) { return new QRadioButton(QStringLiteral("Xon/Xoff"), parent); }},
        {"tab", [](QWidget* parent) {
             auto* tabs = new QTabBar(parent);
             tabs->addTab(QStringLiteral("Einstellungen"));
             return tabs;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* control = c.make(&window);
        layout->addWidget(control);
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(elsewhere);
        showActive(window);
        control->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QImage focused = control->grab().toImage();
        elsewhere->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = control->grab().toImage();
        EXPECT_NE(focused, unfocused);
        // The marks the rules draw themselves.
        if (qstrcmp(c.name, "panel") == 0 || qstrcmp(c.name, "button with a coloured face") == 0) {
            EXPECT_GE(clearlyDifferentPixels(focused, unfocused), control->width() + control->height())
                << "the mark can hardly be seen";
        }
    }
}

// Tab and Backtab enter a group of option buttons at its checked button (a Space then keeps the choice), whether the
// buttons exclude each other as neighbours or through a button group.
TEST(ControlRules, TabEntersAGroupOfOptionButtonsAtItsCheckedButton)
{
    for (const bool buttonGroup : {false, true}) {
        SCOPED_TRACE(buttonGroup ? "button group" : "neighbours");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        layout->addWidget(before);
        auto* frame = new QGroupBox(QStringLiteral("&Protokoll"), &window);
        auto* frameLayout = new QVBoxLayout(frame);
        QButtonGroup group;
        QList<QRadioButton*> options;
        for (const char* caption : {"Kein", "Xon/Xoff", "RTS"}) {
            auto* option = new QRadioButton(QString::fromLatin1(caption), frame);
            frameLayout->addWidget(option);
            options.append(option);
            if (buttonGroup)
                group.addButton(option);
        }
        layout->addWidget(frame);
        auto* after = new QPushButton(QStringLiteral("OK"), &window);
        layout->addWidget(after);
        options[1]->setChecked(true);
        showActive(window);

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), options[1]) << "Tab";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(options[1]->isChecked()) << "the choice stays";
        QTest::keyClick(options[1], Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after) << "the group is one stop";

        options[2]->setChecked(true);
        QTest::keyClick(after, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), options[2]) << "Backtab";
    }
}

// Enter on the focused button presses it once, as Space does, in a window and in a dialog (there whatever its default
// button); where no button has the focus, a dialog's default button takes Enter.
TEST(ControlRules, EnterOnTheFocusedButtonPressesIt)
{
    struct Case {
        const char* name;
        bool dialog;
        const char* focus;   // "button", "other" (the dialog's default button) or "field"
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int buttonClicks;
        int defaultClicks;
    };
    const Case cases[] = {
        {"Enter in a window", false, "button", Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"keypad Enter in a window", false, "button", Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Space in a window", false, "button", Qt::Key_Space, Qt::NoModifier, 1, 0},
        {"Ctrl+Enter in a window", false, "button", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Enter in a dialog, another button focused", true, "button", Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"Enter in a dialog, its default button focused", true, "other", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Enter in a dialog, a field focused", true, "field", Qt::Key_Return, Qt::NoModifier, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window(c.dialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(window.get());
        auto* field = new QLineEdit(window.get());
        // As the forms make their buttons: no automatic default.
        QPushButton* button = platform::formcontrols::button(QStringLiteral("Daten holen"), window.get(),
                                                              QStringLiteral("opendathol"), {});
        auto* other = new QPushButton(QStringLiteral("OK"), window.get());
        other->setDefault(c.dialog);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(button), static_cast<QWidget*>(other)})
            layout->addWidget(w);
        int buttonClicks = 0;
        int defaultClicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++buttonClicks; });
        QObject::connect(other, &QPushButton::clicked, [&] { ++defaultClicks; });
        showActive(*window);
        QWidget* focus = qstrcmp(c.focus, "field") == 0 ? static_cast<QWidget*>(field)
                         : qstrcmp(c.focus, "other") == 0 ? static_cast<QWidget*>(other)
                                                          : static_cast<QWidget*>(button);
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focus->hasFocus());
        QTest::keyClick(focus, c.key, c.modifiers);
        EXPECT_EQ(buttonClicks, c.buttonClicks);
        EXPECT_EQ(defaultClicks, c.defaultClicks);
    }
}

// A window with a field before a panel, the panel with its button, and a field after it; `before` had the focus when
// the panel opened.
struct PanelWindow {
    PanelWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        first = new QLineEdit(QStringLiteral("Svc Kaminski"), &window);
        before = new QLineEdit(QStringLiteral("Anlage Nord"), &window);
        panel = new QFrame(&window);
        ok = new QPushButton(QStringLiteral("OK"), panel);
        (new QVBoxLayout(panel))->addWidget(ok);
        after = new QLineEdit(QStringLiteral("Anlage Süd"), &window);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(before), static_cast<QWidget*>(panel),
                           static_cast<QWidget*>(after)})
            layout->addWidget(w);
        panel->hide();
    }
    QWidget window;
    QLineEdit* first;
    QLineEdit* before;
    QFrame* panel;
    QPushButton* ok;
    QLineEdit* after;
};

// When a panel or its focused button hides, the focus goes back to the control that had it before the panel opened,
// else to the window's first control; a focus passed on by the program selects no field's text.
TEST(ControlRules, AClosingPanelGivesTheFocusBack)
{
    struct Case {
        const char* name;
        bool focusBefore;                      // `before` has the focus when the panel opens
        std::function<void(PanelWindow&)> act; // with the panel open and its button focused
        const char* expected;                  // the control that has the focus afterwards
    };
    const Case cases[] = {
        {"the panel closes", true, [](PanelWindow& w) { w.panel->hide(); }, "before"},
        {"its focused button hides", true, [](PanelWindow& w) { w.ok->hide(); }, "before"},
        {"the control before is gone", true, [](PanelWindow& w) {
             w.before->setEnabled(false);
             w.panel->hide();
         }, "first"},
        {"nothing had the focus", false, [](PanelWindow& w) { w.panel->hide(); }, "first"},
        {"the focused button is disabled", true, [](PanelWindow& w) { w.ok->setEnabled(false); }, "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelWindow w;
        showActive(w.window);
        if (c.focusBefore)
            w.before->setFocus(Qt::MouseFocusReason);
        else if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        w.panel->show();
        QTest::mouseClick(w.ok, Qt::LeftButton);
        ASSERT_TRUE(w.ok->hasFocus());

        c.act(w);

        const QHash<QString, QLineEdit*> fields{{QStringLiteral("first"), w.first},
                                               {QStringLiteral("before"), w.before},
                                               {QStringLiteral("after"), w.after}};
        QLineEdit* expected = fields.value(QString::fromLatin1(c.expected));
        EXPECT_EQ(QApplication::focusWidget(), expected);
        for (QLineEdit* field : fields)
            EXPECT_FALSE(field->hasSelectedText()) << field->text().toStdString();
    }
}

// A panel that tells how many connections its end has.
class CountedPanel : public QFrame {
public:
    using QFrame::QFrame;
    int watchesOfItsEnd() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

// A panel opened and closed again and again (the terminal window and the remote display take turns at every
// connection) gives the focus back each time and keeps what the rules know of it to one entry: nothing piles up.
TEST(ControlRules, APanelOpenedAgainAndAgainGivesTheFocusBackWithoutPilingUp)
{
    PanelWindow w;
    auto* panel = new CountedPanel(&w.window);
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    (new QVBoxLayout(panel))->addWidget(ok);
    w.window.layout()->addWidget(panel);
    panel->hide();
    showActive(w.window);
    int watches = -1;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        w.before->setFocus(Qt::MouseFocusReason);
        panel->show();
        ok->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(ok->hasFocus());
        panel->hide();
        EXPECT_EQ(QApplication::focusWidget(), w.before);
        if (round == 1)
            watches = panel->watchesOfItsEnd();
        EXPECT_EQ(panel->watchesOfItsEnd(), watches);
    }
    EXPECT_GE(watches, 1);
}

// Three command buttons on a panel of a window, and a button beside the panel; the user left the focus on `first`.
struct CommandWindow {
    CommandWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        panel = new QFrame(&window);
        auto* rows = new QVBoxLayout(panel);
        for (QPushButton** b : {&first, &second, &third}) {
            *b = new QPushButton(QStringLiteral("Befehl"), panel);
            rows->addWidget(*b);
        }
        beside = new QPushButton(QStringLiteral("Text"), &window);
        layout->addWidget(panel);
        layout->addWidget(beside);
    }
    void setCommandsEnabled(bool enabled)
    {
        for (QPushButton* b : {first, second, third})
            b->setEnabled(enabled);
    }
    QWidget window;
    QFrame* panel;
    QPushButton* first;
    QPushButton* second;
    QPushButton* third;
    QPushButton* beside;
};

// A control that had the focus when the program disabled it gets it back when it is enabled again, however Qt passed
// the focus on meanwhile; a move of the focus meanwhile, by the user or on purpose by the program, stands.
TEST(ControlRules, AControlDisabledWithTheFocusGetsItBackWhenEnabledAgain)
{
    struct Case {
        const char* name;
        std::function<void(CommandWindow&)> act; // with the focus on `first`
        const char* expected;                    // the control that has the focus afterwards
    };
    const Case cases[] = {
        {"disabled and enabled again", [](CommandWindow& w) {
             w.first->setEnabled(false);
             EXPECT_EQ(QApplication::focusWidget(), w.second) << "Qt passes the focus on";
             w.first->setEnabled(true);
         }, "first"},
        {"every command disabled, the one beside keeps the focus meanwhile", [](CommandWindow& w) {
             w.setCommandsEnabled(false);
             EXPECT_EQ(QApplication::focusWidget(), w.beside);
             w.setCommandsEnabled(true);
         }, "first"},
        {"the panel around it disabled, no control has the focus meanwhile", [](CommandWindow& w) {
             w.panel->setEnabled(false);
             EXPECT_EQ(QApplication::focusWidget(), nullptr);
             w.panel->setEnabled(true);
         }, "first"},
        {"enabled again in the other order", [](CommandWindow& w) {
             w.setCommandsEnabled(false);
             w.third->setEnabled(true);
             w.second->setEnabled(true);
             w.first->setEnabled(true);
         }, "first"},
        {"another window has the keyboard meanwhile", [](CommandWindow& w) {
             w.setCommandsEnabled(false);
             {
                 QWidget other;
                 showActive(other);
             }
             showActive(w.window);
             w.setCommandsEnabled(true);
         }, "first"},
        {"disabled while the window is not active", [](CommandWindow& w) {
             QWidget other;
             showActive(other);
             w.setCommandsEnabled(false);
             w.setCommandsEnabled(true);
             showActive(w.window);
         }, "first"},
        {"the user clicks another control meanwhile", [](CommandWindow& w) {
             w.first->setEnabled(false);
             QTest::mouseClick(w.third, Qt::LeftButton);
             w.first->setEnabled(true);
         }, "third"},
        {"the user presses Tab meanwhile", [](CommandWindow& w) {
             w.first->setEnabled(false);
             QTest::keyClick(w.second, Qt::Key_Tab);
             w.first->setEnabled(true);
         }, "third"},
        {"the program gives the focus elsewhere meanwhile", [](CommandWindow& w) {
             w.setCommandsEnabled(false);
             w.third->setEnabled(true);
             w.third->setFocus(Qt::OtherFocusReason);
             w.setCommandsEnabled(true);
         }, "third"},
        {"enabled again while hidden", [](CommandWindow& w) {
             w.first->setEnabled(false);
             w.first->hide();
             w.first->setEnabled(true);
         }, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandWindow w;
        showActive(w.window);
        QTest::mouseClick(w.first, Qt::LeftButton);
        ASSERT_TRUE(w.first->hasFocus());

        c.act(w);

        const QHash<QString, QPushButton*> buttons{{QStringLiteral("first"), w.first},
                                                  {QStringLiteral("second"), w.second},
                                                  {QStringLiteral("third"), w.third}};
        EXPECT_EQ(QApplication::focusWidget(), buttons.value(QString::fromLatin1(c.expected)));
    }
}

// A dialog whose two command buttons the program disables only while a command runs (of the given length), with the
// option box beside them (where Qt would pass the focus on), a button with a shortcut and a field; the user left the
// focus on `first`.
struct CommandDialog {
    explicit CommandDialog(platform::formcontrols::CommandLength length = platform::formcontrols::CommandLength::Short)
    {
        auto* layout = new QVBoxLayout(&window);
        first = new QPushButton(QStringLiteral("SB /TYB/ 57600"), &window);
        second = new QPushButton(QStringLiteral("rtflash -S 12 -A 10 -D"), &window);
        box = new QCheckBox(QStringLiteral(" (-X)"), &window);
        box->setChecked(true);
        text = new QPushButton(QStringLiteral("&Text auf LC-Display schreiben"), &window);
        field = new QLineEdit(&window);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(box),
                           static_cast<QWidget*>(text), static_cast<QWidget*>(field)})
            layout->addWidget(w);
        QObject::connect(first, &QPushButton::clicked, [this] { ++commands; });
        QObject::connect(second, &QPushButton::clicked, [this] { ++commands; });
        QObject::connect(text, &QPushButton::clicked, [this] { ++texts; });
        platform::formcontrols::keepKeyboardWhileDisabled(&window, length);
    }
    void setCommandsEnabled(bool enabled)
    {
        for (QPushButton* b : {first, second})
            b->setEnabled(enabled);
    }
    QDialog window;
    QPushButton* first;
    QPushButton* second;
    QCheckBox* box;
    QPushButton* text;
    QLineEdit* field;
    int commands = 0;
    int texts = 0;
};

// A button the program disables only while a command runs keeps the keyboard through the command: no other control
// gets the focus, the button shows the mark, and the keys pressed meanwhile (a Space or an Enter pressed once more, a
// Tab, a letter, a shortcut of the window, Escape) do nothing at all; enabled again, it has the focus as before.
TEST(ControlRules, AButtonDisabledWhileACommandRunsKeepsTheKeyboardAndKeysDoNothingMeanwhile)
{
    struct Key {
        const char* name;
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {
        {"Space", Qt::Key_Space, " ", Qt::NoModifier},
        {"Enter", Qt::Key_Return, "\r", Qt::NoModifier},
        {"Tab", Qt::Key_Tab, "\t", Qt::NoModifier},
        {"Shift+Tab", Qt::Key_Backtab, "", Qt::ShiftModifier},
        {"a letter", Qt::Key_X, "x", Qt::NoModifier},
        {"the shortcut of another button", Qt::Key_T, "t", Qt::AltModifier},
        {"Escape", Qt::Key_Escape, "\x1b", Qt::NoModifier},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        CommandDialog w;
        showActive(w.window);
        QTest::mouseClick(w.first, Qt::LeftButton);
        ASSERT_EQ(w.commands, 1);
        ASSERT_TRUE(w.first->hasFocus());

        w.setCommandsEnabled(false);
        for (QWidget* other : {static_cast<QWidget*>(w.second), static_cast<QWidget*>(w.box),
                               static_cast<QWidget*>(w.text), static_cast<QWidget*>(w.field)})
            EXPECT_FALSE(other->hasFocus()) << "the focus went on to " << other->metaObject()->className();
        pressKey(k.key, QString::fromLatin1(k.text), k.modifiers);
        EXPECT_TRUE(w.box->isChecked());
        // A shortcut presses its button at once and clicks it a moment later.
        EXPECT_FALSE(w.text->isDown());
        EXPECT_EQ(w.texts, 0);
        EXPECT_TRUE(w.field->text().isEmpty());
        EXPECT_TRUE(w.window.isVisible());

        w.setCommandsEnabled(true);
        EXPECT_EQ(QApplication::focusWidget(), w.first);
        EXPECT_EQ(w.commands, 1);
    }
}

// A button disabled for a long wait keeps the keyboard as for a short command, and the keys that act on a control
// (a Space or an Enter pressed once more, a letter, a shortcut of the window, Escape) do nothing; but Tab and
// Shift+Tab move on from it to the enabled controls beside it in the Tab order (not from the window's start or end),
// where the keys act, and the focus stays there when the button is enabled again.
TEST(ControlRules, AButtonDisabledForALongWaitKeepsTheKeyboardUntilTabOrShiftTabMovesOn)
{
    using platform::formcontrols::CommandLength;
    struct Key {
        const char* name;
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
    };
    const Key idle[] = {
        {"Space", Qt::Key_Space, " ", Qt::NoModifier},
        {"Enter", Qt::Key_Return, "\r", Qt::NoModifier},
        {"a letter", Qt::Key_X, "x", Qt::NoModifier},
        {"the shortcut of another button", Qt::Key_T, "t", Qt::AltModifier},
        {"Escape", Qt::Key_Escape, "\x1b", Qt::NoModifier},
        {"Ctrl+Tab", Qt::Key_Tab, "\t", Qt::ControlModifier},
    };
    struct Move {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Where it lands: the field after the disabled `second`, or the button before `first`.
        std::function<QWidget*(CommandDialog&)> to;
    };
    const Move moves[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, [](CommandDialog& w) -> QWidget* { return w.field; }},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, [](CommandDialog& w) -> QWidget* { return w.text; }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        CommandDialog w(CommandLength::LongWait);
        // The command buttons in the middle of the Tab order: option box, text button, first, second, field.
        QWidget::setTabOrder(w.text, w.first);
        QWidget::setTabOrder(w.first, w.second);
        showActive(w.window);
        QTest::mouseClick(w.first, Qt::LeftButton);
        ASSERT_EQ(w.commands, 1);
        w.setCommandsEnabled(false);
        const QImage held = w.first->grab().toImage();

        for (const Key& k : idle) {
            SCOPED_TRACE(k.name);
            pressKey(k.key, QString::fromLatin1(k.text), k.modifiers);
            EXPECT_EQ(QApplication::focusWidget(), &w.window) << "the keyboard moved on";
            EXPECT_TRUE(w.box->isChecked());
            EXPECT_FALSE(w.text->isDown());
            EXPECT_EQ(w.texts, 0);
            EXPECT_TRUE(w.field->text().isEmpty());
            EXPECT_TRUE(w.window.isVisible());
        }

        QWidget* to = m.to(w);
        pressKey(m.key, {}, m.modifiers);
        ASSERT_EQ(QApplication::focusWidget(), to);
        EXPECT_GE(clearlyDifferentPixels(held, w.first->grab().toImage()), w.first->width() + w.first->height())
            << "the disabled button still shows the keyboard";
        pressKey(Qt::Key_Space, QStringLiteral(" "));
        if (to == w.field) {
            EXPECT_EQ(w.field->text(), QStringLiteral(" ")) << "the Space acts where Tab went";
        } else {
            EXPECT_EQ(w.texts, 1) << "the Space acts where Shift+Tab went";
        }

        w.setCommandsEnabled(true);
        EXPECT_EQ(QApplication::focusWidget(), to) << "the user's move stands";
        EXPECT_EQ(w.commands, 1);
    }
}

// The disabled button that keeps the keyboard shows the mark; once the user clicks another control, that control has
// the keyboard and the keys act there.
TEST(ControlRules, TheDisabledButtonThatKeepsTheKeyboardShowsItUntilTheUserClicksElsewhere)
{
    CommandDialog w;
    showActive(w.window);
    QTest::mouseClick(w.first, Qt::LeftButton);
    w.setCommandsEnabled(false);
    const QImage held = w.first->grab().toImage();

    QTest::mouseClick(w.field, Qt::LeftButton);
    ASSERT_TRUE(w.field->hasFocus());
    const QImage released = w.first->grab().toImage();
    EXPECT_GE(clearlyDifferentPixels(held, released), w.first->width() + w.first->height())
        << "the disabled button does not show that it has the keyboard";
    pressKey(Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(w.field->text(), QStringLiteral("a"));

    w.setCommandsEnabled(true);
    EXPECT_TRUE(w.field->hasFocus()) << "the user's choice stands";
}

// The button that keeps the keyboard hides: the focus goes on to the next control; disabled while its window was not
// active, it keeps the keyboard when the window becomes active again.
TEST(ControlRules, TheButtonThatKeepsTheKeyboardHandsItOnWhenItHidesAndKeepsItAcrossAnotherWindow)
{
    {
        CommandDialog w;
        showActive(w.window);
        QTest::mouseClick(w.first, Qt::LeftButton);
        w.setCommandsEnabled(false);
        w.first->hide();
        EXPECT_EQ(QApplication::focusWidget(), w.box);
        pressKey(Qt::Key_Space, QStringLiteral(" "));
        EXPECT_FALSE(w.box->isChecked()) << "the keys act where the focus went";
    }
    {
        CommandDialog w;
        showActive(w.window);
        QTest::mouseClick(w.first, Qt::LeftButton);
        {
            QWidget other;
            showActive(other);
            w.setCommandsEnabled(false);
        }
        showActive(w.window);
        pressKey(Qt::Key_Space, QStringLiteral(" "));
        EXPECT_TRUE(w.box->isChecked());
        w.setCommandsEnabled(true);
        EXPECT_EQ(QApplication::focusWidget(), w.first);
    }
}

// An Alt+letter that no shortcut of the window takes types nothing into a field or a text area (the user looked for a
// button or menu of the window); AltGr types its character, whether the system reports it without Alt or as
// Ctrl+Alt, and a letter that is the window's shortcut presses its button.
TEST(ControlRules, AnAltLetterThatIsNoKeyOfTheWindowTypesNothingIntoAField)
{
    struct Field {
        const char* name;
        std::function<QWidget*(QWidget* parent)> make;
        std::function<QString(QWidget*)> text;
    };
    const Field fields[] = {
        {"field", [](QWidget* p) { return new QLineEdit(QStringLiteral("0123456"), p); },
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); }},
        {"text area", [](QWidget* p) { return new QPlainTextEdit(QStringLiteral("0123456"), p); },
         [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); }},
        {"rich text area", [](QWidget* p) {
             auto* area = new QTextEdit(p);
             area->setPlainText(QStringLiteral("0123456"));
             return area;
         },
         [](QWidget* w) { return static_cast<QTextEdit*>(w)->toPlainText(); }},
        {"drop-down list with a field", [](QWidget* p) {
             auto* box = new QComboBox(p);
             box->setEditable(true);
             box->setEditText(QStringLiteral("0123456"));
             return box;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
    };
    struct Key {
        const char* name;
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        const char* typed; // what the field reads afterwards
        int searches;      // presses of the window's button "&Suchen"
    };
    const Key keys[] = {
        {"Alt+S", Qt::Key_S, "s", Qt::AltModifier, "0123456", 0},
        {"Alt+Shift+S", Qt::Key_S, "S", Qt::AltModifier | Qt::ShiftModifier, "0123456", 0},
        {"Alt+digit", Qt::Key_7, "7", Qt::AltModifier, "0123456", 0},
        {"AltGr+Q", Qt::Key_At, "@", Qt::NoModifier, "0123456@", 0},
        {"AltGr+E reported as Ctrl+Alt", Qt::Key_E, "\u20ac", Qt::ControlModifier | Qt::AltModifier,
         "0123456\u20ac", 0},
        {"a letter", Qt::Key_S, "s", Qt::NoModifier, "0123456s", 0},
        {"the window's shortcut", Qt::Key_U, "u", Qt::AltModifier, "0123456", 1},
    };
    for (const Field& f : fields) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(f.name) + ", " + k.name);
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            QWidget* field = f.make(&window);
            auto* search = new QPushButton(QStringLiteral("S&uchen"), &window);
            layout->addWidget(field);
            layout->addWidget(search);
            int searches = 0;
            QObject::connect(search, &QPushButton::clicked, [&] { ++searches; });
            showActive(window);
            field->setFocus(Qt::MouseFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->end(false);
            if (auto* area = qobject_cast<QPlainTextEdit*>(field))
                area->moveCursor(QTextCursor::End);
            if (auto* area = qobject_cast<QTextEdit*>(field))
                area->moveCursor(QTextCursor::End);
            if (auto* box = qobject_cast<QComboBox*>(field))
                box->lineEdit()->end(false);
            pressKey(k.key, QString::fromUtf8(k.text), k.modifiers);
            EXPECT_EQ(f.text(field), QString::fromUtf8(k.typed));
            // A shortcut presses its button at once and clicks it a moment later.
            EXPECT_EQ(search->isDown(), k.searches > 0);
            EXPECT_TRUE(kovartest::waitUntil([&] { return searches == k.searches; }));
        }
    }
}

// A field keeps the whole text it is given, however long (the program fills in stored texts of any length): before
// and while it shows, in a drop-down list's field and in an input box. A limit the program sets stands.
TEST(ControlRules, AFieldKeepsAWholeTextOfAnyLength)
{
    const QString stored = QString(40000, QLatin1Char('x')) + QStringLiteral("Ende");
    struct Case {
        const char* name;
        std::function<QString(QWidget& window)> fill; // gives what the field holds afterwards
        int expected;
    };
    const Case cases[] = {
        {"filled as it is made", [&](QWidget& window) {
             auto* field = new QLineEdit(stored, &window);
             return field->text();
         }, int(stored.size())},
        {"filled before it shows", [&](QWidget& window) {
             auto* field = new QLineEdit(&window);
             field->setText(stored);
             showActive(window);
             return field->text();
         }, int(stored.size())},
        {"pasted while it shows", [&](QWidget& window) {
             auto* field = new QLineEdit(&window);
             showActive(window);
             field->setFocus();
             field->insert(stored);
             return field->text();
         }, int(stored.size())},
        {"a drop-down list's field", [&](QWidget& window) {
             auto* box = new QComboBox(&window);
             box->setEditable(true);
             box->setEditText(stored);
             return box->currentText();
         }, int(stored.size())},
        {"an input box", [&](QWidget& window) {
             auto* input = new QInputDialog(&window);
             input->setTextValue(stored);
             return input->textValue();
         }, int(stored.size())},
        {"limited by the program", [&](QWidget& window) {
             auto* field = new QLineEdit(&window);
             field->setMaxLength(8);
             field->setText(stored);
             return field->text();
         }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        EXPECT_EQ(c.fill(window).size(), c.expected);
    }
}

} // namespace
