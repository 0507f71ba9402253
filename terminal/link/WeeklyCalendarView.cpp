/*
 * Draws a week's switching program, read from a RemoteScreen, into a fixed-size image as bars, and
 * copies nine labels out of screen cells. labels() gives each label's row and column range.
 * DrawWeeklyView reads the labels first, then maps each cell of rows 4 to 17, columns 8 to 79 to
 * one slot and redraws that slot's three pixel columns through column(). The image starts filled
 * with the cleared colour and keeps whatever the last pass drew.
 */
#include "link/WeeklyCalendarView.h"

namespace kovar {

namespace {

const QRgb kClearedSlot = qRgb(192, 192, 255);
const QRgb kBar = qRgb(0, 0, 0);

} // namespace

const std::array<WeeklyCalendarView::Label, 10>& WeeklyCalendarView::labels()
{
    static const std::array<Label, 10> table = {{
        {0, 0, 0, {}, ""},
        {1, 4, 32, {57, 3}, "Wochenkalender von"},
        {2, 12, 30, {76, 26}, "Heizkreis1"},
        {2, 38, 49, {507, 129}, "Montag"},
        {2, 50, 61, {507, 154}, "20:00:00"},
        {3, 44, 56, {506, 177}, "Tagbetrieb"},
        {20, 2, 36, {27, 268}, "AKTION: Wochenkalender anschauen"},
        {21, 2, 36, {27, 291}, "AKTION: Wochenkalender anschauen"},
        {22, 2, 36, {27, 314}, "AKTION: Wochenkalender anschauen"},
        {23, 2, 36, {27, 336}, "AKTION: Wochenkalender anschauen"},
    }};
    return table;
}

WeeklyCalendarView::WeeklyCalendarView() : image_(Width, Height, QImage::Format_RGB32)
{
    image_.fill(kClearedSlot);
    for (int i = 1; i <= 9; ++i)
        labkal[i] = labels()[i].formCaption;
}

void WeeklyCalendarView::column(int x, int yFrom, int yTo, QRgb colour)
{
    // From the base line upwards, both ends included; the slot area lies inside the panel.
    for (int y = yTo; y <= yFrom; ++y)
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = colour;
}

void WeeklyCalendarView::DrawWeeklyView(const RemoteScreen& screen)
{
    for (int i = 1; i <= 9; ++i) {
        const Label& l = labels()[i];
        QByteArray text;
        for (int col = l.firstColumn; col <= l.lastColumn; ++col)
            text.append(screen.cell(col, l.row).ch);
        labkal[i] = text;
    }

    for (int row = 4; row <= 17; ++row) {
        for (int col = 8; col <= 79; ++col) {
            // k numbers the cells 0 to 1007 in row order, 144 to a day. For example, row 6, column
            // 10 gives k = 146, so day 1 and slot 2, which puts x at 59 and the base line at y =
            // 118.
            const int k = (row - 4) * 72 + (col - 8);
            const QPoint base = slotBase(k / 144, k % 144);
            const int y = base.y();
            const ScreenCell& cell = screen.cell(col, row);
            for (int x = base.x(); x < base.x() + 3; ++x) {
                // The slot's 20 pixels are cleared first, so a bar left from the previous pass
                // goes away.
                column(x, y, y - 19, kClearedSlot);
                // '1' draws a bar 15 pixels high and '0' one 9 high; any other character leaves
                // the slot cleared.
                if (cell.ch == '1')
                    column(x, y, y - 14, kBar);
                else if (cell.ch == '0')
                    column(x, y, y - 8, kBar);
                // Attribute 'i' replaces that with three 4-pixel pieces, starting 0, 7 and 14
                // pixels above the base line.
                if (cell.attr == 'i') {
                    column(x, y, y - 19, kClearedSlot);
                    column(x, y, y - 3, kBar);
                    column(x, y - 7, y - 10, kBar);
                    column(x, y - 14, y - 17, kBar);
                }
            }
        }
    }
}

} // namespace kovar
