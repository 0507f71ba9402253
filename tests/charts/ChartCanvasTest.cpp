/*
 * Checks ChartCanvas, which draws lines, dotted lines and texts given in chart units, either onto
 * a screen image or, between beginPrint and endPrint, through a printer's painter. On screen, a
 * chart point (x, y) lands on pixel (x, 550 − y), so (80, 40) is pixel (80, 510); the day chart
 * passes its own baseline instead. Printing converts points with printerX and printerY, and a
 * coordinate whose result exceeds 16 bits raises ChartCoordinateError. Every text is also recorded
 * in writtenTexts with its position, size, boldness and printed flag, so the tests can check text
 * without reading glyphs. The last test sends a page through the program's print job and reads the
 * resulting PDF back with poppler's tools.
 */
#include "charts/ChartCanvas.h"

#include "support/QtPrinters.h"

#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using kovar::ChartCanvas;

namespace {

// The chart's screen picture: white, 96 dots per inch.
QImage chartPicture(int width = 640, int height = 560)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

bool black(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(0, 0, 0);
}

bool white(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// A set of coordinates lets a test compare the exact drawn shape, so any stray pixel fails the
// comparison.
std::set<std::pair<int, int>> nonWhitePixels(const QImage& image)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!white(image, x, y))
                pixels.insert({x, y});
    return pixels;
}

TEST(ChartCanvas, ALineCoversItsPixelsFromEndToEndAndAPointIsOnePixel)
{
    QImage picture = chartPicture();
    ChartCanvas canvas(&picture);
    // Chart y 40 is pixel row 550 − 40 = 510. The line is one pixel thick and includes both ends:
    // 560 − 80 + 1 = 481 pixels.
    canvas.DrawLine(80, 40, 560, 40, 0);
    for (int x = 80; x <= 560; ++x)
        ASSERT_TRUE(black(picture, x, 510)) << x;
    EXPECT_TRUE(white(picture, 79, 510));
    EXPECT_TRUE(white(picture, 561, 510));
    EXPECT_TRUE(white(picture, 300, 509));
    EXPECT_TRUE(white(picture, 300, 511));
    EXPECT_EQ(nonWhitePixels(picture).size(), 481u);

    // Equal ends: one pixel, in the line's colour (red in the lowest byte).
    canvas.Clear();
    canvas.DrawLine(100, 100, 100, 100, kovar::Variant::fromLong(255));
    EXPECT_EQ(nonWhitePixels(picture), (std::set<std::pair<int, int>>{{100, 450}}));
    EXPECT_EQ(picture.pixel(100, 450), qRgb(255, 0, 0));
}

TEST(ChartCanvas, DottedLinesPutOneUnitDotsFourUnitsApartAlongTheLongerAxis)
{
    struct Case {
        const char* label;
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> dots; // chart points of the dots; each covers the pixel above it too
    };
    std::vector<std::pair<int, int>> flat;
    // 504 / 4 = 126 steps give 127 dots: x = 80, 84, …, 584.
    for (int x = 80; x <= 584; x += 4)
        flat.push_back({x, 100});
    const Case cases[] = {
        {"a point gets two dots", 80, 40, 80, 40, {{80, 40}, {80, 44}}},
        {"504 units flat: 127 dots", 80, 100, 584, 100, flat},
        // 5 / 4 * i: 0, 1.25, 2.5, 3.75, 5 round (halves to even) to 0, 1, 2, 4, 5.
        {"steep to the right", 200, 100, 205, 116, {{200, 100}, {201, 104}, {202, 108}, {204, 112}, {205, 116}}},
        {"steep downward", 300, 200, 302, 180, {{300, 200}, {300, 196}, {301, 192}, {301, 188}, {302, 184}, {302, 180}}},
        {"shorter than 4", 50, 60, 52, 60, {{50, 60}, {54, 60}}},
        {"flat to the left, rising", 400, 300, 390, 303, {{400, 300}, {396, 302}, {392, 303}}},
    };
    for (const Case& c : cases) {
        QImage picture = chartPicture();
        ChartCanvas canvas(&picture);
        canvas.DrawDottedLine(c.x1, c.y1, c.x2, c.y2);
        std::set<std::pair<int, int>> want;
        for (const auto& [x, y] : c.dots) {
            // Each dot covers the point's own row, 550 − y, and the row above it, 549 − y.
            want.insert({x, 550 - y});
            want.insert({x, 549 - y});
        }
        EXPECT_EQ(nonWhitePixels(picture), want) << c.label;
    }

    // The first case as pixels: (80, 510), (80, 509), (80, 506), (80, 505) black, (80, 508) white.
    QImage picture = chartPicture();
    ChartCanvas canvas(&picture);
    canvas.DrawDottedLine(80, 40, 80, 40);
    for (int row : {510, 509, 506, 505})
        EXPECT_TRUE(black(picture, 80, row)) << row;
    EXPECT_TRUE(white(picture, 80, 508));
    EXPECT_TRUE(white(picture, 80, 507));
}

