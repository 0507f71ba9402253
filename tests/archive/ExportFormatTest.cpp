/*
 * Checks that kovar::formatTwoDecimals writes the same text as platform::formatNumber with the
 * pattern "########0.00", against fixed cases, random singles and values near halfway points, and
 * that formatWhole writes plain integers. The ExportWriter tests feed pieces through put, room and
 * advance, and show that the target file keeps its old bytes until commit. A failing write leaves
 * the old file and no other file in the directory.
 */
#include "archive/ExportFormat.h"
#include "archive/ExportWriter.h"

#include "ExportTestSupport.h"

#include "support/FileChecks.h"

#include "platform/Numbers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string formatted(double v)
{
    // formatTwoDecimals fills this buffer and returns the count of characters used, so the string
    // holds no terminator.
    char out[kovar::kValueTextRoom];
    return std::string(out, kovar::formatTwoDecimals(v, out));
}

std::string reference(double v)
{
    // The platform function is the reference every comparison below is made against.
    return platform::formatNumber(v, QStringLiteral("########0.00")).toStdString();
}

TEST(ExportFormat, TwoDecimalsAsTheFormatFunctionWritesThem)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {double(2.675f), "2,67"}, // the single is 2.67499995...: below the half
        {0.125, "0,13"},          // halves away from zero
        {9.995, "10,00"},
        {9.999, "10,00"},
        {-3.5, "-3,50"},
        {-0.001, "0,00"}, // rounds to 0: no sign
        {-0.0, "0,00"},
        {0.005, "0,01"},
        {-0.005, "-0,01"},
        {0.0049, "0,00"},
        {123456.7, "123456,70"},
        {-12345.6, "-12345,60"},
        {double(-997.0f), "-997,00"},
        {1e20, "100000000000000000000,00"},
        // 15 significant digits, then zeros.
        {double(std::numeric_limits<float>::max()), "340282346638529000000000000000000000000,00"},
    };
    // Checking each case against both the fixed text and the reference also confirms that the
    // reference agrees with the table.
    for (const auto& c : cases) {
        EXPECT_EQ(formatted(c.value), c.text) << c.value;
        EXPECT_EQ(formatted(c.value), reference(c.value)) << c.value;
    }
    // These values have no fixed text here, so only agreement with the reference is checked.
    for (const double odd : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(formatted(odd), reference(odd));
}

TEST(ExportFormat, RandomSinglesOfEveryMagnitudeMatchTheFormatFunction)
{
    std::mt19937 random(26);
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        // Every bit pattern is as likely, so every exponent is.
        const float f = std::bit_cast<float>(uint32_t(random()));
        // Bit patterns with an all-ones exponent are infinities or NaN, about one in 256, and are
        // not counted.
        if (!std::isfinite(f))
            continue;
        ASSERT_EQ(formatted(f), reference(f)) << f;
        ++compared;
    }
    // Values near the halfway points, where the two ways of rounding part.
    std::uniform_int_distribution<int> cents(-10000000, 10000000);
    for (int i = 0; i < 2000; ++i) {
        // For example, 12345 cents gives 123.455, a decimal halfway case that the double only
        // comes close to.
        const double half = (cents(random) + 0.5) / 100.0;
        ASSERT_EQ(formatted(half), reference(half)) << half;
        ASSERT_EQ(formatted(float(half)), reference(float(half))) << float(half);
        compared += 2;
    }
    // The second loop adds 4000, so more than 3000 of the random bit patterns must have been
    // finite.
    EXPECT_GT(compared, 7000);
}

TEST(ExportFormat, WholeNumbers)
{
    char out[16];
    EXPECT_EQ(std::string(out, kovar::formatWhole(0, out)), "0");
    EXPECT_EQ(std::string(out, kovar::formatWhole(-32768, out)), "-32768");
    EXPECT_EQ(std::string(out, kovar::formatWhole(2014, out)), "2014");
}

TEST(ExportWriter, PiecesOfEverySizeArriveInOrderAcrossChunks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // The old contents show that nothing replaces the file before commit.
    ASSERT_TRUE(kovartest::writeFileBytes(path, QByteArray(100, 'x')));
    kovar::ExportWriter out(path, 16);
    ASSERT_TRUE(out.open());
    QByteArray expected;
    for (int i = 0; i < 40; ++i) {
        const QByteArray piece(i % 37, char('a' + i % 26)); // smaller and larger than a chunk
        out.put(piece);
        expected += piece;
        // Three bytes are reserved but only i % 4 are kept: for i = 5, advance(1) keeps "1", and
        // for i % 4 == 0 nothing is kept.
        char* p = out.room(3);
        std::memcpy(p, "123", 3);
        out.advance(i % 4);
        expected += QByteArray("123", i % 4);
        out.put('\n');
        expected += '\n';
    }
    // written counts every byte put so far, even before commit.
    EXPECT_EQ(out.written(), expected.size());
    // Nothing replaces the old file before the commit.
    EXPECT_EQ(kovartest::fileBytes(path), QByteArray(100, 'x'));
    ASSERT_TRUE(out.commit()) << out.errorString().toStdString();
    EXPECT_EQ(kovartest::fileBytes(path), expected);
    EXPECT_EQ(exporttest::filesIn(dir.path()), QStringList{QStringLiteral("out.txt")});
}

TEST(ExportWriter, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray old(5000, 'o');
    ASSERT_TRUE(kovartest::writeFileBytes(path, old));
    kovar::ExportWriter out(path, 1024);
    {
        // The size limit only holds inside this scope, and with 1000-byte pieces the fourth piece
        // would pass 3000 bytes.
        kovartest::FileSizeLimit limit(3000);
        ASSERT_TRUE(out.open());
        for (int i = 0; i < 10 && !out.failed(); ++i)
            out.put(QByteArray(1000, 'n'));
        EXPECT_TRUE(out.failed());
        EXPECT_FALSE(out.commit());
    }
    // The error text is still EFBIG's after the limit has ended.
    EXPECT_EQ(out.errorString(), qt_error_string(EFBIG));
    EXPECT_EQ(kovartest::fileBytes(path), old);
    EXPECT_EQ(exporttest::filesIn(dir.path()), QStringList{QStringLiteral("out.txt")});
}

} // namespace
