/*
 * Tests how received controller text is edited into the terminal window and the LOG: backspaces,
 * line breaks, time stamps, the line's output switch, the 550000-character limit of the windows,
 * and that cutting the same text into chunks anywhere gives the same result. Parameter rows give
 * the window before a call, the chunk and the switches, and the expected window and LOG bytes. A
 * last test checks that the widget mirroring a text model shows the model's text after every kind
 * of edit, whether hidden or shown.
 */
#include "support/ConnectionMoves.h"
#include "LinkFixture.h"

#include "link/TextBoxView.h"
#include "platform/Text.h"

#include <QPlainTextEdit>

#include <functional>

using namespace kovartest;
using kovar::Transport;

namespace {

// The fixed arrival time, which each time stamp shows as 14:05:09.
const QDateTime kArrival(QDate(2024, 5, 17), QTime(14, 5, 9));

struct ShowCase {
    const char* name;
    QString window;       // the window's text before the call
    QByteArray chunk;
    bool timeStamps;
    bool outputOn;
    QString expectWindow;
    QByteArray expectLog; // what this routine writes to the open LOG file
};

class ShowTerminalTextTest : public LinkTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowTerminalTextTest, EditsShowsAndLogs)
{
    const ShowCase& c = GetParam();
    // The LOG is opened first so that fileBytes returns only what this one call wrote.
    openLog();
    platform::Clock::set(kArrival);
    link.txtterm.setText(c.window);
    link.fields.timeStamps = c.timeStamps;
    // The switch of the line the text came on decides; the other line's is set the other way.
    kovartest::switchOutputOff(link.fields.lines.on(c.outputOn ? Transport::Serial : Transport::Tcp));

    link.output.ShowTerminalText(c.chunk, Transport::Tcp);

    EXPECT_EQ(link.txtterm.text(), c.expectWindow);
    // After each call the caret stands at the end of the window.
    EXPECT_EQ(link.txtterm.selStart(), link.txtterm.length());
    EXPECT_EQ(fileBytes(), c.expectLog);
}

// A two-character window, so the tables can show how many window characters a backspace removes.
const QString W = QStringLiteral("12");