TEST(ChartCanvas, TheDayChartsBaselineMovesEveryPoint)
{
    QImage picture = chartPicture(400, 300);
    // The dots at y 19 and 23 land on rows 251/250 and 247/246, which fits a row of 270 − y for
    // this baseline.
    ChartCanvas canvas(&picture, ChartCanvas::kDayChartBaseline);
    canvas.DrawDottedLine(50, 19, 50, 23);
    EXPECT_EQ(nonWhitePixels(picture), (std::set<std::pair<int, int>>{{50, 251}, {50, 250}, {50, 247}, {50, 246}}));
}

TEST(ChartCanvas, TextIsBoldAboveSize10AndTheFontFallsBackTo8PointsRegular)
{
    QImage picture = chartPicture();
    ChartCanvas canvas(&picture);
    // The canvas starts at 8.25 points. After a size-12 text it is at 8 points and regular, so
    // each DrawText must set its own size and weight.
    EXPECT_EQ(canvas.font().pointSizeF(), 8.25);
    canvas.MoveTextCursor(150, 22);
    canvas.DrawText(QStringLiteral("Tagesgang"), 12);
    EXPECT_EQ(canvas.font().pointSizeF(), 8);
    EXPECT_FALSE(canvas.font().bold());
    canvas.MoveTextCursor(77, 37);
    canvas.DrawText(QStringLiteral("0"), 10);
    // Numbers are written with a sign place and a trailing space: 6 as " 6 " and −5 as "-5 ".
    canvas.DrawText(6, 8);
    canvas.DrawText(-5, 8);

    const auto& written = canvas.writtenTexts();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0].text, QStringLiteral("Tagesgang"));
    // Row 528 is 550 − 22; in the same way, the numbers' row 513 below is 550 − 37.
    EXPECT_EQ(written[0].position, QPointF(150, 528)) << "the text's top-left corner";
    EXPECT_EQ(written[0].size, 12);
    EXPECT_TRUE(written[0].bold);
    EXPECT_EQ(written[1].size, 10);
    EXPECT_FALSE(written[1].bold);
    EXPECT_EQ(written[2].text, QStringLiteral(" 6 "));
    EXPECT_GT(written[2].position.x(), written[1].position.x()) << "the cursor moves past a text";
    EXPECT_EQ(written[2].position.y(), 513);
    EXPECT_EQ(written[3].text, QStringLiteral("-5 "));
    EXPECT_FALSE(written[3].printed);

    // Ink below and right of the top-left corner of the title, none above it.
    bool inked = false;
    // The title must leave ink in the rows from its corner down, while row 526, just above the
    // corner, stays white.
    for (int y = 528; y < 545 && !inked; ++y)
        for (int x = 150; x < 220 && !inked; ++x)
            inked = !white(picture, x, y);
    EXPECT_TRUE(inked);
    for (int x = 140; x < 220; ++x)
        EXPECT_TRUE(white(picture, x, 526)) << x;
}

TEST(ChartCanvas, ThePrinterTransformRoundsHalvesToEvenAndRefusesWhatExceeds16Bits)
{
    // The three X cases step by 168 for 10 units and by 334 for 20 units, with halves rounded to
    // even.
    EXPECT_EQ(ChartCanvas::printerX(70), 1572);
    EXPECT_EQ(ChartCanvas::printerX(50), 1238);
    EXPECT_EQ(ChartCanvas::printerX(80), 1740);
    EXPECT_EQ(ChartCanvas::printerY(40), 7500);
    EXPECT_EQ(ChartCanvas::printerY(-80), 8912);
    EXPECT_THROW(ChartCanvas::printerX(2000), kovar::ChartCoordinateError);
    EXPECT_THROW(ChartCanvas::printerY(-2200), kovar::ChartCoordinateError);
    // For X 2000 and Y −2200, the unscaled values fit in 16 bits; it is the converted values that
    // exceed them.
    EXPECT_THROW(ChartCanvas::printerY(-32500), kovar::ChartCoordinateError) << "550 - y beyond 16 bits";
}

