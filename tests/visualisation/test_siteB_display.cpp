// Site B's window: every display field with its placeholder, tooltip, area and look, the symbols, lamps, fixed texts,
// hot spots and buttons, and where the texts stand against the fields they name.
#include "SiteBWindow.h"

#include "engine/Frames.h"

#include <QLineEdit>
#include <QSet>

using kovartest::SiteBWindowTest;

namespace {

// Where a control lies: on the plant picture, which is the window itself, or on the engine window.
enum class In { Main, Engine };
using kovartest::Look;

// One expected field. Area defaults to the main picture, so only engine-window entries name
// theirs, and look defaults to Look::Value.
struct Field {
    const char* array;
    int index;
    const char* tooltip;
    const char* placeholder;
    In area = In::Main;
    Look look = Look::Value;
};

// The catalogue as the plant's documentation gives it.
const std::vector<Field>& catalogue()
{
    // Built once: the documented list is followed by the engine window's fbhkw fields, made from
    // the index and tooltip table below.
    static const std::vector<Field> fields = [] {
        std::vector<Field> f = {
            {"aitx", 1, "Außentemp. nord", "XXX.X°C"},
            {"aitx", 2, "Hauptkreisvorlauf", "XXX.X°C"},
            {"aitx", 3, "Hauptkreisrücklauf", "XXX.X°C"},
            {"aitx", 4, "Hydr. Weiche Mitte ", "XXX.X°C"},
            {"aitx", 5, "Kessel  VL", "XXX.X°C"},
            {"aitx", 6, "Kessel  RL", "XXX.X°C"},
            {"aitx", 7, "Heizkreis VL", "XXX.X°C"},
            {"aitx", 8, "Heizkreis RL", "XXX.X°C"},
            {"aitx", 9, "WW-Ladevorlauf", "XXX.X°C"},
            {"aitx", 10, "WW-Laderücklauf", "XXX.X°C"},
            {"aitx", 11, "WW Speicheraustritt", "XXX.X°C"},
            {"aitx", 12, "WW nach Thermomischer", "XXX.X°C"},
            {"aitx", 13, "WW Speicher oben", "XXX.X°C"},
            {"aitx", 14, "WW Speicher unten", "XXX.X°C"},
            {"aitx", 15, "WW-Speisevorlauf", "XXX.X°C"},
            {"aitx", 16, "WW Speiserücklauf", "XXX.X°C"},
            {"aitx", 17, "WW Zirkulationsrücklauf", "XXX.X°C"},
            {"aitx", 18, "Heizraumtemp.", "XXX.X°C"},
            {"aitx", 21, "BHKW 1 VL ", "XXX.X°C"},
            {"aitx", 22, "BHKW 1 RL", "XXX.X°C"},
            {"aitx", 32, "Dr. Vert. bar ", "XX.XXbar"},
            {"thtx", 1, "Hauptkreis VL ist", "XXX.X°C"},
            {"thtx", 2, "Hauptkreis VL soll", "XXX.X°C"},
            {"gstx", 1, "Gassensor (V)", "XX.XXV"},
            {"ptktx", 1, "th. Leistung (ca.) Kessel1", "XXXXkW"},
            {"pthtx", 1, "Pth BHKW 1", "XX.XkW"},
            {"pthtx", 2, "Pth WW-Ladung", "XX.XkW"},
            {"pthtx", 3, "Pth Kessel", "XX.XkW"},
            {"pthtx", 4, "Pth Heizkreis", "XX.XkW"},
            {"pthtx", 5, "Pth WW-Verbr", "XX.XkW"},
            {"dftx", 1, "Df BHKW 1", "X.XXm^3/h"},
            {"dftx", 2, "Df WW-Ladung", "X.XXm^3/h"},
            {"dftx", 3, "Df Kessel", "X.XXm^3/h"},
            {"dftx", 4, "Df Heizkreis", "X.XXm^3/h"},
            {"dftx", 5, "DF WW-Verbr", "X.XXm^3/h"},
            {"upedrtx", 1, "Heizkreis-Pumpendruck ", "XX.XXmWs"},
            {"pditx", 14, "Gasleistung BHKW", "XXXXkW"},
            {"pditx", 15, "Gasleistung gesamt", "XXXXkW"},
            {"pditx", 100, "Gasleistung Kessel", "XXXXkW"},
            {"pebedarf", 1, "Pel Bedarf ", "XX.XkW"},
            {"pebisttx", 1, "Pel BHKW1", "XXX.XkW"},
            {"pebezug", 1, "Pel Bezug (berechnet)", "XX.XkW"},
            {"peeinspeis", 1, "Pel Einspeisung (berechnet)", "XX.XkW"},
            {"aotx", 9, "PWM Heizkreispumpe", "XXX.X%"},
            {"aotx", 10, "PWM Kesselpumpe", "XXX.X%"},
            {"aotx", 11, "PWM WW-Ladepumpe", "XXX.X%"},
            {"aotx", 12, "PWM WW-Speisepumpe", "XXX.X%"},
            {"aotx", 13, "PWM Zirkulationspumpe", "XXX.X%"},
            {"aotx", 50, "PWM BHKW-Pumpe", "XXX.X%"},
            {"hkstelltx", 1, "Mischerstellung Heizkreis", "XXX%"},
            {"hkttx", 1, "Sollwert", "XXX.X°C", In::Main, Look::SetPoint},
            {"hkttx", 2, "Sollwert", "XXX.X°C", In::Main, Look::SetPoint},
            {"bwttx", 1, "Sollwert", "XXX.X°C", In::Main, Look::SetPoint},
            {"grtx", 1, "Grenzwert", "XX.XXbar", In::Main, Look::Limit},
            {"zztxt", 1, "BHKW el. Arbeit", "XXXXXXXX.XkWh", In::Engine},
            {"zztxt", 2, "BHKW Betriebsstunden", "XXXXXXXX.XBh", In::Engine},
            {"zztxt", 3, "BHKW th. Arbeit", "XXXXXXXX.XkWh"},
            {"zztxt", 4, "th. Arbeit WW-Ladung", "XXXXXXXX.XkWh"},
            {"zztxt", 5, "Gas Arbeit gesamt", "XXXXXXXX.XkWh"},
            {"zztxt", 6, "Verbrauch el. Arbeit", "XXXXXXXX.XkWh"},
            {"zztxt", 7, "Kessel th. Arbeit", "XXXXXXXX.XkWh"},
            {"zztxt", 8, "Heizkreis th. Arbeit", "XXXXXXXX.XkWh"},
            {"zztxt", 9, "WW-Verbr th. Arbeit", "XXXXXXXX.XkWh"},
            {"zztxt", 10, "Gas Arbeit BHKW", "XXXXXXXX.XkWh"},
        };
        // Engine indices with their tooltips. Indices 11, 12 and 26 are absent, so no fbhkw field
        // with those indices is expected.
        const std::pair<int, const char*> engine[] = {
            {7, "el. Leistung"},
            {8, "th. Leistung"},
            {9, "BHKW-HZG-VL"},
            {10, "BHKW-HZG-RL"},
            {13, "HZG n. Abgaswärmetauscher"},
            {14, "Primärkreisrücklauf"},
            {15, "Motorwasser"},
            {16, "Öltemp."},
            {17, "Primärvorlauf"},
            {18, "Abgas n. Wärmetauscher"},
            {19, "Ansaugluft"},
            {20, "Gehäusetemp."},
            {21, "Generatorwicklung"},
            {22, "Lambdasondenspannung"},
            {23, "Motorwasserdruck"},
            {24, "Öldruck"},
            {25, "Abgasgegendruck"},
            {27, "Abgas v. KAT"},
            {28, "Abgas n. KAT"},
            {29, "Drehzahl"},
            {30, "Strom"},
            {31, "Punrund (el. Leistungsschwankung)"},
            {32, "PWM Gasdruckregler"},
            {33, "PWM Motorwasserpumpe"},
            {34, "PWM Heizungspumpe"},
            {35, "Öffnung Motorwassermischer"},
            {36, "Zündung  ° vor OT"},
            {37, "Zündung Schließzeit"},
        };
        // Chooses the placeholder by index. Indices 7 and 8 get power in kW, and other listed
        // indices get their own unit text; for example, index 25 gets XXX.Xmbar and 36 gets
        // XX.X°vOT. All branches return const char* so the lambda has a single return type.
        auto placeholder = [](int i) {
            if (i == 7 || i == 8)
                return "XXX.XkW";
            if (i == 22)
                return "XXX.XmV";
            if (i == 23 || i == 24)
                return "XX.XXbar";
            if (i == 25)
                return "XXX.Xmbar";
            if (i == 29)
                return "XXXXUPM";
            if (i == 30)
                return "XXX.XA";
            if (i == 31)
                return "XX.XX%";
            if (i >= 32 && i <= 35)
                return "XXX.X%";
            if (i == 36)
                return "XX.X°vOT";
            if (i == 37)
                return "XX.Xms";
            return "XXX.X°C"; // 9 to 21, 27, 28
        };
        // Every engine field lies on the engine window with the plain value look.
        for (const auto& [index, tooltip] : engine)
            f.push_back({"fbhkw", index, tooltip, placeholder(index), In::Engine});
        return f;
    }();
    return fields;
}

class SiteBDisplayTest : public SiteBWindowTest {
protected:
    // The engine window, looked up by its object name picbhkw.
    QWidget* picbhkw() const { return widget("picbhkw"); }
    // Returns Engine when the direct parent is picbhkw and Main otherwise, even for controls
    // nested deeper. onArea is what checks that the parent really is one of the two areas.
    In areaOf(const QWidget* w) const { return w->parentWidget() == picbhkw() ? In::Engine : In::Main; }
    bool onArea(const QWidget* w) const
    {
        return w->parentWidget() == picbhkw() || w->parentWidget() == window->centralWidget();
    }
    // The label with this text and tooltip.
    QLabel* labelOf(const char* text, const char* tooltip = "") const
    {
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(text) && l->toolTip() == QString::fromUtf8(tooltip))
                return l;
        ADD_FAILURE() << "no label " << text << " / " << tooltip;
        return nullptr;
    }
    // `b` stands to the right of `a` on the same line, close by.
    static void expectBeside(const QWidget* a, const QWidget* b)
    {
        ASSERT_TRUE(a && b);
        const QRect ra = a->geometry(), rb = b->geometry();
        EXPECT_TRUE(rb.left() > ra.right() && rb.left() - ra.right() <= 24 && std::abs(ra.center().y() - rb.center().y()) <= 4)
            << b->objectName().toStdString() << " beside " << a->objectName().toStdString();
    }
    // `b` stands just below `a`, the two overlapping across.
    static void expectBelow(const QWidget* a, const QWidget* b)
    {
        ASSERT_TRUE(a && b);
        const QRect ra = a->geometry(), rb = b->geometry();
        EXPECT_TRUE(rb.top() > ra.bottom() && rb.top() - ra.bottom() <= 8 && rb.left() <= ra.right() && rb.right() >= ra.left())
            << b->objectName().toStdString() << " below " << a->objectName().toStdString();
    }
};

