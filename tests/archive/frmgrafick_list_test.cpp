// The channel list of the evaluation window: its pages, its rows, the one redraw entry and its guard against a
// drawing inside a drawing.
#include "ChartWindowFixture.h"

#include <algorithm>

using namespace chartwindowtest;

namespace {

// One page of the list: the channel on row 1, the page button's caption, and the title of the
// derived row label.
struct Page {
    int first;
    const char* caption;
    const char* title;
};

struct PagingCase {
    bool wide;
    int channels;
    // The first entry describes the page the opening leaves, before any click. Each further entry
    // follows one click of com1bis30.
    std::vector<Page> presses; // the opening's press first, then each further press
};

TEST_F(ChartWindowTest, PressingThePageButtonTurnsTheListThroughItsPages)
{
    // Narrow pages hold 30 channels and are titled B2 after the first page. Wide pages hold 60 and
    // advance by 30 while channels remain beyond the page. With 60 or fewer wide channels, or 30
    // narrow ones, a press stays on channel 1.
    const PagingCase cases[] = {
        {true, 30, {{1, "31 - 60 anzeigen", "B1:"}, {1, "31 - 60 anzeigen", "B1:"}}},
        {true, 60, {{1, "31 - 60 anzeigen", "B1:"}, {1, "31 - 60 anzeigen", "B1:"}}},
        {true, 90, {{1, "31 - 90 anzeigen", "B1:"}, {31, "1 - 60 anzeigen", "B1:"}, {1, "31 - 90 anzeigen", "B1:"}}},
        {true, 120, {{1, "31 - 90 anzeigen", "B1:"}, {31, "61 - 120 anzeigen", "B1:"}, {61, "1 - 60 anzeigen", "B1:"},
                     {1, "31 - 90 anzeigen", "B1:"}}},
        {true, 150, {{1, "31 - 90 anzeigen", "B1:"}, {31, "61 - 120 anzeigen", "B1:"}, {61, "91 - 150 anzeigen", "B1:"},
                     {91, "1 - 60 anzeigen", "B1:"}, {1, "31 - 90 anzeigen", "B1:"}}},
        {false, 30, {{1, "31 - 60 anzeigen", "B1:"}, {1, "31 - 60 anzeigen", "B1:"}}},
        {false, 60, {{1, "31 - 60 anzeigen", "B1:"}, {31, "1 - 30 anzeigen", "B2:"}, {1, "31 - 60 anzeigen", "B1:"}}},
        {false, 90, {{1, "31 - 60 anzeigen", "B1:"}, {31, "61 - 90 anzeigen", "B2:"}, {61, "1 - 30 anzeigen", "B2:"},
                     {1, "31 - 60 anzeigen", "B1:"}}},
        {false, 120, {{1, "31 - 60 anzeigen", "B1:"}, {31, "61 - 90 anzeigen", "B2:"}, {61, "91 - 120 anzeigen", "B2:"},
                      {91, "1 - 30 anzeigen", "B2:"}, {1, "31 - 60 anzeigen", "B1:"}}},
        {false, 150, {{1, "31 - 60 anzeigen", "B1:"}, {31, "61 - 90 anzeigen", "B2:"}, {61, "91 - 120 anzeigen", "B2:"},
                      {91, "121 - 150 anzeigen", "B2:"}, {121, "1 - 30 anzeigen", "B2:"}, {1, "31 - 60 anzeigen", "B1:"}}},
    };
    for (const PagingCase& c : cases) {
        frmgrafick& w = open(c.channels, c.wide);
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            SCOPED_TRACE((c.wide ? "wide, " : "narrow, ") + std::to_string(c.channels) + " channels, press " +
                         std::to_string(i + 1));
            if (i > 0)
                w.com1bis30->click();
            const Page& want = c.presses[i];
            EXPECT_EQ(w.firstListedChannel, want.first);
            EXPECT_EQ(w.listOnFirstPage, want.first == 1);
            EXPECT_EQ(w.com1bis30->text(), QString::fromUtf8(want.caption));
            EXPECT_EQ(w.Label101->text(), QString::fromUtf8(want.title));
            // The number is padded to at least two digits: channel 1 shows as "01: " and 31 as
            // "31: ". 121 keeps all three digits.
            EXPECT_TRUE(w.txkanal[1]->text().startsWith(QStringLiteral("%1: ").arg(want.first, 2, 10, QLatin1Char('0'))))
                << w.txkanal[1]->text().toStdString();
            // The wide layout's row 60 shows first + 59. For example, with first 91 it shows "150:
            // ".
            if (c.wide && c.channels > 30) {
                EXPECT_TRUE(w.txkanal[60]->text().startsWith(QString::number(want.first + 59) + QStringLiteral(": ")));
            }
        }
        // The count excludes the opening's drawing, so each click adds exactly one.
        EXPECT_EQ(drawings(), int(c.presses.size()) - 1) << "one drawing per press";
        grafictest::unloadWithoutSaving();
        forget();
    }
}

