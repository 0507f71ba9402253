// The remote-display emulator: byte scripts against the cells, the cursor, the parser state and the codes it hands
// on; the same scripts cut at every byte; random input; nested chunks from inside its handlers.
#include "RemoteDisplayHarness.h"

#include "link/DayRecordHandOver.h"
#include "shared/ModuleState.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace kovartest;
using kovar::Transport;

namespace {

// Builds the address sequence ESC = row column, with each coordinate sent as one byte offset by
// 31. For example, at(2, 3) gives ESC '=' followed by the bytes 33 and 34, and row 1 or column 1
// becomes 32, a blank.
QByteArray at(int row, int col)
{
    return QByteArray("\x1b=") + char(row + 31) + char(col + 31);
}

// Packs raw byte values into a QByteArray, so scripts can send values such as 10 or 200 that at()
// would not produce. A value above 127 lands in a char that the emulator must read as unsigned, as
// the case with 200 checks.
QByteArray codes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int c : list)
        b.append(char(c));
    return b;
}

// Two inverse marks at row 2, columns 3 and 4; the cursor back where it was.
const QByteArray kTwoMarks = QByteArray("\x1bI") + at(2, 3) + "%%\x1bx";

// One table row holds the bytes to feed, then the expected layers, cursor, parser state and
// handed-on codes. A null expectation is not checked at all, while an empty string requires that
// layer or event list to be empty.
struct ScreenCase {
    const char* name;
    QByteArray before = {}; // fed first as one chunk; its codes and passes are not looked at
    QByteArray input = {};
    const char* screen = nullptr; // layer 0 as layer() shows it
    const char* attrs = nullptr;  // layer 1
    const char* cursor = nullptr;
    int state = 0;
    // The codes handed on, "; " between them; a pass shows the cells counted, full or partial and the marked cells.
    const char* events = nullptr;
    // Both before and input are fed with this transport, so codes that differ per line (ESC ESC q,
    // the serial or tcp tag of R and P) are checked only for the one chosen here.
    Transport transport = Transport::Serial;
    // Cases with this set are skipped by the every-cut test.
    bool editorMode = false; // the result depends on where a chunk ends
};

// Helper for the pass-size cases, which need long runs of one character.
QByteArray repeated(char c, int n)
{
    return QByteArray(n, c);
}

