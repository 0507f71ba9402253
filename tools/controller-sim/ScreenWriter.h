#pragma once

#include <QByteArray>

namespace sim {

// Builds what a controller sends to drive the terminal's remote display: the 24 x 80 screen's control characters and
// escape sequences, and the in-band ESC ESC codes. Rows and columns are 1-based, sent as code - 31.
class ScreenWriter {
public:
    // Printable characters as they are.
    ScreenWriter& text(const QByteArray& characters);
    ScreenWriter& clearScreen(); // Chr(26)
    ScreenWriter& home();        // Chr(30)
    ScreenWriter& cr();          // CR: next row, column 1; beyond row 28 the screen scrolls
    ScreenWriter& lineFeed();    // LF: no effect on the screen
    ScreenWriter& eraseLeft();   // BS " " BS: one column left, that cell blank
    // ESC "=" (or ESC "Y") row column.
    ScreenWriter& moveTo(int row, int column, char lead = '=');
    // ESC "G" "4" / ESC "G" "0": printed characters inverse.
    ScreenWriter& inverse(bool on);
    // ESC "G" "0" ESC "=" row column ESC "G" "4": marks the cells from column + 1 up to the column before the cursor.
    ScreenWriter& inverseField(int row, int column);
    // ESC "I" ESC "=" row column, one character per cell ("%", "U", "(" mark it, " " clears it), ESC "x": the
    // cursor stays where it was.
    ScreenWriter& markCells(int row, int column, const QByteArray& cells);
    // ESC "I" ESC "@" ESC "x": every mark cleared.
    ScreenWriter& clearMarks();
    // ESC "." "3" / ESC "." "0": the editor cursor.
    ScreenWriter& editorCursor(bool on);
    // ESC "T": the row below the cursor blank.
    ScreenWriter& blankRowBelow();
    // ESC Chr(31) "m" / ESC Chr(30) "m": red text.
    ScreenWriter& red(bool on);
    // ESC "@" ESC "I" ESC "@" ESC "N" ESC "@" ESC "H" ESC "x".
    ScreenWriter& reset();

    ScreenWriter& openLog();         // ESC ESC "R": the terminal opens a LOG file and answers CR
    ScreenWriter& startRecording();  // ESC ESC "P"
    ScreenWriter& endRecording();    // ESC ESC "O"
    ScreenWriter& requestDownload(); // ESC ESC "q" (heard over TCP/IP only)
    // ESC ESC "G" "1", the record, ESC ESC "G" "0".
    ScreenWriter& dayRecord(const QByteArray& record);
    ScreenWriter& dayRecordStart(); // ESC ESC "G" "1"
    ScreenWriter& dayRecordEnd();   // ESC ESC "G" "0"
    ScreenWriter& weeklyView();     // ESC ESC "G" "8"
    // ESC ESC "Q" and 13 digits: x1, y1, x2, y2 (0..999, thousandths of the line area) and the mode (1 draws,
    // anything else erases).
    ScreenWriter& line(int x1, int y1, int x2, int y2, int mode);

    const QByteArray& bytes() const { return bytes_; }
    operator const QByteArray&() const { return bytes_; }

private:
    QByteArray bytes_;
};

} // namespace sim
