// Site B's display fields, symbols and fixed labels with their places.
#include "siteB/SiteBLayout.h"

namespace vis::siteB {

namespace {

// One-letter aliases for the field looks and the two areas keep each table row short: M is the
// main window's drawing, E the engine window.
constexpr FieldLook V = FieldLook::Value;
constexpr FieldLook S = FieldLook::SetPoint;
constexpr FieldLook L = FieldLook::Limit;
constexpr Area M = Area::Main;
constexpr Area E = Area::picbhkw;

// Field sizes: temperatures and short values, longer values, counters, and the fields of the top rows.
constexpr int kShort = 48;
// kLong fits the power and flow placeholders such as XX.XkW and X.XXm^3/h, kCounter the
// 13-character counter ones such as XXXXXXXX.XkWh.
constexpr int kLong = 66;
constexpr int kCounter = 84;
// kHeight 14 is shared by at and meter, so each VZ mark sits level with its counter.
constexpr int kHeight = 14;

// The width defaults to kShort: at(118, 136) is QRect(118, 136, 48, 14), while at(118, 152, kLong)
// is 66 wide.
constexpr QRect at(int x, int y, int width = kShort) { return QRect(x, y, width, kHeight); }
// The top rows are 16 high, taller than the other fields; they stand at x 224 in steps of 18 (y
// 30, 48, 66, 84), level with their fixedText captions.
constexpr QRect topRow(int x, int y) { return QRect(x, y, 56, 16); }
// Captions of the top rows span x 8 to 220, just left of the top-row values at 224.
constexpr QRect fixedText(int y) { return QRect(8, y, 212, 16); }
// A meter mark beside its counter.
constexpr QRect meter(int x, int y) { return QRect(x, y, 18, kHeight); }

} // namespace

// Rows are grouped by part of the plant, not by array or index, and one array can appear many
// times: aitx alone comes with 1 to 18, 21, 22 and 32.
const std::vector<DisplayField>& displayFields()
{
    // Two rows are written by SiteB.cpp's own steps: pditx 100 gets the boiler gas power that
    // beforeEndMarks works out from pdiValues 15 and 14, and aotx 50 gets the engine pump's output
    // that closingSteps copies from fbhkw 34.
    static const std::vector<DisplayField> fields = {
        // The top rows.
        {"aitx", 1, "Außentemp. nord", "XXX.X°C", V, M, topRow(224, 30)},
        {"aitx", 18, "Heizraumtemp.", "XXX.X°C", V, M, topRow(224, 48)},
        {"thtx", 1, "Hauptkreis VL ist", "XXX.X°C", V, M, topRow(224, 66)},
        {"thtx", 2, "Hauptkreis VL soll", "XXX.X°C", V, M, topRow(224, 84)},
        {"gstx", 1, "Gassensor (V)", "XX.XXV", V, M, QRect(372, 30, 66, 16)},
        // The boiler.
        {"ptktx", 1, "th. Leistung (ca.) Kessel1", "XXXXkW", V, M, at(44, 144, 62)},
        {"aitx", 5, "Kessel  VL", "XXX.X°C", V, M, at(118, 136)},
        {"pthtx", 3, "Pth Kessel", "XX.XkW", V, M, at(118, 152, kLong)},
        {"dftx", 3, "Df Kessel", "X.XXm^3/h", V, M, at(118, 168, kLong)},
        {"aotx", 10, "PWM Kesselpumpe", "XXX.X%", V, M, at(190, 180)},
        {"aitx", 6, "Kessel  RL", "XXX.X°C", V, M, at(118, 208)},
        {"zztxt", 7, "Kessel th. Arbeit", "XXXXXXXX.XkWh", V, M, at(118, 226, kCounter)},
        // The engine.
        {"aitx", 21, "BHKW 1 VL ", "XXX.X°C", V, M, at(118, 276)},
        {"hkttx", 2, "Sollwert", "XXX.X°C", S, M, at(168, 276)},
        {"pthtx", 1, "Pth BHKW 1", "XX.XkW", V, M, at(118, 292, kLong)},
        {"dftx", 1, "Df BHKW 1", "X.XXm^3/h", V, M, at(118, 308, kLong)},
        {"aotx", 50, "PWM BHKW-Pumpe", "XXX.X%", V, M, at(190, 320)},
        {"aitx", 22, "BHKW 1 RL", "XXX.X°C", V, M, at(118, 344)},
        {"pebisttx", 1, "Pel BHKW1", "XXX.XkW", V, M, at(118, 360, kLong)},
        {"zztxt", 3, "BHKW th. Arbeit", "XXXXXXXX.XkWh", V, M, at(118, 378, kCounter)},
        // The hydraulic separator and the main circuit with its distributor pressure and its limit.
        {"aitx", 4, "Hydr. Weiche Mitte ", "XXX.X°C", V, M, at(296, 232)},
        {"aitx", 2, "Hauptkreisvorlauf", "XXX.X°C", V, M, at(300, 136)},
        {"aitx", 3, "Hauptkreisrücklauf", "XXX.X°C", V, M, at(300, 344)},
        {"aitx", 32, "Dr. Vert. bar ", "XX.XXbar", V, M, at(314, 170, 56)},
        {"grtx", 1, "Grenzwert", "XX.XXbar", L, M, at(314, 186, 56)},
        // The heating circuit.
        {"hkstelltx", 1, "Mischerstellung Heizkreis", "XXX%", V, M, at(440, 150)},
        {"aitx", 7, "Heizkreis VL", "XXX.X°C", V, M, at(440, 170)},
        {"hkttx", 1, "Sollwert", "XXX.X°C", S, M, at(440, 186)},
        {"aotx", 9, "PWM Heizkreispumpe", "XXX.X%", V, M, at(440, 206)},
        {"pthtx", 4, "Pth Heizkreis", "XX.XkW", V, M, at(440, 224, kLong)},
        {"dftx", 4, "Df Heizkreis", "X.XXm^3/h", V, M, at(440, 240, kLong)},
        {"upedrtx", 1, "Heizkreis-Pumpendruck ", "XX.XXmWs", V, M, at(440, 256, kLong)},
        {"aitx", 8, "Heizkreis RL", "XXX.X°C", V, M, at(440, 322)},
        {"zztxt", 8, "Heizkreis th. Arbeit", "XXXXXXXX.XkWh", V, M, at(392, 352, kCounter)},
        // Hot-water loading.
        {"aitx", 9, "WW-Ladevorlauf", "XXX.X°C", V, M, at(548, 140)},
        {"aotx", 11, "PWM WW-Ladepumpe", "XXX.X%", V, M, at(548, 156)},
        {"pthtx", 2, "Pth WW-Ladung", "XX.XkW", V, M, at(548, 186, kLong)},
        {"dftx", 2, "Df WW-Ladung", "X.XXm^3/h", V, M, at(548, 202, kLong)},
        {"aitx", 10, "WW-Laderücklauf", "XXX.X°C", V, M, at(560, 304)},
        {"zztxt", 4, "th. Arbeit WW-Ladung", "XXXXXXXX.XkWh", V, M, at(548, 352, kCounter)},
        // The store and the thermostatic mixer behind it.
        {"aitx", 11, "WW Speicheraustritt", "XXX.X°C", V, M, at(652, 168)},
        {"aitx", 13, "WW Speicher oben", "XXX.X°C", V, M, at(680, 196)},
        {"bwttx", 1, "Sollwert", "XXX.X°C", S, M, at(680, 212)},
        {"aitx", 12, "WW nach Thermomischer", "XXX.X°C", V, M, at(680, 260)},
        {"aitx", 14, "WW Speicher unten", "XXX.X°C", V, M, at(680, 312)},
        // Hot-water feed and circulation.
        {"aotx", 12, "PWM WW-Speisepumpe", "XXX.X%", V, M, at(690, 398)},
        {"pthtx", 5, "Pth WW-Verbr", "XX.XkW", V, M, at(572, 424, kLong)},
        {"aitx", 15, "WW-Speisevorlauf", "XXX.X°C", V, M, at(640, 424)},
        {"dftx", 5, "DF WW-Verbr", "X.XXm^3/h", V, M, at(572, 440, kLong)},
        {"aotx", 13, "PWM Zirkulationspumpe", "XXX.X%", V, M, at(690, 446)},
        {"aitx", 16, "WW Speiserücklauf", "XXX.X°C", V, M, at(572, 474)},
        {"aitx", 17, "WW Zirkulationsrücklauf", "XXX.X°C", V, M, at(640, 474)},
        {"zztxt", 9, "WW-Verbr th. Arbeit", "XXXXXXXX.XkWh", V, M, at(572, 500, kCounter)},
        // Gas and electricity along the bottom.
        {"pditx", 15, "Gasleistung gesamt", "XXXXkW", V, M, at(16, 470, 56)},
        {"zztxt", 5, "Gas Arbeit gesamt", "XXXXXXXX.XkWh", V, M, at(16, 486, kCounter)},
        {"pditx", 14, "Gasleistung BHKW", "XXXXkW", V, M, at(130, 470, 56)},
        {"zztxt", 10, "Gas Arbeit BHKW", "XXXXXXXX.XkWh", V, M, at(130, 486, kCounter)},
        {"pditx", 100, "Gasleistung Kessel", "XXXXkW", V, M, at(244, 470, 56)},
        {"pebedarf", 1, "Pel Bedarf ", "XX.XkW", V, M, at(320, 470, 56)},
        {"zztxt", 6, "Verbrauch el. Arbeit", "XXXXXXXX.XkWh", V, M, at(320, 486, kCounter)},
        {"peeinspeis", 1, "Pel Einspeisung (berechnet)", "XX.XkW", V, M, at(412, 470, 56)},
        {"pebezug", 1, "Pel Bezug (berechnet)", "XX.XkW", V, M, at(474, 470, 56)},
        // The engine window's counters.
        {"zztxt", 1, "BHKW el. Arbeit", "XXXXXXXX.XkWh", V, E, at(16, 220, kCounter)},
        {"zztxt", 2, "BHKW Betriebsstunden", "XXXXXXXX.XBh", V, E, at(16, 236, kCounter)},
    };
    // The last two rows put counters 1 and 2 on the engine window; with the eight on the main
    // drawing they cover all ten indexes counterCaption accepts, and 2 carries the Bh placeholder
    // that matches its Bh unit.
    return fields;
}

// Symbol names match the steps of siteBAnimation in SiteB.cpp, each with member 1; the engine
// window's pumps pbhkw2 and pbhkw3 are the steps with offset 4, and drawHousings in the artwork
// takes its housings from this same table, area by area.
const std::vector<SymbolPlace>& symbolPlaces()
{
    static const std::vector<SymbolPlace> symbols = {
        {"feukes", 1, "", M, {68, 180}},
        {"pkes", 1, "", M, {214, 198}},
        {"bhkwbl", 1, "", M, {61, 296}},
        {"pbhkw", 1, "", M, {214, 334}},
        {"phk", 1, "", M, {424, 206}},
        {"pwwlp", 1, "", M, {534, 160}},
        {"pwwsp", 1, "", M, {700, 414}},
        {"pwwzp", 1, "", M, {700, 464}},
        {"bhkwmotor", 1, "Motor: Ford 1.3L", E, {200, 120}},
        {"pbhkw3", 1, "", E, {330, 285}},
        {"pbhkw2", 1, "", E, {474, 297}},
    };
    return symbols;
}

// The first column is the object name; the VZ marks carry the number of the counter they stand
// beside, 2 pixels to its right: labVZ_7 at x 204 follows zztxt 7, which ends at 118 + 84 = 202.
// Counters 1, 2 and 6 get no mark.
const std::vector<FixedLabel>& fixedLabels()
{
    // The rows with empty text cover the shapes drawn in the artwork: labGenerator's QRect(80,
    // 124, 90, 56) is the generator's vessel in drawEnginePicture, and labThermomischer's 731 to
    // 749 by 141 to 159 spans the mixer drawn at (740, 150).
    static const std::vector<FixedLabel> labels = {
        {"labAussen", "Außentemperatur:", "", M, fixedText(30)},
        {"labHeizraum", "Heizraumtemperatur:", "", M, fixedText(48)},
        {"labVorlaufIst", "Hauptkreisvorlaufisttemperatur:", "", M, fixedText(66)},
        {"labVorlaufSoll", "Hauptkreisvorlaufsolltemperatur:", "", M, fixedText(84)},
        {"labGassensor", "Gassensor:", "", M, QRect(300, 30, 70, 16)},
        {"labKessel", "Kessel1 ", "", M, QRect(40, 106, 70, 14), 7.5},
        {"labKesselLeistung", "(60kW)", "", M, QRect(40, 216, 70, 14), 7.5},
        {"labBhkwLeistung", "(7kWel)", "", M, QRect(40, 356, 70, 14), 7.5},
        {"labPelBedarf", "Pel Bedarf", "", M, QRect(320, 454, 56, 14), 7},
        {"labPelEinsp", "Pel Einsp.", "", M, QRect(412, 454, 56, 14), 7},
        {"labPelBezug", "Pel Bezug", "", M, QRect(474, 454, 56, 14), 7},
        {"labEVU", "EVU", "", M, QRect(412, 486, 56, 14), 7.5},
        {"labP", "P", "", M, QRect(300, 170, 12, 14), 7.5},
        {"lab10Grad", "10°C", "", M, QRect(734, 102, 32, 14), 7},
        {"labHK", "HK", "Heizkreis ", M, QRect(390, 116, 24, 14), 7.5},
        // The meter marks, each beside the counter of its meter.
        {"labVZ_7", "VZ", "", M, meter(204, 226), 7},
        {"labVZ_3", "VZ", "", M, meter(204, 378), 7},
        {"labVZ_8", "VZ", "", M, meter(478, 352), 7},
        {"labVZ_4", "VZ", "", M, meter(634, 352), 7},
        {"labVZ_9", "VZ", "", M, meter(658, 500), 7},
        {"labVZ_5", "VZ", "", M, meter(102, 486), 7},
        {"labVZ_10", "VZ", "", M, meter(216, 486), 7},
        // Areas that only carry a tooltip.
        {"labThermomischer", "", "BW-Thermomischer", M, QRect(731, 141, 18, 18)},
        {"labGenerator", "", "wassergekühlter Generator", E, QRect(80, 124, 90, 56)},
        {"labAbgaswaermetauscher", "", "Brennwert Abgaswärmetauscher", E, QRect(330, 90, 40, 100)},
        {"labPlattenwaermetauscher", "", "Plattenwärmetauscher", E, QRect(450, 120, 30, 80)},
        {"labAbgassammelrohr", "", "Wassergekühltes Abgassammelrohr", E, QRect(200, 84, 96, 14)},
        // The ignition's captions on the engine window.
        {"labZuendung", "Zündung", "", E, QRect(190, 292, 62, 14), 7.5},
        {"labZZP", "ZZP:", "", E, QRect(190, 312, 62, 14), 7.5},
        {"labSchliesszeit", "Schließzeit:", "", E, QRect(190, 328, 62, 14), 7.5},
    };
    // Built once as a function-local static, like the other two tables, so the reference stays
    // valid for the whole run.
    return labels;
}

} // namespace vis::siteB
