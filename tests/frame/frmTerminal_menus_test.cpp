/*
 * Checks that the terminal main window builds its menu bar, toolbar and status bar exactly as
 * designed, and that some menu and toolbar actions change window state as expected. The tables
 * menuDesign and kToolBar list the expected actions in order. The first two tests walk the
 * window's action lists index by index against them, so an added, dropped or reordered action
 * fails a size or name check. Each test starts the window with startQuietly from the FrameTest
 * fixture, triggers actions, and reads the results through w.link.fields, moduleState, the dialog
 * recorder and the stored settings. The restart-counter tests script the input box's answer with
 * dialogs->expectInput before triggering the menu.
 */
#include "support/FrameFixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

using kovar::Variant;
using kovartest::FrameTest;
using kovartest::waitUntil;

namespace {

// One expected action of a menu. Name and separator are always checked. Caption and enabled state
// are checked only for non-separators; enabled defaults to true, so only actions that start
// disabled need to state it.
struct Entry {
    const char* name;    // object name; a submenu by its menu's name
    const char* caption; // nullptr: separator
    bool enabled = true;
};

// One menu, looked up by object name anywhere in the window, with its title and its actions in
// order. mnubatt1 and mnubatt2 appear both as entries of mnubat and as menus of their own, so
// their items are checked in their own rows.
struct MenuDesign {
    const char* name;
    const char* caption;
    std::vector<Entry> entries;
};

// The menu tree in form order, captions exactly as designed.
const std::vector<MenuDesign>& menuDesign()
{
    // Built once on the first call and returned by reference. The first six rows are not required
    // to be in menu bar order; that order is checked separately from the literal in the first
    // test.
    static const std::vector<MenuDesign> design = {
        {"mnuFile", "&Datei",
         {{"mnuOpenLog", "LOG-Datei ö&ffnen..."},
          {"mnuCloseLog", "LOG-Datei s&chließen", false},
          {"M3", nullptr},
          {"Bar2", nullptr},
          {"mnuFileExit", "&Beenden"}}},
        {"mnuPort", "&COM-Anschluß",
         {{"mnuOpen", "Anschluß ö&ffnen"},
          {"MBar1", nullptr},
          {"mnuProperties", "&Einstellungen..."},
          {"modinit", "Modem initialisieren"},
          {"modsearch", "Modem suchen"}}},
        {"mnuCall", "&Anruf",
         {{"mnutelefonbuch", "Telefonnummer &wählen..."},
          {"mnuHangUp", "Telefon &auflegen", false},
          {"fernbedauto", "Fernbedienung automatisch starten"}}},
        {"mnuzeisa", "&Darstellung",
         {{"zeisa", "Zeichensatz Fernbedienung"},
          {"mnukorrinv", "Korrekturwert inverse Darstellung"},
          {"mnuzeiabst", "Zeichenabstand Fernbedienung"},
          {"termfarb", "Fernbedienung blau/gelb"},
          {"zeisa2", "Zeichensatz Terminalfenster"},
          {"frakt", "Fraktal berechnen"}}},
        {"mnubat", "&Gepufferte Daten", {{"mnubatt1", "BATRAM1 sichern"}, {"mnubatt2", "BATRAM1 wiederherstellen"}}},
        {"mnubatt1", "BATRAM1 sichern",
         {{"savebatdelsa(1)", "Delsa: h0.BATRAM1 auf PC Datei sichern (über Ser2)"},
          {"savebatdelsa(2)", "Orvik: r0.BATRAM1 auf PC Datei sichern (über Ser2)"},
          {"savebatdelsa(3)", "Faron: r1.BATRAM1 auf PC Datei sichern (über Ser2)"},
          {"savebatdelsa(4)", "Faron: r1.BATRAM1 auf PC Datei sichern (über Ser1)"},
          {"savebatdelsa2(1)", "Delsa/Quenta: h0/r0.BIN auf PC Datei sichern (Ser1 oder Ser2)"}}},
        {"mnubatt2", "BATRAM1 wiederherstellen",
         {{"sendbatdelsa(1)", "Delsa: h0.BATRAM1 wiederherstellen von PC Datei (über Ser2)"},
          {"sendbatdelsa(2)", "Orvik: r0.BATRAM1 wiederherstellen von PC Datei (über Ser2)"},
          {"sendbatdelsa(3)", "Faron: r1.BATRAM1 wiederherstellen von PC Datei (über Ser2)"},
          {"sendbatdelsa(4)", "Faron: r1.BATRAM1 wiederherstellen von PC Datei (über Ser1)"}}},
        {"mnuentwi", "&Entwicklung",
         {{"mnuftast", "Funktionstastenbelegung"},
          {"mnuquen", "Quenta"},
          {"mnudelsat", "Delsa (Vadidu)"},
          {"mnuiepcore", "Delsa (DUZ-Irov!!!)"},
          {"mnuorvik", "Orvik"},
          {"mnuorvik2", "Orvik Modulst. Marlow"},
          {"mnusendtext(1)", "Datei *.*  >  ed.test senden"},
          {"mnusendtext(5)", "Datei*.* > h0.test senden"},
          {"mnuloadText(1)", "Datei *.psr >   laden"},
          {"mnuCHKSUM", "Checksumme PC-Datei"},
          {"mnusendonly", "Datei nur senden"},
          {"uhrterm", "Uhrzeit in Terminalausgaben"},
          {"mnubatram", "Konvertieren zu BATRAM-Datei"},
          {"resetcount", "Neustartzähler"},
          {"testwindow", "Testfenster"}}},
    };
    return design;
}

// One expected toolbar action. description and picture are compared with the action's dynamic
// properties of the same names.
struct ToolButton {
    const char* key; // nullptr: separator
    const char* toolTip;
    const char* description;
    int picture;
    bool enabled;
};

// Toolbar order, starting with a separator. The count must equal the toolbar's action count
// exactly. Separator rows carry filler values that are never compared, because the loop moves on
// after the separator check.
const ToolButton kToolBar[] = {
    {nullptr, "", "", 0, true},
    {"OpenLogFile", "LOG-Datei öffnen...", "Open Log File...", 1, true},
    {"CloseLogFile", "LOG-Datei schließen", "Close Log File", 2, false},
    {nullptr, "", "", 0, true},
    {"DialPhoneNumber", "Telefonnummer wählen...", "Dial Phone Number...", 3, true},
    {"HangUpPhone", "Modem auflegen", "Hang Up Phone", 4, true},
    {"TransmitTextFile", "Datei > ed.test senden...", "Transmit Text File...", 8, false},
    {"Properties", "Einstellungen...", "Properties...", 5, true},
    {nullptr, "", "", 0, true},
    {"clearall", "Bildschirm löschen", "", 6, true},
    {nullptr, "", "", 0, true},
    {"fernbed", "Fernbedienung starten", "", 7, true},
    {"notfernbed", "Fernbedienung beenden", "", 13, true},
    {"snapshot", "Displaymomentaufnahme", "", 9, true},
    {"looksnap", "Displayaufnahmen ansehen", "", 10, true},
    {"drucken", "Druckt Displaymomentaufnahmen", "", 11, true},
    {nullptr, "", "", 0, true},
    {"visualstart", "Startet die Visualisierung", "", 12, true},
    {"grafick", "1/4h - Daten Auswertung", "", 17, true},
    {nullptr, "", "", 0, true},
    {"bildumschalt", "Bildschirmumschaltung   Fernbedienung / Terminal", "", 14, true},
};

// Captions contain ä, ö, ü and ß, so expected texts are built from UTF-8. Object names are plain
// ASCII and use fromLatin1.
QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

// Empty subclass, so these tests report under their own fixture name while keeping FrameTest's
// setup and teardown.
class MenuTest : public FrameTest {};

} // namespace

