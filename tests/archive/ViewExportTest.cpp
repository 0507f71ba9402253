/*
 * Checks the text that ViewExport writes for a chosen start date and period, by running it through
 * a real ExportWriter into a temporary file and comparing bytes or lines. The fixture fills an
 * in-memory archive with named channels, shown flags and quarter-hour or derived values. Period 1
 * gives one day of 96 quarter-hour rows. Period 2 gives a week of two-hour means, 12 rows a day,
 * or 96 rows with quarterHours. Period 3 gives 31 days of 6 rows, period 4 a year of one row a
 * day, and other periods only the header. Rows stop at the archive's last day.
 */
#include "archive/ExportWriter.h"
#include "archive/ViewExport.h"

#include "ExportTestSupport.h"

#include "support/FileChecks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using exporttest::bytes;
using kovar::ChartDate;
using kovar::Variant;
using kovar::ViewExport;

// The export's bytes through a real writer and file.
QByteArray exported(const kovar::OpenArchive& a, ChartDate view, int period, bool quarterHours = false)
{
    // The temporary directory is removed when the function returns, so the file's bytes must be
    // read in the return expression, before that happens.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("view.txt"));
    kovar::ExportWriter out(path, 4096);
    EXPECT_TRUE(out.open());
    // The temporary ViewExport writes every row between open() and commit(); a failed commit
    // prints the writer's error text.
    ViewExport(a, view, period, quarterHours).write(out);
    EXPECT_TRUE(out.commit()) << out.errorString().toStdString();
    return kovartest::fileBytes(path);
}

QList<QByteArray> lines(const QByteArray& file)
{
    QList<QByteArray> l = file.split('\n');
    // Splitting on LF after a final CR LF leaves one empty element, which is checked and dropped;
    // every remaining line keeps its trailing CR.
    EXPECT_EQ(l.takeLast(), QByteArray()) << "the last line ends with CR LF";
    return l;
}

class ViewExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a.channelNames[1] = bytes("Vorlauf");
        a.channelUnits[1] = bytes("\xB0" "C");
        // The two trailing spaces stay in the title: with the space before the unit the header
        // reads "Leistung   (kW)", three spaces.
        a.channelNames[2] = bytes("Leistung  ");
        a.channelUnits[2] = bytes("kW");
    }
    float& value(int year, int month, int day, int q, int channel)
    {
        // Year indexes count from 2014, so 2015 is index 1.
        return a.value(year - 2014, month, day, q, channel);
    }
    void show(std::initializer_list<int> channels)
    {
        for (const int c : channels)
            a.channelShown[std::size_t(c)] = Variant::fromBoolean(true);
    }

    kovar::OpenArchive a = exporttest::newArchive();
};

TEST_F(ViewExportTest, ADayOfQuarterHourRowsByteForByte)
{
    show({1, 2});
    // The header is "Datum Uhrzeit" followed by one title per shown column; every field, the last
    // one too, ends with a tab, and the line ends with CR LF.
    QByteArray expected = "Datum Uhrzeit\tVorlauf (\xB0" "C)\tLeistung   (kW)\t\r\n";
    // Each quarter is stamped at its middle with an unpadded hour, e.g. q = 6 gives (6 - 1) / 4 =
    // 1 and minutes[1], so "1:22:30".
    static const char* const minutes[] = {":07:30", ":22:30", ":37:30", ":52:30"};
    for (int q = 1; q <= 96; ++q) {
        value(2014, 3, 5, q, 1) = float(q) + 0.25f;
        // Channel 2: present, transferred missing, not transferred.
        value(2014, 3, 5, q, 2) = q % 3 == 1 ? -float(q) - 0.5f : q % 3 == 2 ? -999.0f : -997.0f;
        // Only q % 3 == 1 prints a value, e.g. q = 4 gives -4.5 as "-4,50"; -999 and -997 leave
        // the field empty.
        const QByteArray second = q % 3 == 1 ? "-" + QByteArray::number(q) + ",50" : QByteArray();
        expected += "5.3.2014  " + QByteArray::number((q - 1) / 4) + minutes[(q - 1) % 4] + "\t"
                    + QByteArray::number(q) + ",25\t" + second + "\t\r\n";
    }
    // The bounds of the missing range count as missing, values just outside as present.
    value(2014, 3, 5, 96, 1) = -996.99f;
    expected.replace("23:52:30\t96,25\t", "23:52:30\t-996,99\t");
    // Another day and a derived channel not shown stay out.
    value(2014, 3, 6, 1, 1) = 5.0f;

    // Period 1 exports only 5 March, so the value on 6 March must not show up.
    const QByteArray file = exported(a, {5, 3, 2014}, 1);
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(file.contains("\r\n5.3.2014  0:07:30\t1,25\t-1,50\t\r\n"));
}

