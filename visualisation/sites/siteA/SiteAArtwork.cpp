// The drawn schematics of site A: the plant picture and the heating-circuit window.
#include "siteA/SiteALayout.h"

#include "engine/Artwork.h"
#include "engine/Frames.h"

#include <QPainter>
#include <QPolygon>

namespace vis::siteA {

void drawPlantPicture(QPainter& p)
{
    static const std::vector<Pipe> pipes = {
        // Boiler and engine into the producers' flow collector, and the collector into the buffer.
        {kFlow, {{110, 58}, {250, 58}}},
        {kFlow, {{110, 238}, {250, 238}}},
        {kFlow, {{250, 58}, {250, 238}}},
        {kFlow, {{250, 100}, {340, 100}}},
        // From the buffer's top to the main circuit, with the solar buffer's discharge joining it.
        {kFlow, {{410, 56}, {572, 56}}},
        {kFlow, {{490, 130}, {490, 56}}},
        // The hot-water store's loading flow.
        {kFlow, {{580, 76}, {740, 76}, {740, 170}, {728, 170}}},
        // Returns: the main circuit into the buffer's bottom and the solar buffer's charge; the buffer to the
        // producers.
        {kReturn, {{572, 318}, {410, 318}}},
        {kReturn, {{490, 318}, {490, 270}}},
        {kReturn, {{340, 280}, {266, 280}}},
        {kReturn, {{266, 136}, {266, 296}}},
        {kReturn, {{110, 136}, {266, 136}}},
        {kReturn, {{110, 296}, {266, 296}}},
        {kReturn, {{728, 250}, {740, 250}, {740, 300}, {580, 300}}},
        // Drinking water: cold into the store, hot out to the feed pump, the circulation back.
        {kDrinking, {{700, 346}, {700, 270}}},
        {kDrinking, {{672, 180}, {646, 180}, {646, 354}, {458, 354}, {458, 440}}},
        {kDrinking, {{608, 440}, {608, 368}, {636, 368}, {636, 230}, {672, 230}}},
        // The main circuit's outlets to the district circuits and the school.
        {kFlow, {{580, 192}, {586, 192}}},
        {kFlow, {{580, 222}, {586, 222}}},
        {kFlow, {{580, 262}, {590, 262}}},
    };
    static const std::vector<Vessel> vessels = {
        {QRect(40, 40, 70, 100), QColor(205, 180, 150), "Kessel", QRect(40, 62, 70, 16)},
        {QRect(40, 220, 70, 90), QColor(170, 200, 170), "BHKW", QRect(40, 232, 52, 16)},
        {QRect(340, 40, 70, 290), QColor(230, 210, 200), "Puffer", QRect(340, 24, 70, 14)},
        {QRect(460, 130, 60, 140), QColor(240, 230, 170), "Solar-Puffer", QRect(446, 116, 88, 13)},
        {QRect(672, 150, 56, 120), QColor(200, 220, 240), "WW-\nSpeicher", QRect(672, 190, 56, 30)},
    };
    static const std::vector<Caption> captions = {
        {QRect(540, 336, 90, 12), "Hauptkreis", 6.5, true},
        {QRect(584, 178, 60, 28), "HK1\nBrammelstr.", 6, false},
        {QRect(584, 208, 60, 28), "HK2\nKorvin-Allee", 6, false},
        {QRect(10, 378, 56, 13), "Gas gesamt", 6, false},
        {QRect(72, 378, 56, 13), "Gas BHKW", 6, false},
        {QRect(140, 378, 56, 13), "Pel Bedarf", 6, false},
        {QRect(202, 378, 62, 13), "Pel BHKW", 6, false},
        {QRect(270, 378, 56, 13), "Pel Bezug", 6, false},
        {QRect(332, 378, 56, 13), "Pel Einsp.", 6, false},
        {QRect(470, 424, 110, 13), "WW Speisung", 6, false},
        {QRect(620, 424, 110, 13), "WW Zirkulation", 6, false},
    };

    p.setRenderHint(QPainter::Antialiasing);
    drawPipes(p, pipes);
    drawVessels(p, vessels);
    drawHousings(p, symbolPlaces(), Area::Picture4, kPictureGrey);
    // The main circuit's distributor.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(572, 48, 8, 280);
    // The electrical and gas values below the plant.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(4, 348, 430, 348);

    drawCaptions(p, captions);
}

void drawCircuitsPicture(QPainter& p)
{
    static const char* const kNames[] = {"HK1 Turnhalle", "HK2 Umkleiden", "HK3 Schule", "HK4 Mensa"};
    p.setRenderHint(QPainter::Antialiasing);

    // The main circuit's flow and return along the bottom.
    drawPipes(p, {{kFlow, {{0, 318}, {600, 318}}}, {kReturn, {{0, 328}, {600, 328}}}});
    for (int k = 0; k < 4; ++k) {
        const int x = place::circuit(k);
        // Flow up to the building, return down from it, and the mixer's bypass.
        drawPipes(p, {{kFlow, {{x + 92, 318}, {x + 92, 100}}},
                      {kReturn, {{x + 128, 100}, {x + 128, 328}}},
                      {kReturn, {{x + 92, 250}, {x + 128, 250}}}});
        // The building with its roof.
        p.setPen(QPen(kOutline, 1.5));
        p.setBrush(QColor(230, 200, 160));
        p.drawRect(x + 80, 62, 60, 38);
        p.setBrush(QColor(170, 80, 60));
        p.drawPolygon(QPolygon({{x + 76, 62}, {x + 110, 50}, {x + 144, 62}}));
        // The three-way mixer.
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({{x + 86, 242}, {x + 98, 242}, {x + 92, 250}}));
        p.drawPolygon(QPolygon({{x + 86, 258}, {x + 98, 258}, {x + 92, 250}}));
        drawCaptions(p, {{QRect(x + 4, 32, 140, 16), kNames[k], 7.5, true}});
    }
    drawHousings(p, symbolPlaces(), Area::pichk, kPanelGrey);
    drawCaptions(p, {{QRect(6, 300, 90, 14), "Hauptkreis", 6.5, true}});
}

} // namespace vis::siteA