TEST_F(MenuTest, MenuTreeHasTheDesignedItemsCaptionsAndStartStates)
{
    frmTerminal& w = startQuietly();

    // Builds "objectName=caption" pairs joined by '|', so a failure prints the whole menu bar at
    // once, with its order visible.
    QStringList topLevel;
    for (QAction* a : w.menuBar()->actions())
        topLevel << a->menu()->objectName() + QLatin1Char('=') + a->text();
    EXPECT_EQ(topLevel.join(QLatin1Char('|')).toStdString(),
              u8("mnuFile=&Datei|mnuPort=&COM-Anschluß|mnuCall=&Anruf|mnuzeisa=&Darstellung|"
                 "mnubat=&Gepufferte Daten|mnuentwi=&Entwicklung")
                  .toStdString());

    // SCOPED_TRACE tags every failure with the menu name. ASSERT_NE ends the test if the menu is
    // missing, before it would be dereferenced.
    for (const MenuDesign& menu : menuDesign()) {
        SCOPED_TRACE(menu.name);
        auto* m = w.findChild<QMenu*>(QString::fromLatin1(menu.name));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->title(), u8(menu.caption));
        const QList<QAction*> actions = m->actions();
        // Asserting the size first keeps the indexed reads below inside the list.
        ASSERT_EQ(actions.size(), qsizetype(menu.entries.size()));
        for (size_t i = 0; i < menu.entries.size(); ++i) {
            const Entry& e = menu.entries[i];
            QAction* a = actions[qsizetype(i)];
            SCOPED_TRACE(e.name);
            // For a submenu entry, only its menu's object name is compared; the object name of the
            // action that carries it is not checked.
            const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            EXPECT_EQ(name, QString::fromLatin1(e.name));
            // For a separator, only the name and the separator flag are checked.
            if (!e.caption) {
                EXPECT_TRUE(a->isSeparator());
                continue;
            }
            EXPECT_EQ(a->text(), u8(e.caption));
            EXPECT_EQ(a->isEnabled(), e.enabled);
        }
    }
    // Check marks at start: the loaded settings set fernbedauto and termfarb; the others start off.
    EXPECT_FALSE(w.mnuOpen->isChecked());
    // Only these three start states are asserted here.
    EXPECT_FALSE(w.uhrterm->isChecked());
    EXPECT_FALSE(w.testwindow->isChecked());
}

