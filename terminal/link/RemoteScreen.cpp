#include "link/RemoteScreen.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kovar {

void RemoteScreen::scroll()
{
    fields_.cursorRow = kLastAddressedRow;
    constexpr int kBy = 5;
    constexpr int kKept = kLastCursorRow - kBy + 1; // rows 0..23 take rows 5..28
    // The cells lie column after column: moving them all by five cells moves rows 5..28 of every column to rows
    // 0..23; rows 24..29 then hold the next column's first rows and are blanked. The redraw marks stay.
    static_assert(sizeof(ScreenCell) == 2 && sizeof(ScreenBuffer) == 2 * kScreenColumns * kScreenRows);
    ScreenCell* all = cells.front().data();
    std::memmove(all, all + kBy, sizeof(ScreenBuffer) - kBy * sizeof(ScreenCell));
    for (auto& column : cells)
        std::fill(column.begin() + kKept, column.end(), ScreenCell{});
    for (int row = 0; row < kScreenRows; ++row)
        inverse_[row] = row < kKept ? inverse_[row + kBy] : std::array<uint64_t, 2>{0, 0};
    changedCells += kScreenColumns * kScreenRows;
}

void RemoteScreen::printRun(const char* text, int length)
{
    if (length <= 0)
        return;
    // The modes and the row do not change within the run. The characters up to column 80 each take the next cell;
    // the ones after them all overwrite column 80, where only the last one stays.
    const int first = fields_.cursorCol;
    const int row = fields_.cursorRow;
    const bool forcing = inverseOn || redTextOn;
    const char forced = inverseOn ? 'I' : 'r';
    auto write = [&](int col, char c) {
        ScreenCell& cell = cells[col][row];
        cell.ch = c;
        const char old = cell.attr;
        // Inverse or red text set the attribute; otherwise "r" and "I" become " " and an "i" stays.
        const char attr = forcing ? forced : (old == 'r' || old == 'I' ? ' ' : old);
        if (attr != old) {
            cell.attr = attr;
            if (old == 'i')
                clearBit(inverse_, col, row);
        }
    };
    const int advancing = std::min(length, kLastColumn - first);
    for (int k = 0; k < advancing; ++k)
        write(first + k, text[k]);
    int col = first + advancing;
    if (length > advancing)
        write(col, text[length - 1]);

    // Marked: the columns from the first to the last one written.
    const int last = length > advancing ? col : col - 1;
    auto bits = [](int from, int to) { // bits from..to of one word, 0 <= from <= to <= 63
        return (to == 63 ? ~uint64_t(0) : (uint64_t(1) << (to + 1)) - 1) & ~((uint64_t(1) << from) - 1);
    };
    if (first <= 63)
        marked_[row][0] |= bits(first, std::min(last, 63));
    if (last >= 64)
        marked_[row][1] |= bits(std::max(first, 64) - 64, last - 64);
    markedRows_ |= uint32_t(1) << row;
    changedCells += length;
    fields_.cursorCol = int16_t(col);
}

void RemoteScreen::clear()
{
    blankAll();
    changedCells += kScreenColumns * kScreenRows;
    home();
}

void RemoteScreen::blankAll()
{
    // A blank cell is two blanks.
    std::memset(static_cast<void*>(cells.front().data()), ' ', sizeof(ScreenBuffer));
    inverse_ = {};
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
    forEachBit(inverse_, [this](int col, int row) {
        cells[col][row].attr = ' ';
        mark(col, row);
    });
    inverse_ = {};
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
        setAttribute(k, row, 'i');
        mark(k, row);
        ++changedCells;
        ++k;
    } while (k < savedCol && k <= kLastColumn);
}

void RemoteScreen::setInverseMarkAndAdvance(bool on)
{
    const int col = fields_.cursorCol;
    const int row = fields_.cursorRow;
    setAttribute(col, row, on ? 'i' : ' ');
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
    setAttribute(col, row, 'i');
    mark(col, row);
    ++changedCells;
}

void RemoteScreen::clearMarks()
{
    for (uint32_t rows = markedRows_; rows != 0; rows &= rows - 1)
        marked_[std::countr_zero(rows)] = {0, 0};
    markedRows_ = 0;
}

} // namespace kovar
