// Printing the evaluation window's chart: the print dialog, the drawing on the printer with its title and legend,
// pages for long legends, failures, and a print asked for while a drawing waits.
#include "charts/ChartCanvas.h"
#include "charts/ChartLayer.h"
#include "charts/ChartPrint.h"

#include "archive/UnloadWindow.h"
#include "archive/frmgrafick.h"

#include "BuiltArchiveWindow.h"
#include "DrawingWatch.h"

#include "support/PrintedPdfs.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "shared/ModuleState.h"

#include "platform/System.h"

#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using kovar::Variant;

// A word of a PDF page as pdftotext -bbox gives it: its text and box in points.
struct Word {
    int page = 0;
    QString text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

struct PdfWords {
    std::vector<Word> words;
    double pageHeight = 0;
    int pages = 0;

    std::vector<Word> all(const QString& text) const
    {
        std::vector<Word> found;
        for (const Word& w : words)
            if (w.text == text)
                found.push_back(w);
        return found;
    }
    // The one word with this text (a failure when there is not exactly one).
    Word one(const QString& text) const
    {
        const std::vector<Word> found = all(text);
        EXPECT_EQ(found.size(), 1u) << text.toStdString();
        return found.empty() ? Word{} : found.front();
    }
    bool has(const QString& text) const { return !all(text).empty(); }
    // The word with this text nearest to the height `y` (a row of the legend).
    Word onRow(const QString& text, double y) const
    {
        const std::vector<Word> found = all(text);
        EXPECT_FALSE(found.empty()) << text.toStdString();
        Word best;
        for (const Word& w : found)
            if (best.text.isEmpty() || std::abs(w.yMin - y) < std::abs(best.yMin - y))
                best = w;
        return best;
    }
};

PdfWords wordsOf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    PdfWords result;
    static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    for (const QString& pageText : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        const QRegularExpressionMatch p2 = page.match(QStringLiteral("<page ") + pageText);
        if (p2.hasMatch())
            result.pageHeight = p2.captured(2).toDouble();
        ++result.pages;
        auto it = word.globalMatch(pageText);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            QString text = m.captured(5);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            result.words.push_back({result.pages, text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                                    m.captured(3).toDouble(), m.captured(4).toDouble()});
        }
    }
    return result;
}

// The evaluation window with the chart layer, on an archive built in the test, viewing Saturday 2 January 2016.
class ChartPrint : public kovartest::ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        platform::setScreenSize({1300, 1000});
        kovar::installCharts();
        kovar::moduleState().archiveProjectName = QStringLiteral("Heizwerk Nord");
        w = &charttest::loadOnBuiltArchive(30, QDate(2016, 1, 2));
    }

    void TearDown() override
    {
        grafictest::unloadWithoutSaving();
        frmgrafick::registerCharts({});
        platform::setScreenSize({});
        kovar::moduleState() = {};
        ScriptedDialogsTest::TearDown();
    }

    // Channel `c` shown, named and filled with one value on the view date (and the days after).
    void channel(int c, const QString& name, const QString& unit, float value, bool rightAxis = false, int days = 1)
    {
        w->archive.channelShown[std::size_t(c)] = Variant::fromBoolean(true);
        w->archive.channelNames[std::size_t(c)] = Variant::fromText(name);
        w->archive.channelUnits[std::size_t(c)] = Variant::fromText(unit);
        w->archive.channelRightAxis[std::size_t(c)] = Variant::fromBoolean(rightAxis);
        for (int d = 0; d < days; ++d) {
            QDate date = QDate(2016, 1, 2).addDays(d);
            for (int q = 1; q <= 96; ++q)
                w->archive.value(date.year() - 2015, date.month(), date.day(), q, c) = value;
        }
    }

    // Counts the drawings, each with whether it went to the printer; `during` runs once while a drawing waits.
    void watchDrawings(std::function<void()> during = {})
    {
        watch.start(
            w,
            [this](frmgrafick& window, const kovar::ChartView&) {
                drawings.push_back(kovar::chartCanvas(window).printMode());
            },
            {}, std::move(during));
    }

    QPointer<frmgrafick> w;
    std::vector<bool> drawings;
    charttest::DrawingWatch watch;
};

