/*
 * Feeds each received chunk through the controller's escape-sequence state machine, then asks the
 * sink for one drawing pass. EmulateRemoteDisplay takes runs of plain text and whole
 * cursor-address codes on fast paths and sends every other byte to handle. handle's state lives in
 * the link fields, so a sequence can continue across chunks and across nested calls. handle drives
 * the screen directly and hands the in-band codes (log, recording, download, day record, weekly
 * view, line code, reset) to the sink; lineDigit gathers the digits of a line code. The pass after
 * a chunk is full when more than kFullPassAbove cells changed, otherwise partial over the marked
 * cells, whose marks are then cleared.
 */
#include "link/RemoteDisplay.h"

#include <utility>

namespace kovar {

namespace {

constexpr uint8_t ESC = 27;
constexpr uint8_t BS = 8;
constexpr uint8_t CR = 13;

// Codes go nowhere while no sink is set.
RemoteDisplaySink& noSink()
{
    // Its handlers are the base class's empty defaults, and as a function-local static it lives
    // for the rest of the program, so sink_ always points at a usable object.
    static RemoteDisplaySink sink;
    return sink;
}

} // namespace

RemoteDisplay::RemoteDisplay(LinkFields& fields) : screen(fields), fields_(fields), sink_(&noSink()) {}

void RemoteDisplay::setSink(RemoteDisplaySink* sink)
{
    // A null sink is replaced by the empty one, so no call through sink_ needs a null check.
    sink_ = sink ? sink : &noSink();
}

void RemoteDisplay::EmulateRemoteDisplay(const QByteArray& received, Transport transport,
                                         std::optional<qint64> chunkAt)
{
    // This call's own chunk and position: nested calls made from a sink handler work on theirs.
    const QByteArray chunk = received;
    const qsizetype length = chunk.size();
    const char* data = chunk.constData();
    // For an empty chunk last is -1, the loop never runs, and only the drawing pass follows.
    const qsizetype last = length - 1;
    for (qsizetype i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(data[i]);
        // Text, the common case: printing neither changes the row nor hands anything on. A run of it goes to the
        // screen at once (the chunk's last character takes the full way below, for the editor mark).
        if (c >= 32 && fields_.emulatorState == 0 && !dayChartForwarding && i != last) {
            // The run stops before the chunk's last byte and at the first control byte; e.g. for
            // "AB\rC", last is 3, end stops at 2, printRun gets "AB", and the loop goes on at the
            // CR.
            qsizetype end = i + 1;
            while (end < last && uint8_t(data[end]) >= 32)
                ++end;
            screen.printRun(data + i, int(end - i));
            // One short of the run's end because the loop's own increment follows.
            i = end - 1;
            continue;
        }
        // Cursor addressing whole within the chunk, the other common case.
        if (c == ESC && i + 3 < last && fields_.emulatorState == 0 && !dayChartForwarding
            && (data[i + 1] == '=' || data[i + 1] == 'Y')) {
            screen.saveCursor();
            screen.setRow(uint8_t(data[i + 2]));
            screen.setColumn(uint8_t(data[i + 3]));
            i += 3;
            continue;
        }
        // Every byte of a day record passes here, since both fast paths are off while forwarding;
        // it is stored before handle runs, so the closing ESC ESC "G" "0" ends up in the record
        // too.
        if (dayChartForwarding && txttograph96.size() < kDayRecordKept)
            txttograph96.append(char(c));
        // The byte's place is the chunk's offset plus i; with no offset given, none is passed.
        handle(c, transport, chunkAt ? std::optional<qint64>(*chunkAt + i) : std::nullopt);
        screen.scrollIfBelowLastRow();
        if (i == last && fields_.edInfoMode)
            screen.markEditorCursor();
    }

    // changedCells counts the writes since the last pass; the comparison is strict, so exactly
    // kFullPassAbove writes still give a partial pass.
    const bool full = screen.changedCells > kFullPassAbove;
    sink_->drawingPass(screen, full, transport);
    if (!full)
        screen.clearMarks();
    screen.changedCells = 0;
    if (weeklyViewActive)
        sink_->drawWeeklyView(screen);
}

void RemoteDisplay::handle(uint8_t c, Transport transport, std::optional<qint64> at)
{
    // The state is set before a handler runs, so that chunks handled inside it continue from there.
    int16_t& state = fields_.emulatorState;
    // Only states 11 and 15 loop, to hand a byte back to state 0; every other case returns.
    for (;;) {
        switch (state) {
        case 0:
            // Control bytes other than ESC, CR, BS, 26 and 30 are dropped.
            if (c >= 32)
                screen.print(char(c));
            else if (c == ESC)
                state = 1;
            else if (c == CR)
                screen.carriageReturn();
            else if (c == BS)
                state = 70;
            else if (c == 26)
                screen.clear();
            else if (c == 30)
                screen.home();
            return;
        // The byte after one ESC picks the sequence; an unknown byte ends it and is itself
        // dropped.
        case 1:
            switch (c) {
            case 'Y':
            case '=': state = 2; break;
            case 'G': state = 10; break;
            case '.': state = 40; break;
            case '@': state = 50; break;
            case 'I': state = 20; break;
            case 'T':
                screen.blankRowBelow();
                state = 0;
                break;
            case ESC: state = 80; break;
            case 30: state = 90; break;
            case 31: state = 91; break;
            default: state = 0; break;
            }
            return;
        // Each of states 2, 13 and 22 takes the row byte and steps to 3, 14 or 23 for the column
        // byte.
        case 2:
        case 13:
        case 22:
            screen.saveCursor();
            screen.setRow(c);
            ++state;
            return;
        case 3:
            screen.setColumn(c);
            state = 0;
            return;
        // ESC G "0" turns inverse off and waits for a following code that may mark a span; "4"
        // turns inverse on; any other byte just ends.
        case 10:
            if (c == '0') {
                screen.inverseOn = false;
                state = 11;
            } else {
                if (c == '4')
                    screen.inverseOn = true;
                state = 0;
            }
            return;
        case 11:
        case 15:
            if (c == ESC) {
                ++state;
                return;
            }
            screen.ClearInverseMarks();
            state = 0;
            continue; // the character again, in state 0
        case 12:
            if (c == 'Y' || c == '=') {
                state = 13;
                return;
            }
            screen.ClearInverseMarks();
            // After ESC G "0" ESC, a "G" or "." starts that code at once; anything else clears and
            // ends.
            state = c == 'G' ? 10 : (c == '.' ? 40 : 0);
            return;
        case 14:
            screen.setColumn(c);
            state = 15;
            return;
        case 16:
            if (c == 'G') {
                state = 17;
                return;
            }
            screen.ClearInverseMarks();
            // Any other byte is dropped and state 1 reads the next byte as if it followed a single
            // ESC.
            state = c == '.' ? 40 : 1;
            return;
        case 17:
            // ESC G "0" ESC = row col ESC G "4" marks the span up to the column saved at state 13;
            // "0" clears and waits for yet another code.
            if (c == '4') {
                screen.inverseSpan();
                state = 0;
            } else if (c == '0') {
                screen.ClearInverseMarks();
                state = 11;
            } else {
                state = 0;
            }
            return;
        case 20:
            state = c == ESC ? 21 : 0;
            return;
        case 21:
            state = (c == '=' || c == 'Y') ? 22 : (c == '@' ? 30 : 0);
            return;
        case 23:
            screen.setColumn(c);
            state = 24;
            return;
        case 24:
            // After ESC I ESC = row col, each "%", "U" or "(" marks the cursor cell inverse and a
            // space unmarks it, both advancing; ESC brings back the cursor saved at state 22, and
            // state 25 drops one more byte.
            if (c == ESC) {
                screen.restoreCursor();
                state = 25;
            } else if (c == '%' || c == 'U' || c == '(') {
                screen.setInverseMarkAndAdvance(true);
            } else if (c == ' ') {
                screen.setInverseMarkAndAdvance(false);
            } else {
                state = 0;
            }
            return;
        case 30:
            if (c == ESC) {
                screen.ClearInverseMarks();
                state = 31;
            } else {
                state = 0;
            }
            return;
        case 25:
        case 31:
        case 61:
            // Each of these states swallows exactly one byte.
            state = 0;
            return;
        case 40:
            // ESC "." "3" turns editor mode on; any other byte after ESC "." turns it off.
            fields_.edInfoMode = c == '3';
            state = 0;
            return;
        case 50:
            // After ESC @ ESC the screen is cleared and the font reset at once; the rest, I ESC @
            // ESC N ESC @ ESC H ESC and one more byte, is only matched, and a mismatch just goes
            // back to state 0.
            if (c != ESC) {
                state = 0;
                return;
            }
            state = 51;
            screen.clear();
            weeklyViewActive = false;
            sink_->resetFont();
            return;
        case 51: state = c == 'I' ? 52 : 0; return;
        case 52: state = c == ESC ? 53 : 0; return;
        case 53: state = c == '@' ? 54 : 0; return;
        case 54: state = c == ESC ? 55 : 0; return;
        case 55: state = c == 'N' ? 56 : 0; return;
        case 56: state = c == ESC ? 57 : 0; return;
        case 57: state = c == '@' ? 58 : 0; return;
        case 58: state = c == ESC ? 59 : 0; return;
        case 59: state = c == 'H' ? 60 : 0; return;
        case 60: state = c == ESC ? 61 : 0; return;
        case 70:
            // BS, space, BS erases the cell left of the cursor; any other byte ends the sequence.
            state = c == ' ' ? 71 : 0;
            return;
        case 71:
            if (c == BS)
                screen.eraseLeft();
            state = 0;
            return;
        case 80:
            switch (c) {
            case 'Q':
                // Every line code starts from zero values at position 0.
                lineCode = LineCode{};
                state = 82;
                return;
            case 'P':
                state = 0;
                sink_->startRecording(transport, at);
                return;
            case 'G':
                state = 81;
                return;
            case 'R':
                state = 0;
                sink_->openLog(transport);
                return;
            case 'q':
                if (transport == Transport::Tcp) {
                    // The state stays: the character after the "q" is taken as a further ESC ESC code.
                    sink_->requestDownload();
                    return;
                }
                // Over the serial line ESC ESC "q" is dropped.
                state = 0;
                return;
            default:
                state = 0;
                return;
            }
        case 81:
            if (c == '1') {
                state = 0;
                // Set before the sink call, so bytes of chunks run inside dayRecordStarted are
                // already collected.
                dayChartForwarding = true;
                sink_->dayRecordStarted();
            } else if (c == '0') {
                state = 0;
                if (dayChartForwarding) {
                    dayChartForwarding = false;
                    // Taken out before the hand-over: a record that begins while the chart is shown starts empty.
                    const QByteArray record = std::exchange(txttograph96, QByteArray());
                    sink_->dayRecordEnded(record);
                }
            } else if (c == '8') {
                // The state stays: the character after the "8" is taken as a further ESC ESC "G" code.
                weeklyViewActive = true;
                sink_->weeklyViewStarted();
            } else {
                state = 0;
            }
            return;
        case 82:
            // A space counts as digit 0; any other byte abandons the code and leaves the partial
            // values in lineCode.
            if ((c >= '0' && c <= '9') || c == ' ')
                lineDigit(c);
            else
                state = 0;
            return;
        case 90:
            // These follow ESC and byte 30 or 31: "m" turns red off or on, and any other byte is
            // dropped.
            if (c == 'm')
                screen.redTextOn = false;
            state = 0;
            return;
        case 91:
            if (c == 'm') {
                screen.redTextOn = true;
                screen.redTextShown = true;
            }
            state = 0;
            return;
        default:
            // Not reachable through the table; a state set from outside starts over.
            state = 0;
            return;
        }
    }
}

void RemoteDisplay::lineDigit(uint8_t c)
{
    // Positions 1 to 3 build X1, 4 to 6 Y1, 7 to 9 X2, 10 to 12 Y2 and 13 the mode, in decimal;
    // e.g. "5", "0", "0" give X1 = 500.
    const int16_t digit = c == ' ' ? 0 : int16_t(c - '0');
    LineCode& l = lineCode;
    ++l.position;
    const int16_t p = l.position;
    int16_t* value = p <= 3 ? &l.X1 : p <= 6 ? &l.Y1 : p <= 9 ? &l.X2 : p <= 12 ? &l.Y2 : &l.mode;
    *value = int16_t(*value * 10 + digit);
    if (p < 13)
        return;
    // Cleared before drawLine, so chunks run inside the handler start fresh.
    fields_.emulatorState = 0;
    // The pass at the end of the chunk is then a partial one and keeps the line.
    screen.changedCells = 0;
    // A copy is handed on, so a new line code started inside drawLine cannot change the values
    // being drawn.
    const LineCode line = l;
    sink_->drawLine(line);
}

} // namespace kovar
