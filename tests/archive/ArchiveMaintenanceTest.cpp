// Deleting a box of dates and moving the archive's first year on.
#include "ArchiveTestSupport.h"

#include "archive/ArchiveMaintenance.h"
#include "archive/DateRangeFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kovar::ArchiveMaintenance;
using kovar::DateRange;
using kovar::OpenArchive;
using kovar::SlotArray;
using kovar::Variant;

// Every value of both arrays distinct from the markers and from its neighbours.
void fillPattern(SlotArray& s, float offset)
{
    // Element i gets offset + (i mod 100003) * 0.5, so with offset 1.0 element 3 holds 2.5; the
    // derived buffer uses 0.25 so its values never match the main array's at the same index.
    float* v = s.data();
    for (int64_t i = 0; i < s.size(); ++i)
        v[i] = offset + float(i % 100003) * 0.5f;
}

std::vector<float> copyOf(const SlotArray& s)
{
    return {s.data(), s.data() + s.size()};
}

bool same(const SlotArray& s, const std::vector<float>& expected)
{
    // Compares raw bytes over the archive array's full byte size, so expected must have been
    // copied from an array of the same length, and matching values must match bit for bit.
    return std::memcmp(s.data(), expected.data(), std::size_t(s.byteSize())) == 0;
}

// The archive's values as ArchiveMaintenance must leave them, worked out slot by slot on copies.
struct Expected {
    // Both buffers are copied at construction, so an Expected must be built before the maintenance
    // call it describes.
    explicit Expected(const OpenArchive& a)
        : values(copyOf(a.quarterHourArchive())), derived(copyOf(a.derivedChannelBuffer())),
          width(a.quarterHourArchive().width())
    {
    }
    float& value(int y, int m, int d, int q, int c)
    {
        // The flat index is channel + width * slot, so each slot holds width consecutive channel
        // values.
        return values[std::size_t(c + width * SlotArray::slotNumber(y, m, d, q))];
    }
    float& derivedValue(int y, int m, int d, int q, int k)
    {
        // The derived buffer uses a fixed stride of five values per slot, whatever the channel
        // count.
        return derived[std::size_t(k + 5 * SlotArray::slotNumber(y, m, d, q))];
    }
    std::vector<float> values;
    std::vector<float> derived;
    int width;
};

class Maintenance : public archivetest::ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        a.buildNew(30, 2010, QDate(2014, 3, 15));
        fillPattern(a.quarterHourArchive(), 1.0f);
        fillPattern(a.derivedChannelBuffer(), 0.25f);
        // Set after fillPattern so these settings overwrite the pattern; the tests expect -999 at
        // year index 1, 31 February, quarter 2, channel 0, and 1003 in the derived slot at quarter
        // 1.
        a.setPacketMode(0); // -999: 4-hour packets
        a.durationDefaultsMarker() = 1003;
    }

    void expectArrays(Expected& e)
    {
        EXPECT_TRUE(same(a.quarterHourArchive(), e.values));
        EXPECT_TRUE(same(a.derivedChannelBuffer(), e.derived));
    }

    OpenArchive a;
};

DateRange range(int d1, int m1, int y1, int d2, int m2, int y2)
{
    return {{d1, m1, y1}, {d2, m2, y2}};
}