TEST_F(ViewExportTest, WeekMeansOfPresentValuesInSinglePrecision)
{
    show({1, 2});
    // Block 1 of 5 March: one present value among missing ones is its mean; channel 2 averages 1..8.
    value(2014, 3, 5, 3, 1) = 7.25f;
    for (int q = 1; q <= 8; ++q)
        value(2014, 3, 5, q, 2) = float(q);
    // The seven present values sum to 31, and 31 / 7 = 4.428..., which prints as "4,43".
    value(2014, 3, 5, 5, 2) = -998.5f; // missing: the mean of the seven others
    value(2014, 3, 5, 12, 2) = -999.01f; // as a double just below the missing range: present
    // Block 2: single-precision sums lose the small values beside 2^24.
    value(2014, 3, 5, 9, 1) = 16777216.0f;
    value(2014, 3, 5, 10, 1) = 1.0f;
    value(2014, 3, 5, 11, 1) = 1.0f;

    const QList<QByteArray> l = lines(exported(a, {5, 3, 2014}, 2));
    // 7 days times 12 two-hour rows, plus the header.
    ASSERT_EQ(l.size(), 1 + 7 * 12);
    // Block 1 covers 0:00 to 2:00 and is stamped at its middle, 01:00:00, with a padded hour,
    // unlike period 1.
    EXPECT_EQ(l[1], "5.3.2014  01:00:00\t7,25\t" + QByteArray("4,43") + "\t\r");
    // 2^24 + 1 + 1 stays 2^24 in single precision, and a third of it is 5592405.5 (in double: 5592406,00).
    EXPECT_EQ(l[2], "5.3.2014  03:00:00\t5592405,50\t-999,01\t\r");
    EXPECT_EQ(l[3], "5.3.2014  05:00:00\t\t\t\r");
    EXPECT_EQ(l[12], "5.3.2014  23:00:00\t\t\t\r");
    // Index 13 is the first row of the second day.
    EXPECT_EQ(l[13], "6.3.2014  01:00:00\t\t\t\r");
    EXPECT_EQ(l.last(), "11.3.2014  23:00:00\t\t\t\r");

    // With every quarter-hour the week has 7 × 96 rows.
    EXPECT_EQ(lines(exported(a, {5, 3, 2014}, 2, true)).size(), 1 + 7 * 96);
}

TEST_F(ViewExportTest, AMonthFromTwentiethDecemberReadsJanuaryOfTheNextYear)
{
    show({1});
    a.derivedShown[2] = Variant::fromBoolean(true);
    value(2015, 1, 5, 1, 1) = 42.0f;
    // This January value lies in the archive's first year and must not appear: from 20 December
    // 2014 the month reads January from year index 1.
    value(2014, 1, 5, 1, 1) = 13.0f;
    // Quarter 16 and quarter 1 both fall in the first 4-hour block of 5 January 2015, so its
    // 02:00:00 row shows 42,00 and 3,00.
    a.derivedValue(1, 1, 5, 16, 2) = 3.0f;
    a.derivedValue(0, 1, 5, 16, 2) = 9.0f;

    const QList<QByteArray> l = lines(exported(a, {20, 12, 2014}, 3));
    ASSERT_EQ(l.size(), 1 + 31 * 6);
    EXPECT_EQ(l[0], "Datum Uhrzeit\tVorlauf (\xB0" "C)\tPel Einspeisung\t\r");
    EXPECT_EQ(l[1], "20.12.2014  02:00:00\t\t\t\r");
    // 1 January is the 13th day of the period, so its first row comes after 12 days of 6 rows.
    EXPECT_EQ(l[1 + 12 * 6], "1.1.2015  02:00:00\t\t\t\r");
    EXPECT_EQ(l[1 + 16 * 6], "5.1.2015  02:00:00\t42,00\t3,00\t\r");
    EXPECT_EQ(l.last(), "19.1.2015  22:00:00\t\t\t\r");
}