// Each expected entry carries a seventh member, visibility, which is false only for fbhkw 8.
TEST_F(SiteBDisplayTest, EveryFieldHasItsPlaceholderTooltipAreaAndLookAndNoOtherFieldExists)
{
    frmsceno& w = open();
    std::vector<ExpectedField> expected;
    for (const Field& f : catalogue()) {
        // The engine's thermal power is written and never seen.
        const bool visible = !(QByteArray(f.array) == "fbhkw" && f.index == 8);
        expected.push_back({f.array, f.index, f.tooltip, f.placeholder,
                            f.area == In::Engine ? picbhkw() : w.centralWidget(), f.look, visible});
    }
    expectFields(expected);
}

// Each area's direct children are gathered, limited to labels, animated symbols, lamps, buttons
// and line edits, and leaving out the hidden project label.
TEST_F(SiteBDisplayTest, ControlsLieInsideTheirAreaAndDoNotCoverEachOther)
{
    frmsceno& w = open();
    for (QWidget* area : {w.centralWidget(), picbhkw()}) {
        SCOPED_TRACE(area->objectName().toStdString());
        QList<QWidget*> here;
        for (QWidget* c : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c != w.prjlab && (qobject_cast<QLabel*>(c) || qobject_cast<vis::FrameSymbol*>(c)
                                  || qobject_cast<vis::Lamp*>(c) || qobject_cast<QPushButton*>(c)
                                  || qobject_cast<QLineEdit*>(c)))
                here.append(c);
        // Requiring more than 20 controls per area keeps the layout check from passing on an area
        // that is nearly empty.
        EXPECT_GT(here.size(), 20);
        // The window's client area is as large as the restored window.
        expectApart(here, area == w.centralWidget() ? QRect(QPoint(), w.size()) : area->rect());
    }
}