// The table lives in a function-local static, built on the first call. The script test, the
// every-cut test and the random test all share it, and the random test draws its input pieces from
// it.
const std::vector<ScreenCase>& screenCases()
{
    static const std::vector<ScreenCase> cases = {
        // State 0.
        {.name = "text is printed at the cursor",
         .input = "Hallo",
         .screen = "01:01 Hallo",
         .attrs = "",
         .cursor = "1,6",
         .events = "pass 5 part 5"},
        {.name = "text past column 80 keeps overwriting column 80",
         .input = at(1, 78) + "ABCD",
         .screen = "01:78 ABD",
         .cursor = "1,80",
         .events = "pass 4 part 3"},
        {.name = "Chr(26) clears every cell and counts them",
         .before = "AB" + at(3, 3) + "C",
         .input = "\x1a" "X",
         .screen = "01:01 X",
         .cursor = "1,2",
         .events = "pass 2431 full 1"},
        {.name = "Chr(30) puts the cursor home",
         .before = at(4, 4),
         .input = "ABC\x1e" "X",
         .screen = "01:01 X\n04:04 ABC",
         .cursor = "1,2",
         .events = "pass 4 part 4"},
        {.name = "CR goes to column 1 of the next row, a line feed alone does nothing",
         .input = "AB\r\nC\n",
         .screen = "01:01 AB\n02:01 C",
         .cursor = "2,2"},
        {.name = "other control characters do nothing",
         .input = "A\x01\x07\x1f" "B",
         .screen = "01:01 AB",
         .cursor = "1,3"},
        {.name = "BS blank BS moves left and blanks that cell",
         .before = "ABC",
         .input = "\x08 \x08",
         .screen = "01:01 AB",
         .cursor = "1,3",
         .events = "pass 1 part 1"},
        {.name = "BS blank BS at column 1 blanks column 1",
         .before = "A\x1e",
         .input = "\x08 \x08",
         .screen = "",
         .cursor = "1,1"},
        {.name = "BS with anything but a blank: both without effect",
         .before = "AB",
         .input = "\x08xC",
         .screen = "01:01 ABC",
         .cursor = "1,4"},
        {.name = "BS blank and anything but BS: all without effect",
         .before = "AB",
         .input = "\x08 xC",
         .screen = "01:01 ABC",
         .cursor = "1,4"},
        // State 1.
        {.name = "ESC = with codes 32 and 111: row 1, column 80",
         .before = at(5, 5),
         .input = codes({27, '=', 32, 111}) + "X",
         .screen = "01:80 X",
         .cursor = "1,80"},
        {.name = "ESC = with codes 10 and 200: row 1, column 80 (codes are unsigned)",
         .before = at(5, 5),
         .input = codes({27, '=', 10, 200}) + "X",
         .screen = "01:80 X",
         .cursor = "1,80"},
        {.name = "ESC Y addresses as ESC = does",
         .input = codes({27, 'Y', 34, 40}) + "Z",
         .screen = "03:09 Z",
         .cursor = "3,10"},
        {.name = "ESC T blanks the row below, keeps its attributes and the cursor, marks without counting",
         .before = at(3, 1) + "\x1bG4WXYZ\x1bG0\x1e" + at(2, 5),
         .input = "\x1bT",
         .screen = "",
         .attrs = "03:01 IIII",
         .cursor = "2,5",
         .events = "pass 0 part 81"},
        {.name = "ESC and an unknown character: both without effect",
         .input = "\x1bzA",
         .screen = "01:01 A",
         .cursor = "1,2"},
        // Inverse mode and red text.
        {.name = "ESC G 4 switches inverse on, ESC G 0 off",
         .input = "\x1bG4AB\x1bG0C",
         .screen = "01:01 ABC",
         .attrs = "01:01 II",
         .cursor = "1,4",
         .events = "pass 3 part 3"},
        {.name = "ESC G and another character: without effect",
         .input = "\x1bGxA",
         .screen = "01:01 A",
         .attrs = ""},
        {.name = "red text on and off; a red cell written without it turns normal",
         .input = "\x1b\x1fmAB\x1b\x1em\x1eX",
         .screen = "01:01 XB",
         .attrs = "01:02 r",
         .cursor = "1,2"},
        {.name = "ESC Chr(31) with another character than m: without effect",
         .input = "\x1b\x1fxA",
         .screen = "01:01 A",
         .attrs = ""},
        {.name = "ESC G 0 then a character: the marks go (not counted), the character is handled again",
         .before = kTwoMarks,
         .input = "\x1bG0A",
         .screen = "01:01 A",
         .attrs = "",
         .events = "pass 1 part 3"},
        {.name = "ESC G 0 ESC and another character: the marks go, the character without effect",
         .before = kTwoMarks,
         .input = "\x1bG0\x1bzA",
         .screen = "01:01 A",
         .attrs = ""},
        {.name = "ESC G 0 ESC G: the marks go, on to ESC G",
         .before = kTwoMarks,
         .input = "\x1bG0\x1bG4A",
         .attrs = "01:01 I"},
        {.name = "ESC G 0 ESC .: the marks go, on to ESC .",
         .before = kTwoMarks,
         .input = "\x1bG0\x1b.xA",
         .screen = "01:01 A",
         .attrs = ""},
        // The inverse field ESC G 0 ESC = row column ESC G 4.
        {.name = "inverse field from the addressed column + 1 to before the old cursor column",
         .before = at(5, 20),
         .input = "\x1bG0" + at(5, 10) + "\x1bG4",
         .attrs = "05:11 iiiiiiiii",
         .cursor = "5,10",
         .events = "pass 9 part 9"},
        {.name = "inverse field starting below 4 with the old column above 8 starts at column 1",
         .before = at(5, 12),
         .input = "\x1bG0" + at(5, 2) + "\x1bG4",
         .attrs = "05:01 iiiiiiiiiii",
         .cursor = "5,2"},
        {.name = "inverse field starting below 4 with the old column 6 starts at column + 1",
         .before = at(5, 6),
         .input = "\x1bG0" + at(5, 1) + "\x1bG4",
         .attrs = "05:02 iiii"},
        {.name = "inverse field marks at least one cell",
         .before = at(5, 3),
         .input = "\x1bG0" + at(5, 10) + "\x1bG4",
         .attrs = "05:11 i"},
        {.name = "inverse field at column 80 stays in column 80",
         .before = at(5, 30),
         .input = "\x1bG0" + at(5, 80) + "\x1bG4",
         .attrs = "05:80 i",
         .cursor = "5,80"},
        {.name = "inverse field cut after its address: the marks go, the character again",
         .before = kTwoMarks + at(5, 5),
         .input = "\x1bG0" + at(6, 1) + "A",
         .screen = "06:01 A",
         .attrs = ""},
        {.name = "inverse field ESC and another character: the marks go, then state 1 (not 0)",
         .before = kTwoMarks,
         .input = "\x1bG0" + at(6, 1) + "\x1bx" + codes({'Y', 34, 40}) + "B",
         .screen = "03:09 B",
         .attrs = ""},
        {.name = "inverse field ESC .: the marks go, on to ESC .",
         .before = kTwoMarks,
         .input = "\x1bG0" + at(6, 1) + "\x1b.xA",
         .screen = "06:01 A",
         .attrs = ""},
        {.name = "inverse field ESC G and another character: without effect, the marks stay",
         .before = kTwoMarks,
         .input = "\x1bG0" + at(6, 1) + "\x1bGxA",
         .screen = "06:01 A",
         .attrs = "02:03 ii"},
        {.name = "inverse field ESC G 0: the marks go, on as after ESC G 0",
         .before = kTwoMarks + "\x1bG4",
         .input = "\x1bG0" + at(6, 1) + "\x1bG0A",
         .screen = "06:01 A",
         .attrs = ""},
        // ESC I.
        {.name = "ESC I paints and removes marks without moving the cursor",
         .before = at(2, 5) + "\x1bI" + at(3, 13) + "%\x1bx",
         .input = "\x1bI" + at(3, 10) + "%U( %\x1bx",
         .attrs = "03:10 iii i",
         .cursor = "2,5",
         .events = "pass 5 part 5"},
        {.name = "ESC I with another character ends the marks where the cursor is",
         .input = "\x1bI" + at(3, 10) + "%zA",
         .screen = "03:11 A",
         .attrs = "03:10 i",
         .cursor = "3,12"},
        {.name = "ESC I marks stop at column 80",
         .input = "\x1bI" + at(3, 79) + "%%%\x1bx",
         .attrs = "03:79 ii",
         .cursor = "1,1"},
        {.name = "ESC I ESC @ ESC x removes every mark, inverse text stays",
         .before = "\x1bG4" "A\x1bG0\x1e" + kTwoMarks,
         .input = "\x1bI\x1b@\x1bx",
         .attrs = "01:01 I",
         .events = "pass 0 part 2"},
        {.name = "ESC I cut early: without effect",
         .input = "\x1bIx\x1bI\x1bxA",
         .screen = "01:01 A",
         .attrs = ""},
        // Editor mode.
        {.name = "editor mode leaves one mark, at the cursor, at the end of the chunk",
         .before = kTwoMarks,
         .input = "\x1b.3\x1bI" + at(3, 10) + "%%\x1bx" + at(4, 7),
         .attrs = "04:07 i",
         .cursor = "4,7",
         .editorMode = true},
        {.name = "ESC . with another character switches the editor mode off",
         .before = "\x1b.3" + at(2, 2),
         .input = "\x1b.xA",
         .screen = "02:02 A",
         .attrs = "02:02 i",
         .cursor = "2,3",
         .editorMode = true},
        // The reset.
        {.name = "reset clears and counts, homes the cursor, ends the weekly view and uses up its rest",
         .before = "AB\x1b\x1bG8x",
         .input = "\x1b@\x1bI\x1b@\x1bN\x1b@\x1bH\x1bxC",
         .screen = "01:01 C",
         .cursor = "1,2",
         .events = "reset; pass 2431 full 1"},
        {.name = "reset cut after its start: the rest without effect",
         .before = "AB",
         .input = "\x1b@\x1bIzA",
         .screen = "01:01 A",
         .events = "reset; pass 2431 full 1"},
        {.name = "ESC @ with another character: no reset",
         .before = "AB",
         .input = "\x1b@xC",
         .screen = "01:01 ABC",
         .events = "pass 1 part 1"},
        // ESC ESC codes.
        {.name = "ESC ESC R asks for the LOG file, then state 0",
         .input = "\x1b\x1bRA",
         .screen = "01:01 A",
         .events = "R serial; pass 1 part 1"},
        {.name = "ESC ESC R over TCP/IP",
         .input = "\x1b\x1bR",
         .events = "R tcp; pass 0 part 0",
         .transport = Transport::Tcp},
        {.name = "ESC ESC P starts a recording, with the place of its P in the line's text",
         .before = "AB",
         .input = "\x1b\x1bPC",
         .screen = "01:01 ABC",
         .events = "P serial at 4; pass 1 part 1"},
        {.name = "ESC ESC P over TCP/IP starts the socket's recording",
         .input = "\x1b\x1bP",
         .events = "P tcp at 2; pass 0 part 0",
         .transport = Transport::Tcp},
        {.name = "ESC ESC q over TCP/IP asks for the download and stays in state 80",
         .input = "\x1b\x1bqG1",
         .screen = "",
         .events = "q; G1; pass 0 part 0",
         .transport = Transport::Tcp},
        {.name = "ESC ESC q on the serial line: without effect",
         .input = "\x1b\x1bqG1",
         .screen = "01:01 G1",
         .events = "pass 2 part 2"},
        {.name = "ESC ESC and another character: without effect",
         .input = "\x1b\x1bzA",
         .screen = "01:01 A"},
        {.name = "a day record runs from after G 1 up to the closing G 0, and is shown on the screen too",
         .input = "\x1b\x1bG1ab\r\x1b\x1bG0",
         .screen = "01:01 ab",
         .cursor = "2,1",
         .events = "G1; record ab<13><27><27>G0; pass 2 part 2"},
        {.name = "ESC ESC G 0 without a record: without effect",
         .input = "\x1b\x1bG0A",
         .screen = "01:01 A",
         .events = "pass 1 part 1"},
        {.name = "G 8 then 1: weekly view, then a day record",
         .input = "\x1b\x1bG81",
         .events = "G8; G1; pass 0 part 0; week"},
        {.name = "G 8 then A: weekly view, the A without effect",
         .input = "\x1b\x1bG8A",
         .screen = "",
         .events = "G8; pass 0 part 0; week"},
        {.name = "ESC ESC G and another character: without effect",
         .input = "\x1b\x1bGxA",
         .screen = "01:01 A"},
        {.name = "line code: blanks read as 0, the count goes to 0, so the pass stays partial",
         .input = "ABC\x1b\x1bQ1 02003004001D",
         .screen = "01:01 ABCD",
         .events = "line 100,200,300,400,1; pass 1 part 4"},
        {.name = "line code cut by another character: abandoned",
         .input = "\x1b\x1bQ12xA",
         .screen = "01:01 A",
         .events = "pass 1 part 1"},
        // Passes and scrolling.
        {.name = "150 written cells give a partial pass",
         .input = repeated('x', 80) + "\r" + repeated('y', 70),
         .cursor = "2,71",
         .events = "pass 150 part 150"},
        {.name = "151 written cells give a full pass",
         .input = repeated('x', 80) + "\r" + repeated('y', 71),
         .events = "pass 151 full 151"},
        {.name = "CR on row 28 moves rows 5 to 28 up to 0 to 23, blanks 24 to 29, cursor to row 24",
         .before = at(5, 1) + "FIVE" + at(6, 1) + "\x1bG4SIX\x1bG0\x1e" + at(24, 1) + "TWENTYFOUR\r\r\rROW27\rROW28",
         .input = "\rX",
         .screen = "00:01 FIVE\n01:01 SIX\n19:01 TWENTYFOUR\n22:01 ROW27\n23:01 ROW28\n24:01 X",
         .attrs = "01:01 III",
         .cursor = "24,2",
         .events = "pass 2431 full 1"},
    };
    // Returns the same vector each time, so the random test's lambda can index into it for the
    // whole run.
    return cases;
}

