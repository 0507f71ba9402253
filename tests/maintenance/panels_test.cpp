// The five maintenance panels as windows: every control with its caption, colour and place in the order the panel
// shows them, the window's size, colours and style, one instance each, the placement, the box " (-X)", the ticker's
// first tick, the close and the LCD-text buttons.
#include "PanelFixture.h"

#include "maintenance/frmiepcore.h"

#include "platform/System.h"

#include "support/XDisplay.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using kovar::maintenance::MaintenancePanel;
using kovar::maintenance::PanelFrame;
using namespace kovartest;

namespace {

// Design colours compared with == against the controls' palettes, so a panel whose colour changes
// must change here too. kRed serves labels, buttons and frame borders alike, kLightBlue a button
// face and kLightBlueText a label's text.
const QColor kPeach(255, 224, 192);
const QColor kLightBlue(192, 192, 255);
const QColor kRed(255, 0, 0);
const QColor kLightBlueText(128, 128, 255);

// One control as it stands on the panel: a button or the box by name, or a label (no name).
struct Control {
    // A button's name is compared with its objectName; a label has none, so it is matched by its
    // position and text only.
    const char* name; // nullptr: a label
    QString text;
    // Left empty, the expected colour is the application palette's Button or WindowText colour, so
    // an entry without a colour still checks that the control keeps the default.
    std::optional<QColor> colour{}; // button background, label text colour
};
// Captions are read as UTF-8 because several carry umlauts, and they are compared exactly,
// trailing and doubled spaces included.
Control B(const char* name, const char* caption, std::optional<QColor> colour = std::nullopt)
{
    return {name, QString::fromUtf8(caption), colour};
}
// A label entry: its name stays nullptr, which is what sends the check into the label branch.
Control L(const char* text, std::optional<QColor> colour = std::nullopt)
{
    return {nullptr, QString::fromUtf8(text), colour};
}

// One row per panel, shared by the three parametrised tests. name selects the panel in each,
// controls drives the control check, and the window fields drive the window check.
struct PanelCase {
    const char* name;
    const char* menuItem;
    const char* caption;
    QSize client; // pixels at 96 dpi
    std::optional<QColor> background;
    bool fixedDialog;
    int x; // on a 1024 x 768 screen
    // Frames are counted by border colour: a red border counts as red, any other as blue.
    int blueFrames;
    int redFrames;
    QList<Control> controls;

    // Lets gtest print a failing parameter as its panel name instead of a dump of the struct's
    // bytes.
    friend void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }
};