// Window title, symbols, lamps, fixed texts, hot spots, buttons and the engine window, all checked
// straight after opening.
TEST_F(SiteBDisplayTest, SymbolsLampsTextsHotSpotsAndButtons)
{
    frmsceno& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Visualisierung Heizzentrale Kerrow Str. Tollmar"));
    EXPECT_EQ(w.prjlab->text(), w.windowTitle());
    EXPECT_TRUE(w.prjlab->isHidden());

    struct Symbol {
        const char* name;
        const char* tooltip;
        In area;
    };
    const Symbol symbols[] = {
        {"phk_1", "", In::Main},     {"pkes_1", "", In::Main},   {"feukes_1", "", In::Main},
        {"pbhkw_1", "", In::Main},   {"bhkwbl_1", "", In::Main}, {"pwwlp_1", "", In::Main},
        {"pwwsp_1", "", In::Main},   {"pwwzp_1", "", In::Main},  {"pbhkw2_1", "", In::Engine},
        {"pbhkw3_1", "", In::Engine}, {"bhkwmotor_1", "Motor: Ford 1.3L", In::Engine},
        {"bdi_35", "", In::Main},    {"bdi_66", "", In::Main},   {"stoerges", "", In::Main},
        {"abstx1", "Betriebszustand", In::Main},
    };
    for (const Symbol& s : symbols) {
        const QWidget* c = control<QWidget>(QLatin1String(s.name));
        ASSERT_TRUE(c) << s.name;
        EXPECT_EQ(c->toolTip(), QString::fromUtf8(s.tooltip)) << s.name;
        EXPECT_EQ(areaOf(c), s.area) << s.name;
        // onArea rejects a control nested under any widget other than the two areas, which areaOf
        // alone would report as Main.
        EXPECT_TRUE(onArea(c)) << s.name;
    }
    // Exactly 11 animated symbols may exist in the whole window, whatever the table lists, and
    // w.bdi must hold exactly the keys 35 and 66, in that order.
    EXPECT_EQ(w.findChildren<vis::FrameSymbol*>().size(), 11) << "no other animated symbol";
    EXPECT_EQ(w.bdi.keys(), (QList<int>{35, 66}));
    EXPECT_EQ(text(QStringLiteral("abstx1")), QStringLiteral("Nacht"));
    // The engine drive is the picture of the engine.
    EXPECT_EQ(control<vis::FrameSymbol>(QStringLiteral("bhkwmotor_1"))->size(), vis::kCrankDriveSize);

    // count is how many labels with this text and tooltip must exist; only VZ, appearing 7 times,
    // needs more than one.
    struct Fixed {
        const char* text;
        const char* tooltip;
        In area;
        int count = 1;
    };
    const Fixed fixed[] = {
        {"Außentemperatur:", "", In::Main},
        {"Hauptkreisvorlaufsolltemperatur:", "", In::Main},
        {"Hauptkreisvorlaufisttemperatur:", "", In::Main},
        {"Gassensor:", "", In::Main},
        {"Heizraumtemperatur:", "", In::Main},
        {"PC-Zeit:", "", In::Main},
        {"Kessel1 ", "", In::Main},
        {"(60kW)", "", In::Main},
        {"(7kWel)", "", In::Main},
        {"Pel Bedarf", "", In::Main},
        {"Pel Einsp.", "", In::Main},
        {"Pel Bezug", "", In::Main},
        {"EVU", "", In::Main},
        {"P", "", In::Main},
        {"10°C", "", In::Main},
        {"HK", "Heizkreis ", In::Main},
        {"VZ", "", In::Main, 7},
        {"", "BW-Thermomischer", In::Main},
        {"Zündung", "", In::Engine},
        {"ZZP:", "", In::Engine},
        {"Schließzeit:", "", In::Engine},
        {"", "wassergekühlter Generator", In::Engine},
        {"", "Brennwert Abgaswärmetauscher", In::Engine},
        {"", "Plattenwärmetauscher", In::Engine},
        {"", "Wassergekühltes Abgassammelrohr", In::Engine},
    };
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    for (const Fixed& f : fixed) {
        QList<QLabel*> found;
        for (QLabel* l : labels)
            if (l->text() == QString::fromUtf8(f.text) && l->toolTip() == QString::fromUtf8(f.tooltip))
                found.append(l);
        // Asserting the exact count makes a duplicate fail as well as a missing label.
        ASSERT_EQ(found.size(), f.count) << f.text << " / " << f.tooltip;
        for (const QLabel* l : found) {
            EXPECT_EQ(areaOf(l), f.area) << f.text << f.tooltip;
            EXPECT_TRUE(onArea(l)) << f.text << f.tooltip;
            // Fixed texts must also be visible, not merely present.
            EXPECT_FALSE(l->isHidden()) << f.text << f.tooltip;
            // A hot spot only carries its tooltip: nothing of its own is painted over the picture.
            if (!*f.text) {
                EXPECT_FALSE(l->autoFillBackground());
            }
        }
    }

    struct Button {
        const char* name;
        const char* text;
        const char* tooltip;
        In area;
    };
    // The engine window's close button is the only button expected on the engine window.
    const Button buttons[] = {
        {"OPENBHKW", "BHKW", "Fenster BHKW öffnen", In::Main},
        {"CLOSEBHKW", "Fenster BHKW schließen", "", In::Engine},
        {"openstoer", "anstehende Störungen anzeigen", "Störungsfenster öffnen", In::Main},
        {"Command1", "Visualisierung Beenden", "", In::Main},
        {"Command2", "Visualisierung Drucken", "", In::Main},
    };
    for (const Button& b : buttons) {
        const QPushButton* button = control<QPushButton>(QLatin1String(b.name));
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tooltip)) << b.name;
        EXPECT_EQ(areaOf(button), b.area) << b.name;
        EXPECT_TRUE(onArea(button)) << b.name;
    }

    // The engine window in its light grey, hidden at start, with the pointer that says it can be moved; site B has no
    // counter window and no heating-circuit window.
    auto* engine = control<vis::PictureBox>(QStringLiteral("picbhkw"));
    EXPECT_EQ(engine->background(), QColor(224, 224, 224));
    EXPECT_TRUE(engine->isHidden());
    EXPECT_EQ(engine->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_TRUE(control<QWidget>(QStringLiteral("Picstoer"))->isHidden());
    // Site B builds no counter text field, so the pointer stays null.
    EXPECT_FALSE(w.textzaehl);
    // These site A controls must not exist anywhere in site B's window.
    for (const char* other : {"Piczaehl", "pichk", "Picture4", "puttoclip"})
        EXPECT_FALSE(w.findChild<QWidget*>(QLatin1String(other))) << other;
}