// For each case, a fresh emulator takes before, forgets the codes it produced, then takes input as
// one chunk. Only the checks with an expectation run, except the parser state, which is always
// compared.
TEST(RemoteDisplayScripts, BytesGiveCellsCursorStateAndCodes)
{
    for (const ScreenCase& c : screenCases()) {
        SCOPED_TRACE(c.name);
        Emulator e;
        e.feed(c.before, c.transport);
        e.sink.events.clear();
        e.feed(c.input, c.transport);
        if (c.screen) {
            EXPECT_EQ(layer(e.display.screen, 0), c.screen);
        }
        if (c.attrs) {
            EXPECT_EQ(layer(e.display.screen, 1), c.attrs);
        }
        if (c.cursor) {
            EXPECT_EQ(cursorOf(e.fields), c.cursor);
        }
        // No case in the table sets state, so every script must bring the parser back to state 0
        // by its last byte.
        EXPECT_EQ(e.fields.emulatorState, c.state);
        if (c.events) {
            EXPECT_EQ(e.sink.joined(), c.events);
        }
    }
}

// What must not depend on where the line cut the bytes.
struct Outcome {
    std::string screen;
    std::string attrs;
    std::string cursor;
    int state;
    std::string events;
    // The defaulted comparison covers all five fields, so one differing cell, cursor, state or
    // event fails the cut.
    bool operator==(const Outcome&) const = default;
    // Lets googletest print a failing Outcome as its layers, cursor, state and events, one per
    // line.
    friend void PrintTo(const Outcome& o, std::ostream* os)
    {
        *os << "\n" << o.screen << "\nattrs " << o.attrs << "\ncursor " << o.cursor << " state " << o.state
            << "\n" << o.events;
    }
};

