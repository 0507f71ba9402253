// The drawn schematics of site B: the plant on the window and the engine window.
#include "siteB/SiteBLayout.h"

#include "engine/Artwork.h"
#include "engine/Frames.h"

#include <QPainter>
#include <QPolygon>

namespace vis::siteB {

namespace {

const QColor kEngineWater(230, 120, 0);
const QColor kExhaust(120, 90, 70);

// A three-way mixer: two triangles meeting at `centre`.
void drawMixer(QPainter& p, QPoint centre)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({centre + QPoint(-6, -8), centre + QPoint(6, -8), centre}));
    p.drawPolygon(QPolygon({centre + QPoint(-6, 8), centre + QPoint(6, 8), centre}));
}

} // namespace

void drawPlantPicture(QPainter& p)
{
    static const std::vector<Pipe> pipes = {
        // Boiler and engine into the hydraulic separator.
        {kFlow, {{110, 132}, {264, 132}}},
        {kReturn, {{264, 204}, {110, 204}}},
        {kFlow, {{110, 272}, {264, 272}}},
        {kReturn, {{264, 340}, {110, 340}}},
        // The main circuit: its flow to the heating circuit and on to the hot-water store's coil, its return.
        {kFlow, {{292, 132}, {540, 132}, {540, 236}, {620, 236}}},
        {kReturn, {{552, 340}, {292, 340}}},
        {kReturn, {{620, 300}, {552, 300}, {552, 340}}},
        // The heating circuit: flow down through mixer and pump to the radiators, return to the main circuit.
        {kFlow, {{430, 132}, {430, 296}}},
        {kReturn, {{500, 312}, {500, 340}}},
        // Drinking water: the store's outlet into the thermostatic mixer, cold water into mixer and store, the mixed
        // water to the taps and the circulation back into the store.
        {kDrinking, {{648, 190}, {648, 150}, {731, 150}}},
        {kDrinking, {{766, 118}, {740, 118}, {740, 141}}},
        {kDrinking, {{756, 118}, {756, 344}, {648, 344}, {648, 330}}},
        {kDrinking, {{740, 159}, {740, 420}, {560, 420}, {560, 470}, {748, 470}, {748, 344}}},
    };
    static const std::vector<Vessel> vessels = {
        {QRect(40, 122, 70, 92), QColor(205, 180, 150), "", QRect()},
        {QRect(40, 262, 70, 92), QColor(170, 200, 170), "BHKW", QRect(58, 266, 50, 14)},
        {QRect(264, 120, 28, 236), QColor(200, 200, 215), "", QRect()},
        {QRect(420, 296, 90, 16), QColor(235, 225, 200), "", QRect()},
        {QRect(620, 190, 56, 140), QColor(200, 220, 240), "WW-\nSpeicher", QRect(620, 246, 56, 30)},
    };
    static const std::vector<Caption> captions = {
        {QRect(250, 358, 56, 24), "Hydr.\nWeiche", 6, false},
        {QRect(330, 116, 50, 12), "Hauptkreis", 6, false},
        {QRect(452, 114, 60, 12), "Heizkreis", 6.5, true},
        {QRect(572, 404, 100, 13), "WW Verbrauch", 6.5, true},
        {QRect(16, 455, 84, 13), "Gas gesamt", 6, false},
        {QRect(130, 455, 84, 13), "Gas BHKW", 6, false},
        {QRect(244, 455, 56, 13), "Gas Kessel", 6, false},
    };

    p.setRenderHint(QPainter::Antialiasing);
    drawPipes(p, pipes);
    drawVessels(p, vessels);
    // The heating circuit's frame.
    p.setPen(QPen(kOutline, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(384, 112, 132, 262);
    drawMixer(p, QPoint(430, 158));
    // The thermostatic mixer of the hot water: hot from the store on the left, cold from above, mixed water below.
    drawMixer(p, QPoint(740, 150));
    p.drawPolygon(QPolygon({QPoint(731, 144), QPoint(731, 156), QPoint(740, 150)}));
    drawHousings(p, symbolPlaces(), Area::Main, kPictureGrey);
    // Gas and electricity below the plant.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(4, 448, 540, 448);
    drawCaptions(p, captions);
}

void drawEnginePicture(QPainter& p)
{
    static const std::vector<Pipe> pipes = {
        // Engine water: from the engine through the exhaust heat exchanger to the plate heat exchanger, back through
        // the engine-water pump.
        {kEngineWater, {{296, 160}, {330, 160}}},
        {kEngineWater, {{370, 140}, {450, 140}}},
        {kEngineWater, {{450, 184}, {400, 184}, {400, 291}, {322, 291}, {322, 180}, {302, 180}}},
        // Exhaust: manifold, catalyst, exhaust heat exchanger, stack.
        {kExhaust, {{296, 91}, {350, 91}, {350, 40}}},
        // The heating water: the return through the heating pump into the plate heat exchanger, the flow out.
        {kReturn, {{556, 303}, {480, 303}, {480, 200}}},
        {kFlow, {{480, 120}, {480, 77}, {556, 77}}},
    };
    static const std::vector<Vessel> vessels = {
        {QRect(80, 124, 90, 56), QColor(150, 190, 150), "G", QRect(80, 140, 90, 20)},
        {QRect(194, 112, 108, 78), QColor(170, 175, 185), "", QRect()},
        {QRect(200, 84, 96, 14), QColor(180, 140, 110), "", QRect()},
        {QRect(330, 90, 40, 100), QColor(200, 170, 150), "", QRect()},
        {QRect(450, 120, 30, 80), QColor(190, 190, 220), "", QRect()},
    };
    static const std::vector<Caption> captions = {
        {QRect(8, 6, 240, 18), "BHKW 1", 9, true},
        {QRect(80, 182, 90, 12), "Generator", 6, false},
        {QRect(318, 192, 64, 12), "Abgas-WT", 6, false},
        {QRect(436, 202, 58, 12), "Platten-WT", 6, false},
        {QRect(496, 56, 60, 12), "HZG VL", 6, false},
        {QRect(496, 316, 60, 12), "HZG RL", 6, false},
    };

    p.setRenderHint(QPainter::Antialiasing);
    drawPipes(p, pipes);
    // The shaft between engine and generator.
    p.setPen(QPen(QColor(90, 90, 90), 5));
    p.drawLine(170, 152, 194, 152);
    drawVessels(p, vessels);
    drawHousings(p, symbolPlaces(), Area::picbhkw, kPanelGrey);
    drawCaptions(p, captions);
}

} // namespace vis::siteB
