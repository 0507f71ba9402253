#include "link/RemoteScreen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace kovar {

void RemoteScreen::scroll()
{
    fields_.cursorRow = kLastAddressedRow;
    constexpr int kBy = 5;
    constexpr int kKept = kLastCursorRow - kBy + 1; // rows 0..23 take rows 5..28
    static_assert(offsetof(ScreenCell, attr) == offsetof(ScreenCell, ch) + 1);
    static_assert(sizeof(ScreenCell) == 3 && sizeof(ScreenBuffer) == 3 * kScreenColumns * kScreenRows);
    // Each column's rows 0..23 are 72 bytes, a whole number of 24-byte periods of (character, attribute, mark):
    // they take the bytes 15 further on word by word, except the marks, which stay with their cells. Going forward,
    // every word read is still as it was before the scroll.
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kMarkBytes[3] = {0x0000ff0000ff0000ull, 0x00ff0000ff0000ffull, 0xff0000ff0000ff00ull};
    auto* bytes = reinterpret_cast<unsigned char*>(cells.data());
    for (int col = 0; col < kScreenColumns; ++col) {
        unsigned char* column = bytes + col * kScreenRows * 3;
        for (int period = 0; period < kKept * 3 / 24; ++period)
            for (int j = 0; j < 3; ++j) {
                unsigned char* word = column + period * 24 + j * 8;
                uint64_t from;
                uint64_t to;
                std::memcpy(&from, word + kBy * 3, 8);
                std::memcpy(&to, word, 8);
                to = (from & ~kMarkBytes[j]) | (to & kMarkBytes[j]);
                std::memcpy(word, &to, 8);
            }
        for (int row = kKept; row < kScreenRows; ++row) {
            column[row * 3] = ' ';
            column[row * 3 + 1] = ' ';
        }
    }
    for (int row = 0; row < kScreenRows; ++row)
        inverse_[row] = row < kKept ? inverse_[row + kBy] : std::array<uint64_t, 2>{0, 0};
    changedCells += kScreenColumns * kScreenRows;
}

void RemoteScreen::printRun(const char* text, int length)
{
    // The modes and the row do not change within the run; the column and the row's marks are kept in locals.
    int col = fields_.cursorCol;
    const int row = fields_.cursorRow;
    const bool red = redTextOn;
    const bool inverse = inverseOn;
    std::array<uint64_t, 2> marks = marked_[row];
    for (int k = 0; k < length; ++k) {
        ScreenCell& cell = cells[col][row];
        cell.ch = text[k];
        cell.mark = 'a';
        marks[col >> 6] |= uint64_t(1) << (col & 63);
        const char old = cell.attr;
        char attr = old;
        if (red)
            attr = 'r';
        else if (attr == 'r')
            attr = ' ';
        if (inverse)
            attr = 'I';
        else if (attr == 'I')
            attr = ' ';
        if (attr != old) {
            cell.attr = attr;
            if (old == 'i')
                clearBit(inverse_, col, row);
        }
        if (col < kLastColumn)
            ++col;
    }
    marked_[row] = marks;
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
    for (auto& column : cells)
        for (ScreenCell& cell : column) {
            cell.ch = ' ';
            cell.attr = ' ';
        }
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
    forEachMarked([this](int col, int row) { cells[col][row].mark = ' '; });
    for (uint32_t rows = markedRows_; rows != 0; rows &= rows - 1)
        marked_[std::countr_zero(rows)] = {0, 0};
    markedRows_ = 0;
}

} // namespace kovar
