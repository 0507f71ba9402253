// Site A's window: every display field with its placeholder, tooltip and area, the status elements, the fixed labels,
// and the day/night labels of the heating circuits.
#include "SiteAWindow.h"

#include <QSet>

using kovartest::SiteAWindowTest;

namespace {

// Where a control lies: on the window itself, on the plant picture or on the heating-circuit window.
enum class In { Window, Picture4, pichk };
using kovartest::Look;

// One expected display control, named by its array and index as records address it; its object
// name is array_index, as aitx_29 shows further down. Look defaults to Look::Value, and only the
// set-point and limit entries give another.
struct Field {
    const char* array;
    int index;
    const char* tooltip;
    const char* placeholder;
    In area;
    Look look = Look::Value;
};

// The catalogue as the plant's documentation gives it.
const std::vector<Field>& catalogue()
{
    // The list is built once by this lambda. The loop below appends the set points hkttx 1 to 4,
    // so together with hkttx 7 the catalogue holds five hkttx fields.
    static const std::vector<Field> fields = [] {
        std::vector<Field> f = {
            {"aitx", 0, "Außentemp. 24h-Durchschnitt", "XXX.X°C", In::Window},
            {"aitx", 1, "Außentemperatur", "XXX.X°C", In::Window},
            {"aitx", 28, "Heizraumtemp.", "XXX.X°C", In::Window},
            {"aitx", 20, "HK1 Turnhalle VL", "XXX.X°C", In::pichk},
            {"aitx", 21, "HK1 Turnhalle RL", "XXX.X°C", In::pichk},
            {"aitx", 22, "HK2 Umkleiden VL", "XXX.X°C", In::pichk},
            {"aitx", 23, "HK2 Umkleiden RL", "XXX.X°C", In::pichk},
            {"aitx", 24, "HK3 Schule VL", "XXX.X°C", In::pichk},
            {"aitx", 25, "HK3 Schule RL", "XXX.X°C", In::pichk},
            {"aitx", 26, "HK4 Mensa VL", "XXX.X°C", In::pichk},
            {"aitx", 27, "HK4 Mensa RL", "XXX.X°C", In::pichk},
            {"aitx", 44, "Raumtemp. Turnhalle", "XXX.X°C", In::pichk},
            {"aitx", 2, "Kessel VL", "XXX.X°C", In::Picture4},
            {"aitx", 3, "Kessel RL", "XXX.X°C", In::Picture4},
            {"aitx", 4, "BHKW VL", "XXX.X°C", In::Picture4},
            {"aitx", 5, "BHKW RL", "XXX.X°C", In::Picture4},
            {"aitx", 6, "Erzeuger Sammel VL", "XXX.X°C", In::Picture4},
            {"aitx", 7, "Puffer VL mit Solar", "XXX.X°C", In::Picture4},
            {"aitx", 8, "Puffer VL", "XXX.X°C", In::Picture4},
            {"aitx", 9, "Puffer oben", "XXX.X°C", In::Picture4},
            {"aitx", 10, "Puffer Mitte", "XXX.X°C", In::Picture4},
            {"aitx", 11, "Puffer unten", "XXX.X°C", In::Picture4},
            {"aitx", 12, "Puffer RL", "XXX.X°C", In::Picture4},
            {"aitx", 13, "Solar-Puffer VL", "XXX.X°C", In::Picture4},
            {"aitx", 14, "Solar-Puffer oben", "XXX.X°C", In::Picture4},
            {"aitx", 15, "Solar-Puffer unten", "XXX.X°C", In::Picture4},
            {"aitx", 16, "Solar-Puffer RL", "XXX.X°C", In::Picture4},
            {"aitx", 17, "Hauptkreis VL", "XXX.X°C", In::Picture4},
            {"aitx", 18, "Hauptkreis RL", "XXX.X°C", In::Picture4},
            {"aitx", 19, "Puffer RL mit Solar", "XXX.X°C", In::Picture4},
            {"aitx", 32, "Dr. Vert. bar ", "XX.XXbar", In::Picture4},
            {"aitx", 33, "WW Lade VL", "XXX.X°C", In::Picture4},
            {"aitx", 34, "WW Lade RL", "XXX.X°C", In::Picture4},
            {"aitx", 35, "WW Speise VL", "XXX.X°C", In::Picture4},
            {"aitx", 36, "WW Speise RL", "XXX.X°C", In::Picture4},
            {"aitx", 37, "WW Speicher oben", "XXX.X°C", In::Picture4},
            {"aitx", 38, "WW Speicher unten", "XXX.X°C", In::Picture4},
            {"aitx", 39, "WW Speicher Austritt", "XXX.X°C", In::Picture4},
            {"aitx", 40, "WW Zirkulation RL", "XXX.X°C", In::Picture4},
            {"aitx", 41, "WW Speicher Zulauf", "XXX.X°C", In::Picture4},
            {"aitx", 42, "WW kalt Zulauf", "XXX.X°C", In::Picture4},
            {"aitx", 43, "Kessel Abgas", "XXX.X°C", In::Picture4},
            {"thtx", 1, "Hauptkreis VL ist", "XXX.X°C", In::Window},
            {"thtx", 2, "Hauptkreis VL soll", "XXX.X°C", In::Window},
            {"gstx", 1, "Gassensor (V)", "XX.XXV", In::Picture4},
            {"ptktx", 1, "th. Leistung (ca.) Kessel", "XXXXkW", In::Picture4},
            {"pthtx", 1, "Pth BHKW", "XX.XkW", In::Picture4},
            {"pthtx", 2, "Pth Kessel", "XX.XkW", In::Picture4},
            {"pthtx", 3, "Pth HK1", "XX.XkW", In::pichk},
            {"pthtx", 4, "Pth HK2", "XX.XkW", In::pichk},
            {"pthtx", 5, "Pth HK3", "XX.XkW", In::pichk},
            {"pthtx", 6, "Pth HK4", "XX.XkW", In::pichk},
            {"pthtx", 7, "Pth WW Ladung", "XXXXkW", In::Picture4},
            {"pthtx", 8, "Pth WW Verbrauch", "XXXXkW", In::Picture4},
            {"pthtx", 9, "Pth Zirkulation", "XXXXkW", In::Picture4},
            {"dftx", 1, "Df BHKW", "X.XXm^3/h", In::Picture4},
            {"dftx", 2, "Df Kessel", "X.XXm^3/h", In::Picture4},
            {"dftx", 3, "Df HK1", "X.XXm^3/h", In::pichk},
            {"dftx", 4, "Df HK2", "X.XXm^3/h", In::pichk},
            {"dftx", 5, "Df HK3", "X.XXm^3/h", In::pichk},
            {"dftx", 6, "Df HK4", "X.XXm^3/h", In::pichk},
            {"dftx", 7, "Durchfluß WW Ladung", "XX.XXm^3/h", In::Picture4},
            {"dftx", 8, "Durchfluß WW Verbrauch", "XX.XXm^3/h", In::Picture4},
            {"dftx", 9, "Durchfluß Zirkulation", "XX.XXm^3/h", In::Picture4},
            {"upedrtx", 1, "Pumpendruck UPE-Pumpe  ", "XX.XXmWs", In::pichk},
            {"upedrtx", 2, "Pumpendruck UPE-Pumpe  ", "XX.XXmWs", In::pichk},
            {"upedrtx", 3, "Pumpendruck UPE-Pumpe  ", "XX.XXmWs", In::pichk},
            {"pditx", 3, "Gasleistung gesamt", "XXXXkW", In::Picture4},
            {"pditx", 4, "Gasleistung BHKW", "XXXXkW", In::Picture4},
            {"pebedarf", 1, "Pel Bedarf (berechnet)", "XX.XkW", In::Picture4},
            {"pebisttx", 1, "Pel BHKW", "XXX.XkW", In::Picture4},
            {"pebezug", 1, "Pel Bezug (gemessen)", "XX.XkW", In::Picture4},
            {"peeinspeis", 1, "Pel Einspeisung (gemessen)", "XX.XkW", In::Picture4},
            {"aotx", 21, "PWM Pumpe Kessel", "XXX.X%", In::Picture4},
            {"aotx", 22, "PWM WW Ladepumpe", "XXX.X%", In::Picture4},
            {"aotx", 23, "PWM WW Speisepumpe ", "XXX.X%", In::Picture4},
            {"aotx", 24, "PWM WW Zirkulationspumpe ", "XXX.X%", In::Picture4},
            {"aotx", 25, "PWM Solarpuffer-Entladepumpe", "XXX.X%", In::Picture4},
            {"aotx", 26, "PWM Solarpuffer-Ladepumpe", "XXX.X%", In::Picture4},
            {"hkstelltx", 1, "Mischerstellung HK1 ", "XXX%", In::pichk},
            {"hkstelltx", 2, "Mischerstellung HK2", "XXX%", In::pichk},
            {"hkstelltx", 3, "Mischerstellung HK3 ", "XXX%", In::pichk},
            {"hkttx", 7, "Sollwert", "XXX.X°C", In::pichk, Look::SetPoint},
            {"bwttx", 1, "Sollwert", "XXX.X°C", In::Picture4, Look::SetPoint},
            {"grtx", 1, "Grenzwert", "XX.XXbar", In::Picture4, Look::Limit},
        };
        for (int i = 1; i <= 4; ++i)
            f.push_back({"hkttx", i, "Sollwert", "XXX.X°C", In::pichk, Look::SetPoint});
        return f;
    }();
    return fields;
}

class SiteADisplayTest : public SiteAWindowTest {
protected:
    // A control counts as on the window when its direct parent is the central widget, and on the
    // heating-circuit window when its parent is named pichk. Any other parent, or none, is
    // reported as Picture4, so this tells the three areas apart only for direct children.
    In areaOf(const QWidget* w) const
    {
        const QWidget* parent = w->parentWidget();
        if (parent == window->centralWidget())
            return In::Window;
        return parent && parent->objectName() == QStringLiteral("pichk") ? In::pichk : In::Picture4;
    }
    // Returns the central widget for In::Window, otherwise the child found by object name;
    // findChild gives null if the window has no such child.
    QWidget* area(In in) const
    {
        return in == In::Window ? window->centralWidget()
             : in == In::pichk  ? window->findChild<QWidget*>(QStringLiteral("pichk"))
                                : window->findChild<QWidget*>(QStringLiteral("Picture4"));
    }
};

// Each catalogue entry is passed to expectFields with its area turned into the widget that should
// be the field's parent.
TEST_F(SiteADisplayTest, EveryFieldHasItsPlaceholderTooltipAreaAndLookAndNoOtherFieldExists)
{
    open();
    std::vector<ExpectedField> expected;
    for (const Field& f : catalogue())
        expected.push_back({f.array, f.index, f.tooltip, f.placeholder, area(f.area), f.look});
    expectFields(expected);
}

// Every control-array member and every symbol is gathered, then checked area by area against only
// the controls whose direct parent is that area.
TEST_F(SiteADisplayTest, FieldsLieInsideTheirAreaAndDoNotCoverEachOther)
{
    frmsceno& w = open();
    QList<QWidget*> shown;
    for (const auto& members : std::as_const(w.controlArrays))
        for (QLabel* label : members)
            shown.append(label);
    for (const auto& members : std::as_const(w.symbols))
        for (QWidget* symbol : members)
            shown.append(symbol);
    for (const In in : {In::Window, In::Picture4, In::pichk}) {
        const QWidget* parent = area(in);
        // The window's client area is as large as the restored window.
        const QRect bounds = in == In::Window ? QRect(QPoint(), w.size()) : parent->rect();
        // A control whose parent is not one of the three areas lands in no group and is checked in
        // no pass.
        QList<QWidget*> here;
        for (QWidget* c : shown)
            if (c->parentWidget() == parent)
                here.append(c);
        expectApart(here, bounds);
    }
}

// Site A has no members aitx_29 to aitx_31 or pthtx_10. Records aimed at them must leave every
// caption as it was and must not stop the records after them in the same block.
TEST_F(SiteADisplayTest, RecordsToMembersThatDoNotExistChangeNothing)
{
    frmsceno& w = open();
    for (const char* missing : {"aitx_29", "aitx_30", "aitx_31", "pthtx_10"})
        EXPECT_FALSE(w.findChild<QLabel*>(QLatin1String(missing))) << missing;
    // Snapshot of every array member as objectName=text, so any changed caption or newly created
    // member shows up in the comparison.
    auto captions = [&] {
        QStringList all;
        for (const auto& members : std::as_const(w.controlArrays))
            for (const QLabel* label : members)
                all << label->objectName() + u'=' + label->text();
        return all;
    };
    const QStringList before = captions();
    parse("AI029 1 010000850\r\nAI030 1 010000850\r\nAI031 1 010000850\r\nPT010 1 040002530\r\n");
    EXPECT_EQ(captions(), before);
    parse("AI031 1 010000850\r\nPT009 1 040002530\r\n");
    // PT009 follows the skipped AI031 in the same block and still reaches pthtx_9.
    EXPECT_EQ(text(QStringLiteral("pthtx_9")), QStringLiteral("25,3kW")) << "the record behind it still counts";
}

// Window title, hidden project label, symbols, fixed labels, buttons, panels, colours and both
// text fields, all checked straight after opening.
TEST_F(SiteADisplayTest, StatusElementsTextsAndPanelsOfTheWindow)
{
    frmsceno& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Visualisierung Heizzentrale  Am Halvoria  Brennig"));
    // The project label repeats the title but is hidden.
    EXPECT_EQ(w.prjlab->text(), w.windowTitle());
    EXPECT_TRUE(w.prjlab->isHidden());

    struct Symbol {
        const char* name;
        const char* tooltip;
        In area;
    };
    // An empty tooltip means the control must have none at all, since it is compared with an empty
    // string.
    const Symbol symbols[] = {
        {"phk_1", "Pumpe HK1 ", In::pichk},        {"phk_2", "Pumpe HK2 ", In::pichk},
        {"phk_3", "Pumpe HK3", In::pichk},         {"phk_4", "Pumpe HK4", In::pichk},
        {"pkes_1", "Kesselpumpe", In::Picture4},   {"feukes_1", "", In::Picture4},
        {"pbhkw_1", "Pumpe BHKW", In::Picture4},   {"bhkwbl_1", "", In::Picture4},
        {"pwwlp_1", "", In::Picture4},             {"pwwlp_3", "Solarpuffer Entladepumpe", In::Picture4},
        {"pwwlp_4", "Solarpuffer Ladepumpe", In::Picture4},
        {"pwwsp_1", "", In::Picture4},             {"pwwzp_1", "", In::Picture4},
        {"bdi_35", "", In::Picture4},              {"bdi_66", "", In::Picture4},
        {"stoerges", "", In::Window},
        {"abstx1", "Betriebszustand", In::pichk},  {"abstx2", "Betriebszustand", In::pichk},
        {"abstx3", "Betriebszustand", In::pichk},  {"abstx4", "Betriebszustand", In::pichk},
    };
    for (const Symbol& s : symbols) {
        // control<> looks the control up by object name; a missing one stops the test at the
        // ASSERT below.
        const QWidget* c = control<QWidget>(QLatin1String(s.name));
        ASSERT_TRUE(c) << s.name;
        EXPECT_EQ(c->toolTip(), QString::fromUtf8(s.tooltip)) << s.name;
        EXPECT_EQ(areaOf(c), s.area) << s.name;
    }
    // Counts every FrameSymbol in the whole window, so an extra animated symbol anywhere fails
    // even if it is not in the table.
    EXPECT_EQ(w.findChildren<vis::FrameSymbol*>().size(), 13) << "no other animated symbol";

    struct Fixed {
        const char* text;
        const char* tooltip;
        In area;
    };
    // Labels are matched on text and tooltip together. The entries with empty text are hot spots,
    // told apart only by their tooltips.
    const Fixed fixed[] = {
        {"Außentemperatur:", "", In::Window},
        {"Heizraumtemperatur:", "", In::Window},
        {"Hauptkreisvorlaufisttemperatur:", "", In::Window},
        {"Hauptkreisvorlaufsolltemperatur:", "", In::Window},
        {"PC-Zeit:", "", In::Window},
        {"Gassensor:", "", In::Picture4},
        {"", "HK1 Turnhalle", In::pichk},
        {"", "HK2 Umkleiden", In::pichk},
        {"", "HK3 Schule", In::pichk},
        {"", "HK4 Mensa", In::pichk},
        {"", "HK1 Brammelstraße", In::Picture4},
        {"", "HK2 Korvin-Allee", In::Picture4},
    };
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    for (const Fixed& f : fixed) {
        // The first match is taken, so a second label with the same text and tooltip goes
        // unnoticed here.
        const auto it = std::find_if(labels.begin(), labels.end(), [&](const QLabel* l) {
            return l->text() == QString::fromUtf8(f.text) && l->toolTip() == QString::fromUtf8(f.tooltip);
        });
        ASSERT_NE(it, labels.end()) << f.text << f.tooltip;
        EXPECT_EQ(areaOf(*it), f.area) << f.text << f.tooltip;
        // A hot spot only carries its tooltip: nothing of its own is painted over the picture.
        if (!*f.text) {
            EXPECT_FALSE((*it)->autoFillBackground());
        }
    }
    // Site A keeps the two Picture4 hot spots in Labelhknr, in this order.
    EXPECT_EQ(siteA().Labelhknr.value(0)->toolTip(), QStringLiteral("HK1 Brammelstraße"));
    EXPECT_EQ(siteA().Labelhknr.value(1)->toolTip(), QStringLiteral("HK2 Korvin-Allee"));

    // The buttons, their panels (hidden at load) and their colours.
    struct Button {
        const char* name;
        const char* text;
        const char* tooltip;
        const char* panel; // the panel it lies on, or nullptr for the window
    };
    // A null panel means the button sits directly on the central widget; otherwise its parent's
    // object name must equal the panel's.
    const Button buttons[] = {
        {"openstoer", "anstehende Störungen anzeigen", "Störungsfenster öffnen", nullptr},
        {"closestoer", "Schließen", "", "Picstoer"},
        {"openzaehl", "Zähler anzeigen", "Zählerfenster öffnen", nullptr},
        {"closezaehl", "Schließen", "", "Piczaehl"},
        {"puttoclip", "Text in Windows-Zwischenablage kopieren", "", "Piczaehl"},
        {"openhk", "", "Fenster Heizkreise", "Picture4"},
        {"closehk", "Fenster Schließen", "", "pichk"},
        {"Command1", "Visualisierung Beenden", "", nullptr},
        {"Command2", "Visualisierung Drucken", "", nullptr},
    };
    for (const Button& b : buttons) {
        const QPushButton* button = control<QPushButton>(QLatin1String(b.name));
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tooltip)) << b.name;
        if (b.panel)
            EXPECT_EQ(button->parentWidget()->objectName(), QLatin1String(b.panel)) << b.name;
        else
            EXPECT_EQ(button->parentWidget(), w.centralWidget()) << b.name;
    }
    // openhk has empty text in the table, so its icon is what it shows.
    EXPECT_FALSE(control<QPushButton>(QStringLiteral("openhk"))->icon().isNull()) << "a graphical button";
    EXPECT_EQ(control<QPushButton>(QStringLiteral("openhk"))->palette().color(QPalette::Button), QColor(192, 255, 192));
    EXPECT_EQ(control<QPushButton>(QStringLiteral("closehk"))->palette().color(QPalette::Button), QColor(255, 128, 0));
    // The three panels are hidden when the window opens; Picture4 is not among them.
    for (const char* panel : {"Picstoer", "Piczaehl", "pichk"})
        EXPECT_TRUE(control<QWidget>(QLatin1String(panel))->isHidden()) << panel;
    // Backgrounds are read from the panels as vis::PictureBox. Piczaehl's colour matches the
    // counter report's text colour checked below.
    EXPECT_EQ(control<vis::PictureBox>(QStringLiteral("Piczaehl"))->background(), QColor(192, 64, 0));
    EXPECT_EQ(control<vis::PictureBox>(QStringLiteral("Picstoer"))->background(), QColor(255, 0, 0));
    EXPECT_EQ(control<vis::PictureBox>(QStringLiteral("Picture4"))->background(), QColor(192, 192, 192));
    EXPECT_EQ(control<vis::PictureBox>(QStringLiteral("pichk"))->background(), QColor(224, 224, 224));
    // Of the panels checked, only pichk is tested for the move cursor.
    EXPECT_EQ(control<QWidget>(QStringLiteral("pichk"))->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(192, 192, 192));

    // The counter report in a fixed-pitch font in the counter window's colour; the fault list in red.
    EXPECT_EQ(w.textzaehl->text(), QStringLiteral("Zähler:\r\n"));
    // QFontInfo describes the font actually matched, so this checks that a fixed-pitch font was
    // really found, alongside the requested family and size.
    EXPECT_TRUE(QFontInfo(w.textzaehl->font()).fixedPitch());
    EXPECT_EQ(w.textzaehl->font().family(), QStringLiteral("Courier New"));
    EXPECT_DOUBLE_EQ(w.textzaehl->font().pointSizeF(), 9.75);
    EXPECT_EQ(w.textzaehl->palette().color(QPalette::Text), QColor(192, 64, 0));
    // The fault list starts with its heading alone and is drawn in red.
    EXPECT_EQ(w.textstoerzeig->text(), QStringLiteral("anstehende Störungen:"));
    EXPECT_EQ(w.textstoerzeig->palette().color(QPalette::Text), QColor(255, 0, 0));
}

