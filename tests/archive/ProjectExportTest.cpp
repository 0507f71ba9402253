/*
 * Tests the project text export: its fixed-width field helpers, a whole day compared byte for
 * byte, the range of days kept within the archive, records of several days, and the limit on the
 * channel count. Each case builds a ProjectExport on a fresh archive covering 2014 to 2023 with
 * two channels. It writes the export through an ExportWriter into a temporary file and compares
 * the bytes read back. The head holds the project field, the channel count twice, each channel's
 * unit and name twice, three CRLF line ends and the project field again. The records follow with
 * no line ends between them: 8 characters of date and quarter, then 8 characters per channel.
 */
#include "archive/ExportFormat.h"
#include "archive/ExportWriter.h"
#include "archive/ProjectExport.h"

#include "ExportTestSupport.h"

#include "support/FileChecks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using exporttest::bytes;
using kovar::ChartDate;
using kovar::ProjectExport;
using kovar::Variant;

// The file is read back before the QTemporaryDir goes out of scope and removes it. A failed open
// or commit fails the test but still returns whatever bytes are on disk.
QByteArray exported(const ProjectExport& e)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projekt.txt"));
    kovar::ExportWriter out(path, 4096);
    EXPECT_TRUE(out.open());
    e.write(out);
    EXPECT_TRUE(out.commit()) << out.errorString().toStdString();
    return kovartest::fileBytes(path);
}

// valueField writes into a buffer of kValueTextRoom characters and returns how many it used. Texts
// longer than 8 characters therefore come back whole.
std::string field(float v)
{
    char out[kovar::kValueTextRoom];
    return std::string(out, ProjectExport::valueField(v, out));
}

// Builds the 8-character record key from the day, the month, the two-digit year and the quarter,
// each as a twoCharField. For example, 3 January 2014 at quarter 7 gives " 3", " 1", "14", " 7".
std::string day(const ChartDate& d, int q)
{
    char out[16];
    std::size_t n = ProjectExport::twoCharField(d.day, out);
    n += ProjectExport::twoCharField(d.month, out + n);
    n += ProjectExport::twoCharField(d.year - 2000, out + n);
    n += ProjectExport::twoCharField(q, out + n);
    return std::string(out, n);
}

// A new archive for every test, so values set in one test never reach another. Unset slots hold
// -997.
class ProjectExportTest : public ::testing::Test {
protected:
    kovar::OpenArchive a = exporttest::newArchive();
};

TEST_F(ProjectExportTest, ProjectAndCountFields)
{
    // Numbers below 1000 are filled with a space to four digits after "P". Only 500 to 9999 count
    // as project numbers.
    EXPECT_EQ(ProjectExport::projectField(500), "P 500");
    EXPECT_EQ(ProjectExport::projectField(999), "P 999");
    EXPECT_EQ(ProjectExport::projectField(1234), "P1234");
    EXPECT_EQ(ProjectExport::projectField(9999), "P9999");
    for (const int p : {499, 10000, -1, 0})
        EXPECT_FALSE(ProjectExport::isProjectNumber(p)) << p;
    for (const int p : {500, 9999})
        EXPECT_TRUE(ProjectExport::isProjectNumber(p)) << p;
    EXPECT_EQ(ProjectExport::countField(0), "  0");
    EXPECT_EQ(ProjectExport::countField(2), "  2");
    EXPECT_EQ(ProjectExport::countField(12), " 12");
    EXPECT_EQ(ProjectExport::countField(150), "150");
    EXPECT_EQ(day({3, 1, 2014}, 7), " 3 114 7");
    EXPECT_EQ(day({31, 12, 2023}, 96), "31122396");
}