// The two Delsa panels share one layout. The iepcore one differs only in the rtflash address
// arguments, the extra tyueber2 button right after tyueber and the trailing Modweiter button. The
// list's order is the order p.controls() must return.
QList<Control> delsaControls(bool iepcore)
{
    // Each pair holds the iepcore caption first and the Vadidu one second. The -T address is the
    // same in the three program commands and in the two accessory commands.
    const char* programErase = iepcore ? "rtflash -S 12 -A 10 -D" : "rtflash -S 10 -A 19 -D";
    const char* h0 = iepcore ? "rtflash -T 20240000 -R /h0/test" : "rtflash -T 20140000 -R /h0/test";
    const char* ed = iepcore ? "rtflash -T 20240000 -R /ed/test" : "rtflash -T 20140000 -R /ed/test";
    const char* tyb = iepcore ? "rtflash -T 20240000 -R /TYB/" : "rtflash -T 20140000 -R /TYB/";
    const char* accEd = iepcore ? "rtflash -T 206C0000 -R /ed/test" : "rtflash -T 203C0000 -R /ed/test";
    const char* accTyb = iepcore ? "rtflash -T 206C0000 -R /TYB/" : "rtflash -T 203C0000 -R /TYB/";
    // checkminusx has an empty caption; the text " (-X)" beside it is a separate label, the next
    // control in the order.
    QList<Control> c = {B("Commandreset", "RESET -- STOP "), L("Programm stoppen, Neustart verhindern"),
                        B("checkminusx", ""), L(" (-X)"), B("tyueber", "Datei *.*  TY-Übertr. > h0.test", kPeach)};
    // Inserted after tyueber, this shifts the index of every later control by one in the iepcore
    // panel.
    if (iepcore)
        c << B("tyueber2", " TY-Übertr. SLOW", kPeach);
    c << B("Command2", "Datei *.*  Modemübertr. B2. > h0.test") << B("Command3", programErase)
      << L("Programm löschen") << B("Command4", h0) << L("Programm brennen") << B("Command8", ed)
      << B("Command12", tyb) << B("Command9", "rtflash -S 30 -A 1 -D") << L("Zubehör löschen")
      << L("Zubehör brennen") << B("Command10", accEd) << B("Command13", accTyb) << B("Command16", "sync h0.")
      << L("Compact-Flash synchronisieren") << B("Command17", "rm h0.BATRAM1") << L("h0.BATRAM1 löschen (Parameter)")
      << B("Command22", "rm h0.BATRAM2") << L("h0.BATRAM2 löschen (Parameter)") << B("Command18", "rm h0.DATEN")
      << L("h0.DATEN löschen (1/4h Daten)") << L("Betriebssystem externes Flash ", kRed) << L("löschen ")
      << B("Command20", "rtflash -S 0 -A 10 -D", kRed) << L("brennen")
      << B("Command19", "rtflash -T 20000000 -R /TYB/", kRed) << B("Command11", "Text auf LC-Display schreiben")
      << B("Command5", "Datei *.psr laden") << B("Command6", "SB /TYB/ 115200") << B("Command7", "SB /TYB/ 57600")
      << B("Command1", "Datei *.*  Modemübertr. B1. > h0.test") << B("Command21", "binäre Datei > h0.test kopieren")
      << B("cmdexit", "Abbruch");
    // Appended after cmdexit, so the iepcore panel ends with Modweiter, not Abbruch.
    if (iepcore)
        c << B("Modweiter", "Datei *.*  WEITERübertr. > h0.test");
    return c;
}

