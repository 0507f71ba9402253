// The main window as the controller's keyboard, through its real key preview: what every key sends on the line in
// both views, the keys that must not act twice or at all, the visualisation feed, and the function-key macros with
// their pauses.
#include "support/LinkedFrameFixture.h"
#include "support/QtPrinters.h"

#include "link/KeyMap.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using kovar::Variant;
using kovartest::LinkedFrameTest;
using kovartest::waitUntil;

namespace {

struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QByteArray sent;
};

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// Every row of the key map, with the modifiers that change or cancel what a key sends. The texts are what the
// toolkit reports with the key.
const KeyRow kKeys[] = {
    {"Letter", Qt::Key_A, kNone, "a", "a"},
    {"ShiftLetter", Qt::Key_A, kShift, "A", "A"},
    {"Digit", Qt::Key_5, kNone, "5", "5"},
    {"Umlaut", Qt::Key_Adiaeresis, kNone, QStringLiteral("ä"), "\xe4"},
    {"AltGrCharacter", Qt::Key_Q, kCtrl | kAlt, "@", "@"},
    {"Enter", Qt::Key_Return, kNone, "\r", "\r"},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
    {"Tab", Qt::Key_Tab, kNone, "\t", "\t"},
    {"Escape", Qt::Key_Escape, kNone, "\x1b", "\x1b"},
    {"CtrlA", Qt::Key_A, kCtrl, "\x01", "\x01"},
    {"CtrlAWithoutText", Qt::Key_A, kCtrl, "", "\x01"},
    {"CtrlZ", Qt::Key_Z, kCtrl, "\x1a", "\x1a"},
    {"Backspace", Qt::Key_Backspace, kNone, "\b", "\b"},
    {"ShiftBackspace", Qt::Key_Backspace, kShift, "\b", "\b"},
    {"Left", Qt::Key_Left, kNone, "", "\b"},
    {"Up", Qt::Key_Up, kNone, "", "\x0b"},
    {"Right", Qt::Key_Right, kNone, "", "\x0c"},
    {"Down", Qt::Key_Down, kNone, "", "\n"},
    {"PageDown", Qt::Key_PageDown, kNone, "", "\x1b" "F"},
    {"Home", Qt::Key_Home, kNone, "", "\x1b" "H"},
    {"Insert", Qt::Key_Insert, kNone, "", "\x1b\x0c"},
    {"Delete", Qt::Key_Delete, kNone, "\x7f", "\x1b\b"},
    {"F1", Qt::Key_F1, kNone, "", "F1-Makro"},
    {"ShiftF1", Qt::Key_F1, kShift, "", "F1-Makro"},
    {"AltF1", Qt::Key_F1, kAlt, "", "F1-Makro"},
    {"CtrlShiftF1", Qt::Key_F1, kCtrl | kShift, "", "F1-Makro"},
    {"CtrlF1", Qt::Key_F1, kCtrl, "", "Strg-F1"},
    {"F12", Qt::Key_F12, kNone, "", "F12-Makro"},
    {"CtrlF12", Qt::Key_F12, kCtrl, "", "Strg-F12"},
    {"PageUp", Qt::Key_PageUp, kNone, "", ""},
    {"End", Qt::Key_End, kNone, "", ""},
    {"ShiftPageDown", Qt::Key_PageDown, kShift, "", ""},
    {"ShiftLeft", Qt::Key_Left, kShift, "", ""},
    {"CtrlDown", Qt::Key_Down, kCtrl, "", ""},
    {"ShiftDelete", Qt::Key_Delete, kShift, "\x7f", ""},
    {"AltLetter", Qt::Key_X, kAlt, "x", ""},
    {"ShiftAlone", Qt::Key_Shift, kShift, "", ""},
};

class KeysTest : public LinkedFrameTest {
protected:
    frmTerminal& startKeyboard()
    {
        EXPECT_TRUE(startWithPortOpen());
        kovar::TerminalSettings& t = kovar::settings().terminal;
        t.fkeyTexts[1] = Variant::fromText(QStringLiteral("F1-Makro"));
        t.ctrlFkeyTexts[1] = Variant::fromText(QStringLiteral("Strg-F1"));
        t.fkeyTexts[12] = Variant::fromText(QStringLiteral("F12-Makro"));
        t.ctrlFkeyTexts[12] = Variant::fromText(QStringLiteral("Strg-F12"));
        return *window;
    }

    // The control that has the focus in the view shown.
    QWidget* focusOfView() const { return window->link.fields.remoteActive() ? window->Picture1 : window->txtterm; }

    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Click, target, key, text, modifiers);
    }
};

class KeyTableTest : public KeysTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyTableTest, EveryKeySendsItsCodesOnceAndNeverEditsTheTextArea)
{
    frmTerminal& w = startKeyboard();
    if (GetParam())
        w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_EQ(w.link.fields.remoteActive(), GetParam());
    w.writeToTerminal(QStringLiteral("Anfang\r\n"));
    const QString shown = terminalText();

