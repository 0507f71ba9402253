// The remote display's pixels: erase and inverse boxes, colours, the line code and the weekly panel. Blank cells
// print nothing, so no font is involved except where a test says so.
#include "link/CellMetrics.h"
#include "link/RemoteDisplayPainter.h"
#include "link/WeeklyCalendarView.h"

#include <QFont>

#include <gtest/gtest.h>

#include <string>

using kovar::CellSize;
using kovar::LineCode;
using kovar::RemoteDisplayPainter;
using kovar::Transport;

namespace {

const QRgb kBackground = qRgb(192, 192, 255);
const QRgb kText = qRgb(0, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kOther = qRgb(10, 20, 30);
const CellSize kCell{10, 16};

struct Surface {
    Surface()
    {
        painter.setColours(kBackground, kText);
        painter.resize(QSize(900, 520));
    }
    QRgb at(int x, int y) const { return painter.image().pixel(x, y) | 0xff000000u; }
    // Pixels differing from `colour`.
    int countOtherThan(QRgb colour) const
    {
        int n = 0;
        for (int y = 0; y < painter.image().height(); ++y)
            for (int x = 0; x < painter.image().width(); ++x)
                n += at(x, y) != colour;
        return n;
    }
    void paintAll(QRgb colour) { painter.fillBox(0, 0, 899, 519, colour); }

    kovar::LinkFields fields;
    kovar::RemoteScreen screen{fields};
    RemoteDisplayPainter painter;
};

QRgb complement(QRgb c)
{
    return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
}

TEST(RemoteDisplayCells, SizeFromTheReportedFontSizeAndSpacing)
{
    struct Case {
        double size;
        double spacing;
        CellSize cell;
    };
    const Case cases[] = {
        {14, 0.87, {12, 19}},  // 12.18 and 19.488
        {7.25, 1.25, {9, 14}}, // 9.0625 and 14.5 to the even 14 (S x 1.6 first would give 15)
        {10, 1.25, {12, 20}},  // 12.5 to the even 12
        {18, 0.75, {14, 22}},  // 13.5 to the even 14, 21.6
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kovar::cellMetrics(c.size, c.spacing), c.cell) << c.size << " x " << c.spacing;
    }
}

TEST(RemoteDisplayPixels, PartialPassErasesTheMarkedCellsBoxWithBothEndPoints)
{
    Surface s;
    s.paintAll(kOther);
    s.screen.mark(3, 2); // a blank cell
    s.painter.RedrawRemoteDisplay(s.screen, false, Transport::Serial, kCell, 0);
    // From (3 x 10 - 1, 2 x 16) to (4 x 10, 3 x 16 + 1).
    const QRect box(QPoint(29, 32), QPoint(40, 49));
    for (int y = 30; y <= 52; ++y)
        for (int x = 26; x <= 44; ++x)
            ASSERT_EQ(s.at(x, y), box.contains(x, y) ? kBackground : kOther) << x << "," << y;
    EXPECT_EQ(s.countOtherThan(kOther), box.width() * box.height());
}

// Boxes reaching past any edge of the picture keep to it, and boxes wholly outside it draw nothing: cells right of or
// below a picture narrower than the screen's 80 x 24 cells.
TEST(RemoteDisplayPixels, BoxesKeepToThePicture)
{
    struct Case {
        QRect box; // as given, either corner first
        QRect drawn;
    };
    const Case cases[] = {
        {QRect(QPoint(890, 10), QPoint(910, 20)), QRect(QPoint(890, 10), QPoint(899, 20))},
        {QRect(QPoint(-5, 510), QPoint(4, 530)), QRect(QPoint(0, 510), QPoint(4, 519))},
        {QRect(QPoint(900, 10), QPoint(915, 20)), QRect()},
        {QRect(QPoint(1200, 600), QPoint(1211, 617)), QRect()},
        {QRect(QPoint(10, 520), QPoint(20, 530)), QRect()},
        {QRect(QPoint(-20, -20), QPoint(-1, -1)), QRect()},
        // Wholly beside the picture on one side, within its rows or columns.
        {QRect(QPoint(910, 10), QPoint(920, 20)), QRect()},
        {QRect(QPoint(-20, 10), QPoint(-10, 20)), QRect()},
        {QRect(QPoint(10, -20), QPoint(20, -10)), QRect()},
        {QRect(QPoint(10, 530), QPoint(20, 540)), QRect()},
    };
    for (const Case& c : cases) {
        for (const bool invert : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.box.left() << "," << c.box.top() << (invert ? " inverse" : " erase"));
            Surface s;
            s.paintAll(kOther);
            const QRect b = c.box;
            if (invert)
                s.painter.invertBox(b.right(), b.bottom(), b.left(), b.top());
            else
                s.painter.fillBox(b.right(), b.bottom(), b.left(), b.top(), kBackground);
            EXPECT_EQ(s.countOtherThan(kOther), c.drawn.width() * c.drawn.height());
            if (!c.drawn.isEmpty()) {
                EXPECT_EQ(s.at(c.drawn.left(), c.drawn.top()), invert ? complement(kOther) : kBackground);
                EXPECT_EQ(s.at(c.drawn.right(), c.drawn.bottom()), invert ? complement(kOther) : kBackground);
            }
        }
    }
}