TEST(ChartCanvas, APrintedLineIsTheBandFromItsPositionSixTwipsDown)
{
    // A device of 1440 dots per inch: a twip is a dot. The painter shows the part around (1740, 7500).
    QImage page(300, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The shift makes page pixel (100, 50) printer position (1800, 7500), so the line's band of
    // rows 7500 to 7505 appears as rows 50 to 55.
    painter.translate(-1700, -7450);
    QImage screen = chartPicture();
    ChartCanvas canvas(&screen);
    canvas.beginPrint(&painter, 1440);
    ASSERT_TRUE(canvas.printMode());
    canvas.DrawLine(80, 40, 560, 40, 0);

    // Out of range: nothing of the line is drawn, the caller gets the error.
    EXPECT_THROW(canvas.DrawLine(80, 40, 2000, 40, 0), kovar::ChartCoordinateError);
    EXPECT_THROW(canvas.DrawLine(80, 40, 80, -2200, 0), kovar::ChartCoordinateError);
    canvas.MoveTextCursor(100, 100);
    canvas.DrawText(QStringLiteral("x"), 8);
    canvas.endPrint();
    painter.end();

    EXPECT_FALSE(canvas.printMode());
    for (int row = 50; row <= 55; ++row)
        EXPECT_TRUE(black(page, 100, row)) << "Y " << 7450 + row;
    EXPECT_TRUE(white(page, 100, 49));
    EXPECT_TRUE(white(page, 100, 56));
    EXPECT_TRUE(white(page, 39, 52)) << "X 1739";
    EXPECT_TRUE(black(page, 40, 52)) << "X 1740";
    // In print mode, nothing reaches the screen image passed to the constructor.
    EXPECT_EQ(nonWhitePixels(screen).size(), 0u) << "the screen stays untouched while printing";
    ASSERT_EQ(canvas.writtenTexts().size(), 1u);
    EXPECT_TRUE(canvas.writtenTexts()[0].printed);
    EXPECT_EQ(canvas.writtenTexts()[0].position, QPointF(2075, 6794));
}

// The printed page as the printer gets it: a PDF through the program's print job.
TEST(ChartCanvas, APrintJobShowsTheTextAndTheLineWhereTheTransformPutsThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler's tools are not installed";
    QTemporaryDir temp;
    // The old value is saved so it can be restored, or removed, once the job has been written.
    const QByteArray oldPrintTo = qgetenv("KOVAR_PRINT_TO");
    // The test expects the print job to write its PDF into this temporary folder.
    qputenv("KOVAR_PRINT_TO", QFile::encodeName(temp.path()));

    QRectF paintArea;
    {
        std::unique_ptr<QPrinter> printer(platform::newPrintJob(QStringLiteral("Kurven")));
        paintArea = printer->pageLayout().paintRect(QPageLayout::Inch);
        QPainter painter(printer.get());
        // There is no screen image: in print mode the canvas draws only through the painter.
        ChartCanvas canvas(nullptr);
        canvas.beginPrint(&painter, printer->resolution());
        canvas.DrawLine(80, 40, 560, 40, 0);
        canvas.MoveTextCursor(100, 300);
        canvas.DrawText(QStringLiteral("Prüfkurve Vorlauf"), 12);
        canvas.endPrint();
    }
    if (oldPrintTo.isNull())
        qunsetenv("KOVAR_PRINT_TO");
    else
        qputenv("KOVAR_PRINT_TO", oldPrintTo);

    const QStringList pdfs = QDir(temp.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    const QString pdf = QDir(temp.path()).filePath(pdfs.first());

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Prüfkurve Vorlauf")));

    // At 288 dots per inch a dot is five twips: the band 7500..7505 lies on rows 1500 and 1501 below the printable
    // area's corner, from column 348 (X 1740) to 1956 (X 9780).
    QProcess raster;
    const QString prefix = temp.filePath(QStringLiteral("seite"));
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("288"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, prefix});
    ASSERT_TRUE(raster.waitForFinished(60000));
    QImage image(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    // The paint rectangle is given in inches, so multiplying by 288 turns its corner into pixels
    // of the rendered page.
    const int left = qRound(paintArea.left() * 288);
    const int top = qRound(paintArea.top() * 288);
    // A grey level below 128 counts as ink, which tolerates the grey edges that rasterising adds.
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // A few rows are searched around the expected ones, because rendering may shift the band by a
    // row.
    auto darkInRows = [&](int x, int from, int to) {
        for (int y = from; y <= to; ++y)
            if (dark(x, y))
                return true;
        return false;
    };
    // The columns checked are near the start, in the middle and near the end of the band.
    for (int x : {360, 1000, 1940})
        EXPECT_TRUE(darkInRows(left + x, top + 1499, top + 1502)) << "column " << x;
    EXPECT_FALSE(darkInRows(left + 1000, top + 1490, top + 1497)) << "above the band";
    EXPECT_FALSE(darkInRows(left + 1000, top + 1504, top + 1510)) << "below the band";
    EXPECT_FALSE(darkInRows(left + 340, top + 1499, top + 1502)) << "left of its start";
    EXPECT_FALSE(darkInRows(left + 1965, top + 1499, top + 1502)) << "right of its end";
}

} // namespace
