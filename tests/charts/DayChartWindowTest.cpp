// The one-day chart window: its picture (probed at picture row 270 - chart y), lines and bars, print, clipboard, and
// how it closes.
#include "charts/frmgraph96.h"

#include "support/PrintedPdfs.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/WaitUntil.h"

#include "controller-sim/DayRecord.h"

#include "link/DayRecordHandOver.h"
#include "shared/ModuleState.h"

#include "platform/System.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

using kovar::DayChartRecord;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

QByteArray recordBytes(const sim::DayRecord& r)
{
    return r.bytes().value_or(QByteArray()) + "\x1b\x1bG0";
}

sim::DayRecord dayOf(double value)
{
    sim::DayRecord r;
    r.values = sim::DayRecord::filled(value);
    return r;
}

class DayChartWindowTest : public kovartest::ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        kovar::moduleState() = {};
        kovar::moduleState().projectName = QStringLiteral("Heizwerk Nord");
    }
    void TearDown() override
    {
        unload();
        kovar::dayChartWindowProvider() = {};
        kovar::moduleState() = {};
        ScriptedDialogsTest::TearDown();
    }

    frmgraph96& show(const sim::DayRecord& r)
    {
        frmgraph96& w = frmgraph96::load();
        w.setRecord(recordBytes(r));
        return w;
    }
    static void unload()
    {
        if (frmgraph96* w = frmgraph96::loaded())
            w->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The pixel of chart point (x, y).
    static QRgb at(const frmgraph96& w, int x, int y) { return w.picture1Image.pixel(x, 270 - y); }
    static QRgb atRow(const frmgraph96& w, int x, int row) { return w.picture1Image.pixel(x, row); }
};

TEST_F(DayChartWindowTest, LinesOnTheScaleFromMinus10To100)
{
    frmgraph96& w = show(dayOf(55));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("1/4h-Daten Heizwerk Nord"));
    EXPECT_EQ(w.Label6->text(), w.windowTitle());
    EXPECT_TRUE(w.Label6->isHidden());
    EXPECT_EQ(w.labdatanz->text(), QStringLiteral("Anzahl 1/4h Daten: 96"));
    EXPECT_EQ(w.Label8->text(), QStringLiteral("Bereichsübersschreitung"));
    EXPECT_EQ(w.dayZeroY, 41);
    // The zero line, row 229, from the axis to the day's end; the curve at 55 on row 114 from the second value on.
    for (int x = 50; x <= 338; ++x)
        ASSERT_EQ(atRow(w, x, 229), kBlack) << x;
    EXPECT_EQ(atRow(w, 339, 229), kWhite);
    for (int x = 53; x <= 338; ++x)
        ASSERT_EQ(atRow(w, x, 114), kBlack) << x;
    EXPECT_EQ(atRow(w, 52, 114), kWhite);
    EXPECT_EQ(atRow(w, 339, 114), kWhite);
    // Axis, hour ticks and the dotted hour lines.
    EXPECT_EQ(at(w, 50, 250), kBlack);
    EXPECT_EQ(at(w, 62, 18), kBlack);
    EXPECT_EQ(at(w, 122, 19), kBlack);
    EXPECT_EQ(at(w, 122, 21), kWhite) << "dots 4 apart";
    EXPECT_EQ(at(w, 122, 23), kBlack);

    // Above, below, missing.
    w.setRecord(recordBytes(dayOf(100)));
    EXPECT_EQ(atRow(w, 200, 18), kBlue);
    w.setRecord(recordBytes(dayOf(-20)));
    EXPECT_EQ(atRow(w, 200, 253), kBlue);
    w.setRecord(recordBytes(dayOf(-999)));
    EXPECT_EQ(atRow(w, 200, 227), kRed);
    EXPECT_EQ(atRow(w, 200, 114), kWhite) << "the earlier curve is gone";
}

TEST_F(DayChartWindowTest, BarsAndLinesSwapAndANewLoadStartsWithLines)
{
    frmgraph96& w = show(dayOf(55));
    EXPECT_TRUE(w.dayChartAsLines);
    EXPECT_EQ(w.Command3->text(), QStringLiteral("als Balken"));
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_FALSE(w.dayChartAsLines);
    EXPECT_EQ(w.Command3->text(), QStringLiteral("als Linien"));
    for (int x = 53; x <= 338; x += 3) {
        for (int row = 114; row <= 229; ++row)
            ASSERT_EQ(atRow(w, x, row), kBlack) << x << "," << row;
        ASSERT_EQ(atRow(w, x, 113), kWhite) << x;
    }
    EXPECT_EQ(atRow(w, 54, 150), kWhite) << "between two bars";

    // A missing value in bars: a red mark from the zero line 2 up.
    sim::DayRecord r = dayOf(55);
    r.values[9] = -999;
    w.setRecord(recordBytes(r));
    EXPECT_EQ(atRow(w, 80, 228), kRed);
    EXPECT_EQ(atRow(w, 80, 227), kRed);
    EXPECT_EQ(atRow(w, 80, 226), kWhite);

    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(w.dayChartAsLines);
    EXPECT_EQ(w.Command3->text(), QStringLiteral("als Balken"));
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    ASSERT_FALSE(w.dayChartAsLines);

    QPointer<frmgraph96> first(&w);
    unload();
    EXPECT_TRUE(first.isNull());
    frmgraph96& again = show(dayOf(55));
    EXPECT_TRUE(again.dayChartAsLines);
    EXPECT_EQ(again.Command3->text(), QStringLiteral("als Balken"));
    EXPECT_EQ(atRow(again, 100, 150), kWhite);
}