TEST(RemoteDisplayPixels, InverseBoxComplementsItsPixelsShiftedByTheCorrection)
{
    for (int k : {-5, 0, 5}) {
        for (bool full : {true, false}) {
            SCOPED_TRACE(std::to_string(k) + (full ? " full" : " partial"));
            Surface s;
            s.screen.setAttribute(3, 2, 'I');
            s.screen.setAttribute(5, 4, 'i');
            s.screen.mark(3, 2);
            s.screen.mark(5, 4);
            s.painter.RedrawRemoteDisplay(s.screen, full, Transport::Serial, kCell, k);
            // (c x W + k, r x H + 1 + k) to ((c + 1) x W + k, (r + 1) x H + 1 + k), both included.
            const QRect first(QPoint(30 + k, 33 + k), QPoint(40 + k, 49 + k));
            const QRect second(QPoint(50 + k, 65 + k), QPoint(60 + k, 81 + k));
            for (int y = 20; y <= 95; ++y)
                for (int x = 15; x <= 75; ++x) {
                    // Where the two boxes overlap (k = 5 does not reach), a pixel would be complemented twice.
                    const bool inverted = first.contains(x, y) != second.contains(x, y);
                    ASSERT_EQ(s.at(x, y), inverted ? complement(kBackground) : kBackground) << x << "," << y;
                }
        }
    }
}

TEST(RemoteDisplayPixels, RedTextPerLineAndTheTextColourKeptForTheLineCode)
{
    struct Case {
        Transport transport;
        QRgb red;
    };
    for (const Case& c : {Case{Transport::Serial, qRgb(255, 0, 0)}, Case{Transport::Tcp, qRgb(225, 0, 0)}}) {
        Surface s;
        s.screen.redTextShown = true;
        s.screen.setAttribute(80, 29, 'r'); // the last cell drawn
        s.painter.RedrawRemoteDisplay(s.screen, true, c.transport, kCell, 0);
        EXPECT_EQ(s.painter.textColour(), c.red);

        // Mode 1 draws in that colour, from (52, 18) to (92, 43) (25.6 + 17.6 = 43.2): 41 pixels, both end points
        // drawn.
        LineCode draw{13, 100, 0, 200, 100, 1};
        EXPECT_EQ(RemoteDisplayPainter::linePoints(draw, kCell), QLine(52, 18, 92, 43));
        s.painter.drawLine(draw, kCell);
        EXPECT_EQ(s.at(52, 18), c.red);
        EXPECT_EQ(s.at(92, 43), c.red);
        EXPECT_EQ(s.countOtherThan(kBackground), 41);

        // Any other mode erases in the background colour and makes the text colour normal again.
        s.painter.drawLine(LineCode{13, 100, 0, 200, 100, 0}, kCell);
        EXPECT_EQ(s.countOtherThan(kBackground), 0);
        EXPECT_EQ(s.painter.textColour(), kText);
    }
    // Without red text shown, a pass starts with the normal colour.
    Surface s;
    s.screen.redTextShown = true;
    s.screen.setAttribute(80, 29, 'r');
    s.painter.RedrawRemoteDisplay(s.screen, true, Transport::Serial, kCell, 0);
    s.screen.redTextShown = false;
    s.painter.RedrawRemoteDisplay(s.screen, false, Transport::Serial, kCell, 0);
    EXPECT_EQ(s.painter.textColour(), kText);
}

TEST(RemoteDisplayPixels, LineWithCoincidingPointsIsThreePixelsHigh)
{
    Surface s;
    s.painter.setColours(qRgb(0, 0, 192), qRgb(255, 255, 0));
    s.painter.clear();
    // 0 thousandths: x = Round(10 x 1.2) = 12, y = Round(16 x 1.1) = 18 (17.6).
    const LineCode dot{13, 0, 0, 0, 0, 1};
    EXPECT_EQ(RemoteDisplayPainter::linePoints(dot, kCell), QLine(12, 17, 12, 19));
    s.painter.drawLine(dot, kCell);
    for (int y : {17, 18, 19})
        EXPECT_EQ(s.at(12, y), qRgb(255, 255, 0));
    EXPECT_EQ(s.countOtherThan(qRgb(0, 0, 192)), 3);
}