// Replays a case with its input split into the given chunks and collects everything that must not
// depend on the split.
Outcome run(const ScreenCase& c, const QList<QByteArray>& chunks)
{
    Emulator e;
    // The sink adds a pass after each feed, so a split input produces more passes than the same
    // bytes in one chunk. Leaving them out keeps the outcomes comparable.
    e.sink.withPasses = false;
    e.feed(c.before, c.transport);
    e.sink.events.clear();
    for (const QByteArray& chunk : chunks)
        e.feed(chunk, c.transport);
    return {layer(e.display.screen, 0), layer(e.display.screen, 1), cursorOf(e.fields), e.fields.emulatorState,
            e.sink.joined()};
}

// Each case is checked against its whole-chunk outcome in two ways: every split into two non-empty
// chunks, and one byte per chunk. For example, a 5-byte input gives cuts 1 to 4, plus 5
// single-byte chunks.
TEST(RemoteDisplayScripts, EveryCutGivesTheSameScreenAsTheWholeChunk)
{
    for (const ScreenCase& c : screenCases()) {
        // Editor mode leaves a mark at the cursor when a chunk ends, so a split adds marks to the
        // attribute layer.
        if (c.editorMode)
            continue;
        SCOPED_TRACE(c.name);
        const Outcome whole = run(c, {c.input});
        // Starting at 1 and stopping before size keeps both halves non-empty. An input of 0 or 1
        // bytes runs no cut at all.
        for (qsizetype cut = 1; cut < c.input.size(); ++cut)
            EXPECT_EQ(run(c, {c.input.left(cut), c.input.mid(cut)}), whole) << "cut at " << cut;
        QList<QByteArray> bytes;
        for (char b : c.input)
            bytes.append(QByteArray(1, b));
        EXPECT_EQ(run(c, bytes), whole) << "byte by byte";
    }
}

