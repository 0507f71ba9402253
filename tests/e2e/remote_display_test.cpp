// The controller drives the remote display through the main window's real serial port and socket: screens, the LOG
// request, the download request, a line and day records.
#include "support/LinkedFrameFixture.h"
#include "support/RemoteScreenText.h"

#include "controller-sim/ScreenWriter.h"
#include "link/DayRecordHandOver.h"
#include "platform/Numbers.h"

#include <QAction>
#include <QEventLoop>

using kovartest::LinkedFrameTest;
using kovartest::waitUntil;
using sim::ScreenWriter;

namespace {

enum class Line { Serial, Tcp };

std::string lineName(Line l)
{
    return l == Line::Serial ? "Serial" : "Tcp";
}

class RemoteDisplayTest : public LinkedFrameTest {
protected:
    // The window with its port open (and its socket connected for TCP/IP), the remote display on.
    frmTerminal& startRemote(Line line)
    {
        EXPECT_TRUE(startWithPortOpen());
        if (line == Line::Tcp) {
            EXPECT_TRUE(connectSocket());
        }
        window->tbrButton(QStringLiteral("bildumschalt"))->trigger();
        EXPECT_TRUE(window->link.fields.remoteActive());
        return *window;
    }

    void send(Line line, const QByteArray& bytes, const sim::Cut& cut = sim::Cut::none())
    {
        if (line == Line::Serial)
            pty.send(bytes, cut);
        else
            plant.send(bytes, cut);
    }

    QByteArray sent(Line line) { return line == Line::Serial ? sentOnSerial() : sentOnTcp(); }

    char cell(int col, int row) const { return window->screenBuffer[col][row].ch; }
};

struct ScreenCase {
    Line line;
    bool byteByByte;
};

class ScriptedScreenTest : public RemoteDisplayTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScriptedScreenTest, ReachesTheScreenBufferExactly)
{
    const ScreenCase c = GetParam();
    frmTerminal& w = startRemote(c.line);
    const sim::Cut cut = c.byteByByte ? sim::Cut::bytes(1) : sim::Cut::none();

    ScreenWriter screen;
    screen.clearScreen()
        .moveTo(1, 1)
        .text(" Ende: <E>      Invers: <I>             ")
        .text(QByteArray("Heizzentrale Nord").leftJustified(40, ' '))
        .moveTo(3, 2).text("Vorlauf").moveTo(3, 20).text("55,0 Grad")
        .moveTo(4, 2).text("Brenner").moveTo(4, 20).red(true).text("STOERUNG").red(false)
        .moveTo(5, 2).text("Betrieb").moveTo(5, 20).inverse(true).text("AUTO").inverse(false)
        .moveTo(6, 2).text("Sollwert").moveTo(6, 28).inverseField(6, 19)
        .moveTo(2, 70).text("#");
    send(c.line, screen, cut);
    ASSERT_TRUE(waitUntil([&] { return cell(70, 2) == '#'; }));
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 0),
              "01:02 Ende: <E>      Invers: <I>             Heizzentrale Nord\n"
              "02:70 #\n"
              "03:02 Vorlauf           55,0 Grad\n"
              "04:02 Brenner           STOERUNG\n"
              "05:02 Betrieb           AUTO\n"
              "06:02 Sollwert");
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 1), "04:20 rrrrrrrr\n05:20 IIII\n06:20 iiiiiiii");

    // Five more lines from row 24: the CR on row 28 moves rows 5 to 28 up to rows 0 to 23.
    ScreenWriter more;
    more.moveTo(24, 1).text("Zeile 24");
    for (int row = 25; row <= 28; ++row)
        more.cr().text("Zeile " + QByteArray::number(row));
    more.cr().text("Ende");
    send(c.line, more, cut);
    ASSERT_TRUE(waitUntil([&] { return cell(4, 24) == 'e'; }));
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 0),
              "00:02 Betrieb           AUTO\n"
              "01:02 Sollwert\n"
              "19:01 Zeile 24\n"
              "20:01 Zeile 25\n"
              "21:01 Zeile 26\n"
              "22:01 Zeile 27\n"
              "23:01 Zeile 28\n"
              "24:01 Ende");
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 1), "00:20 IIII\n01:20 iiiiiiii");
    EXPECT_EQ(kovartest::cursorOf(w.link.fields), "24,5");
    // Drawn: after the scroll's full pass the "E" of row 24, column 1 shows on the surface.
    int drawn = 0;
    for (int y = 24 * w.cellHeight; y < 25 * w.cellHeight; ++y)
        for (int x = w.cellWidth; x < 2 * w.cellWidth; ++x)
            drawn += (w.picture1Image.image().pixel(x, y) | 0xff000000u) != (w.picture1Image.background() | 0xff000000u);
    EXPECT_GT(drawn, 5);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptedScreenTest,
                         ::testing::Values(ScreenCase{Line::Serial, false}, ScreenCase{Line::Serial, true},
                                           ScreenCase{Line::Tcp, false}, ScreenCase{Line::Tcp, true}),
                         [](const auto& info) {
                             return lineName(info.param.line) + (info.param.byteByByte ? "ByteByByte" : "Whole");
                         });