// Built once on first use. frmdelsat has no design background and so expects the application's
// Window colour.
const QList<PanelCase>& panelCases()
{
    static const QList<PanelCase> cases = {
        {"frmorvik", "mnuorvik", "Entwicklung Orvik", QSize(253, 585), QColor(255, 192, 128), true, 731, 0, 0,
         {B("Commandreset", "RESET -- STOP"), B("Command1", "c:\\pearl\\uebertr.psr  laden"),
          B("Command2", "c:\\pearl\\flload.psr  laden"), B("Command3", "Datei *.*  Modemübertr. B2. > ed.test"),
          B("Command33", "Datei *.*  Modemübertr. B1. > ed.test"), B("Command4", "FLLOAD -L BANK 3 OFFS 0 ED.test"),
          B("Command5", "CLEARFLASH AD 3 SZ 6"), B("Command6", "FLLOAD BANK 3 OFFS 0 ED.test"),
          B("Command12", "FLLOAD BANK 3 OFFS 0 /TYB/"), B("Command7", "Datei *.psr laden"),
          B("Command8", "Baud auf 38400"), B("Command9", "Baud auf 19200"),
          B("Command11", "Text auf LC-Display Schreiben"), B("Command13", "binäre Datei > R8.test kopieren"),
          B("cmdexit", "Abbruch")}},
        {"frmorvik2", "mnuorvik2", "Entwickl. Orvik Marlow Modulst.", QSize(312, 518), QColor(255, 128, 255), false,
         683, 0, 0,
         {B("Commandreset", "RESET -- STOP"), B("Command1", "c:\\pearl\\uebertr.psr  laden"),
          B("Command2", "c:\\pearl\\flload.psr  laden"), B("Command3", "Datei *.*  Modemübertr. B2. > ed.test"),
          B("Command4", "FLLOAD -L BANK 1 OFFS 0 ED.test"), B("Command5", "CLEARFLASH AD 1 SZ 8"),
          B("Command6", "FLLOAD BANK 1 OFFS 0 ED.test"), B("Command12", "FLLOAD BANK 1 OFFS 0 /TYB/"),
          B("Command7", "Datei *.psr laden"), B("Command8", "Baud auf 38400"), B("Command9", "Baud auf 19200"),
          B("Command10", "Datei *.*  senden  TYB. > ed.test"), B("Command11", "Text auf LC-Display Schreiben"),
          B("cmdexit", "Abbruch")}},
        {"frmdelsat", "mnudelsat", "Entwicklung Delsa (Vadidu)", QSize(420, 673), std::nullopt, true, 602, 4, 0,
         delsaControls(false)},
        {"frmquen", "mnuquen", "Entwicklung Quenta", QSize(361, 604), QColor(219, 228, 218), false, 602, 2, 1,
         {B("Commandreset", "RESET -- STOP "), L("Programm stoppen, Neustart verhindern"),
          B("Command2", "Datei *.*  Modemübertr. > r0.test (Prio 1)"),
          B("Command23", "Datei *.*  Modemübertr.  > FLASH Adr  A40000", kPeach),
          B("tyueber", "Datei *.*  TY-Übertr.  > FLASH Adr  A40000", kPeach), B("Command3", "rtflash -S 16 -A 20 -D"),
          L("Programm löschen"), B("Command4", "rtflash -T 900000 -R /r0/test"), L("Programm brennen"),
          B("Command8", "rtflash -T 900000 -R /ed/test"), B("Command12", "rtflash -T 900000 -R /TYB/"),
          B("Command16", "Brennen Flash aus FLASH", kPeach), B("Command17", "rtflash -T 880000 -R /TYB/", kLightBlue),
          L("Treiber"), L("gr. Display"), B("Command9", "rtflash -S 10 -A 4 -D"), L("Zubehör löschen"),
          L("Zubehör brennen"), B("Command10", "rtflash -T 8A0000 -R /ed/test"),
          B("Command13", "rtflash -T 8A0000 -R /TYB/"), L("Betriebssystem erneuern:  Programm löschen"),
          L("+ Zubehör löschen dann nochmal RESET"), L("neues SYSTEM laden", kLightBlueText),
          B("Command11", "LOAD PRIO 5 AD 1FFF0 /TYB/"), B("Command15", "GO a000e"),
          L("neues SYSTEM starten", kLightBlueText), B("Command19", "rtboot -a 7 -d -h 20000 -e 8ffff -u"),
          L("altes Sytem löschen neues SYSTEM brennen !!", kRed), L("wenn fertig Spannung AUS...Spannung EIN"),
          B("Command5", "Datei *.psr laden"), B("Command7", "SB /TYB/ 57600"), B("Command6", "SB /TYB/ 38400"),
          B("Command14", "SB /TYB/ 19200"), B("Command1", "Datei *.*  Modemübertr. B1. > h0.test"),
          B("Command21", "binäre Datei > r0.test kopieren"), B("Modweiter", "Datei *.*  WEITERübertr. > r0.test"),
          B("cmdexit", "Abbruch")}},
        {"frmiepcore", "mnuiepcore", "Entwicklung Delsa (DUZ-Irov!!!)", QSize(420, 673), QColor(192, 255, 192), true,
         602, 4, 0, delsaControls(true)},
    };
    return cases;
}

// Places a control in the window's coordinates by mapping its top-left corner through its parents,
// so controls inside child widgets compare with the rest: a control at (5, 5) in a child at (10,
// 20) yields (15, 25).
QRect geometryIn(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

class PanelWindowTest : public PanelTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelWindowTest, ShowsEveryControlInOrderWithItsCaptionAndColours)
{
    const PanelCase& c = GetParam();
    startSerial();
    MaintenancePanel& p = panel(QString::fromLatin1(c.name));
    // The expected panel colour is the design colour or, for a panel without one, the application
    // palette's Window colour; labels are checked against it.
    const QColor background = c.background.value_or(QApplication::palette().color(QPalette::Window));