TEST_F(ChartWindowTest, RowsShowNumberNameUnitColourAndAxisOfTheirChannels)
{
    frmgrafick& w = open(150);
    // Channel 7: shown, left axis, colour 7000.
    EXPECT_EQ(w.txkanal[7]->text(), QStringLiteral("07: Kanal 7 (kW)"));
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanal[7]), kovar::colourOfRgbLong(Variant::fromLong(7000)));
    EXPECT_TRUE(w.kanallinks[7]->isChecked());
    EXPECT_FALSE(w.kanalrechts[7]->isChecked());
    // Channel 6: hidden (white, whatever its colour), right axis.
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanal[6]), QColor(255, 255, 255));
    EXPECT_FALSE(w.kanallinks[6]->isChecked());
    EXPECT_TRUE(w.kanalrechts[6]->isChecked());
    // Derived row 0 on the first page: B1 (shown, left axis); rows 2..4 their own channels.
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanalb[0]), kovar::colourOfRgbLong(Variant::fromLong(70000)));
    EXPECT_TRUE(w.kanallinksb[0]->isChecked());
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanalb[3]), QColor(255, 255, 255));
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanalb[4]), kovar::colourOfRgbLong(Variant::fromLong(70004)));

    // The second page of the narrow layout: derived row 0 carries B2 (hidden, right axis).
    w.com1bis30->click();
    EXPECT_EQ(w.Label101->text(), QStringLiteral("B2:"));
    EXPECT_EQ(frmgrafick::backColour(w.Commandkanalb[0]), QColor(255, 255, 255));
    EXPECT_FALSE(w.kanallinksb[0]->isChecked());
    EXPECT_TRUE(w.kanalrechtsb[0]->isChecked());
    EXPECT_EQ(w.txkanal[1]->text(), QStringLiteral("31: Kanal 31 (kW)"));

    // Channel 121 with its three digits in full.
    for (int press = 0; press < 3; ++press)
        w.com1bis30->click();
    ASSERT_EQ(w.firstListedChannel, 121);
    EXPECT_EQ(w.txkanal[1]->text(), QStringLiteral("121: Kanal 121 (kW)"));
    EXPECT_EQ(w.txkanal[30]->text(), QStringLiteral("150: Kanal 150 (kW)"));
}

TEST_F(ChartWindowTest, TheRedrawRefreshesTheRowsHidesTheStatisticsThenBuildsTheFormulasAndDraws)
{
    frmgrafick& w = open(30, true);
    w.archive.channelNames[5] = Variant::fromText(QStringLiteral("Vorlauf"));
    w.archive.channelRightAxis[5] = Variant::fromBoolean(true);
    // These statistics fields are shown before the redraw, so the check inside onFormulas proves
    // the redraw hid them first.
    w.summkanal[5]->show();
    w.schnittkanalb[4]->show();
    bool checkedAtFormulas = false;
    // Runs while the formulas are built, so it sees the state after the row refresh and before the
    // drawing, with the lock held.
    onFormulas = [&](frmgrafick& win) {
        checkedAtFormulas = true;
        EXPECT_TRUE(win.redrawLock);
        EXPECT_EQ(win.txkanal[5]->text(), QStringLiteral("05: Vorlauf (kW)"));
        EXPECT_TRUE(win.kanalrechts[5]->isChecked());
        EXPECT_TRUE(win.summkanal[5]->isHidden());
        EXPECT_TRUE(win.schnittkanalb[4]->isHidden());
    };
    // Qt emits clicked only for a user click or click(), so a refresh that uses setChecked must
    // leave this spy at 0.
    QSignalSpy clicks(w.kanalrechts[5], &QCheckBox::clicked);

    w.RefreshChannelsAndRedraw();

    EXPECT_TRUE(checkedAtFormulas);
    EXPECT_EQ(calls, (std::vector<std::string>{"formulas", "draw"}));
    EXPECT_EQ(locksSeen, 1);
    EXPECT_FALSE(w.redrawLock);
    EXPECT_EQ(clicks.count(), 0) << "boxes set by the refresh raise no click";
    EXPECT_TRUE(w.txkanal[31]->text().isEmpty()) << "the second column stays empty with 30 channels";
}

TEST_F(ChartWindowTest, RequestsDuringADrawingGiveExactlyOneMoreDrawingAndAPrintAfterIt)
{
    frmgrafick& w = open(60);
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> order;
    bool asked = false;
    onDraw = [&](frmgrafick& win, const kovar::ChartView& view) {
        ++depth;
        deepest = std::max(deepest, depth);
        // "unguarded" would appear if a drawing ran without drawingRunning set.
        order.push_back(win.drawingRunning() ? "draw " + std::to_string(view.date.day) : "unguarded");
        if (!asked) {
            asked = true;
            // A navigation click and a print while the first drawing runs, and a second redraw request.
            win.plustag->click();
            // The print waits until the drawings are done. It then draws once on its own, which is
            // the last "draw 16".
            win.printChart([&] {
                order.push_back("print");
                win.drawOnceForPrint();
            });
            // This redraw request and the navigation click together give only one more drawing, of
            // day 16.
            win.RefreshChannelsAndRedraw();
            EXPECT_EQ(view.date.day, 15) << "the drawing keeps the view it started with";
            EXPECT_EQ(win.viewDay, 16);
        }
        --depth;
    };

    w.RefreshChannelsAndRedraw();

    EXPECT_EQ(deepest, 1) << "drawings never nest";
    EXPECT_EQ(order, (std::vector<std::string>{"draw 15", "draw 16", "print", "draw 16"}));
    EXPECT_FALSE(w.drawingRunning());
    EXPECT_FALSE(w.redrawLock);

    // Once everything has run, the next request draws at once.
    order.clear();
    // The queue is empty, so the request draws immediately, and only once.
    w.RefreshChannelsAndRedraw();
    EXPECT_EQ(order, std::vector<std::string>{"draw 16"});
}

} // namespace