// With stamps off this routine writes nothing to the LOG. Leading backspaces erase at most one
// window character ("\b\b\bx" on "12" gives "1x"), a lone CR shows as CR LF, a lone LF is dropped,
// and with stamps on each CR is followed by a line break and the time. With output off the window
// stays as it was while stamps still reach the LOG.
INSTANTIATE_TEST_SUITE_P(
    Chunks, ShowTerminalTextTest,
    ::testing::Values(
        ShowCase{"BackspaceInsideChunk", {}, "abc\bd", false, true, "abd", {}},
        ShowCase{"LeadingBackspaceErasesWindowChar", W, "\bx", false, true, "1x", {}},
        ShowCase{"ThreeLeadingBackspacesEraseOne", W, "\b\b\bx", false, true, "1x", {}},
        ShowCase{"LeadingBackspaceOnEmptyWindow", {}, "\bx", false, true, "x", {}},
        ShowCase{"InnerBackspaceStaysInChunk", W, "ab\bc", false, true, "12ac", {}},
        ShowCase{"BackspaceTakingChunkBackReachesWindow", W, "a\b\b", false, true, "1", {}},
        ShowCase{"CrLfBecomesOneBreak", {}, "line1\r\nline2", false, true, "line1\r\nline2", {}},
        ShowCase{"LoneCrShowsLikeCrLf", {}, "line1\rline2", false, true, "line1\r\nline2", {}},
        ShowCase{"LoneLfDropped", {}, "line1\nline2", false, true, "line1line2", {}},
        ShowCase{"StampBehindCr", {}, "line1\r\nline2", true, true, "line1\r\n14:05:09line2",
                 "line1\r\n14:05:09line2"},
        ShowCase{"TwoCrsTwoStamps", W, "\r\r", true, true, "12\r\n14:05:09\r\n14:05:09",
                 "\r\n14:05:09\r\n14:05:09"},
        ShowCase{"NoCrNoStamp", W, "abc", true, true, "12abc", "abc"},
        ShowCase{"OutputOffStillLogsWithStamps", W, "x\r", true, false, W, "x\r\n14:05:09"},
        ShowCase{"OutputOffStampsOffNothing", W, "x\r", false, false, W, {}},
        ShowCase{"ConvertedUmlautShownAndLogged", {}, "\xfc\r", true, true, QString::fromUtf8("ü\r\n14:05:09"),
                 "\xfc\r\n14:05:09"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, WindowIsTrimmedOnlyAbove550000Characters)
{
    // A window of exactly 550000 characters is not trimmed; 'z' makes it 550001. The next call
    // trims first: the first 49999 characters go, 'M' leads, and 'y' gives 500003 characters.
    QString text(550000, QLatin1Char('a'));
    text[49999] = QLatin1Char('M'); // character 50000, the first one kept
    link.txtterm.setText(text);

    link.output.ShowTerminalText("z", Transport::Serial);
    EXPECT_EQ(link.txtterm.length(), 550001) << "a window of exactly 550000 characters is not trimmed";

    link.output.ShowTerminalText("y", Transport::Serial);
    EXPECT_EQ(link.txtterm.length(), 550001 - 49999 + 1);
    EXPECT_EQ(link.txtterm.text().front(), QLatin1Char('M'));
    EXPECT_TRUE(link.txtterm.text().endsWith(QLatin1String("zy")));
}

// Whatever else writes into the terminal window (the program's messages), and the test window's dump of what is sent
// and received, keep to the same limit: above 550000 characters the text from character 50000 on remains before the
// new text goes in, so that neither window grows with the time the program runs.
TEST_F(LinkTest, MessagesAndTheTestWindowKeepToTheWindowsLimit)
{
    kovar::moduleState().testWindowOn = true;
    struct Case {
        const char* name;
        // A pointer to the member picks which of the link's two windows a case checks.
        kovar::TextBoxModel kovar::ControllerLink::*box;
        std::function<void(kovar::ControllerLink&)> write;
        QString written;
    };
    const Case cases[] = {
        {"a message in the terminal window", &kovar::ControllerLink::txtterm,
         [](kovar::ControllerLink&) { kovar::InsertIntoTerminal("Verbindung beendet"); },
         QStringLiteral("Verbindung beendet")},
        {"the test window's line of a sent character", &kovar::ControllerLink::txttest10,
         [](kovar::ControllerLink& l) { l.sendOn(kovar::LinkLine::Serial, "A"); }, QStringLiteral("        out: 65 A\r\n")},
        {"the test window's line of a received character", &kovar::ControllerLink::txttest10,
         [this](kovar::ControllerLink&) { receive({"B"}); }, QStringLiteral("66 B\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kovar::TextBoxModel& box = link.*c.box;
        QString text(550000, QLatin1Char('a'));
        text[49999] = QLatin1Char('M'); // character 50000, the first one kept
        box.setText(text);
        box.setSelStart(box.length());
        c.write(link);
        EXPECT_EQ(box.length(), 550000 + c.written.size()) << "a window of exactly 550000 characters is not cut";

        // Starts from 550001 characters so that this write has to trim before adding its text.
        box.setText(text + QLatin1Char('z'));
        box.setSelStart(box.length());
        c.write(link);
        EXPECT_EQ(box.length(), 550001 - 49999 + c.written.size());
        EXPECT_EQ(box.text().front(), QLatin1Char('M'));
        EXPECT_TRUE(box.text().endsWith(QLatin1Char('z') + c.written)) << box.text().right(40).toStdString();
        EXPECT_EQ(box.selStart(), box.length());
    }
}

// The same controller output cut into chunks anywhere reaches the window and the LOG file the same way.
struct Outcome {
    QString window;
    QByteArray log;
};

class ChunkCutTest : public ::testing::TestWithParam<bool> {
protected:
    ~ChunkCutTest() override { platform::Clock::reset(); }

    // Each run gets a fresh module state, link and numbered LOG file, so no run sees another's
    // text or file.
    Outcome run(const QList<QByteArray>& chunks)
    {
        kovar::moduleState() = {};
        kovar::ControllerLink link;
        link.fields.timeStamps = GetParam();
        const QString name = dir.filePath(QStringLiteral("run%1.log").arg(++runs));
        auto dialogs = makeScriptedDialogs();
        dialogs->expectFile(QString::fromUtf8("LOG-Datei öffnen"), name);
        link.log.mnuOpenLog_Click();
        link.txtterm.setText(QStringLiteral("> "));
        platform::Clock::set(kArrival);
        // All chunks are posted before one drain, so the result depends only on how the text was
        // cut.
        for (const QByteArray& c : chunks)
            link.dispatcher.post(c, Transport::Serial);
        link.dispatcher.drain();
        link.log.mnuCloseLog_Click();
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return {link.txtterm.text(), f.readAll()};
    }

    QTemporaryDir dir;
    int runs = 0;
};

TEST_P(ChunkCutTest, EveryCutGivesTheSameResult)
{
    // Built with sizeof minus one so the embedded NUL and everything after it stay in the text.
    static const char raw[] = "OK\r\nline\x84two\rnext\n\nlast\0NUL\x1b[x\x94\xe1 typo\bo\r\n";
    const QByteArray text(raw, sizeof(raw) - 1);
    const Outcome whole = run({text});
    ASSERT_FALSE(whole.log.isEmpty());
    ASSERT_TRUE(whole.window.contains(QString::fromUtf8("ä"))) << whole.window.toStdString();

    // Every possible cut into two chunks, from after the first byte to before the last.
    for (int cut = 1; cut < text.size(); ++cut) {
        const Outcome parts = run({text.left(cut), text.mid(cut)});
        EXPECT_EQ(parts.window, whole.window) << "cut at " << cut;
        // The LOG only grows: with time stamps on, a backspace that starts a chunk cannot take back the character
        // already written for the chunk before.
        if (!(GetParam() && text[cut] == '\b')) {
            EXPECT_EQ(parts.log, whole.log) << "cut at " << cut;
        }
    }
    QList<QByteArray> oneByteChunks;
    for (char c : text)
        oneByteChunks.append(QByteArray(1, c));
    const Outcome single = run(oneByteChunks);
    EXPECT_EQ(single.window, whole.window);
    // With one-byte chunks a backspace always starts its own chunk, so the LOG is compared only
    // with stamps off.
    if (!GetParam()) {
        EXPECT_EQ(single.log, whole.log);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeStamps, ChunkCutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// The widget follows the model with small edits (gathered while it is visible); it must always show what the model
// holds.
class TextBoxViewTest : public ::testing::TestWithParam<bool> {};

TEST_P(TextBoxViewTest, ShowsTheModelAfterEveryKindOfEdit)
{
    kovar::TextBoxModel model;
    kovar::TextBoxView view(model);
    if (GetParam())
        view.show();
    // flush applies the edits the view has gathered before comparing it with the rendering of the
    // model's whole text.
    auto check = [&](const char* step) {
        view.flush();
        EXPECT_EQ(view.toPlainText(), kovar::TextBoxView::render(model.text())) << step;
    };
    const QChar CR(13), LF(10);

    model.append(QStringLiteral("a\r\nb\rc\nd"));
    check("CR LF, CR and LF each one break");
    model.append(QStringLiteral("e\r"));
    model.append(QString(LF) + QStringLiteral("f"));
    check("CR LF split over two appends");
    model.setSelStart(model.length() - 1);
    model.setSelLength(1);
    model.setSelText(QStringLiteral("g\r\n"));
    check("last character replaced");
    model.setSelStart(model.length() - 1);
    model.setSelLength(1);
    model.setSelText(QStringLiteral("h"));
    check("LF of a CR LF replaced: the CR still breaks the line");
    model.append(QStringLiteral("\r"));
    model.setSelStart(model.length() - 1);
    model.setSelLength(1);
    model.setSelText({});
    check("lone CR at the end removed");
    const int cr = model.text().indexOf(CR);
    // Removes up to and including the first CR, so the head cut splits a CR LF pair.
    model.removeHead(cr + 1);
    check("head cut between CR and LF");
    model.removeHead(3);
    check("head cut");
    model.setSelStart(1);
    model.setSelText(QStringLiteral("mid"));
    check("insert in the middle");
    model.setText(QStringLiteral("new\r\ntext"));
    check("whole text replaced");

    // Several edits before one check: the view must apply a head cut and end edits gathered
    // together in the right order.
    model.append(QStringLiteral("\r\nmore\r"));
    model.removeHead(5);
    model.append(QStringLiteral("\nx"));
    model.setSelStart(model.length() - 1);
    model.setSelLength(1);
    model.setSelText(QStringLiteral("y"));
    check("head cut and end edits gathered together");
    model.removeHead(3);
    model.clear();
    model.append(QStringLiteral("fresh"));
    check("everything cut, then new text");
}

INSTANTIATE_TEST_SUITE_P(Visible, TextBoxViewTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shown" : "Hidden"; });

} // namespace