class LineTest : public RemoteDisplayTest, public ::testing::WithParamInterface<Line> {};

// ESC ESC "R" with the dialog cancelled: the controller gets its CR all the same, once; only over TCP/IP does it
// go through the send routine and so into the test window.
TEST_P(LineTest, LogRequestAnswersOneCr)
{
    const Line line = GetParam();
    frmTerminal& w = startRemote(line);
    w.testwindow->trigger();
    dialogs->expectFile(QStringLiteral("LOG-Datei öffnen"), QString());
    send(line, ScreenWriter().openLog().text("x"));
    ASSERT_TRUE(waitUntil([&] { return cell(1, 1) == 'x'; }));
    EXPECT_EQ(sent(line), "\r");
    EXPECT_FALSE(w.link.log.isOpen());
    EXPECT_EQ(w.link.txttest10.text().contains(QStringLiteral("out: 13\r\n")), line == Line::Tcp);
}

// A second ESC ESC "R" while the LOG dialog is open opens no second dialog; its CR is sent all the same.
TEST_P(LineTest, NestedLogRequestOpensNoSecondDialogButSendsItsCr)
{
    const Line line = GetParam();
    startRemote(line);
    sim::Recorder& recorder = line == Line::Serial ? serialSent : tcpSent;
    bool secondSent = false;
    platform::ScriptedDialogs::Expectation dialog;
    dialog.kind = platform::ScriptedDialogs::Kind::File;
    dialog.text = QStringLiteral("LOG-Datei öffnen");
    dialog.cancel = true;
    dialog.answerWhen = [&] {
        if (!secondSent) {
            secondSent = true;
            send(line, ScreenWriter().openLog().text("y"));
        }
        return recorder.contains("\r");
    };
    dialogs->expect(dialog);
    send(line, ScreenWriter().openLog().text("x"));
    ASSERT_TRUE(waitUntil([&] { return cell(1, 1) == 'y' && cell(2, 1) == 'x'; }));
    EXPECT_EQ(sent(line), "\r\r");
    EXPECT_EQ(dialogs->shown().size(), 1);
}