    const QList<QWidget*>& shown = p.controls();
    // Stops the test on a count mismatch, so the index loop below never reads past either list.
    ASSERT_EQ(shown.size(), c.controls.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Control& want = c.controls[i];
        QWidget* w = shown[i];
        // Every failure in this iteration carries the control's index and expected caption.
        SCOPED_TRACE(::testing::Message() << "control " << i << " " << want.text.toStdString());
        EXPECT_TRUE(w->isVisible());
        // A label must be a QLabel with the panel's background showing through: no fill of its
        // own, and a Window colour equal to the panel's.
        if (!want.name) {
            auto* label = qobject_cast<QLabel*>(w);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), want.text);
            EXPECT_EQ(label->palette().color(QPalette::WindowText),
                      want.colour.value_or(QApplication::palette().color(QPalette::WindowText)));
            EXPECT_FALSE(label->autoFillBackground()) << "labels stand on the panel's background";
            EXPECT_EQ(label->palette().color(QPalette::Window), background);
            // Labels have no name in the table, so the name and button checks below are skipped.
            continue;
        }
        EXPECT_EQ(w->objectName(), QString::fromLatin1(want.name));
        auto* b = qobject_cast<QAbstractButton*>(w);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), want.text);
        // Only push buttons have their face colour checked; checkminusx is a button but not a push
        // button, so its palette is left alone.
        if (qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->palette().color(QPalette::Button),
                      want.colour.value_or(QApplication::palette().color(QPalette::Button)));
        }
    }

    // Every control inside the window, none over another.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect r = geometryIn(shown[i], &p);
        // p.rect() starts at (0, 0) with the window's size, so a control must lie wholly inside
        // the client area.
        EXPECT_TRUE(p.rect().contains(r)) << shown[i]->objectName().toStdString() << " lies outside";
        // Each pair is compared once, since j starts after i: Orvik's 15 controls give 15 * 14 / 2
        // = 105 pairs.
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(r.intersects(geometryIn(shown[j], &p)))
                << i << " " << j << " " << shown[i]->objectName().toStdString() << " overlaps "
                << shown[j]->objectName().toStdString();
    }
}