    for (const KeyRow& row : kKeys) {
        SCOPED_TRACE(row.name);
        press(focusOfView(), row.key, row.modifiers, row.text);
        EXPECT_EQ(sentOnSerial(), row.sent);
    }
    EXPECT_EQ(w.link.txtterm.text(), QStringLiteral("Anfang\r\n"));
    EXPECT_EQ(terminalText(), shown);
    EXPECT_EQ(w.link.fields.remoteActive(), GetParam()) << "no key switches the view";
}

INSTANTIATE_TEST_SUITE_P(Views, KeyTableTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RemoteDisplay" : "Terminal"; });

// Tab stays in the text area and goes to the controller; Alt with a menu's letter opens that menu and sends nothing.
TEST_F(KeysTest, TabKeepsTheFocusAndAltLetterOpensItsMenu)
{
    frmTerminal& w = startKeyboard();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.txtterm->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.txtterm; }));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.txtterm);
    EXPECT_EQ(sentOnSerial(), QByteArray("\t"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return w.mnubat->isVisible(); })) << "menu \"&Gepufferte Daten\"";
    w.mnubat->close();
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

struct MenuKeyRow {
    const char* name;
    Qt::Key menuLetter; // with Alt: opens the menu
    QMenu* frmTerminal::*opened;
    Qt::Key key; // then typed into the open menu
    QString text;
    QMenu* frmTerminal::*openAfter;
    QByteArray sentWhenClosed;
};

class MenuKeysTest : public KeysTest, public ::testing::WithParamInterface<MenuKeyRow> {
protected:
    // The window shown and active, `focus` with the keyboard.
    void focusOn(QWidget* focus)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        focus->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == focus; }));
    }

    // Escape closes the open menu and gives the keyboard back to `focus`, which had it before the menu opened.
    void escapeFromMenus(QWidget* focus)
    {
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(QApplication::focusWidget(), focus);
    }

    // Alt with a letter that two menus share opens them in turn: pressed until `menu` is the one open.
    void openWithAlt(Qt::Key letter, QMenu* menu, QWidget* focus)
    {
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
            ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
            if (QApplication::activePopupWidget() == menu)
                return;
            escapeFromMenus(focus);
            // The offscreen platform leaves no window active once a popup has gone; a desktop gives it back.
            focusOn(focus);
        }
        FAIL() << "Alt with the letter never opened " << qPrintable(menu->title());
    }
};

// In remote operation, a key typed into an open menu is the menu's: Left and Right move to the neighbouring menu, a
// letter no item takes is dropped; nothing reaches the controller, not even the Escapes that close the menus. With the
// menus closed, the same key is sent.
TEST_P(MenuKeysTest, KeysInAnOpenMenuAreTheMenusAndSentOnlyOnceItIsClosed)
{
    const MenuKeyRow& row = GetParam();
    frmTerminal& w = startKeyboard();
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());
    focusOn(w.Picture1);
    openWithAlt(row.menuLetter, w.*row.opened, w.Picture1);

    press(QApplication::activePopupWidget(), row.key, Qt::NoModifier, row.text);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == w.*row.openAfter; }))
        << "open: " << (QApplication::activePopupWidget() ? qPrintable(QApplication::activePopupWidget()->objectName())
                                                          : "nothing");
    escapeFromMenus(w.Picture1);
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "sent while a menu was open";

    focusOn(w.Picture1);
    press(QApplication::focusWidget(), row.key, Qt::NoModifier, row.text);
    EXPECT_EQ(sentOnSerial(), row.sentWhenClosed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeysTest,
    ::testing::Values(
        MenuKeyRow{"LetterNoItemTakes", Qt::Key_D, &frmTerminal::mnuFile, Qt::Key_L, "l", &frmTerminal::mnuFile, "l"},
        MenuKeyRow{"LetterOfAnotherMenu", Qt::Key_G, &frmTerminal::mnubat, Qt::Key_X, "x", &frmTerminal::mnubat, "x"},
        MenuKeyRow{"RightMovesToTheNextMenu", Qt::Key_D, &frmTerminal::mnuFile, Qt::Key_Right, "",
                   &frmTerminal::mnuPort, "\x0c"},
        MenuKeyRow{"LeftMovesToThePreviousMenu", Qt::Key_E, &frmTerminal::mnuentwi, Qt::Key_Left, "",
                   &frmTerminal::mnubat, "\b"}),
    [](const auto& info) { return std::string(info.param.name); });

// A mnemonic in an open menu runs its item, and sends nothing.
TEST_F(MenuKeysTest, MnemonicInAnOpenMenuRunsItsItem)
{
    frmTerminal& w = startKeyboard();
    focusOn(w.txtterm);
    openWithAlt(Qt::Key_D, w.mnuFile, w.txtterm);

    dialogs->expectFile(QString::fromUtf8("LOG-Datei öffnen"), QString());
    press(QApplication::activePopupWidget(), Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0; })) << "\"LOG-Datei ö&ffnen...\" ran";
    EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