TEST_F(MenuTest, ToolBarHasTheDesignedKeysTipsAndStartStates)
{
    frmTerminal& w = startQuietly();
    const QList<QAction*> actions = w.tbrToolBar->actions();
    // Like the menu size check, this keeps the index loop in range and fails on any extra or
    // missing button.
    ASSERT_EQ(actions.size(), qsizetype(std::size(kToolBar)));
    for (size_t i = 0; i < std::size(kToolBar); ++i) {
        const ToolButton& b = kToolBar[i];
        QAction* a = actions[qsizetype(i)];
        // Traced by index, because separator rows have no key.
        SCOPED_TRACE(i);
        if (!b.key) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->objectName(), QString::fromLatin1(b.key));
        // tbrButton must return the very same action object that sits at this position.
        EXPECT_EQ(w.tbrButton(QString::fromLatin1(b.key)), a);
        EXPECT_EQ(a->toolTip(), u8(b.toolTip));
        EXPECT_EQ(a->property("description").toString(), u8(b.description));
        EXPECT_EQ(a->property("picture").toInt(), b.picture);
        // Buttons carry no text; their caption lives only in the tooltip.
        EXPECT_TRUE(a->text().isEmpty());
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(a->isEnabled(), b.enabled);
    }
    // Keys are compared exactly.
    EXPECT_EQ(w.tbrButton(QStringLiteral("Clearall")), nullptr);
}

TEST_F(MenuTest, StatusBarHasExactlyThreePanels)
{
    frmTerminal& w = startQuietly();
    struct Panel {
        const char* key;
        const char* text;
        const char* toolTip;
    };
    // Only Settings starts with text. projekt and txt start empty, with no tooltip.
    const Panel panels[] = {
        {"Settings", "Einstellungen:", "Einstellungen des Kommunikationsanschlusses"},
        {"projekt", "", ""},
        {"txt", "", ""},
    };
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.key);
        QLabel* label = w.sbrPanel(QString::fromLatin1(p.key));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), u8(p.text));
        EXPECT_EQ(label->toolTip(), u8(p.toolTip));
    }
    // Counts only the status bar's direct child labels, so a fourth panel fails even if it has no
    // key.
    EXPECT_EQ(w.statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
    // Status is not a panel; the setPanelText call below only has to return without effect.
    EXPECT_EQ(w.sbrPanel(QStringLiteral("Status")), nullptr);
    w.setPanelText(QStringLiteral("Status"), QStringLiteral("x")); // no such key: nothing happens
}

TEST_F(MenuTest, SwitchesFlipTheirStateAndCheckMark)
{
    frmTerminal& w = startQuietly();

    // Each trigger flips link.fields.timeStamps and the check mark together, so two triggers
    // return to the start state.
    w.uhrterm->trigger();
    EXPECT_TRUE(w.link.fields.timeStamps);
    EXPECT_TRUE(w.uhrterm->isChecked());
    w.uhrterm->trigger();
    EXPECT_FALSE(w.link.fields.timeStamps);
    EXPECT_FALSE(w.uhrterm->isChecked());

    // The test window is emptied when it comes on; going off hides it and keeps its text.
    w.link.txttest10.setText(QStringLiteral("alt"));
    w.testwindow->trigger();
    EXPECT_TRUE(kovar::moduleState().testWindowOn);
    EXPECT_TRUE(w.testwindow->isChecked());
    // isHidden is used rather than isVisible, because isVisible also depends on whether the parent
    // windows are shown.
    EXPECT_FALSE(w.txttest10->isHidden());
    EXPECT_TRUE(w.link.txttest10.text().isEmpty());
    w.link.txttest10.setText(QStringLiteral("neu"));
    w.testwindow->trigger();
    EXPECT_FALSE(kovar::moduleState().testWindowOn);
    EXPECT_FALSE(w.testwindow->isChecked());
    EXPECT_TRUE(w.txttest10->isHidden());
    EXPECT_EQ(w.link.txttest10.text(), QStringLiteral("neu"));

    // "looksnap" shows pressed exactly while the snapshot view is open.
    QAction* looksnap = w.tbrButton(QStringLiteral("looksnap"));
    // The check mark is set by hand before each trigger. Afterwards it must match whether
    // txtsnapshot is shown, whatever the trigger itself does to the mark.
    looksnap->setChecked(true);
    looksnap->trigger();
    EXPECT_FALSE(w.txtsnapshot->isHidden());
    EXPECT_TRUE(looksnap->isChecked());
    looksnap->setChecked(false);
    looksnap->trigger();
    EXPECT_TRUE(w.txtsnapshot->isHidden());
    EXPECT_FALSE(looksnap->isChecked());
}