// Runs 30000 random chunks on each transport. After every chunk it requires a listed parser state,
// a cursor inside the screen, and no cells left counted.
TEST(RemoteDisplayScripts, RandomInputKeepsCursorAndStateInRange)
{
    // Every state the parser may rest in between chunks; a state outside this set fails at once.
    const std::set<int> states = {0,  1,  2,  3,  10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 30, 31, 40,
                                  50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 70, 71, 80, 81, 82, 90, 91};
    // Pieces of the scripts above, cut anywhere, with random bytes among them: the input walks deep into the
    // sequences, and every chunk ends somewhere else.
    std::mt19937 random(20240517);
    // A piece is a run of 0 to 23 bytes from a randomly chosen case's input, starting anywhere in
    // it.
    auto piece = [&] {
        const QByteArray& script = screenCases()[random() % screenCases().size()].input;
        // The modulo over size + 1 lets from equal the size, which gives an empty piece. mid()
        // also clips a length that runs past the end.
        const qsizetype from = qsizetype(random() % (script.size() + 1));
        return script.mid(from, qsizetype(random() % 24));
    };
    // Both transports are run, since ESC ESC q leads on only over TCP/IP (on the serial line it is
    // without effect), and so only then reaches the states behind it.
    for (Transport t : {Transport::Serial, Transport::Tcp}) {
        Emulator e;
        e.sink.withPasses = false;
        std::set<int> seen;
        for (int chunk = 0; chunk < 30000; ++chunk) {
            QByteArray bytes = piece();
            // In about one chunk of three, a single random byte from 0 to 255 is inserted at any
            // place, the end included, to break sequences mid-way.
            if (random() % 3 == 0)
                bytes.insert(qsizetype(random() % (bytes.size() + 1)), char(random() % 256));
            e.feed(bytes, t);
            // ASSERT ends the loop at the first bad chunk, so the printed value is the first state
            // outside the set.
            ASSERT_TRUE(states.count(e.fields.emulatorState)) << e.fields.emulatorState;
            seen.insert(e.fields.emulatorState);
            ASSERT_GE(e.fields.cursorRow, 1);
            ASSERT_LE(e.fields.cursorRow, kovar::kLastCursorRow);
            ASSERT_GE(e.fields.cursorCol, 1);
            ASSERT_LE(e.fields.cursorCol, kovar::kLastColumn);
            // Whatever the chunk, the changed-cell count must be back at 0 when feed returns.
            ASSERT_EQ(e.display.screen.changedCells, 0);
        }
        // The input got deep into the sequences, not only through the first states.
        EXPECT_GE(seen.size(), 30u);
    }
}

