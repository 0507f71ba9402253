/*
 * Appends control bytes to one growing buffer; each builder call returns the writer so calls
 * chain, and the order of calls is the order of the bytes. Text goes in unchecked; only cursor
 * positions and line coordinates are clamped into what one byte or a fixed digit count can carry.
 */
#include "controller-sim/ScreenWriter.h"

#include <algorithm>

namespace sim {

namespace {

// The escape byte that opens every sequence below.
const char ESC = 27;

// Clamping to 0..224 keeps the sent byte within 31..255: row 3 goes out as 34, anything at or
// below 0 as 31, and anything past 224 as 255.
char position(int value)
{
    return char(std::clamp(value, 0, 224) + 31);
}

// Clamps into what the width holds, then pads with leading zeros: digits(5, 3) gives "005",
// digits(1500, 3) "999", digits(12, 1) "9".
QByteArray digits(int value, int width)
{
    return QByteArray::number(std::clamp(value, 0, width == 1 ? 9 : 999)).rightJustified(width, '0');
}

} // namespace

ScreenWriter& ScreenWriter::text(const QByteArray& characters)
{
    bytes_ += characters;
    return *this;
}

ScreenWriter& ScreenWriter::clearScreen()
{
    bytes_ += char(26);
    return *this;
}

ScreenWriter& ScreenWriter::home()
{
    bytes_ += char(30);
    return *this;
}

ScreenWriter& ScreenWriter::cr()
{
    bytes_ += '\r';
    return *this;
}

ScreenWriter& ScreenWriter::lineFeed()
{
    bytes_ += '\n';
    return *this;
}

ScreenWriter& ScreenWriter::eraseLeft()
{
    bytes_ += "\b \b";
    return *this;
}

ScreenWriter& ScreenWriter::moveTo(int row, int column, char lead)
{
    bytes_ += ESC;
    bytes_ += lead;
    bytes_ += position(row);
    bytes_ += position(column);
    return *this;
}

ScreenWriter& ScreenWriter::inverse(bool on)
{
    bytes_ += ESC;
    bytes_ += on ? "G4" : "G0";
    return *this;
}

ScreenWriter& ScreenWriter::inverseField(int row, int column)
{
    inverse(false);
    moveTo(row, column);
    return inverse(true);
}

ScreenWriter& ScreenWriter::markCells(int row, int column, const QByteArray& cells)
{
    bytes_ += ESC;
    bytes_ += 'I';
    moveTo(row, column);
    bytes_ += cells;
    bytes_ += ESC;
    bytes_ += 'x';
    return *this;
}

ScreenWriter& ScreenWriter::clearMarks()
{
    bytes_ += "\x1bI\x1b@\x1bx";
    return *this;
}

ScreenWriter& ScreenWriter::editorCursor(bool on)
{
    bytes_ += ESC;
    bytes_ += on ? ".3" : ".0";
    return *this;
}

ScreenWriter& ScreenWriter::blankRowBelow()
{
    bytes_ += "\x1bT";
    return *this;
}

ScreenWriter& ScreenWriter::red(bool on)
{
    bytes_ += ESC;
    bytes_ += char(on ? 31 : 30);
    bytes_ += 'm';
    return *this;
}

ScreenWriter& ScreenWriter::reset()
{
    bytes_ += "\x1b@\x1bI\x1b@\x1bN\x1b@\x1bH\x1bx";
    return *this;
}

ScreenWriter& ScreenWriter::openLog()
{
    bytes_ += "\x1b\x1bR";
    return *this;
}

ScreenWriter& ScreenWriter::startRecording()
{
    bytes_ += "\x1b\x1bP";
    return *this;
}

ScreenWriter& ScreenWriter::endRecording()
{
    bytes_ += "\x1b\x1bO";
    return *this;
}

ScreenWriter& ScreenWriter::requestDownload()
{
    bytes_ += "\x1b\x1bq";
    return *this;
}

// Built from the two halves, so a caller sending a record in pieces through dayRecordStart and
// dayRecordEnd gets the same bytes.
ScreenWriter& ScreenWriter::dayRecord(const QByteArray& record)
{
    dayRecordStart();
    bytes_ += record;
    return dayRecordEnd();
}

ScreenWriter& ScreenWriter::dayRecordStart()
{
    bytes_ += "\x1b\x1bG1";
    return *this;
}

ScreenWriter& ScreenWriter::dayRecordEnd()
{
    bytes_ += "\x1b\x1bG0";
    return *this;
}

ScreenWriter& ScreenWriter::weeklyView()
{
    bytes_ += "\x1b\x1bG8";
    return *this;
}

ScreenWriter& ScreenWriter::line(int x1, int y1, int x2, int y2, int mode)
{
    bytes_ += "\x1b\x1bQ";
    // Five fields always give 13 digits: line(10, 20, 300, 400, 1) sends "010020300400" and "1".
    bytes_ += digits(x1, 3) + digits(y1, 3) + digits(x2, 3) + digits(y2, 3) + digits(mode, 1);
    return *this;
}

} // namespace sim