TEST(RemoteDisplayPixels, PrintedCharacterLiesInItsCellInItsColour)
{
    Surface s;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);
    s.painter.setFont(font);
    s.screen.redTextShown = true;
    s.screen.cells[4][3].ch = 'W';
    s.screen.setAttribute(4, 3, 'r');
    s.painter.RedrawRemoteDisplay(s.screen, true, Transport::Tcp, kCell, 0);
    int red = 0;
    for (int y = 0; y < 520; ++y)
        for (int x = 0; x < 900; ++x)
            if (s.at(x, y) != kBackground) {
                ASSERT_EQ(s.at(x, y), qRgb(225, 0, 0)) << x << "," << y;
                ASSERT_TRUE(QRect(38, 48, 14, 16).contains(x, y)) << x << "," << y;
                ++red;
            }
    EXPECT_GT(red, 10);
}

// 20 pixels of a slot column from its base line up: 'B' black, '.' light blue.
std::string slotColumn(const QImage& image, int x, int y)
{
    std::string s;
    for (int dy = 0; dy < 20; ++dy) {
        const QRgb c = image.pixel(x, y - dy) | 0xff000000u;
        s += c == kBlack ? 'B' : c == qRgb(192, 192, 255) ? '.' : '?';
    }
    return s;
}

TEST(RemoteDisplayWeeklyView, BarsPerSlotAndLabelsFromTheirCells)
{
    kovar::LinkFields fields;
    kovar::RemoteScreen screen{fields};
    auto put = [&](int col, int row, const QByteArray& text) {
        for (int i = 0; i < text.size(); ++i)
            screen.cells[col + i][row].ch = text.at(i);
    };
    put(8, 4, "10x1");                // Monday, slots 0 to 3
    screen.setAttribute(11, 4, 'i'); // slot 3 marked
    put(79, 5, "1");                  // Monday, slot 143
    put(8, 6, "0");                   // Tuesday, slot 0
    put(79, 17, "1");                 // Sunday, slot 143
    put(4, 1, "Wochenkalender von Kessel 1");
    put(38, 2, "Dienstag");
    put(2, 23, "AKTION: Wochenkalender aendern");

    kovar::WeeklyCalendarView view;
    EXPECT_EQ(view.labkal[1], "Wochenkalender von");
    view.DrawWeeklyView(screen);

    struct Slot {
        int day;
        int slot;
        const char* column;
    };
    const Slot slots[] = {
        {0, 0, "BBBBBBBBBBBBBBB....."},   // "1": 14 pixels above the base line
        {0, 1, "BBBBBBBBB..........."},   // "0": 8 above
        {0, 2, "...................."},   // anything else: empty
        {0, 3, "BBBB...BBBB...BBBB.."},   // "i": three dashes instead of the bar
        {0, 4, "...................."},   // blank
        {0, 143, "BBBBBBBBBBBBBBB....."}, // x = 53 + 3 x 143
        {1, 0, "BBBBBBBBB..........."},   // base y = 93 + 25
        {6, 143, "BBBBBBBBBBBBBBB....."},
    };
    for (const Slot& s : slots) {
        const QPoint base = kovar::WeeklyCalendarView::slotBase(s.day, s.slot);
        EXPECT_EQ(base, QPoint(53 + 3 * s.slot, 93 + 25 * s.day));
        for (int dx = 0; dx < 3; ++dx)
            EXPECT_EQ(slotColumn(view.image(), base.x() + dx, base.y()), s.column)
                << "day " << s.day << " slot " << s.slot << " +" << dx;
        // The column left of the slot's three belongs to another slot (or is no slot at all).
    }
    EXPECT_EQ(slotColumn(view.image(), 52, 93), "....................");

    EXPECT_EQ(view.labkal[1], QByteArray("Wochenkalender von Kessel 1  ")); // columns 4 to 32, blanks included
    EXPECT_EQ(view.labkal[3], QByteArray("Dienstag    "));                  // columns 38 to 49
    EXPECT_EQ(view.labkal[2], QByteArray(19, ' '));                          // columns 12 to 30 of row 2
    EXPECT_EQ(view.labkal[9], QByteArray("AKTION: Wochenkalender aendern     "));
}

} // namespace