// Scrolling moves characters and attributes of every column; the redraw marks stay with their cells.
TEST(RemoteDisplayScripts, ScrollMovesCharactersAndAttributesNotMarks)
{
    // The screen is built on these fields, and the scroll below reads and moves the cursor row
    // through them.
    kovar::LinkFields fields;
    kovar::RemoteScreen screen(fields);
    for (int col = 0; col < kovar::kScreenColumns; ++col)
        for (int row = 0; row < kovar::kScreenRows; ++row) {
            // Characters cycle through A to Z along both axes, so a cell's content hints at where
            // it came from.
            screen.cells[col][row].ch = char('A' + (col + row) % 26);
            // The attribute cycles through I, i, r and blank; for example, column 0, row 1 gives
            // index 1, so 'i'.
            screen.setAttribute(col, row, "Iir "[(col * 7 + row) % 4]);
            // Marks go where col + 2 * row is a multiple of 5, e.g. (0,0), (3,1) and (1,2).
            if ((col + 2 * row) % 5 == 0)
                screen.mark(col, row);
        }
    // A full copy of the buffer before scrolling, used to look up each cell's source.
    const kovar::ScreenBuffer before = screen.cells;
    // With the cursor on row 29, the scroll shifts everything up by 5 rows, which brings the
    // cursor to row 24 as checked below.
    fields.cursorRow = 29;
    screen.scrollIfBelowLastRow();
    EXPECT_EQ(fields.cursorRow, 24);
    EXPECT_EQ(screen.changedCells, 2430);
    for (int col = 0; col < kovar::kScreenColumns; ++col)
        for (int row = 0; row < kovar::kScreenRows; ++row) {
            const kovar::ScreenCell& now = screen.cells[col][row];
            // Rows 0 to 23 must hold what row + 5 held before; rows 24 to 29 must be blank, with a
            // blank attribute.
            const bool moved = row < 24;
            ASSERT_EQ(now.ch, moved ? before[col][row + 5].ch : ' ') << col << "," << row;
            ASSERT_EQ(now.attr, moved ? before[col][row + 5].attr : ' ') << col << "," << row;
            // The redraw marks stay on the same coordinates; the scroll does not move them.
            ASSERT_EQ(screen.isMarked(col, row), (col + 2 * row) % 5 == 0) << col << "," << row;
        }
    // The inverse marks moved with their cells: clearing them finds exactly the moved ones.
    screen.clearMarks();
    // With the redraw marks cleared first, every mark left after this call comes from it. The test
    // expects one mark for each cell whose attribute is i after the scroll.
    screen.ClearInverseMarks();
    int marked = 0;
    // row + 5 maps a marked cell back to the cell it came from before the scroll.
    screen.forEachMarked([&](int col, int row) {
        EXPECT_EQ(before[col][row + 5].attr, 'i') << col << "," << row;
        ++marked;
    });
    // Counts the i attributes in source rows 5 to 28, the rows that landed on rows 0 to 23.
    int expected = 0;
    for (int col = 0; col < kovar::kScreenColumns; ++col)
        for (int row = 5; row <= 28; ++row)
            expected += before[col][row].attr == 'i';
    EXPECT_EQ(marked, expected);
}

