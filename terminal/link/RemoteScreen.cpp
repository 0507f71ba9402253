#include "link/RemoteScreen.h"

#include <algorithm>

namespace kovar {

void RemoteScreen::scroll()
{
    fields_.cursorRow = kLastAddressedRow;
    constexpr int kBy = 5;
    for (auto& column : cells) {
        for (int row = 0; row + kBy <= kLastCursorRow; ++row) {
            column[row].ch = column[row + kBy].ch;
            column[row].attr = column[row + kBy].attr;
        }
        for (int row = kLastCursorRow - kBy + 1; row < kScreenRows; ++row) {
            column[row].ch = ' ';
            column[row].attr = ' ';
        }
    }
    changedCells += kScreenColumns * kScreenRows;
}

void RemoteScreen::clear()
{
    blankAll();
    changedCells += kScreenColumns * kScreenRows;
    home();
}

void RemoteScreen::blankAll()
{
    for (auto& column : cells)
        for (ScreenCell& cell : column) {
            cell.ch = ' ';
            cell.attr = ' ';
        }
}

void RemoteScreen::blankRowBelow()
{
    const int row = fields_.cursorRow + 1;
    for (int col = 0; col < kScreenColumns; ++col) {
        cells[col][row].ch = ' ';
        mark(col, row);
    }
}

void RemoteScreen::ClearInverseMarks()
{
    for (int col = 0; col < kScreenColumns; ++col)
        for (int row = 0; row < kScreenRows; ++row)
            if (cells[col][row].attr == 'i') {
                cells[col][row].attr = ' ';
                mark(col, row);
            }
    redTextShown = false;
}

void RemoteScreen::inverseSpan()
{
    int k = fields_.cursorCol + 1;
    if (k < 4 && savedCol > 8)
        k = 1;
    k = std::min(k, kLastColumn);
    const int row = fields_.cursorRow;
    do {
        cells[k][row].attr = 'i';
        mark(k, row);
        ++changedCells;
        ++k;
    } while (k < savedCol && k <= kLastColumn);
}

void RemoteScreen::setInverseMarkAndAdvance(bool on)
{
    const int col = fields_.cursorCol;
    const int row = fields_.cursorRow;
    cells[col][row].attr = on ? 'i' : ' ';
    mark(col, row);
    ++changedCells;
    if (col < kLastColumn)
        fields_.cursorCol = int16_t(col + 1);
}

void RemoteScreen::eraseLeft()
{
    if (fields_.cursorCol > 1)
        --fields_.cursorCol;
    const int col = fields_.cursorCol;
    const int row = fields_.cursorRow;
    cells[col][row].ch = ' ';
    mark(col, row);
    ++changedCells;
}

void RemoteScreen::markEditorCursor()
{
    ClearInverseMarks();
    const int col = fields_.cursorCol;
    const int row = fields_.cursorRow;
    cells[col][row].attr = 'i';
    mark(col, row);
    ++changedCells;
}

void RemoteScreen::clearMarks()
{
    forEachMarked([this](int col, int row) { cells[col][row].mark = ' '; });
    for (auto& row : marked_)
        row = {0, 0};
}

} // namespace kovar