TEST_F(ProjectExportTest, ValueFieldsAreEightCharactersWide)
{
    // Values are rounded to two decimals with a comma and right-justified to 8 characters. The
    // markers -999, -998 and -997 are written like any other number. A value that rounds to zero,
    // such as -0.001, loses its sign.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {5.0f, "    5,00"},     {12.5f, "   12,50"},   {123.456f, "  123,46"},  {1234.5f, " 1234,50"},
        {12345.6f, "12345,60"}, {-5.0f, "   -5,00"},   {-12.5f, "  -12,50"},    {-123.4f, " -123,40"},
        {-999.0f, " -999,00"},  {-997.0f, " -997,00"}, {-998.0f, " -998,00"},   {-996.99f, " -996,99"},
        {-999.01f, " -999,01"}, {0.0f, "    0,00"},    {9.999f, "   10,00"},    {-0.001f, "    0,00"},
        {99.995f, "  100,00"},  {-9.999f, "  -10,00"}, {-1234.5f, "-1234,50"},
        // Texts longer than the field keep their length.
        {123456.7f, "123456,70"}, {-12345.6f, "-12345,60"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field(c.value), c.text) << c.value;
}

TEST_F(ProjectExportTest, UnitAndNameFieldsAreCutAndFilled)
{
    // textField pads with spaces or cuts to the width and keeps the bytes as given, such as the
    // 0xB0 degree byte.
    EXPECT_EQ(ProjectExport::textField("\xB0" "C", 5), "\xB0" "C   ");
    EXPECT_EQ(ProjectExport::textField("", 5), "     ");
    EXPECT_EQ(ProjectExport::textField("12345678901234567890", 14), "12345678901234");
    EXPECT_EQ(ProjectExport::textField("Vorlauf HK1   ", 14), "Vorlauf HK1   ");
}

TEST_F(ProjectExportTest, AWholeDayByteForByte)
{
    // "kWh/d!" is cut to the 5-character unit "kWh/d", and the name to 14 characters,
    // "Leistung_Kesse". Both are written twice in the head.
    a.channelUnits[1] = bytes("\xB0" "C");
    a.channelNames[1] = bytes("Vorlauf");
    a.channelUnits[2] = bytes("kWh/d!");
    a.channelNames[2] = bytes("Leistung_Kessel_1");
    QByteArray expected = "P 612  2  2\xB0" "C   \xB0" "C   kWh/dkWh/dVorlauf       Vorlauf       Leistung_Kesse"
                          "Leistung_Kesse\r\n\r\n\r\nP 612";
    // Channel 1 holds q + 0.5 and channel 2 alternates -999 with -q, so each record is the day key
    // followed by two 8-character values.
    for (int q = 1; q <= 96; ++q) {
        a.value(0, 1, 3, q, 1) = float(q) + 0.5f;
        a.value(0, 1, 3, q, 2) = q % 2 ? -999.0f : -float(q);
        expected += QByteArray(day({3, 1, 2014}, q).c_str());
        expected += QByteArray::number(q).rightJustified(5, ' ') + ",50";
        expected += q % 2 ? QByteArray(" -999,00") : ("-" + QByteArray::number(q) + ",00").rightJustified(8, ' ');
    }
    const ProjectExport e(a, 612, {3, 1, 2014}, {3, 1, 2014});
    const QByteArray file = exported(e);
    EXPECT_EQ(file, expected);
    // 87 = 11 for the project and counts + 2 × 2 units of 5 + 2 × 2 names of 14. The file is then
    // 87 + 6 + 5 + 96 × 24 = 2402 bytes.
    EXPECT_EQ(file.indexOf("\r\n"), 87);
    EXPECT_EQ(file.size(), 87 + 6 + 5 + 96 * (8 + 8 * 2));
    EXPECT_EQ(e.workDateAfter(), (ChartDate{3, 1, 2014}));
}