// A damaged record after a full one: what it does not fill is missing (red at the zero line), never the old values.
TEST_F(DayChartWindowTest, AShortRecordShowsMissingValuesNotOldOnes)
{
    frmgraph96& w = show(dayOf(55));
    w.setRecord(recordBytes(dayOf(55)).left(400) + "\x1b\x1bG0");
    for (int x = 53; x < 200; ++x)
        ASSERT_EQ(atRow(w, x, 114), kBlack) << x;
    // The line to value 51 is in its colour.
    EXPECT_EQ(atRow(w, 200, 114), kRed);
    for (int x = 203; x <= 338; ++x) {
        ASSERT_EQ(atRow(w, x, 227), kRed) << x;
        if ((x - 50) % 72 != 0) { // not on a dotted hour line
            ASSERT_NE(atRow(w, x, 114), kBlack) << x;
        }
    }
    EXPECT_EQ(w.labdatanz->text(), QStringLiteral("Anzahl 1/4h Daten: 50"));
}

// Without a range: no grid, no zero line, present values blue below the plot, missing ones red 2 above its bottom.
TEST_F(DayChartWindowTest, AScaleWithoutRangeDrawsAtTheBottom)
{
    sim::DayRecord r = dayOf(30);
    r.scaleMin = 50;
    r.scaleMax = 50;
    r.values[50] = -999;
    r.values[51] = -999;
    frmgraph96& w = show(r);
    EXPECT_EQ(w.dayZeroY, 20);
    EXPECT_EQ(atRow(w, 100, 253), kBlue);
    EXPECT_EQ(atRow(w, 205, 248), kRed);
    EXPECT_EQ(atRow(w, 200, 250), kWhite) << "no zero line";
    EXPECT_EQ(atRow(w, 49, 250), kWhite) << "no grid tick";
}

// A value too far beyond the scale for its offset is drawn as out of range, the same as one just beyond it: blue
// above the top or below the bottom, never black on the bottom line as if it were the minimum.
TEST_F(DayChartWindowTest, AnOverflowIsDrawnOutOfRange)
{
    struct Case {
        double scaleMin;
        double scaleMax;
        double overflow;
        double justOutside;
        int blueY;
    };
    for (const Case& c : {Case{-10, 100, 20000, 100, 252}, Case{-1, 10, -9999.99, -5, 17}}) {
        SCOPED_TRACE(c.overflow);
        for (const bool lines : {true, false}) {
            SCOPED_TRACE(lines ? "lines" : "bars");
            sim::DayRecord r = dayOf(5);
            r.scaleMin = c.scaleMin;
            r.scaleMax = c.scaleMax;
            r.scaleStep = 1;
            for (int i = 40; i < 60; ++i)
                r.values[std::size_t(i)] = c.justOutside;
            frmgraph96& w = show(r);
            if (w.dayChartAsLines != lines)
                QTest::mouseClick(w.Command3, Qt::LeftButton);
            const QImage expected = w.picture1Image.copy();

            for (int i = 40; i < 60; ++i)
                r.values[std::size_t(i)] = c.overflow;
            w.setRecord(recordBytes(r));
            // Quarters 41..60 stand at x 173..230: lines join them (the line on to quarter 61 begins at 230 in its
            // own colour), bars stand at their x alone.
            for (int x = 173; x <= (lines ? 229 : 230); x += lines ? 1 : 3)
                ASSERT_EQ(at(w, x, c.blueY), kBlue) << x;
            EXPECT_TRUE(w.picture1Image == expected) << "drawn as a value just outside the scale";
            unload();
        }
    }
}

