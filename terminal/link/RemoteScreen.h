#pragma once

#include "link/LinkFields.h"

#include <array>
#include <bit>
#include <cstdint>

namespace kovar {

// One character cell of the remote display: the character shown and its attribute. The third layer, the redraw
// mark, is one bit per cell beside the cells (RemoteScreen::isMarked).
struct ScreenCell {
    // Layer 0: the character; " " when empty.
    char ch = ' ';
    // Layer 1: " " normal, "I" written in inverse mode, "i" inverse mark, "r" written in red.
    char attr = ' ';
};

inline constexpr int kScreenColumns = 81; // 0..80; the controller writes 1..80
inline constexpr int kScreenRows = 30;    // 0..29; the controller addresses 1..24, scrolling uses the rest
inline constexpr int kLastColumn = 80;
inline constexpr int kLastAddressedRow = 24;
// A carriage return beyond this row scrolls the screen.
inline constexpr int kLastCursorRow = 28;
// Above this many cells written since the last pass, the next pass redraws everything.
inline constexpr int kFullPassAbove = 150;

// The cells, indexed [column][row].
using ScreenBuffer = std::array<std::array<ScreenCell, kScreenRows>, kScreenColumns>;

// The screen the controller drives: the cells with their three layers, the cursor (kept in the link's fields, which
// the rest of the window reads), the saved cursor, the modes and the count of written cells. The redraw marks are
// per-row bit sets, and the inverse marks ("i") are indexed the same way as they are written, so that a partial pass
// and the clearing of the inverse marks find them without looking at every cell: attributes are written through
// this class (setAttribute()); characters may be written directly.
class RemoteScreen {
public:
    explicit RemoteScreen(LinkFields& fields) : fields_(fields) {}
    RemoteScreen(const RemoteScreen&) = delete;
    RemoteScreen& operator=(const RemoteScreen&) = delete;

    ScreenBuffer cells{};
    int16_t savedRow = 1;
    int16_t savedCol = 1;
    int32_t changedCells = 0;
    bool inverseOn = false;
    bool redTextOn = false;
    // Cells with attribute "r" are drawn red; cleared only by ClearInverseMarks.
    bool redTextShown = false;

    int16_t cursorRow() const { return fields_.cursorRow; }
    int16_t cursorCol() const { return fields_.cursorCol; }
    const ScreenCell& cell(int col, int row) const { return cells[col][row]; }

    // A printable character at the cursor; the cursor moves right, not past column 80.
    void print(char c) { printRun(&c, 1); }

    // A run of printable characters, one after another.
    void printRun(const char* text, int length);

    // CR: the next row, column 1.
    void carriageReturn()
    {
        ++fields_.cursorRow;
        fields_.cursorCol = 1;
    }
    // Beyond row 28 the screen moves up by five rows and the cursor goes to row 24; every cell is counted.
    void scrollIfBelowLastRow()
    {
        if (fields_.cursorRow > kLastCursorRow)
            scroll();
    }
    void scroll();

    // Chr(26) and the reset: layers 0 and 1 blank, every cell counted; the cursor to row 1, column 1.
    void clear();
    void home()
    {
        fields_.cursorRow = 1;
        fields_.cursorCol = 1;
    }

    // Cursor addressing: the row and column characters are code - 31, kept within 1..24 and 1..80.
    void saveCursor()
    {
        savedRow = fields_.cursorRow;
        savedCol = fields_.cursorCol;
    }
    void setRow(uint8_t code) { fields_.cursorRow = int16_t(clampTo(int(code) - 31, kLastAddressedRow)); }
    void setColumn(uint8_t code) { fields_.cursorCol = int16_t(clampTo(int(code) - 31, kLastColumn)); }
    void restoreCursor()
    {
        fields_.cursorRow = savedRow;
        fields_.cursorCol = savedCol;
    }

    // ESC "T": the characters of the row below the cursor blank, attributes kept, marked but not counted.
    void blankRowBelow();
    // Every "i" attribute becomes " " and is marked (not counted); red text is no longer shown.
    void ClearInverseMarks();
    // ESC "G" "0" ESC "=" row column ESC "G" "4": "i" from the cursor column + 1 up to the column before savedCol,
    // at least one cell; from column 1 when that start is below 4 and savedCol above 8.
    void inverseSpan();
    // ESC "I" ESC "=" ...: the cursor cell's attribute "i" (on) or " " (off), marked and counted; the cursor moves
    // right, not past column 80.
    void setInverseMarkAndAdvance(bool on);
    // BS " " BS: the cursor one column left (not past column 1) and that cell's character blank.
    void eraseLeft();
    // Editor mode at the end of a chunk: only the cursor cell keeps an "i" mark.
    void markEditorCursor();

    // The redraw mark of a cell ("a" in the third layer): the next partial pass draws it.
    void mark(int col, int row)
    {
        setBit(marked_, col, row);
        markedRows_ |= uint32_t(1) << row;
    }
    bool isMarked(int col, int row) const { return (marked_[row][col >> 6] >> (col & 63)) & 1; }
    // A cell's attribute, keeping the index of the inverse marks.
    void setAttribute(int col, int row, char attr)
    {
        char& a = cells[col][row].attr;
        if (a == 'i')
            clearBit(inverse_, col, row);
        if (attr == 'i')
            setBit(inverse_, col, row);
        a = attr;
    }
    // Every marked cell in drawing order (rows top to bottom, each row left to right).
    template <typename Visit>
    void forEachMarked(Visit&& visit) const
    {
        for (uint32_t rows = markedRows_; rows != 0; rows &= rows - 1) {
            const int row = std::countr_zero(rows);
            for (int word = 0; word < 2; ++word)
                for (uint64_t bits = marked_[row][word]; bits != 0; bits &= bits - 1)
                    visit(word * 64 + std::countr_zero(bits), row);
        }
    }
    // After a partial pass: no cell is marked.
    void clearMarks();
    // Layers 0 and 1 blank without counting, marks untouched (the window's start).
    void blankAll();

private:
    // One bit per cell, row by row: columns 0..63 in the first word, 64..80 in the second.
    using CellBits = std::array<std::array<uint64_t, 2>, kScreenRows>;

    static int clampTo(int v, int max) { return v < 1 ? 1 : (v > max ? max : v); }
    static void setBit(CellBits& bits, int col, int row) { bits[row][col >> 6] |= uint64_t(1) << (col & 63); }
    static void clearBit(CellBits& bits, int col, int row) { bits[row][col >> 6] &= ~(uint64_t(1) << (col & 63)); }
    template <typename Visit>
    static void forEachBit(const CellBits& set, Visit&& visit)
    {
        for (int row = 0; row < kScreenRows; ++row)
            for (int word = 0; word < 2; ++word)
                for (uint64_t bits = set[row][word]; bits != 0; bits &= bits - 1)
                    visit(word * 64 + std::countr_zero(bits), row);
    }

    LinkFields& fields_;
    CellBits marked_{};
    uint32_t markedRows_ = 0; // rows with a marked cell
    CellBits inverse_{};
};

} // namespace kovar