TEST_F(ProjectExportTest, TheDaysOfTheRange)
{
    // 31 February 2015 rolls over to 3 March, so 29 days run to 31 March. A start before 2014
    // moves to 1 January 2014, and a stop after 2023 moves to 31 December 2023.
    const struct {
        ChartDate start, stop;
        int days;
        ChartDate first, last;
    } cases[] = {
        {{3, 1, 2014}, {3, 1, 2014}, 1, {3, 1, 2014}, {3, 1, 2014}},
        {{28, 2, 2016}, {1, 3, 2016}, 3, {28, 2, 2016}, {1, 3, 2016}},
        {{31, 2, 2015}, {31, 3, 2015}, 29, {3, 3, 2015}, {31, 3, 2015}}, // 31 February is 3 March
        {{31, 4, 2015}, {31, 4, 2015}, 1, {1, 5, 2015}, {1, 5, 2015}},
        // Before the archive: from its first day, still ending at the stop date.
        {{30, 12, 2013}, {2, 1, 2014}, 2, {1, 1, 2014}, {2, 1, 2014}},
        {{1, 1, 1999}, {1, 1, 2014}, 1, {1, 1, 2014}, {1, 1, 2014}},
        // After it: the records end with its last day.
        {{30, 12, 2023}, {5, 1, 2024}, 2, {30, 12, 2023}, {31, 12, 2023}},
    };
    for (const auto& c : cases) {
        const ProjectExport e(a, 500, c.start, c.stop);
        ASSERT_EQ(int(e.days().size()), c.days) << c.start.day << "." << c.start.month << "." << c.start.year;
        EXPECT_EQ(e.days().front().date, c.first);
        EXPECT_EQ(e.days().back().date, c.last);
        EXPECT_EQ(e.workDateAfter(), c.last);
    }
    // The start is after the stop, the start is after the archive, or the stop is before it. Each
    // gives no days, yet the head keeps its widths, with spaces for the units and dashes for the
    // names.
    for (const auto& [start, stop] : {std::pair<ChartDate, ChartDate>{{2, 1, 2014}, {1, 1, 2014}},
                                      {{1, 1, 2024}, {5, 1, 2024}},
                                      {{1, 1, 2010}, {31, 12, 2013}}}) {
        const ProjectExport e(a, 500, start, stop);
        EXPECT_TRUE(e.days().empty()) << start.day << "." << start.month << "." << start.year;
        EXPECT_EQ(exported(e), "P 500  2  2" + QByteArray(20, ' ') + QByteArray(56, '-') + "\r\n\r\n\r\nP 500");
    }
}

TEST_F(ProjectExportTest, RecordsOfSeveralDaysFollowEachOtherWithoutLineEnds)
{
    // Year index 9 is 2023. This 7 at 31 December, quarter 96, channel 2 is the last value of the
    // file.
    a.value(9, 12, 31, 96, 2) = 7.0f;
    const QByteArray file = exported(ProjectExport(a, 700, {30, 12, 2023}, {2, 1, 2024}));
    const int headSize = 87 + 6 + 5;
    // The stop of 2 January 2024 ends at 31 December 2023, so there are two days of 96 records of
    // 24 characters.
    ASSERT_EQ(file.size(), headSize + 2 * 96 * 24);
    EXPECT_EQ(file.mid(headSize, 24), "301223 1 -997,00 -997,00");
    EXPECT_TRUE(file.endsWith("31122396 -997,00    7,00"));
    EXPECT_EQ(file.count("\r\n"), 3);
}

TEST_F(ProjectExportTest, TheChannelCountStaysWithinTheArchive)
{
    // A controller count of 31 is limited to the archive's 30 channels. With 0 there are no unit,
    // name or value fields: an 11-character head start and 8-character records.
    a.controllerChannelCount = Variant::fromInteger(31);
    EXPECT_EQ(ProjectExport(a, 500, {1, 1, 2014}, {1, 1, 2014}).channelCount(), 30);
    a.controllerChannelCount = Variant::fromInteger(0);
    const QByteArray file = exported(ProjectExport(a, 500, {1, 1, 2014}, {1, 1, 2014}));
    EXPECT_EQ(file.size(), 11 + 6 + 5 + 96 * 8);
}

} // namespace