// A chunk that arrives while the LOG dialog is open runs through the emulator inside the first call; the first call
// then goes on with the rest of its own chunk from where the nested one left the cursor.
TEST(RemoteDisplayNesting, AChunkInsideTheLogDialogThenTheRestOfTheOuterChunk)
{
    Emulator e;
    // The hook runs while the R code is handed on. It feeds a second chunk from inside the first
    // call, as an open dialog's event loop would.
    e.sink.onLog = [&] {
        // Clearing the hook first makes it fire only once, even if the nested chunk handed on R
        // again.
        e.sink.onLog = nullptr;
        // Addresses row 1, column 6 and writes 56 there, which leaves the cursor at column 8 for
        // the rest of the outer chunk.
        e.feed(at(1, 6) + "56");
    };
    e.feed("12\x1b\x1bR34");
    // 1 and 2 land in columns 1 and 2, the nested 56 in columns 6 and 7, and the outer 34 right
    // after in columns 8 and 9, with blanks between.
    EXPECT_EQ(layer(e.display.screen, 0), "01:01 12   5634");
    // The nested pass comes first and counts 4 cells: the outer call's 1 and 2 as well as its own
    // 5 and 6. The outer pass then counts only 3 and 4.
    EXPECT_EQ(e.sink.joined(), "R serial; pass 4 part 4; pass 2 part 2");
}

// The day chart: a window double that runs chunks through the emulator while it is shown, as the event loop does.
class ChartDouble : public kovar::DayChartWindow {
public:
    // Keeps each record in readable form, end mark included, so records can be compared as text.
    void setRecord(const QByteArray& record) override { records << sim::Recorder::readable(record); }
    // Counts the showing and checks that the shared state flags the chart as shown. It then feeds
    // the queued chunks from inside and closes with a fixed key.
    std::optional<kovar::DayChartKey> showModal() override
    {
        ++showings;
        EXPECT_TRUE(kovar::moduleState().dayChartShown);
        // Taking the queue empties it before feeding, so a showing started by these nested chunks
        // finds nothing left to feed.
        const QList<QByteArray> chunks = std::exchange(whileShown, {});
        for (const QByteArray& chunk : chunks)
            emulator->feed(chunk);
        // The key returned here is what the tests later find replayed and stored in the module
        // state.
        return kovar::DayChartKey{40, 0};
    }
    // Set by ChartedEmulator, so showModal feeds the same emulator whose record is being shown.
    Emulator* emulator = nullptr;
    // Chunks to run during the next showing; each showing uses them all up.
    QList<QByteArray> whileShown;
    QStringList records;
    int showings = 0;
};

// An emulator whose day records go through the hand-over to a chart double; the global state is reset around it,
// also when a test ends early.
struct ChartedEmulator {
    // Starts from an empty module state and makes the provider hand out this chart. It then sends
    // every finished day record from the emulator to the hand-over.
    ChartedEmulator()
    {
        kovar::moduleState() = {};
        chart.emulator = &e;
        // The provider returns a pointer into this object, which is why copying is deleted below.
        kovar::dayChartWindowProvider() = [this] { return &chart; };
        e.sink.onRecord = [this](const QByteArray& record) { handOver.handOver(record); };
    }
    // Clears the provider so that no later test reaches this destroyed chart through it.
    ~ChartedEmulator()
    {
        kovar::dayChartWindowProvider() = {};
        kovar::moduleState() = {};
    }
    // The lambdas hold this and the chart holds &e, so a copy would still point into the original.
    ChartedEmulator(const ChartedEmulator&) = delete;
    ChartedEmulator& operator=(const ChartedEmulator&) = delete;

    Emulator e;
    ChartDouble chart;
    kovar::DayRecordHandOver handOver;
};