TEST_F(ChartPrint, CancelPrintsNothingAndLeavesTheScreen)
{
    kovartest::PrintedPdfs printed;
    channel(1, QStringLiteral("Kessel"), QStringLiteral("kW"), 10);
    w->RefreshChannelsAndRedraw();
    const QImage before = w->picture1Image;
    watchDrawings();
    kovartest::PrintedPdfs::expectPrinter(*dialogs, false);
    w->plott->click();
    EXPECT_TRUE(printed.pdfs().isEmpty());
    EXPECT_TRUE(drawings.empty());
    EXPECT_EQ(w->picture1Image, before);
    EXPECT_FALSE(kovar::chartCanvas(*w).printMode());
}

// The window closed while the print dialog is open (the collection moves on to its next plant): nothing is printed
// and nothing touches the gone window.
TEST_F(ChartPrint, AWindowClosedDuringThePrintDialogPrintsNothing)
{
    kovartest::PrintedPdfs printed;
    channel(1, QStringLiteral("Kessel"), QStringLiteral("kW"), 10);
    w->RefreshChannelsAndRedraw();
    platform::ScriptedDialogs::Expectation e;
    e.kind = platform::ScriptedDialogs::Kind::Printer;
    e.answerWhen = [] {
        grafictest::unloadWithoutSaving();
        return true;
    };
    dialogs->expect(e);
    w->plott_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(printed.pdfs().isEmpty());
    EXPECT_EQ(dialogs->shown().size(), 1);
}