TEST_F(ViewExportTest, TheYearHasItsTwentyNinthFebruaryByViewYearAndMonth)
{
    const struct {
        ChartDate from;
        int days;
    } cases[] = {
        {{15, 2, 2016}, 366}, {{1, 3, 2015}, 366}, {{1, 3, 2016}, 365}, {{1, 1, 2015}, 365}, {{31, 12, 2019}, 366},
    };
    for (const auto& c : cases) {
        // periodDayCount must agree with the number of rows that the export writes.
        EXPECT_EQ(kovar::periodDayCount(4, c.from), c.days) << c.from.day << "." << c.from.month << "." << c.from.year;
        const QList<QByteArray> l = lines(exported(a, c.from, 4));
        ASSERT_EQ(l.size(), 1 + c.days);
        EXPECT_TRUE(l[1].startsWith(QByteArray::number(c.from.day) + "." + QByteArray::number(c.from.month)));
    }
    const QList<QByteArray> leap = lines(exported(a, {1, 3, 2015}, 4));
    // With no column shown, a year row is only its date, the stamp 12:00:00 and a tab; row 366 of
    // the year from 1.3.2015 is also its last.
    EXPECT_EQ(leap[366], "29.2.2016  12:00:00\t\r");
    EXPECT_EQ(leap.last(), "29.2.2016  12:00:00\t\r");
}

TEST_F(ViewExportTest, NothingShownAndAnUnknownPeriod)
{
    const QList<QByteArray> l = lines(exported(a, {5, 3, 2014}, 1));
    // Even with nothing shown, a day still has its 96 time rows.
    ASSERT_EQ(l.size(), 97);
    EXPECT_EQ(l[0], "Datum Uhrzeit\t\r");
    EXPECT_EQ(l[1], "5.3.2014  0:07:30\t\r");

    show({1});
    // Periods 5 and 0 produce the header and no rows.
    EXPECT_EQ(exported(a, {5, 3, 2014}, 5), "Datum Uhrzeit\tVorlauf (\xB0" "C)\t\r\n");
    EXPECT_EQ(exported(a, {5, 3, 2014}, 0), "Datum Uhrzeit\tVorlauf (\xB0" "C)\t\r\n");
}

TEST_F(ViewExportTest, EveryColumnHasItsTitleAndChannelZeroNone)
{
    // Channel 0 is marked shown, yet neither its title nor its value 77 may appear.
    a.channelShown[0] = Variant::fromBoolean(true);
    show({2});
    for (int d = 0; d <= 4; ++d)
        a.derivedShown[std::size_t(d)] = Variant::fromBoolean(true);
    // Derived columns 0 and 1 take these formula texts as titles. Derived 4 is shown with the
    // value 14, but it gets no column.
    a.formula1Text = bytes("S1 + S2");
    a.formula2Text = bytes("S3 * 2");
    value(2014, 3, 5, 1, 0) = 77.0f;
    value(2014, 3, 5, 1, 2) = 2.0f;
    for (int d = 0; d <= 4; ++d)
        a.derivedValue(0, 3, 5, 1, d) = float(10 + d);

    const QList<QByteArray> l = lines(exported(a, {5, 3, 2014}, 1));
    EXPECT_EQ(l[0], "Datum Uhrzeit\tLeistung   (kW)\tS1 + S2\tS3 * 2\tPel Einspeisung\tPel Bezug\t\r");
    EXPECT_EQ(l[1], "5.3.2014  0:07:30\t2,00\t10,00\t11,00\t12,00\t13,00\t\r");
    // Header and row must have the same number of fields.
    EXPECT_EQ(l[0].count('\t'), l[1].count('\t'));
}

TEST_F(ViewExportTest, RowsEndWithTheArchivesLastDay)
{
    show({1});
    // 2023 is the archive's last year, so a week from 28 December keeps only 4 days.
    value(2023, 12, 31, 96, 1) = 8.0f;
    const ViewExport week(a, {28, 12, 2023}, 2, false);
    ASSERT_EQ(week.days().size(), 4u);
    // The date after the work is 32.12.2023, one day past the last exported day, and the day
    // number is not carried into January.
    EXPECT_EQ(week.workDateAfter(), (ChartDate{32, 12, 2023}));

    const QList<QByteArray> l = lines(exported(a, {28, 12, 2023}, 2));
    ASSERT_EQ(l.size(), 1 + 4 * 12);
    EXPECT_EQ(l.last(), "31.12.2023  23:00:00\t8,00\t\r");
    EXPECT_EQ(lines(exported(a, {1, 12, 2023}, 4)).size(), 1 + 31);
    // 20 to 31 December is 12 days of 96 quarter-hour rows.
    EXPECT_EQ(lines(exported(a, {20, 12, 2023}, 3, true)).size(), 1 + 12 * 96);
    EXPECT_EQ(ViewExport(a, {5, 3, 2014}, 1, false).workDateAfter(), (ChartDate{5, 3, 2014}));
}

} // namespace