// Without a link, typed characters and arrows are not sent, and the keys the send routine gets are dropped there.
TEST_F(KeysTest, KeysWithoutALinkSendNothing)
{
    frmTerminal& w = startKeyboard();
    w.mnuOpen_Click();
    ASSERT_FALSE(w.MSComm1.portOpen());
    for (const KeyRow& row : kKeys)
        press(w.txtterm, row.key, row.modifiers, row.text);
    w.mnuOpen_Click();
    ASSERT_TRUE(w.MSComm1.portOpen());
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

// "V" leaves the visualisation feed running; any other key, Shift alone too, ends it, once.
TEST_F(KeysTest, VKeepsTheFeedAndShiftEndsItOnce)
{
    frmTerminal& w = startKeyboard();
    w.link.fields.visLinkActive = true;
    QList<QByteArray> toVisualisation;
    w.link.txttovis.changed = [&](const QByteArray& text) { toVisualisation.append(text); };

    press(w.txtterm, Qt::Key_V, kNone, "v");
    EXPECT_TRUE(w.link.fields.visLinkActive);
    EXPECT_TRUE(toVisualisation.isEmpty());
    EXPECT_EQ(sentOnSerial(), QByteArray("v"));

    press(w.txtterm, Qt::Key_Shift, kShift);
    EXPECT_FALSE(w.link.fields.visLinkActive);
    press(w.txtterm, Qt::Key_Down);
    EXPECT_EQ(toVisualisation, QList<QByteArray>{"BEENDEN"});
    EXPECT_EQ(sentOnSerial(), QByteArray("\n"));
}

struct MacroRow {
    const char* name;
    QByteArray text;
    QByteArray sent;
};

class MacroTest : public KeysTest, public ::testing::WithParamInterface<MacroRow> {};

// A macro goes out as Ctrl-A, a tick, the payload in one piece, a tick and CR, as far as its tokens ask.
TEST_P(MacroTest, SendsItsPartsWithTheirPauses)
{
    const MacroRow& row = GetParam();
    frmTerminal& w = startKeyboard();
    // Ticks long against the line's own delays on a loaded machine.
    kovartest::ScopedTimeScale slower(0.5);
    kovar::settings().terminal.fkeyTexts[11] = Variant::fromText(QString::fromLatin1(row.text));
    serialSent.clear();

    // The key returns when the macro has gone out.
    press(w.txtterm, Qt::Key_F11);
    EXPECT_EQ(sentOnSerial(), row.sent);
    if (row.sent.isEmpty())
        return;
    serialSent.clear();
    press(w.txtterm, Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return serialSent.size() >= row.sent.size(); }));
    ASSERT_EQ(serialSent.bytes(), row.sent);
    const int tick = platform::FormTimer::scaled(100);
    const qsizetype last = row.sent.size() - 1;
    const bool ctrlA = row.sent.startsWith('\x01');
    const bool cr = row.sent.endsWith('\r');
    const qsizetype first = ctrlA ? 1 : 0;
    const qsizetype payloadEnd = cr ? last - 1 : last;
    if (ctrlA) {
        EXPECT_GE(serialSent.gap(0, 1), tick - tick / 2) << serialSent.dump().toStdString();
    }
    if (cr) {
        EXPECT_GE(serialSent.gap(payloadEnd, last), tick - tick / 2) << serialSent.dump().toStdString();
    }
    EXPECT_LT(serialSent.gap(first, payloadEnd), tick) << "the payload goes out as one text";
}

INSTANTIATE_TEST_SUITE_P(Texts, MacroTest,
                         ::testing::Values(MacroRow{"Framed", "<01>lu<13>", "\x01lu\r"},
                                           MacroRow{"WithoutCr", "<01>EDINFO", "\x01" "EDINFO"},
                                           MacroRow{"TextAroundTheTokens", "x<01>ab<13>y", "\x01" "ab\r"},
                                           MacroRow{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second function key pressed during a macro's pause sends its text in between.
TEST_F(KeysTest, SecondKeyDuringAMacroPauseInterleaves)
{
    frmTerminal& w = startKeyboard();
    kovar::settings().terminal.fkeyTexts[11] = Variant::fromText(QStringLiteral("<01>lu<13>"));
    kovar::settings().terminal.fkeyTexts[2] = Variant::fromText(QStringLiteral("xy"));
    QTimer::singleShot(0, &w, [&] { press(w.txtterm, Qt::Key_F2); });
    press(w.txtterm, Qt::Key_F11);
    EXPECT_EQ(sentOnSerial(), QByteArray("\x01xylu\r"));
}

} // namespace