TEST(RemoteDisplayNesting, ARecordEndingWhileTheChartIsShownReplacesItAndReplaysNoKey)
{
    ChartedEmulator charted;
    Emulator& e = charted.e;
    ChartDouble& chart = charted.chart;
    QList<std::pair<int, int>> replayed;
    // Collects each key the hand-over replays, as code and shift.
    charted.handOver.setKeyReplay([&](int16_t code, int16_t shift) { replayed.append({code, shift}); });

    // While the first record is shown: a second whole record, then the start of a third, which the outer chunk
    // finishes after the showing.
    chart.whileShown = {"\x1b\x1bG1two\x1b\x1bG0", "\x1b\x1bG1thr"};
    // "one" closes and is shown. Inside that showing, "two" arrives whole and a third record opens
    // with "thr". Back in the outer chunk, "ee" continues it into "three", the next G0 closes it
    // for a second showing, and X is printed.
    e.feed("\x1b\x1bG1one\x1b\x1bG0ee\x1b\x1bG0X");

    // Each record keeps its closing ESC ESC G 0 in the text given to the chart.
    EXPECT_EQ(chart.records.join(QStringLiteral(" | ")).toStdString(),
              "one<27><27>G0 | two<27><27>G0 | three<27><27>G0");
    // The first showing and, once it ended, the third record's own.
    EXPECT_EQ(chart.showings, 2);
    // One replayed key per showing; the record "two", which ended while the chart was up, adds
    // none.
    EXPECT_EQ(replayed, (QList<std::pair<int, int>>{{40, 0}, {40, 0}}));
    // The shown flag is off again once both showings have ended.
    EXPECT_FALSE(kovar::moduleState().dayChartShown);
    EXPECT_EQ(kovar::moduleState().dayChartKeyCode, 40);
    // The record buffer is empty again after the last end mark.
    EXPECT_TRUE(e.display.txttograph96.isEmpty());
    // The outer chunk went on after its showing: its last character is on the screen.
    EXPECT_EQ(e.display.screen.cell(e.fields.cursorCol - 1, e.fields.cursorRow).ch, 'X');
}

// A record whose end mark does not come for 10 MB keeps only its front; its end mark is still found, and the next
// whole record is shown as sent.
TEST(RemoteDisplayNesting, ARecordWithoutItsEndStaysBoundedAndTheNextIsShown)
{
    ChartedEmulator charted;
    Emulator& e = charted.e;
    ChartDouble& chart = charted.chart;

    // A 719-byte front of repeating digits 0 to 9, so its start can be recognised after the long
    // run.
    QByteArray front(719, ' ');
    for (qsizetype i = 0; i < front.size(); ++i)
        front[i] = char('0' + i % 10);
    e.feed("\x1b\x1bG1" + front);
    // 2500 chunks of 4000 plain bytes, 10,000,000 bytes in all, arrive with no end mark.
    const QByteArray text(4000, 'x');
    qsizetype largest = 0;
    for (int i = 0; i < 10 * 1000 * 1000 / 4000; ++i) {
        e.feed(text);
        // Tracks the buffer's peak size across all chunks.
        largest = std::max(largest, e.display.txttograph96.size());
    }
    // The buffer reaches its cap and never goes past it.
    EXPECT_EQ(largest, kovar::RemoteDisplay::kDayRecordKept);
    // The end mark is still recognised after the long run and hands over the kept front.
    e.feed("\x1b\x1bG0");
    ASSERT_EQ(chart.records.size(), 1);
    EXPECT_TRUE(chart.records[0].startsWith(QString::fromLatin1(front)));

    // A record sent whole afterwards must come through unchanged, including its end mark.
    const QByteArray next = QByteArray(719, '7');
    e.feed("\x1b\x1bG1" + next + "\x1b\x1bG0");
    ASSERT_EQ(chart.records.size(), 2);
    EXPECT_EQ(chart.records[1], sim::Recorder::readable(next + "\x1b\x1bG0"));
    // One showing for the cut-down record and one for this one.
    EXPECT_EQ(chart.showings, 2);
    EXPECT_TRUE(e.display.txttograph96.isEmpty());
}

TEST(RemoteDisplayNesting, WithoutAChartWindowTheRecordIsDropped)
{
    // Starts from an empty module state, so no flag left by an earlier test counts.
    kovar::moduleState() = {};
    // No provider is set, so the hand-over has no window in which to show the record.
    kovar::dayChartWindowProvider() = {};
    kovar::DayRecordHandOver handOver;
    int replays = 0;
    handOver.setKeyReplay([&](int16_t, int16_t) { ++replays; });
    // The record is complete with its end mark, yet it must be dropped: no key replayed and no
    // shown flag set.
    handOver.handOver("rec\x1b\x1bG0");
    EXPECT_EQ(replays, 0);
    EXPECT_FALSE(kovar::moduleState().dayChartShown);
}

} // namespace