TEST_F(Maintenance, DeletionSetsTheBoxOfDates)
{
    struct Case {
        const char* what;
        DateRange box;
        // Unlike range(), which takes day, month, year, these fields are ordered by year, month
        // and day, each as a start and stop pair.
        int y1, y2, m1, m2, d1, d2; // year indexes
    };
    const Case cases[] = {
        {"days 15..10: nothing", range(15, 3, 2012, 10, 5, 2012), 2, 2, 3, 5, 15, 10},
        {"March to May, entirely", range(1, 3, 2012, 31, 5, 2012), 2, 2, 3, 5, 1, 31},
        {"two whole years, channel 0 included", range(1, 1, 2012, 31, 12, 2013), 2, 3, 1, 12, 1, 31},
        {"a box over 31 February of year index 1", range(28, 1, 2011, 31, 3, 2011), 1, 1, 1, 3, 28, 31},
        {"a stop year before the start year", range(1, 1, 2013, 31, 12, 2012), 3, 2, 1, 12, 1, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built inside the loop, so each case expects the arrays as the earlier cases' deletions
        // left them; the empty-box cases with start after stop change nothing.
        Expected e(a);
        for (int y = c.y1; y <= c.y2; ++y)
            for (int m = c.m1; m <= c.m2; ++m)
                for (int d = c.d1; d <= c.d2; ++d)
                    for (int q = 1; q <= 96; ++q) {
                        for (int ch = 0; ch <= 30; ++ch)
                            e.value(y, m, d, q, ch) = -997;
                        for (int k = 0; k < 5; ++k)
                            e.derivedValue(y, m, d, q, k) = -997;
                    }
        // The two settings slots keep their values.
        e.value(1, 2, 31, 2, 0) = -999;
        // Reasserted after the loops because the whole-years and February boxes would otherwise
        // mark these settings as deleted.
        e.derivedValue(1, 2, 31, 1, 0) = 1003;

        ArchiveMaintenance(a).deleteDates(c.box);
        expectArrays(e);
    }
    EXPECT_EQ(a.packetMode(), 0);
    // The 31 February case reaches 30 February, quarter 2, so only the settings slot itself is
    // kept.
    EXPECT_EQ(a.value(1, 2, 30, 2, 0), -997.0f) << "the neighbours of the settings are deleted";
    EXPECT_EQ(a.derivedValue(1, 2, 31, 1, 1), -997.0f);
}

TEST_F(Maintenance, FirstYearShiftMovesTheYearsDown)
{
    Expected e(a);
    // Years run upward, so year y + 1 is still unshifted when read; index 9 has nothing above it
    // and becomes -997.
    for (int y = 0; y <= 9; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d)
                for (int q = 1; q <= 96; ++q) {
                    for (int ch = 0; ch <= 30; ++ch)
                        e.value(y, m, d, q, ch) = y == 9 ? -997.0f : e.value(y + 1, m, d, q, ch);
                    // Only derived channels 0 to 3 shift; channel 4 stays in place, as checked
                    // below.
                    for (int k = 0; k < 4; ++k)
                        e.derivedValue(y, m, d, q, k) = y == 9 ? -997.0f : e.derivedValue(y + 1, m, d, q, k);
                }
    e.value(1, 2, 31, 2, 0) = -999;
    e.derivedValue(1, 2, 31, 1, 0) = 1003;

    const float derived4 = a.derivedValue(1, 7, 1, 1, 4);
    const float yearOneSpare = a.value(1, 2, 30, 1, 0);
    // Month 0 rows lie outside the expected loops and must come through unchanged.
    const float monthZero = a.value(1, 0, 5, 5, 5);

    ASSERT_TRUE(ArchiveMaintenance(a).shiftFirstYear());
    EXPECT_EQ(a.archiveStartYear, Variant::fromInteger(2011));
    expectArrays(e);
    EXPECT_EQ(a.derivedValue(1, 7, 1, 1, 4), derived4) << "the analytic curve stays in year index 1";
    EXPECT_EQ(a.value(1, 0, 5, 5, 5), monthZero);
    // The value at 30 February of year index 1 ends up in index 0 like any other date's.
    EXPECT_EQ(a.value(0, 2, 30, 1, 0), yearOneSpare) << "the spares of impossible dates move with the data";
    EXPECT_EQ(a.value(9, 12, 31, 96, 30), -997.0f);
    EXPECT_EQ(a.packetMode(), 0);
}

TEST_F(Maintenance, FirstYearShiftKeepsTheStartYearsType)
{
    struct Case {
        Variant before;
        Variant after;
    };
    const Case cases[] = {
        {Variant::fromLong(2010), Variant::fromLong(2011)},
        {Variant::fromDouble(2010), Variant::fromDouble(2011)},
        {Variant::fromText(QStringLiteral("2010")), Variant::fromText(QStringLiteral("2011"))},
    };
    for (const Case& c : cases) {
        // The cases run one after another on the same archive, so the data shifts three times;
        // only the start year's type and value are checked.
        a.archiveStartYear = c.before;
        ASSERT_TRUE(ArchiveMaintenance(a).shiftFirstYear());
        EXPECT_EQ(a.archiveStartYear, c.after);
    }
    // A start year that is no whole number moves nothing.
    a.archiveStartYear = Variant::fromText(QStringLiteral("zwanzig"));
    Expected e(a);
    // A failed shift must return false before touching either buffer.
    EXPECT_FALSE(ArchiveMaintenance(a).shiftFirstYear());
    expectArrays(e);
}

TEST_F(Maintenance, ShiftedArchiveIsSavedAndReadBack)
{
    ASSERT_TRUE(ArchiveMaintenance(a).shiftFirstYear());
    kovar::ArchiveWindowState window{path(QStringLiteral("anlage.dat")), true, 15, 3, 2014};
    // The fixture's clock and temporary folder make the save deterministic; the shifted start year
    // must survive the round trip.
    ASSERT_EQ(kovar::SaveArchive(a, window), kovar::ArchiveSaveOutcome::Saved);

    OpenArchive b;
    // A fresh archive and zeroed window state ensure every checked value comes from the file.
    kovar::ArchiveWindowState opened{window.archivePath, false, 0, 0, 0};
    ASSERT_TRUE(kovar::ReadArchive(b, opened).ok());
    EXPECT_EQ(b.archiveStartYear, Variant::fromInteger(2011));
    EXPECT_EQ(b.packetMode(), 0) << "still 4-hour packets";
    EXPECT_EQ(b.durationDefaultsMarker(), 1003.0f);
    // Year index 9 was cleared by the shift and must read back as -997.
    EXPECT_EQ(b.value(9, 6, 6, 6, 6), -997.0f);
}

TEST(DateRangeFields, WholeNumbersWithDaysAndMonthsInRange)
{
    struct Case {
        kovar::DateRangeTexts texts;
        bool valid;
    };
    // Builds the six texts in the order start day, month, year, then stop day, month, year.
    const auto t = [](const char* d1, const char* m1, const char* y1, const char* d2, const char* m2,
                      const char* y2) {
        return kovar::DateRangeTexts{QString::fromUtf8(d1), QString::fromUtf8(m1), QString::fromUtf8(y1),
                                     QString::fromUtf8(d2), QString::fromUtf8(m2), QString::fromUtf8(y2)};
    };
    const Case cases[] = {
        {t("1", "3", "2012", "31", "5", "2012"), true},
        {t(" 31", "2", "2012", "15 ", "1", "2011"), true}, // 31 February and a start after the stop pass
        {t("abc", "3", "2012", "31", "5", "2012"), false},
        {t("1", "3", "2012", "32", "5", "2012"), false},
        {t("0", "3", "2012", "31", "5", "2012"), false},
        {t("1", "0", "2012", "31", "5", "2012"), false},
        {t("1", "3", "2012", "31", "13", "2012"), false},
        {t("1,5", "3", "2012", "31", "5", "2012"), false},
        {t("1", "3", "", "31", "5", "2012"), false},
        {t("1", "3", "2012", "31", "5", "99999"), false},
    };
    for (const Case& c : cases) {
        const std::optional<DateRange> r = kovar::readDateRange(c.texts);
        // The two day texts are printed to identify the failing case.
        EXPECT_EQ(r.has_value(), c.valid) << c.texts.startDay.toStdString() << " " << c.texts.stopDay.toStdString();
    }
    const DateRange r = *kovar::readDateRange(t("1", "3", "2012", "31", "5", "2019"));
    EXPECT_EQ(r.start, (kovar::ChartDate{1, 3, 2012}));
    EXPECT_EQ(r.stop, (kovar::ChartDate{31, 5, 2019}));
    // For a range 2012 to 2019, an archive first year of 2010 is accepted, while 2013 (after the
    // range's start year) and 2005 are not.
    EXPECT_TRUE(kovar::yearsInArchive(r, 2010));
    EXPECT_FALSE(kovar::yearsInArchive(r, 2013));
    EXPECT_FALSE(kovar::yearsInArchive(r, 2005));
}

} // namespace
