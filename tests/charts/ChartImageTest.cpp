#include "ChartFixture.h"

#include <random>

namespace {

using charttest::ChartArchiveTest;
using kovar::ChartDate;
using kovar::Variant;

class ChartImage : public ChartArchiveTest {
protected:
    // The screen row of chart height y.
    static int row(int y) { return 550 - y; }
    bool hasColour(int x, int y, int channel) const { return picture.pixel(x, y) == rgbOf(colour(channel)); }
    // The top-left corner of a written text in chart coordinates.
    QPoint at(const QString& t) const
    {
        const auto* w = text(t);
        return w ? QPoint(int(w->position.x()), 550 - int(w->position.y())) : QPoint(-1, -1);
    }
};

TEST_F(ChartImage, DefaultScalesPutValuesWhereTheMappingSays)
{
    const ChartDate day{2, 1, 2016};
    show(1);
    show(2);
    show(3);
    show(4);
    show(5);
    archive.channelRightAxis[2] = Variant::fromBoolean(true);
    fillConstant(1, day, 1, 55.0f);   // left axis: R(500 * 65 / 110) = 295
    fillConstant(2, day, 1, 15.0f);   // right axis 30 .. -3: R(500 * 18 / 33) = 273
    fillConstant(3, day, 1, 150.0f);  // above the scale
    fillConstant(4, day, 1, -50.0f);  // below it
    // Quarters 1..40 and 45..96: the curve breaks and starts again with a point at quarter 45.
    fill(5, day, 1, [](int, int q) { return q > 40 && q < 45 ? -999.0f : 30.0f; });
    draw(view(day, 1));

    for (int x = 80; x <= 560; ++x)
        ASSERT_EQ(picture.pixel(x, 465), qRgb(0, 0, 0)) << "the zero line, x " << x;
    EXPECT_NE(picture.pixel(561, 465), qRgb(0, 0, 0));
    for (int x : {85, 300, 560}) {
        EXPECT_TRUE(hasColour(x, 215, 1)) << x;
        EXPECT_TRUE(hasColour(x, 237, 2)) << x;
        EXPECT_TRUE(hasColour(x, 9, 3)) << x;
        EXPECT_TRUE(hasColour(x, 511, 4)) << x;
    }
    const int curve5 = row(40 + 182); // R(500 * 40 / 110)
    for (int x = 281; x <= 304; ++x)
        for (int y = 0; y < picture.height(); ++y)
            ASSERT_FALSE(hasColour(x, y, 5)) << x << ", " << y;
    EXPECT_TRUE(hasColour(280, curve5, 5));
    EXPECT_TRUE(hasColour(305, curve5, 5));

    // The scale labels and the title.
    EXPECT_EQ(at(QStringLiteral("100,00")), QPoint(40, 547));
    EXPECT_EQ(at(QStringLiteral("30,00")), QPoint(580, 547));
    EXPECT_EQ(at(QStringLiteral("-10,00")), QPoint(80 - 40, 47));
    EXPECT_EQ(at(QStringLiteral("0,00")), QPoint(80 - 30, 40 + 45 + 7));
    EXPECT_EQ(at(QStringLiteral("-3,00")), QPoint(80 + 480 + 20, 47));
    EXPECT_EQ(at(QStringLiteral("Tagesgang (1/4h-Werte)  Sa  02.01.2016")), QPoint(150, 22));
    EXPECT_TRUE(text(QStringLiteral("Tagesgang (1/4h-Werte)  Sa  02.01.2016"))->bold);
    EXPECT_EQ(at(QStringLiteral("0")), QPoint(77, 37));
    EXPECT_EQ(at(QStringLiteral(" 6 ")), QPoint(194, 37)) << "hour numbers in print form";
    EXPECT_EQ(at(QStringLiteral(" 12 ")), QPoint(311, 37));
}

TEST_F(ChartImage, ADayDurationCurveFallsFromLeftToRight)
{
    const ChartDate day{2, 1, 2016};
    show(1);
    fill(1, day, 1, [](int, int q) { return float(q); });
    kovar::ChartView v = view(day, 1);
    v.durationCurveMode = true;
    draw(v);
    EXPECT_TRUE(hasColour(85, 28, 1)) << "96 first";
    EXPECT_TRUE(hasColour(560, 460, 1)) << "1 last";
    EXPECT_EQ(picture.pixel(560, 300), qRgb(0, 0, 0)) << "the right axis";
    EXPECT_EQ(at(QStringLiteral("Tagesdauerlinie  Sa  02.01.2016")), QPoint(150, 22));

    v = view({15, 1, 2016}, 3);
    v.durationCurveMode = true;
    draw(v);
    EXPECT_EQ(at(QStringLiteral("Monatsdauerlinie  ab  15.01.2016  (31Tage)")), QPoint(140, 22));
    EXPECT_EQ(at(QStringLiteral(" 50 ")), QPoint(80 + 33 - 11, 37));
    EXPECT_EQ(at(QStringLiteral(" 750 ")), QPoint(80 + 500 - 11, 37));

    v = view({2, 1, 2016}, 2);
    v.durationCurveMode = true;
    draw(v);
    EXPECT_EQ(at(QStringLiteral(" 12 ")), QPoint(80 + 32 - 7, 37));
    EXPECT_EQ(at(QStringLiteral(" 168 ")), QPoint(80 + 448 - 7, 37));
}

TEST_F(ChartImage, TimeAxisLabels)
{
    // The week from Saturday 2 January 2016: each day's label over its day.
    draw(view({2, 1, 2016}, 2));
    const QString week[] = {"Sa  2.", "So  3.", "Mo  4.", "Di  5.", "Mi  6.", "Do  7.", "Fr  8."};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(at(week[d]), QPoint(102 + 72 * d, 37)) << d;
    EXPECT_NE(text(QStringLiteral("Wochengang (2h-Werte)  ab  Sa  02.01.2016")), nullptr);

    // February 2016: the label at the end of day d stands by d's number and reads d + 1; the last one the 1st of
    // March.
    draw(view({1, 2, 2016}, 3, true));
    EXPECT_EQ(at(QStringLiteral(" 2 ")), QPoint(83, 37));
    EXPECT_EQ(at(QStringLiteral(" 11 ")), QPoint(80 + 160 - 17, 37)) << "day 10's label";
    EXPECT_EQ(at(QStringLiteral(" 21 ")), QPoint(80 + 320 - 16, 37));
    EXPECT_EQ(at(QStringLiteral(" 1 ")), QPoint(528, 37));
    EXPECT_NE(text(QStringLiteral("Monatsgang (1/4h-Werte)  ab  01.02.2016")), nullptr);
    EXPECT_EQ(picture.pixel(80 + 464, 300), qRgb(0, 0, 0)) << "the month's end";

    // The year from 1 January: "Jan" right of the first month line, a month beginning after day 350 at the left.
    draw(view({1, 1, 2016}, 4));
    EXPECT_EQ(at(QStringLiteral("Jan")), QPoint(86, 37));
    EXPECT_EQ(at(QStringLiteral("Feb")), QPoint(80 + 32 + 5, 37));
    EXPECT_EQ(picture.pixel(80, 300), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(80 + 366, 300), qRgb(0, 0, 0));
    EXPECT_EQ(at(QStringLiteral("Jahresgang (Tages-Werte)  ab  01.01.2016")), QPoint(110, 22));
    draw(view({15, 1, 2016}, 4));
    EXPECT_EQ(at(QStringLiteral("Jan")), QPoint(80 + 353 + 5 - 360, 37)) << "1 January 2017 is day 353";
}

// The curves draw only some of the lines of a curve (on one pixel column, those into it, along it and out of it; of
// what later curves cover, nothing): the pixels are those of every single line, curve after curve.
TEST_F(ChartImage, CurvesDrawTheSamePixelsAsTheirSingleLines)
{
    std::mt19937 random(28);
    std::uniform_int_distribution<int> step(0, 11);
    std::uniform_int_distribution<int> gapChance(0, 40);
    struct Point {
        int x;
        int y; // 0: a gap
    };
    // Curves of 5000 points, about 12 on a column, each around its own level.
    std::vector<std::vector<Point>> curves(12);
    for (std::size_t c = 0; c < curves.size(); ++c) {
        std::uniform_int_distribution<int> height(20 + 30 * int(c), 220 + 30 * int(c));
        int x = 80;
        for (int i = 0; i < 5000; ++i) {
            x += step(random) == 0 ? 1 : 0;
            curves[c].push_back({x, gapChance(random) == 0 ? 0 : height(random)});
        }
        ASSERT_LT(x, 640) << "the curves stay on the picture";
    }
    const auto colourOf = [](std::size_t c) { return int32_t(0x2040C0 + 0x10203 * int(c)); };

    QImage single = charttest::chartPicture();
    kovar::ChartCanvas singleCanvas(&single);
    for (std::size_t c = 0; c < curves.size(); ++c) {
        int lastX = -555;
        int lastY = -555;
        for (const Point& p : curves[c]) {
            if (p.y == 0) {
                lastX = lastY = -555;
                continue;
            }
            if (lastX == -555)
                singleCanvas.DrawLine(p.x, p.y, p.x, p.y, colourOf(c));
            else
                singleCanvas.DrawLine(lastX, lastY, p.x, p.y, colourOf(c));
            lastX = p.x;
            lastY = p.y;
        }
    }

    std::vector<kovar::CurveLines> lines(curves.size());
    std::size_t drawn = 0;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        kovar::CurvePlotter plotter(lines[c].lines, true);
        plotter.start();
        for (const Point& p : curves[c]) {
            if (p.y == 0)
                plotter.gap();
            else
                plotter.point(p.x, p.y);
        }
        plotter.finish();
        lines[c].colour = colourOf(c);
        drawn += lines[c].lines.size();
    }
    kovar::cutCoveredColumnRows(lines, 640);
    for (const kovar::CurveLines& curve : lines)
        canvas.DrawLines(curve.lines, curve.colour);
    EXPECT_LT(drawn, 12u * 5000 / 4) << "far fewer lines than points";
    EXPECT_TRUE(picture == single);
    EXPECT_GT(pixelsOf(rgbOf(colourOf(11))), 20000);
}

} // namespace