// ESC ESC "q": on the serial line without effect (the "G1" after it is text); over TCP/IP the download is asked
// for and the parser stays, so that "G" "1" starts a day record.
TEST_P(LineTest, DownloadRequestOnlyOverTcp)
{
    const Line line = GetParam();
    frmTerminal& w = startRemote(line);
    // The request opens the evaluation window, which finds no phone-book entry selected and closes again.
    if (line == Line::Tcp)
        dialogs->expectMessage(QStringLiteral("Bitte zuerst Eintrag im Telefonbuch auswählen!"), platform::MsgResult::OK);
    send(line, ScreenWriter().requestDownload().text("G1").moveTo(2, 2).text("y"));
    ASSERT_TRUE(waitUntil([&] { return cell(2, 2) == 'y'; }));
    if (line == Line::Serial) {
        EXPECT_FALSE(kovar::moduleState().graphicsRequested);
        EXPECT_FALSE(w.display.dayChartForwarding);
        EXPECT_EQ(kovartest::layer(w.screenBuffer, 0), "01:01 G1\n02:02 y");
    } else {
        EXPECT_TRUE(kovar::moduleState().graphicsRequested);
        EXPECT_TRUE(w.display.dayChartForwarding);
        EXPECT_EQ(kovartest::layer(w.screenBuffer, 0), "02:02 y");
    }
}

// A line code cut in two chunks is drawn at its 13th digit: two points that coincide give three pixels in the text
// colour at x = Round(1.2 W), y = Round(1.1 H) - 1 .. + 1.
TEST_P(LineTest, LineCodeCutInTwoChunks)
{
    const Line line = GetParam();
    frmTerminal& w = startRemote(line);
    const QByteArray code = ScreenWriter().line(0, 0, 0, 0, 1);
    send(line, code, sim::Cut::at({7}, 50));
    const int x = int(platform::roundHalfEven(w.cellWidth * 1.2));
    const int y = int(platform::roundHalfEven(w.cellHeight * 1.1));
    const QRgb text = w.picture1Image.textColour() | 0xff000000u;
    auto pixel = [&](int px, int py) { return w.picture1Image.image().pixel(px, py) | 0xff000000u; };
    ASSERT_TRUE(waitUntil([&] { return pixel(x, y) == text; }));
    EXPECT_EQ(pixel(x, y - 1), text);
    EXPECT_EQ(pixel(x, y + 1), text);
    EXPECT_NE(pixel(x, y - 2), text);
    EXPECT_NE(pixel(x, y + 2), text);
    EXPECT_NE(pixel(x + 1, y), text);
    EXPECT_EQ(w.link.fields.emulatorState, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest, ::testing::Values(Line::Serial, Line::Tcp),
                         [](const auto& info) { return lineName(info.param); });

// The chart window as a double: it shows modally (a nested event loop, so chunks keep arriving) until it has been
// given a second record, then a key closes it.
class ChartWindow : public kovar::DayChartWindow {
public:
    void setRecord(const QByteArray& record) override { records.append(record); }
    std::optional<kovar::DayChartKey> showModal() override
    {
        ++showings;
        shownWith = kovar::moduleState().dayChartShown;
        if (whileShown)
            whileShown();
        waitUntil([&] { return records.size() >= 2; });
        return kovar::DayChartKey{40, 0}; // Down
    }
    std::function<void()> whileShown;
    bool shownWith = false;
    QList<QByteArray> records;
    int showings = 0;
};

// The key that closed the chart is handled as pressed in the terminal: Down goes to the controller as Chr(10), once.
TEST_F(RemoteDisplayTest, SecondDayRecordWhileTheChartIsShownReplacesItAndOneKeyIsReplayed)
{
    frmTerminal& w = startRemote(Line::Serial);
    ChartWindow chart;
    kovar::dayChartWindowProvider() = [&] { return &chart; };

    // The second record comes while the first is shown, cut in three chunks.
    chart.whileShown = [&] { send(Line::Serial, ScreenWriter().dayRecord("Tag 2"), sim::Cut::at({3, 9})); };
    send(Line::Serial, ScreenWriter().dayRecord("Tag 1"));
    ASSERT_TRUE(waitUntil([&] { return serialSent.contains("\n"); }));
    EXPECT_EQ(sent(Line::Serial), QByteArray("\n"));

    EXPECT_EQ(chart.showings, 1);
    EXPECT_TRUE(chart.shownWith);
    ASSERT_EQ(chart.records.size(), 2);
    EXPECT_EQ(chart.records[0], "Tag 1\x1b\x1bG0");
    EXPECT_EQ(chart.records[1], "Tag 2\x1b\x1bG0");
    EXPECT_FALSE(kovar::moduleState().dayChartShown);
    EXPECT_TRUE(w.txttograph96.isEmpty());
    kovar::dayChartWindowProvider() = {};
}

// Pictures narrower than 80 cells: the 800 x 600 screen, and 1280 x 800 with the widest character spacing or the
// remote font at 18 pt. Full lines (inverse every other row), marked cells, a blanked row and a box of line codes out
// to column 80: the display goes on, and every cell that fits is drawn.
struct NarrowCase {
    const char* label;
    QSize screen;
    const char* spacing; // typed into the spacing dialog, or nothing
    double fontSize;     // 0: as it is
};

class NarrowPictureTest : public RemoteDisplayTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowPictureTest, ShowsTheCellsThatFitAndGoesOn)
{
    const NarrowCase c = GetParam();
    platform::setScreenSize(c.screen);
    frmTerminal& w = startRemote(Line::Serial);
    if (c.spacing) {
        dialogs->expectInput(QStringLiteral("Wert für Zeichenabstand Fernbedienung eingeben: (0,75 - 1,25)"),
                             QString::fromLatin1(c.spacing));
        w.mnuzeiabst->trigger();
    }
    if (c.fontSize > 0)
        w.setRemoteFontSize(c.fontSize);
    const QImage& picture = w.picture1Image.image();
    // The columns whose cells lie wholly in the picture (cell c begins at c x W).
    const int fitting = picture.width() / w.cellWidth - 1;
    ASSERT_LT(fitting, 80) << "the picture holds every column";
    ASSERT_GE(fitting, 20);

