#pragma once

#include "link/RemoteScreen.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <array>

namespace kovar {

// The weekly panel `picabs`: the controller draws a week's switching program as text (rows 4 to 17, columns 8 to 79,
// ten-minute slots, two rows a day, Monday first) and this view shows it as bars, with nine labels cut from the
// screen. The fixed day labels and the hour scale belong to the window.
class WeeklyCalendarView {
public:
    WeeklyCalendarView();

    static constexpr int Width = 631;
    static constexpr int Height = 381;
    // Where the panel lies over the display.
    static constexpr QPoint Position{70, 130};

    // A label's cut from the screen and its place on the panel.
    struct Label {
        int row;
        int firstColumn;
        int lastColumn;
        QPoint position;
        const char* formCaption;
    };
    // labels()[1] .. labels()[9] are labkal1 .. labkal9.
    static const std::array<Label, 10>& labels();

    // One slot's bar: three pixels wide from x = 53 + 3s, base line y = 93 + 25d.
    static QPoint slotBase(int day, int slotOfDay) { return {53 + 3 * slotOfDay, 93 + 25 * day}; }

    // The labels from the screen, then every slot in row order, each drawn whole before the next.
    void DrawWeeklyView(const RemoteScreen& screen);

    const QImage& image() const { return image_; }
    // The text of labkal1 .. labkal9 (index 0 unused): the form's captions until the first pass, then the screen's
    // characters as they are.
    std::array<QByteArray, 10> labkal;

private:
    void column(int x, int yFrom, int yTo, QRgb colour);

    QImage image_;
};

} // namespace kovar