TEST_F(DayChartWindowTest, PrintsTheWindowAsOnePicture)
{
    kovartest::PrintedPdfs printed;
    if (!printed.canRead())
        GTEST_SKIP() << "pdftotext is not installed";
    frmgraph96& w = show(dayOf(55));
    w.show();
    QTest::mouseClick(w.Command2, Qt::LeftButton);

    ASSERT_EQ(printed.pdfs().size(), 1);
    EXPECT_TRUE(w.Label6->isHidden());
    EXPECT_FALSE(w.Command2->isHidden());
    EXPECT_FALSE(w.Command3->isHidden());
    EXPECT_FALSE(w.Command1->isHidden());

    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QDir(qEnvironmentVariable("KOVAR_PRINT_TO"))
                                                                             .filePath(printed.pdfs().first())});
    ASSERT_TRUE(list.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                   Qt::SkipEmptyParts);
    // Two header lines, then one line per image: page, number, type, width, height, ...
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList columns = lines.at(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 5);
    EXPECT_EQ(columns.at(3).toInt(), w.width());
    EXPECT_EQ(columns.at(4).toInt(), w.height());
}

// A print folder that is a plain file: the job cannot be written, and the user is told why.
TEST_F(DayChartWindowTest, APrintThatFailsIsReported)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    qputenv("KOVAR_PRINT_TO", QFile::encodeName(plain.fileName()));
    frmgraph96& w = show(dayOf(55));
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    w.Command2_Click();
    qunsetenv("KOVAR_PRINT_TO");
    ASSERT_EQ(dialogs->shown().size(), 1);
    const platform::ScriptedDialogs::Shown& box = dialogs->shown().first();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Diagramm kann nicht gedruckt werden (Datei ")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(" nicht geschrieben)"))) << box.text.toStdString();
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(w.Label6->isHidden());
    EXPECT_FALSE(w.Command2->isHidden());
}

TEST_F(DayChartWindowTest, CopiesThePictureWithItsLabels)
{
    frmgraph96& w = show(dayOf(55));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    const QImage copied = platform::clipboardImage();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), w.Picture1->size());
    EXPECT_EQ(copied.pixel(200, 229), kBlack);
    EXPECT_EQ(copied.pixel(200, 114), kBlack);
    EXPECT_TRUE(w.Label6->isHidden());
    // The title was on the picture while it was taken: some of its pixels are dark.
    bool title = false;
    const QRect place = w.Label6->geometry();
    for (int y = place.top(); y <= place.bottom() && !title; ++y) {
        for (int x = place.left(); x <= place.right() && !title; ++x)
            title = qGray(copied.pixel(x, y)) < 128;
    }
    EXPECT_TRUE(title);
}

// The hand-over shows the real window: any key, on the window or one of its buttons, Shift alone too, closes it and
// is handed back once; the close box hands back nothing.
TEST_F(DayChartWindowTest, AnyKeyClosesTheWindowAndIsHandedBackTheCloseBoxNothing)
{
    kovar::installDayChartWindow();
    kovar::DayRecordHandOver handOver;
    QList<std::pair<int, int>> replayed;
    handOver.setKeyReplay([&](int16_t code, int16_t shift) { replayed.append({code, shift}); });

    struct Press {
        QWidget* (*target)(frmgraph96&);
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::pair<int, int> expected;
    };
    const Press presses[] = {
        {[](frmgraph96& w) -> QWidget* { return &w; }, Qt::Key_Down, Qt::NoModifier, {40, 0}},
        {[](frmgraph96& w) -> QWidget* { return w.Command2; }, Qt::Key_Space, Qt::NoModifier, {32, 0}},
        {[](frmgraph96& w) -> QWidget* { return w.Command3; }, Qt::Key_Shift, Qt::ShiftModifier, {16, 1}},
        {[](frmgraph96& w) -> QWidget* { return &w; }, Qt::Key_F11, Qt::NoModifier, {122, 0}},
    };
    for (const Press& p : presses) {
        replayed.clear();
        QTimer::singleShot(0, [&] {
            frmgraph96* w = frmgraph96::loaded();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(kovar::moduleState().dayChartShown);
            QTest::keyPress(p.target(*w), p.key, p.modifiers);
        });
        handOver.handOver(recordBytes(dayOf(10)));
        EXPECT_EQ(replayed, (QList<std::pair<int, int>>{p.expected}));
        EXPECT_EQ(kovar::moduleState().dayChartKeyCode, p.expected.first);
        EXPECT_EQ(kovar::moduleState().dayChartKeyShift, p.expected.second);
        EXPECT_FALSE(kovar::moduleState().dayChartShown);
        EXPECT_EQ(frmgraph96::loaded(), nullptr);
    }

    replayed.clear();
    QTimer::singleShot(0, [&] { frmgraph96::loaded()->close(); });
    handOver.handOver(recordBytes(dayOf(10)));
    EXPECT_TRUE(replayed.isEmpty()) << "the key of the earlier close is not replayed";
    EXPECT_FALSE(kovar::moduleState().dayChartShown);
    EXPECT_EQ(kovar::moduleState().dayChartKeyCode, 122);
    EXPECT_EQ(frmgraph96::loaded(), nullptr);
}

} // namespace