    ScreenWriter screen;
    screen.clearScreen();
    for (int row = 1; row <= 24; ++row)
        screen.moveTo(row, 1).inverse(row % 2 == 0).text(QByteArray(80, 'A' + row % 26)).inverse(false);
    screen.markCells(3, 1, QByteArray(80, 'U')).moveTo(5, 1).blankRowBelow();
    screen.line(0, 0, 1975, 0, 1).line(1975, 0, 1975, 1400, 1).line(1975, 1400, 0, 1400, 1).line(0, 1400, 0, 0, 1);
    // The full lines once more, drawn cell by cell over what stands.
    for (int row = 1; row <= 24; ++row)
        screen.moveTo(row, 1).text(QByteArray(80, 'a' + row % 26));
    screen.moveTo(1, 1).text("#");
    send(Line::Serial, screen);
    ASSERT_TRUE(waitUntil([&] { return cell(1, 1) == '#'; }));
    EXPECT_EQ(cell(80, 24), 'a' + 24 % 26);

    // Row 2's last fitting cell and its first one show their characters.
    const auto drawn = [&](int col, int row) {
        int n = 0;
        for (int y = row * w.cellHeight; y < (row + 1) * w.cellHeight && y < picture.height(); ++y)
            for (int x = col * w.cellWidth; x < (col + 1) * w.cellWidth; ++x)
                n += (picture.pixel(x, y) | 0xff000000u) != (w.picture1Image.background() | 0xff000000u);
        return n;
    };
    EXPECT_GT(drawn(1, 2), 0);
    EXPECT_GT(drawn(fitting, 2), 0);

    // The display goes on.
    send(Line::Serial, ScreenWriter().moveTo(2, 80).text("!").moveTo(1, 2).text("#"));
    ASSERT_TRUE(waitUntil([&] { return cell(2, 1) == '#'; }));
    EXPECT_EQ(cell(80, 2), '!');
    EXPECT_TRUE(w.link.fields.remoteActive());
}

INSTANTIATE_TEST_SUITE_P(Screens, NarrowPictureTest,
                         ::testing::Values(NarrowCase{"Screen800x600", {800, 600}, nullptr, 0},
                                           NarrowCase{"Spacing125", {1280, 800}, "1,25", 0},
                                           NarrowCase{"Font18pt", {1280, 800}, nullptr, 18}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
