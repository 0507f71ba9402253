// Site A's display fields, symbols and fixed labels with their places.
#include "siteA/SiteALayout.h"

namespace vis::siteA {

namespace {

// One-letter aliases keep each table row on one line. V, S and L are the looks of values, set
// points and limits. W, P and H are the areas: the window itself, the plant picture Picture4 and
// the heating-circuit panel pichk.
constexpr FieldLook V = FieldLook::Value;
constexpr FieldLook S = FieldLook::SetPoint;
constexpr FieldLook L = FieldLook::Limit;
constexpr Area W = Area::Window;
constexpr Area P = Area::Picture4;
constexpr Area H = Area::pichk;

// Field sizes: temperatures and short values, longer values, and the fields on the window.
constexpr int kShort = 48;
// kLong is for values with longer text, such as "X.XXm^3/h". Some rows pass 56 as their own width
// instead.
constexpr int kLong = 66;
// Every at() field is 14 high. The window's fields are 16 high, like the fixed labels beside them.
constexpr int kHeight = 14;

// A field's rectangle at x, y within its area, using the shared height. For example, at(118, 42)
// gives a field at 118, 42 that is 48 wide and 14 high.
constexpr QRect at(int x, int y, int width = kShort) { return QRect(x, y, width, kHeight); }
// Window fields stand on the same y as their fixed label. "Außentemperatur:" at fixedText(30)
// spans x 8 to 219, and aitx 1 at onWindow(224, 30) begins just right of it.
constexpr QRect onWindow(int x, int y) { return QRect(x, y, 56, 16); }
// Every fixed label on the window shares x 8 and width 212, so only its row changes.
constexpr QRect fixedText(int y) { return QRect(8, y, 212, 16); }

using place::circuit;

} // namespace

const std::vector<DisplayField>& displayFields()
{
    // The table is built once, on the first call, and the returned reference stays valid for the
    // whole program. Each row gives the control array and index the field is registered under,
    // then its tooltip, its text such as XXX.X°C, its look, its area and its rectangle. The
    // heating-circuit fields sit at circuit(k) + 4, so each column of pichk repeats one layout
    // shifted by circuit(k): flow at y 72, set point 88, power 108, flow rate 124, pump pressure
    // 144, mixer 160 and return 180. Only HK1 to HK3 have pump pressure and mixer fields. HK1 also
    // has the gym's room temperature at 214 and its set point, hkttx 7, at 230.
    static const std::vector<DisplayField> fields = {
        // Analog inputs on the window.
        {"aitx", 0, "Außentemp. 24h-Durchschnitt", "XXX.X°C", V, W, onWindow(286, 30)},
        {"aitx", 1, "Außentemperatur", "XXX.X°C", V, W, onWindow(224, 30)},
        {"aitx", 28, "Heizraumtemp.", "XXX.X°C", V, W, onWindow(224, 48)},
        // Analog inputs of the heating circuits.
        {"aitx", 20, "HK1 Turnhalle VL", "XXX.X°C", V, H, at(circuit(0) + 4, 72)},
        {"aitx", 21, "HK1 Turnhalle RL", "XXX.X°C", V, H, at(circuit(0) + 4, 180)},
        {"aitx", 22, "HK2 Umkleiden VL", "XXX.X°C", V, H, at(circuit(1) + 4, 72)},
        {"aitx", 23, "HK2 Umkleiden RL", "XXX.X°C", V, H, at(circuit(1) + 4, 180)},
        {"aitx", 24, "HK3 Schule VL", "XXX.X°C", V, H, at(circuit(2) + 4, 72)},
        {"aitx", 25, "HK3 Schule RL", "XXX.X°C", V, H, at(circuit(2) + 4, 180)},
        {"aitx", 26, "HK4 Mensa VL", "XXX.X°C", V, H, at(circuit(3) + 4, 72)},
        {"aitx", 27, "HK4 Mensa RL", "XXX.X°C", V, H, at(circuit(3) + 4, 180)},
        {"aitx", 44, "Raumtemp. Turnhalle", "XXX.X°C", V, H, at(circuit(0) + 4, 214)},
        // Analog inputs of the plant: boiler and engine.
        {"aitx", 2, "Kessel VL", "XXX.X°C", V, P, at(118, 42)},
        {"aitx", 3, "Kessel RL", "XXX.X°C", V, P, at(118, 120)},
        {"aitx", 4, "BHKW VL", "XXX.X°C", V, P, at(118, 222)},
        {"aitx", 5, "BHKW RL", "XXX.X°C", V, P, at(118, 280)},
        {"aitx", 6, "Erzeuger Sammel VL", "XXX.X°C", V, P, at(196, 84)},
        // Buffer and solar buffer.
        {"aitx", 7, "Puffer VL mit Solar", "XXX.X°C", V, P, at(520, 40)},
        {"aitx", 8, "Puffer VL", "XXX.X°C", V, P, at(418, 40)},
        {"aitx", 9, "Puffer oben", "XXX.X°C", V, P, at(351, 70)},
        {"aitx", 10, "Puffer Mitte", "XXX.X°C", V, P, at(351, 178)},
        {"aitx", 11, "Puffer unten", "XXX.X°C", V, P, at(351, 290)},
        {"aitx", 12, "Puffer RL", "XXX.X°C", V, P, at(276, 284)},
        {"aitx", 13, "Solar-Puffer VL", "XXX.X°C", V, P, at(500, 72)},
        {"aitx", 14, "Solar-Puffer oben", "XXX.X°C", V, P, at(466, 150)},
        {"aitx", 15, "Solar-Puffer unten", "XXX.X°C", V, P, at(466, 246)},
        {"aitx", 16, "Solar-Puffer RL", "XXX.X°C", V, P, at(500, 276)},
        {"aitx", 19, "Puffer RL mit Solar", "XXX.X°C", V, P, at(418, 322)},
        // Main circuit.
        {"aitx", 17, "Hauptkreis VL", "XXX.X°C", V, P, at(586, 40)},
        {"aitx", 18, "Hauptkreis RL", "XXX.X°C", V, P, at(586, 322)},
        {"aitx", 32, "Dr. Vert. bar ", "XX.XXbar", V, P, at(586, 130, 56)},
        // Hot water.
        {"aitx", 33, "WW Lade VL", "XXX.X°C", V, P, at(646, 20)},
        {"aitx", 34, "WW Lade RL", "XXX.X°C", V, P, at(700, 20)},
        {"aitx", 35, "WW Speise VL", "XXX.X°C", V, P, at(470, 362)},
        {"aitx", 36, "WW Speise RL", "XXX.X°C", V, P, at(470, 392)},
        {"aitx", 37, "WW Speicher oben", "XXX.X°C", V, P, at(676, 160)},
        {"aitx", 38, "WW Speicher unten", "XXX.X°C", V, P, at(676, 246)},
        {"aitx", 39, "WW Speicher Austritt", "XXX.X°C", V, P, at(650, 96)},
        {"aitx", 40, "WW Zirkulation RL", "XXX.X°C", V, P, at(620, 362)},
        {"aitx", 41, "WW Speicher Zulauf", "XXX.X°C", V, P, at(650, 276)},
        {"aitx", 42, "WW kalt Zulauf", "XXX.X°C", V, P, at(650, 318)},
        {"aitx", 43, "Kessel Abgas", "XXX.X°C", V, P, at(44, 22)},
        // The main circuit's flow temperature, actual and set.
        {"thtx", 1, "Hauptkreis VL ist", "XXX.X°C", V, W, onWindow(224, 66)},
        {"thtx", 2, "Hauptkreis VL soll", "XXX.X°C", V, W, onWindow(224, 84)},
        {"gstx", 1, "Gassensor (V)", "XX.XXV", V, P, at(78, 356, kLong)},
        {"ptktx", 1, "th. Leistung (ca.) Kessel", "XXXXkW", V, P, at(44, 146, kLong)},
        {"pthtx", 1, "Pth BHKW", "XX.XkW", V, P, at(44, 316, kLong)},
        {"pthtx", 2, "Pth Kessel", "XX.XkW", V, P, at(44, 162, kLong)},
        {"pthtx", 3, "Pth HK1", "XX.XkW", V, H, at(circuit(0) + 4, 108, kLong)},
        {"pthtx", 4, "Pth HK2", "XX.XkW", V, H, at(circuit(1) + 4, 108, kLong)},
        {"pthtx", 5, "Pth HK3", "XX.XkW", V, H, at(circuit(2) + 4, 108, kLong)},
        {"pthtx", 6, "Pth HK4", "XX.XkW", V, H, at(circuit(3) + 4, 108, kLong)},
        {"pthtx", 7, "Pth WW Ladung", "XXXXkW", V, P, at(646, 36)},
        {"pthtx", 8, "Pth WW Verbrauch", "XXXXkW", V, P, at(524, 378)},
        {"pthtx", 9, "Pth Zirkulation", "XXXXkW", V, P, at(674, 378)},
        {"dftx", 1, "Df BHKW", "X.XXm^3/h", V, P, at(44, 332, kLong)},
        {"dftx", 2, "Df Kessel", "X.XXm^3/h", V, P, at(44, 178, kLong)},
        {"dftx", 3, "Df HK1", "X.XXm^3/h", V, H, at(circuit(0) + 4, 124, kLong)},
        {"dftx", 4, "Df HK2", "X.XXm^3/h", V, H, at(circuit(1) + 4, 124, kLong)},
        {"dftx", 5, "Df HK3", "X.XXm^3/h", V, H, at(circuit(2) + 4, 124, kLong)},
        {"dftx", 6, "Df HK4", "X.XXm^3/h", V, H, at(circuit(3) + 4, 124, kLong)},
        {"dftx", 7, "Durchfluß WW Ladung", "XX.XXm^3/h", V, P, at(646, 52, kLong)},
        {"dftx", 8, "Durchfluß WW Verbrauch", "XX.XXm^3/h", V, P, at(524, 394, kLong)},
        {"dftx", 9, "Durchfluß Zirkulation", "XX.XXm^3/h", V, P, at(674, 394, kLong)},
        // The speed-controlled pumps of HK1 to HK3 carry the same tooltip.
        {"upedrtx", 1, "Pumpendruck UPE-Pumpe  ", "XX.XXmWs", V, H, at(circuit(0) + 4, 144, kLong)},
        {"upedrtx", 2, "Pumpendruck UPE-Pumpe  ", "XX.XXmWs", V, H, at(circuit(1) + 4, 144, kLong)},
        {"upedrtx", 3, "Pumpendruck UPE-Pumpe  ", "XX.XXmWs", V, H, at(circuit(2) + 4, 144, kLong)},
        {"pditx", 3, "Gasleistung gesamt", "XXXXkW", V, P, at(10, 392, 56)},
        {"pditx", 4, "Gasleistung BHKW", "XXXXkW", V, P, at(72, 392, 56)},
        {"pebedarf", 1, "Pel Bedarf (berechnet)", "XX.XkW", V, P, at(140, 392, 56)},
        {"pebisttx", 1, "Pel BHKW", "XXX.XkW", V, P, at(202, 392, kLong)},
        {"pebezug", 1, "Pel Bezug (gemessen)", "XX.XkW", V, P, at(270, 392, 56)},
        {"peeinspeis", 1, "Pel Einspeisung (gemessen)", "XX.XkW", V, P, at(332, 392, 56)},
        {"aotx", 21, "PWM Pumpe Kessel", "XXX.X%", V, P, at(176, 146)},
        {"aotx", 22, "PWM WW Ladepumpe", "XXX.X%", V, P, at(700, 36)},
        {"aotx", 23, "PWM WW Speisepumpe ", "XXX.X%", V, P, at(524, 362)},
        {"aotx", 24, "PWM WW Zirkulationspumpe ", "XXX.X%", V, P, at(674, 362)},
        {"aotx", 25, "PWM Solarpuffer-Entladepumpe", "XXX.X%", V, P, at(500, 100)},
        {"aotx", 26, "PWM Solarpuffer-Ladepumpe", "XXX.X%", V, P, at(500, 292)},
        {"hkstelltx", 1, "Mischerstellung HK1 ", "XXX%", V, H, at(circuit(0) + 4, 160)},
        {"hkstelltx", 2, "Mischerstellung HK2", "XXX%", V, H, at(circuit(1) + 4, 160)},
        {"hkstelltx", 3, "Mischerstellung HK3 ", "XXX%", V, H, at(circuit(2) + 4, 160)},
        // Set points of HK1 to HK4, and of the gym's room temperature below it.
        {"hkttx", 1, "Sollwert", "XXX.X°C", S, H, at(circuit(0) + 4, 88)},
        {"hkttx", 2, "Sollwert", "XXX.X°C", S, H, at(circuit(1) + 4, 88)},
        {"hkttx", 3, "Sollwert", "XXX.X°C", S, H, at(circuit(2) + 4, 88)},
        {"hkttx", 4, "Sollwert", "XXX.X°C", S, H, at(circuit(3) + 4, 88)},
        {"hkttx", 7, "Sollwert", "XXX.X°C", S, H, at(circuit(0) + 4, 230)},
        {"bwttx", 1, "Sollwert", "XXX.X°C", S, P, at(676, 132)},
        // The limit below the distribution pressure.
        {"grtx", 1, "Grenzwert", "XX.XXbar", L, P, at(586, 146, 56)},
    };
    // The same object is returned on every call.
    return fields;
}

const std::vector<SymbolPlace>& symbolPlaces()
{
    // Each row gives a symbol's control array and index, its tooltip (empty for none), its area
    // and its position. The names and indexes match the animation table in SiteA.cpp. The artwork
    // draws the symbol housings from this same table for each area, so moving a symbol here also
    // moves its housing.
    static const std::vector<SymbolPlace> symbols = {
        {"bhkwbl", 1, "", P, {61, 251}},
        {"pbhkw", 1, "Pumpe BHKW", P, {196, 290}},
        {"phk", 1, "Pumpe HK1 ", H, {circuit(0) + 86, 150}},
        {"phk", 2, "Pumpe HK2 ", H, {circuit(1) + 86, 150}},
        {"phk", 3, "Pumpe HK3", H, {circuit(2) + 86, 150}},
        {"phk", 4, "Pumpe HK4", H, {circuit(3) + 86, 150}},
        {"pkes", 1, "Kesselpumpe", P, {196, 130}},
        {"feukes", 1, "", P, {68, 114}},
        {"pwwlp", 1, "", P, {734, 100}},
        {"pwwsp", 1, "", P, {452, 392}},
        {"pwwzp", 1, "", P, {602, 392}},
        {"pwwlp", 3, "Solarpuffer Entladepumpe", P, {484, 96}},
        {"pwwlp", 4, "Solarpuffer Ladepumpe", P, {484, 288}},
    };
    return symbols;
}

const std::vector<FixedLabel>& fixedLabels()
{
    // Each row gives the label's name, its text, its tooltip, its area and its rectangle. Labels
    // with empty text only carry a tooltip over the drawing. Labelhknr_0 and Labelhknr_1 cover the
    // same rectangles as the drawn HK1 and HK2 captions on the plant picture (584, 178 and 584,
    // 208, each 60 by 28). labHK1 to labHK4 cover the circuit names drawn at circuit(k) + 4, 32 on
    // pichk.
    static const std::vector<FixedLabel> labels = {
        {"labAussen", "Außentemperatur:", "", W, fixedText(30)},
        {"labHeizraum", "Heizraumtemperatur:", "", W, fixedText(48)},
        {"labVorlaufIst", "Hauptkreisvorlaufisttemperatur:", "", W, fixedText(66)},
        {"labVorlaufSoll", "Hauptkreisvorlaufsolltemperatur:", "", W, fixedText(84)},
        {"labGassensor", "Gassensor:", "", P, QRect(10, 356, 66, 14), 7.5},
        // Areas of the pictures that only carry a tooltip.
        {"Labelhknr_0", "", "HK1 Brammelstraße", P, QRect(584, 178, 60, 28), 7.5},
        {"Labelhknr_1", "", "HK2 Korvin-Allee", P, QRect(584, 208, 60, 28), 7.5},
        {"labHK1", "", "HK1 Turnhalle", H, QRect(circuit(0) + 4, 32, 140, 16)},
        {"labHK2", "", "HK2 Umkleiden", H, QRect(circuit(1) + 4, 32, 140, 16)},
        {"labHK3", "", "HK3 Schule", H, QRect(circuit(2) + 4, 32, 140, 16)},
        {"labHK4", "", "HK4 Mensa", H, QRect(circuit(3) + 4, 32, 140, 16)},
    };
    // Like the other tables, this one is built once and the same object is returned on every call.
    return labels;
}

} // namespace vis::siteA