TEST_P(PanelWindowTest, HasTheWindowOfItsDesign)
{
    const PanelCase& c = GetParam();
    startSerial();
    MaintenancePanel& p = panel(QString::fromLatin1(c.name));
    // On a real display the window manager frames and places the panel in its own time.
    ASSERT_TRUE(waitForPlaced(&p));

    EXPECT_EQ(p.windowTitle(), QString::fromUtf8(c.caption));
    // size() excludes the window manager's frame, so client is the inner area. The expected y is
    // min(96, 768 - height), and 96 is 768 / 8. For the Delsa panels, 673 high, 768 - 673 = 95 is
    // smaller, so they stand at y 95 and all others at 96.
    EXPECT_EQ(p.size(), c.client);
    // An eighth of the screen down, as far as the window then lies wholly on the screen.
    EXPECT_EQ(p.pos(), QPoint(c.x, std::min(96, 768 - c.client.height())));
    // A panel with a design colour must fill its background with it; one without must keep the
    // application's Window colour.
    if (c.background) {
        EXPECT_TRUE(p.autoFillBackground());
        EXPECT_EQ(p.palette().color(QPalette::Window), *c.background);
    } else {
        EXPECT_EQ(p.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    }
    const Qt::WindowFlags flags = p.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // A fixed dialog offers only the close button and has equal minimum and maximum sizes. The
    // others offer minimise and maximise and can be resized.
    if (c.fixedDialog) {
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(p.minimumSize(), p.maximumSize()) << "not sizeable";
    } else {
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_NE(p.minimumSize(), p.maximumSize()) << "sizeable";
    }
    int blue = 0;
    int red = 0;
    // Anything not red is counted as blue. The check below then rejects a colour that is neither
    // red nor pure blue, so a third colour cannot pass as blue.
    for (const PanelFrame* f : p.frames()) {
        (f->borderColour() == kRed ? red : blue)++;
        EXPECT_TRUE(f->borderColour() == kRed || f->borderColour() == QColor(0, 0, 255));
    }
    // For example, frmquen expects 2 blue frames and 1 red, and the Orvik panels none at all.
    EXPECT_EQ(blue, c.blueFrames);
    EXPECT_EQ(red, c.redFrames);
    EXPECT_EQ(PanelFrame::kBorderWidth, 2);
}

TEST_P(PanelWindowTest, TheTickerTicksOnceAfterTheLoad)
{
    const PanelCase& c = GetParam();
    startSerial();
    // openPanel loads the panel; loadedPanel returns it, or nullptr once it is unloaded.
    kovar::maintenance::openPanel(QString::fromLatin1(c.name));
    MaintenancePanel* p = kovar::maintenance::loadedPanel(QString::fromLatin1(c.name));
    ASSERT_NE(p, nullptr);
    // Timer5 is on right after the load with waitTicks at 0; once it is off, waitTicks must read
    // -1.
    EXPECT_TRUE(p->Timer5.enabled()) << "on at the load";
    EXPECT_EQ(p->waitTicks.value(), 0);
    ASSERT_TRUE(waitUntil([&] { return !p->Timer5.enabled(); }));
    EXPECT_EQ(p->waitTicks.value(), -1);
    // Only frmiepcore has Timer21. For the other four panels the cast yields nullptr and the check
    // is skipped.
    if (auto* iepcore = qobject_cast<frmiepcore*>(p)) {
        EXPECT_FALSE(iepcore->Timer21.enabled());
    }
}

// Each instance is named after its panel, as in
// Panels/PanelWindowTest.HasTheWindowOfItsDesign/frmquen.
INSTANTIATE_TEST_SUITE_P(Panels, PanelWindowTest, ::testing::ValuesIn(panelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, OneInstanceEachAndTheMenuSendsItsCommandAgain)
{
    frmTerminal& w = startSerial();
    // Counts the terminal's Timer5 ticks; the menu's pause below is measured in them.
    clock.count(w.Timer5);
    // Triggers a menu item found by its object name among the terminal window's children.
    auto menu = [&](const char* item) { w.findChild<QAction*>(QString::fromLatin1(item))->trigger(); };

    menu("mnuquen");
    MaintenancePanel* quen = kovar::maintenance::loadedPanel(QStringLiteral("frmquen"));
    ASSERT_NE(quen, nullptr);
    // The first opening sends ZUB. Waiting for it keeps it out of the recording of the second
    // opening.
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("ZUB\r"); }));
    // Moved away so that the second opening shows whether the panel is placed again.
    quen->move(10, 20);
    clock.restart(serialSent);

    menu("mnuquen");
    // Read straight after the trigger, so it holds the ticks the item's handler took.
    const int menuTicks = clock.ticks();
    EXPECT_EQ(kovar::maintenance::loadedPanel(QStringLiteral("frmquen")), quen) << "the same panel";
    // 602 is frmquen's x from the table, and 96 is its y on the 1024 x 768 screen.
    EXPECT_EQ(quen->pos(), QPoint(602, 96)) << "activated, and so placed again";
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("ZUB\r"); }));
    // Only the second opening's bytes, since the restart above began the recording afresh.
    EXPECT_EQ(serialSent.bytes(), QByteArray("\x01ZUB\r"));
    // Ctrl-A goes before the pause and "ZUB" after it, both within the item's handler: the ticks it took are the
    // pause (an arrival on the line may lag its send by a tick on a loaded machine).
    EXPECT_GE(menuTicks, 4);

    menu("mnuorvik");
    MaintenancePanel* orvik = kovar::maintenance::loadedPanel(QStringLiteral("frmorvik"));
    ASSERT_NE(orvik, nullptr);
    clock.restart(serialSent);
    // The second Orvik opening must return the same panel and put nothing on the serial line.
    menu("mnuorvik");
    EXPECT_EQ(kovar::maintenance::loadedPanel(QStringLiteral("frmorvik")), orvik);
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "the Orvik items send nothing";
}