// The day view of three channels: the page holds the chart, the title and a legend whose columns stand where the
// chart's coordinates put them.
TEST_F(ChartPrint, TheDayViewPrintsWithTitleAndLegend)
{
    kovartest::PrintedPdfs printed;
    if (!printed.canRead())
        GTEST_SKIP() << "pdftotext is not installed";
    channel(1, QStringLiteral("Kessel"), QStringLiteral("kW"), 10);
    channel(2, QStringLiteral("Aussen"), QStringLiteral("°C"), 9.99f, true);
    channel(3, QStringLiteral("Netz"), QStringLiteral("kW"), -5);
    w->RefreshChannelsAndRedraw();
    watchDrawings();
    kovartest::PrintedPdfs::expectPrinter(*dialogs, true);
    w->plott_Click();

    ASSERT_EQ(printed.pdfs().size(), 1);
    EXPECT_EQ(drawings, (std::vector<bool>{true, false})) << "on the printer, then once more on the screen";
    EXPECT_FALSE(kovar::chartCanvas(*w).printMode());
    // pdftotext gives one blank between words.
    const QString text = printed.textOf(printed.pdfs().first()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("1/4h-Daten-Auswertung: Heizwerk Nord"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tagesgang (1/4h-Werte) Sa 02.01.2016"))) << text.toStdString();

    const PdfWords words = wordsOf(QDir(qEnvironmentVariable("KOVAR_PRINT_TO")).filePath(printed.pdfs().first()));
    for (const char* t : {"Farbe", "Wert", "y-Skala:", "li", "re", "ø", "Summe", "Kessel", "Aussen", "Netz", "(kW)",
                          "(°C)", "10,00", "9,99", "-5,00", "240,0", "-120,0"})
        EXPECT_TRUE(words.has(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(words.has(QStringLiteral("239,8"))) << "no sum of temperatures";

    const Word header = words.one(QStringLiteral("Farbe"));
    const Word first = words.one(QStringLiteral("Kessel"));
    EXPECT_NEAR(first.yMin - header.yMin, 17.65, 0.05);
    const Word second = words.one(QStringLiteral("Aussen"));
    EXPECT_NEAR(second.yMin - first.yMin, 11.765, 0.05);
    // The axis marks: channel 1 on the left axis, channel 2 on the right.
    std::vector<Word> marks = words.all(QStringLiteral("x"));
    ASSERT_EQ(marks.size(), 3u);
    std::sort(marks.begin(), marks.end(), [](const Word& a, const Word& b) { return a.yMin < b.yMin; });
    EXPECT_NEAR(marks[1].xMin - marks[0].xMin, 11.7, 0.05);
    EXPECT_NEAR(marks[2].xMin, marks[0].xMin, 0.01);
    // (the scales' labels have numbers too)
    const Word ten = words.onRow(QStringLiteral("10,00"), first.yMin);
    const Word nine = words.onRow(QStringLiteral("9,99"), second.yMin);
    const Word minus = words.onRow(QStringLiteral("-5,00"), second.yMin + 11.765);
    EXPECT_NEAR(nine.xMin - ten.xMin, 5.05, 0.05);
    EXPECT_NEAR(nine.xMin, minus.xMin, 0.01);
    EXPECT_NEAR(ten.yMin, first.yMin, 0.01);
}

// The rows, their values and where the numbers start.
TEST(ChartLegendRows, RowsInOrderWithTheirValuesAndBands)
{
    kovar::OpenArchive archive;
    archive.buildNew(30, 2015, QDate(2016, 1, 2));
    for (int c = 1; c <= 30; ++c)
        archive.channelShown[std::size_t(c)] = Variant::fromBoolean(c == 3 || c == 1);
    archive.channelUnits[1] = Variant::fromText(QStringLiteral("°C"));
    archive.channelNames[3] = Variant::fromText(QStringLiteral("Netz"));
    archive.channelUnits[3] = Variant::fromText(QStringLiteral("kW"));
    archive.formula2Text = Variant::fromText(QStringLiteral("K1 + K2"));
    for (int d : {1, 4})
        archive.derivedShown[std::size_t(d)] = Variant::fromBoolean(true);
    archive.derivedUnits[4] = Variant::fromText(QStringLiteral("°C"));
    kovar::ChartLegend legend;
    legend.channelAverages[3] = 12.5f;
    legend.channelSums[3] = 300.0f;
    legend.derivedSums[4] = 7.0f;

    const std::vector<kovar::LegendRow> rows = kovar::legendRows(archive, legend);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0].sumShown) << "°C";
    EXPECT_EQ(rows[1].name, QStringLiteral("Netz"));
    EXPECT_EQ(rows[1].unit, std::optional<QString>(QStringLiteral("kW")));
    EXPECT_EQ(rows[1].average, std::optional<float>(12.5f));
    EXPECT_EQ(rows[2].name, QStringLiteral("K1 + K2"));
    EXPECT_FALSE(rows[2].unit.has_value());
    EXPECT_FALSE(rows[2].average.has_value()) << "no data";
    EXPECT_EQ(rows[3].name, QStringLiteral("analyt. Jahresdauerl."));
    EXPECT_TRUE(rows[3].sumShown) << "the analytic curve's sum, whatever its unit";

    const std::pair<std::optional<float>, int> averages[] = {
        {9.99f, 276}, {10.0f, 270}, {-5.0f, 276}, {99.99f, 270}, {100.0f, 264}, {1000.0f, 258}, {std::nullopt, 276}};
    for (const auto& [value, x] : averages)
        EXPECT_EQ(kovar::legendAverageX(value), x) << value.value_or(-1);
    const std::pair<std::optional<float>, int> sums[] = {{9.9f, 356},      {10.0f, 350},      {999.9f, 344},
                                                         {1000.0f, 338},   {99999.9f, 332},   {100000.0f, 326},
                                                         {1000000.0f, 320}, {-50000.0f, 356}, {std::nullopt, 356}};
    for (const auto& [value, x] : sums)
        EXPECT_EQ(kovar::legendSumX(value), x) << value.value_or(-1);
}

// 150 rows: each name once, the rows that do not fit on a page on the following ones under the header, none cut.
TEST(ChartLegendPages, ALongLegendGoesOnFollowingPages)
{
    kovartest::PrintedPdfs printed;
    if (!printed.canRead())
        GTEST_SKIP() << "pdftotext is not installed";
    std::vector<kovar::LegendRow> rows;
    for (int c = 1; c <= 150; ++c) {
        kovar::LegendRow row;
        row.name = QStringLiteral("Kanal%1").arg(c, 3, 10, QLatin1Char('0'));
        row.unit = QStringLiteral("kW");
        row.average = float(c);
        row.sum = float(c * 24);
        rows.push_back(row);
    }
    QImage screen(10, 10, QImage::Format_RGB32);
    kovar::ChartCanvas canvas(&screen);
    {
        std::unique_ptr<QPrinter> printer(platform::newPrintJob(QStringLiteral("Legende")));
        QPainter painter(printer.get());
        canvas.beginPrint(&painter, printer->resolution());
        kovar::printLegend(canvas, QStringLiteral("Heizwerk Nord"), rows,
                           int(painter.viewport().height() * 1440.0 / printer->resolution()),
                           [&] { printer->newPage(); });
        canvas.endPrint();
    }
    ASSERT_EQ(printed.pdfs().size(), 1);
    const PdfWords words = wordsOf(QDir(qEnvironmentVariable("KOVAR_PRINT_TO")).filePath(printed.pdfs().first()));
    ASSERT_GE(words.pages, 3);
    int previousPage = 1;
    double previousY = 0;
    for (const kovar::LegendRow& row : rows) {
        const Word w = words.one(row.name);
        EXPECT_LE(w.yMax, words.pageHeight) << row.name.toStdString();
        EXPECT_TRUE(w.page == previousPage ? w.yMin > previousY : w.page == previousPage + 1)
            << row.name.toStdString();
        previousPage = w.page;
        previousY = w.yMin;
    }
    EXPECT_EQ(int(words.all(QStringLiteral("Farbe")).size()), words.pages) << "the header on every page";
    EXPECT_EQ(words.all(QStringLiteral("1/4h-Daten-Auswertung:")).size(), 1u);
    // A following page starts at y 560 under the header at 590: its first row as far below the header as on the
    // first page.
    for (const Word& header : words.all(QStringLiteral("Farbe"))) {
        if (header.page < 2)
            continue;
        double top = 1e9;
        for (const Word& w : words.words)
            if (w.page == header.page && w.text.startsWith(QStringLiteral("Kanal")))
                top = std::min(top, w.yMin);
        EXPECT_NEAR(top - header.yMin, 17.65, 0.05);
    }
}

// A page taller than the printer's 16-bit positions reach: the rows go on the next page before they would leave
// that range, instead of ending the print with an overflow.
TEST(ChartLegendPages, ATallPageBreaksBeforeThePrinterPositionsOverflow)
{
    std::vector<kovar::LegendRow> rows(150);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].name = QStringLiteral("Kanal%1").arg(i + 1);
    QImage screen(10, 10, QImage::Format_RGB32);
    QImage page(100, 100, QImage::Format_RGB32);
    kovar::ChartCanvas canvas(&screen);
    QPainter painter(&page);
    canvas.beginPrint(&painter, 1440);
    int pages = 1;
    EXPECT_NO_THROW(kovar::printLegend(canvas, QStringLiteral("Heizwerk Nord"), rows, 100000, [&] { ++pages; }));
    canvas.endPrint();
    EXPECT_EQ(pages, 2);
}

TEST_F(ChartPrint, APrintThatCannotBeWrittenIsReportedAndTheScreenRedrawn)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    qputenv("KOVAR_PRINT_TO", QFile::encodeName(plain.fileName()));
    channel(1, QStringLiteral("Kessel"), QStringLiteral("kW"), 10);
    watchDrawings();
    kovartest::PrintedPdfs::expectPrinter(*dialogs, true);
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    w->plott_Click();
    qunsetenv("KOVAR_PRINT_TO");
    ASSERT_TRUE(kovartest::waitUntil([&] { return !w->drawingRunning(); }));
    ASSERT_EQ(dialogs->shown().size(), 2);
    const platform::ScriptedDialogs::Shown& box = dialogs->shown().at(1);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Diagramm kann nicht gedruckt werden (Datei "))) << box.text.toStdString();
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(kovar::chartCanvas(*w).printMode());
    EXPECT_EQ(drawings, (std::vector<bool>{false})) << "nothing printed, the screen drawn";
    EXPECT_NE(w->picture1Image.pixel(80, 300), qRgb(255, 255, 255));
}

// A print of year duration curves, which wait after each curve: a redraw asked for meanwhile waits for the whole
// print and then runs once on the screen.
TEST_F(ChartPrint, ARedrawAskedForDuringAPrintFollowsItOnce)
{
    kovartest::PrintedPdfs printed;
    if (!printed.canRead())
        GTEST_SKIP() << "pdftotext is not installed";
    kovartest::ScopedTimeScale fast(0.05);
    channel(1, QStringLiteral("Kessel"), QStringLiteral("kW"), 10, false, 30);
    channel(2, QStringLiteral("Aussen"), QStringLiteral("°C"), 5, false, 30);
    channel(3, QStringLiteral("Netz"), QStringLiteral("kW"), 7, false, 30);
    w->archive.viewPeriod = Variant::fromInteger(4);
    w->durationCurveMode = true;
    watchDrawings([this] { w->RefreshChannelsAndRedraw(); });
    kovartest::PrintedPdfs::expectPrinter(*dialogs, true);
    w->plott_Click();
    ASSERT_TRUE(kovartest::waitUntil([&] { return !w->drawingRunning(); }, 30000));
    EXPECT_EQ(drawings, (std::vector<bool>{true, false}));
    ASSERT_EQ(printed.pdfs().size(), 1);
    const QString text = printed.textOf(printed.pdfs().first());
    for (const char* t : {"Jahresdauerlinie", "Kessel", "Aussen", "Netz", "Summe"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    EXPECT_FALSE(kovar::chartCanvas(*w).printMode());
}

} // namespace