// Each text must stand beside or below the field it names, within the helpers' 24-pixel and
// 8-pixel limits. Fields are also placed against each other, as with the engine pump symbols and
// their PWM fields.
TEST_F(SiteBDisplayTest, TextsStandWhereTheyNameTheirFields)
{
    open();
    auto field = [&](const char* name) { return control<QWidget>(QLatin1String(name)); };
    expectBeside(labelOf("Außentemperatur:"), field("aitx_1"));
    expectBeside(labelOf("Hauptkreisvorlaufsolltemperatur:"), field("thtx_2"));
    expectBeside(labelOf("Hauptkreisvorlaufisttemperatur:"), field("thtx_1"));
    expectBeside(labelOf("Gassensor:"), field("gstx_1"));
    expectBeside(labelOf("Heizraumtemperatur:"), field("aitx_18"));
    expectBeside(labelOf("PC-Zeit:"), window->txtdate);
    expectBelow(labelOf("Pel Bedarf"), field("pebedarf_1"));
    expectBelow(labelOf("Pel Einsp."), field("peeinspeis_1"));
    expectBelow(labelOf("Pel Bezug"), field("pebezug_1"));
    expectBelow(field("peeinspeis_1"), labelOf("EVU"));
    expectBeside(labelOf("P"), field("aitx_32"));
    expectBelow(field("aitx_32"), field("grtx_1"));
    expectBeside(field("aitx_21"), field("hkttx_2"));
    expectBeside(labelOf("ZZP:"), field("fbhkw_36"));
    expectBeside(labelOf("Schließzeit:"), field("fbhkw_37"));
    expectBeside(field("pbhkw3_1"), field("fbhkw_33"));
    expectBeside(field("pbhkw2_1"), field("fbhkw_34"));
    // Each meter mark beside the counter of a heat or gas meter; the electricity counter has none.
    QSet<QString> marked;
    for (QLabel* mark : window->findChildren<QLabel*>())
        if (mark->text() == QStringLiteral("VZ"))
            for (int i = 1; i <= 10; ++i)
                if (const QWidget* counter = window->findChild<QWidget*>(QStringLiteral("zztxt_%1").arg(i));
                    counter->parentWidget() == mark->parentWidget()
                    && mark->geometry().left() - counter->geometry().right() > 0
                    && mark->geometry().left() - counter->geometry().right() <= 8
                    && mark->geometry().center().y() == counter->geometry().center().y())
                    marked.insert(counter->objectName());
    // Seven marks for seven counters. Counters 1 and 2 lie on the engine window and 6 is the
    // electricity counter, and these three must stay unmarked.
    EXPECT_EQ(marked, (QSet<QString>{"zztxt_3", "zztxt_4", "zztxt_5", "zztxt_7", "zztxt_8", "zztxt_9", "zztxt_10"}));
}

} // namespace