TEST_F(PanelTest, PanelsPlacedAtActivationJumpBackTheDelsaPanelsStay)
{
    startSerial().show();
    MaintenancePanel& quen = panel(QStringLiteral("frmquen"));
    MaintenancePanel& delsat = panel(QStringLiteral("frmdelsat"));
    // Each panel is dragged, the terminal window is made active, then the panel again, so the
    // panel goes through an activation after the move.
    for (MaintenancePanel* p : {&quen, &delsat}) {
        p->move(40, 50);
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        p->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return p->isActiveWindow(); }));
    }
    EXPECT_EQ(quen.pos(), QPoint(602, 96)) << "dragged, then activated: back at its place";
    EXPECT_EQ(delsat.pos(), QPoint(40, 50)) << "placed once at its load";

    // The place follows the screen, as a float divided, nothing clamped.
    platform::setScreenSize(QSize(1280, 1024));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    quen.activateWindow();
    // Waited for rather than checked at once, since the placement follows the activation and not
    // the call.
    ASSERT_TRUE(waitUntil([&] { return quen.pos() == QPoint(753, 128); }));
}

TEST_F(PanelTest, TheBoxIsCheckedAtEachOpeningOfEachDelsaPanel)
{
    startSerial();
    MaintenancePanel* delsat = &panel(QStringLiteral("frmdelsat"));
    MaintenancePanel* iepcore = &panel(QStringLiteral("frmiepcore"));
    // Only the two Delsa panels have the box, and frmquen's pointer is nullptr. Asserting first
    // keeps the calls below off a null box.
    ASSERT_NE(delsat->checkminusx, nullptr);
    EXPECT_TRUE(delsat->checkminusx->isChecked());
    EXPECT_TRUE(iepcore->checkminusx->isChecked());
    EXPECT_EQ(panel(QStringLiteral("frmquen")).checkminusx, nullptr);

    // Clearing one box must leave the other panel's alone, and opening an already loaded panel
    // must keep the cleared state.
    delsat->checkminusx->setChecked(false);
    EXPECT_TRUE(iepcore->checkminusx->isChecked()) << "each panel has its own box";
    kovar::maintenance::openPanel(QStringLiteral("frmdelsat"));
    EXPECT_FALSE(delsat->checkminusx->isChecked()) << "stays cleared while the panel is open";

    // "Abbruch" unloads the panel; the next opening loads it in its design state.
    QPointer<MaintenancePanel> gone(delsat);
    control(*delsat, "cmdexit")->click();
    EXPECT_EQ(kovar::maintenance::loadedPanel(QStringLiteral("frmdelsat")), nullptr);
    // The unload shows at once, the deletion later: QPointer turns null only when the panel object
    // is gone.
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // The fresh load is a new object, so its box is checked again.
    delsat = &panel(QStringLiteral("frmdelsat"));
    EXPECT_TRUE(delsat->checkminusx->isChecked());
    // close() must unload the panel just as cmdexit does.
    delsat->close();
    EXPECT_EQ(kovar::maintenance::loadedPanel(QStringLiteral("frmdelsat")), nullptr) << "the close box does the same";
}

TEST_F(PanelTest, LcdTextButtonsSetTheCommandSetThenShowTheOneDialog)
{
    startSerial();
    int shown = 0;
    // Replaces the LCD text dialog with a counter, so each showing adds one to shown.
    kovar::maintenance::setLcdTextDialog([&] { ++shown; });
    // Orvik panels set kind 1 and Delsa panels kind 2. The order alternates, so a kind left over
    // from the previous panel cannot pass.
    const struct {
        const char* panel;
        int kind;
    } cases[] = {{"frmorvik", 1}, {"frmdelsat", 2}, {"frmorvik2", 1}, {"frmiepcore", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        // Reset before each click, so the kind read after it comes from this click.
        kovar::moduleState().lcdDeviceKind = 0;
        const int before = shown;
        control(panel(QString::fromLatin1(c.panel)), "Command11")->click();
        EXPECT_EQ(kovar::moduleState().lcdDeviceKind, c.kind);
        EXPECT_EQ(shown, before + 1);
    }
    // An empty function removes the dialog. The click must then set the kind and send nothing on
    // the serial line.
    kovar::maintenance::setLcdTextDialog({});
    // Without the dialog the button only sets the kind.
    control(panel(QStringLiteral("frmorvik")), "Command11")->click();
    EXPECT_EQ(kovar::moduleState().lcdDeviceKind, 1);
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

} // namespace