TEST_F(MenuTest, ViewSwitchTwiceReturnsAndClearAllResetsTheDisplayState)
{
    frmTerminal& w = startQuietly();
    QAction* switchKey = w.tbrButton(QStringLiteral("bildumschalt"));
    // Non-default values are preset so the switch can be seen resetting them: edInfoMode to false,
    // emulatorState to 0 and cursorRow to 1.
    w.link.fields.edInfoMode = true;
    w.link.fields.emulatorState = 3;
    w.link.fields.cursorRow = 7;

    // The first trigger enters the remote view: txtterm is hidden and Picture1 is shown.
    switchKey->trigger();
    EXPECT_TRUE(w.link.fields.remoteActive());
    EXPECT_TRUE(w.txtterm->isHidden());
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_FALSE(w.link.fields.edInfoMode);
    EXPECT_EQ(w.link.fields.emulatorState, 0);
    EXPECT_EQ(w.link.fields.cursorRow, 1);

    // picabs is shown by hand to prove that switching back hides it as well.
    w.picabs->show();
    switchKey->trigger();
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_FALSE(w.txtterm->isHidden());
    EXPECT_TRUE(w.Picture1->isHidden());
    EXPECT_TRUE(w.picabs->isHidden());

    // Terminal text, one screen buffer cell and the emulator state are all dirtied, so clearall
    // can be seen resetting some of them and keeping the others.
    w.writeToTerminal(QStringLiteral("Text"));
    w.screenBuffer[3][2].ch = 'X';
    w.link.fields.emulatorState = 2;
    w.link.fields.cursorCol = 40;
    w.link.fields.edInfoMode = true;
    w.tbrButton(QStringLiteral("clearall"))->trigger();
    EXPECT_TRUE(terminalText().isEmpty());
    EXPECT_EQ(w.link.fields.emulatorState, 0);
    // The column resets to 1, not 0.
    EXPECT_EQ(w.link.fields.cursorCol, 1);
    EXPECT_FALSE(w.link.fields.edInfoMode);
    // The screen buffer is kept.
    EXPECT_EQ(w.screenBuffer[3][2].ch, 'X');
}

TEST_F(MenuTest, RestartCounterMenuStoresTheTypedTextAndSaves)
{
    frmTerminal& w = startQuietly();
    // Scripts the next input box: the prompt must be Neustartzähler, and it answers 41.
    dialogs->expectInput(QStringLiteral("Neustartzähler"), QStringLiteral("41"));

    w.resetcount->trigger();

    ASSERT_EQ(dialogs->shown().size(), 1);
    // The box shows zreset as its title, not the prompt text.
    EXPECT_EQ(dialogs->shown().at(0).title, QStringLiteral("zreset"));
    // Read back from the file, the counter is stored as a string Variant holding "41", not as a
    // number.
    const kovar::Variant stored = readStoredSettings().terminal.restartCounter;
    EXPECT_TRUE(stored.isString());
    EXPECT_EQ(stored.toString(), QStringLiteral("41"));
}

// Cancelled (the box answers with an empty text), the box changes nothing: the counter stays, in memory and on file.
TEST_F(MenuTest, RestartCounterMenuCancelledKeepsTheCounter)
{
    frmTerminal& w = startQuietly();
    // The first run stores 4, so the cancelled run below has a value it must keep.
    dialogs->expectInput(QStringLiteral("Neustartzähler"), QStringLiteral("4"));
    w.resetcount->trigger();
    ASSERT_EQ(readStoredSettings().terminal.restartCounter.toString(), QStringLiteral("4"));

    dialogs->expectInput(QStringLiteral("Neustartzähler"), QString());
    w.resetcount->trigger();

    // Both boxes were shown, so the second trigger did reach the input box.
    EXPECT_EQ(dialogs->shown().size(), 2);
    // Checked both in memory (settings) and on file (readStoredSettings), since either one could
    // change without the other.
    EXPECT_EQ(kovar::settings().terminal.restartCounter.toString(), QStringLiteral("4"));
    EXPECT_EQ(readStoredSettings().terminal.restartCounter.toString(), QStringLiteral("4"));
}