// All four circuits start at Nacht, and each block changes only the circuits tied to the inputs it
// carries.
TEST_F(SiteADisplayTest, DayAndNightOfTheHeatingCircuitsFollowBinaryInputs110To113)
{
    open();
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(text(QStringLiteral("abstx%1").arg(k)), QStringLiteral("Nacht")) << "at start";
    // With only BI112 set, circuits 1, 2 and 4 turn to Tag and circuit 3 stays at Nacht.
    parse("BI112 0 001\r\n");
    EXPECT_EQ(text(QStringLiteral("abstx1")), QStringLiteral("Tag"));
    EXPECT_EQ(text(QStringLiteral("abstx2")), QStringLiteral("Tag"));
    EXPECT_EQ(text(QStringLiteral("abstx3")), QStringLiteral("Nacht"));
    EXPECT_EQ(text(QStringLiteral("abstx4")), QStringLiteral("Tag"));
    // The inputs keep their states: a block without them shows the same again.
    parse("BI110 0 001\r\nBI112 0 000\r\n");
    // The second block sets BI110 and clears BI112, turning circuit 1 back to Nacht and circuit 3
    // to Tag.
    EXPECT_EQ(text(QStringLiteral("abstx1")), QStringLiteral("Nacht"));
    EXPECT_EQ(text(QStringLiteral("abstx3")), QStringLiteral("Tag"));
}

} // namespace
