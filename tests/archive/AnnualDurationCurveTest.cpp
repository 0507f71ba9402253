// The analytic annual duration curve in derived channel 4 of year index 1.
#include "archive/AnnualDurationCurve.h"
#include "archive/ChartDate.h"

#include <QDate>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using kovar::AnnualDurationCurve;
using kovar::DurationCurveTexts;
using kovar::OpenArchive;
using kovar::Variant;
using kovar::VarType;

// The four input texts in the order sum, end hours, maximum ratio, minimum ratio, the same order
// in which with() indexes them. They use the German decimal comma.
const DurationCurveTexts kDefaults{QStringLiteral("100000"), QStringLiteral("8760"), QStringLiteral("5"),
                                   QStringLiteral("0,2")};

// The (month, day) of each day of a common year, in order.
std::vector<std::pair<int, int>> commonYear()
{
    // Month lengths of 2011, a common year, give 365 days.
    std::vector<std::pair<int, int>> days;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= kovar::chartMonthLength(m, 2011); ++d)
            days.emplace_back(m, d);
    return days;
}

// The curve as the walk wrote it: 35040 quarter-hours of year index 1 along a common year.
std::vector<float> curve(const OpenArchive& a)
{
    // 365 days × 96 quarter-hours = 35040 values, taken from the dated slots only (month 1..12,
    // day 1..length, quarter 1..96).
    std::vector<float> values;
    for (const auto& [m, d] : commonYear())
        for (int q = 1; q <= 96; ++q)
            values.push_back(a.derivedValue(1, m, d, q, 4));
    return values;
}

std::vector<float> channel4OfYear1(const OpenArchive& a)
{
    // Every slot of channel 4 in year index 1: the undated rows (month 0, day 0, quarter 0) and
    // the days past a month's end are included. That makes 13 × 32 × 97 = 40352 values, compared
    // to show that nothing was written.
    std::vector<float> values;
    for (int m = 0; m < 13; ++m)
        for (int d = 0; d < 32; ++d)
            for (int q = 0; q < 97; ++q)
                values.push_back(a.derivedValue(1, m, d, q, 4));
    return values;
}

class DurationCurve : public ::testing::Test {
protected:
    // An archive of 30 channels starting in 2010, so year index 1 is 2011, a common year.
    void SetUp() override { a.buildNew(30, 2010, QDate(2014, 3, 15)); }

    AnnualDurationCurve::Outcome compute(const DurationCurveTexts& texts)
    {
        return AnnualDurationCurve(a).compute(texts);
    }

    OpenArchive a;
};

TEST_F(DurationCurve, DefaultsGiveTheFiguresAndTheCurve)
{
    const AnnualDurationCurve::Outcome o = compute(kDefaults);
    ASSERT_TRUE(o.ok);
    std::vector<QString> figures;
    for (const auto& f : o.figures)
        figures.push_back(f.value_or(QStringLiteral("-")));
    EXPECT_EQ(figures, (std::vector<QString>{"11,42", "57,08", "2,28", "0,0400", "0,2000", "0,2000", "0,9600"}));

    EXPECT_EQ(std::bit_cast<uint32_t>(a.derivedValue(1, 1, 1, 1, 4)), 0x42644F7Du);
    EXPECT_EQ(a.derivedValue(1, 1, 1, 1, 4), 57.0776252746582f);
    // 2 July follows 182 days of a common year, so quarter 49 of it is position 182 × 96 + 49 =
    // 17521, the first position after the half-way mark of 35040.
    EXPECT_EQ(a.derivedValue(1, 7, 2, 49, 4), 9.376224517822266f) << "x = 0.5, position 17521";
    // Quarter 86 of 31 December is position 364 × 96 + 86 = 35030, so the last ten positions of
    // the curve are zero.
    EXPECT_GT(a.derivedValue(1, 12, 31, 86, 4), 0.0f);
    for (int q = 87; q <= 96; ++q)
        EXPECT_EQ(a.derivedValue(1, 12, 31, q, 4), 0.0f) << q;

    double sum = 0;
    for (float v : curve(a))
        sum += v;
    // Each value covers a quarter of an hour, so the sum times 0.25 is the total over the year.
    // That total is compared with the requested sum of 100000.
    EXPECT_NEAR(sum * 0.25, 100001.728, 0.001);

    // Only year index 1 and only the dated slots of channel 4 are written.
    EXPECT_EQ(a.derivedValue(0, 1, 1, 1, 4), -997.0f);
    EXPECT_EQ(a.derivedValue(2, 1, 1, 1, 4), -997.0f);
    EXPECT_EQ(a.derivedValue(1, 1, 1, 1, 3), -997.0f);
    EXPECT_EQ(a.derivedValue(1, 1, 1, 0, 4), 0.0f);
    EXPECT_EQ(a.derivedValue(1, 2, 29, 1, 4), -997.0f);

    // The parameters are kept as the texts typed.
    EXPECT_EQ(a.durationCurveSum, Variant::fromText(QStringLiteral("100000")));
    EXPECT_EQ(a.durationCurveHours.type(), VarType::String);
    EXPECT_EQ(a.durationCurveMinRatio, Variant::fromText(QStringLiteral("0,2")));
}

TEST_F(DurationCurve, EndTimeCutsTheCurveOff)
{
    DurationCurveTexts half = kDefaults;
    // Half of 8760 hours. That gives 4T = 17520 quarter-hours, where the index into c is the
    // position minus 1.
    half.endHours = QStringLiteral("4380");
    ASSERT_TRUE(compute(half).ok);
    std::vector<float> c = curve(a);
    // Position 17519 counted from 1, two quarter-hours before 4T + 1.
    EXPECT_GT(c[17517], 0.0f);
    for (std::size_t i = 17518; i < c.size(); ++i)
        ASSERT_EQ(c[i], 0.0f) << i + 1;

    DurationCurveTexts longer = kDefaults;
    longer.endHours = QStringLiteral("10000");
    ASSERT_TRUE(compute(longer).ok);
    c = curve(a);
    for (float v : c)
        ASSERT_GT(v, 0.0f);
    // With T beyond a year the curve has no zero tail, so even the last quarter-hour is positive.
    EXPECT_EQ(c.back(), 3.4596445560455322f);
}

TEST_F(DurationCurve, ErrorsComeBeforeAnyWrite)
{
    struct Case {
        const char* what;
        DurationCurveTexts texts;
        int figuresShown;
    };
    // Copies the defaults and replaces the text at `field` (0 sum, 1 end hours, 2 maximum ratio, 3
    // minimum ratio).
    auto with = [](int field, const char* text) {
        DurationCurveTexts t = kDefaults;
        QString* fields[] = {&t.sum, &t.endHours, &t.maxRatio, &t.minRatio};
        *fields[field] = QString::fromUtf8(text);
        return t;
    };
    // figuresShown is the number of figures that were still computed before the error stopped the
    // computation.
    const Case cases[] = {
        {"p2 above 1: c < 0 and x^c at x = 0", with(3, "1,2"), 7},
        {"p1 1: m = 1", with(2, "1"), 5},
        {"a sum that is no number", with(0, "abc"), 0},
        {"a decimal point is no German number", with(3, "0.2"), 0},
        {"p1 0: Pmax = 0", with(2, "0"), 3},
        {"T 0", with(1, "0"), 4},
        {"a sum beyond the single range", with(0, "1e43"), 7},
    };
    const std::vector<float> before = channel4OfYear1(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AnnualDurationCurve::Outcome o = compute(c.texts);
        EXPECT_FALSE(o.ok);
        int shown = 0;
        for (const auto& f : o.figures)
            shown += f.has_value();
        EXPECT_EQ(shown, c.figuresShown);
        // Vector equality compares the floats exactly, so any write into channel 4 of year index 1
        // would show up.
        EXPECT_TRUE(channel4OfYear1(a) == before);
        // Stored as typed, error or not.
        EXPECT_EQ(a.durationCurveSum, Variant::fromText(c.texts.sum));
        EXPECT_EQ(a.durationCurveMaxRatio, Variant::fromText(c.texts.maxRatio));
    }
}

TEST_F(DurationCurve, WalkFollowsACommonYearWrittenIntoYearIndexOne)
{
    // Year index 1 of an archive from 2011 is the leap year 2012: its 29 February keeps its value, and 1 March gets
    // the 60th day of the walk.
    a.buildNew(30, 2011, QDate(2014, 3, 15));
    a.derivedValue(1, 2, 29, 1, 4) = 42;
    ASSERT_TRUE(compute(kDefaults).ok);
    const std::vector<float> c = curve(a);
    EXPECT_EQ(a.derivedValue(1, 2, 29, 1, 4), 42.0f);
    // c[59 × 96 − 1] is the last quarter-hour of the walk's 59th day, 28 February.
    EXPECT_EQ(a.derivedValue(1, 2, 28, 96, 4), c[59 * 96 - 1]);
    EXPECT_EQ(a.derivedValue(1, 3, 1, 1, 4), c[59 * 96]);

    // From 2012 (a leap year) the walk takes the calendar of 2014, not of 2012: again no 29 February, and
    // 31 December is the last day.
    a.buildNew(30, 2012, QDate(2014, 3, 15));
    ASSERT_TRUE(compute(kDefaults).ok);
    EXPECT_EQ(a.derivedValue(1, 2, 29, 1, 4), -997.0f);
    EXPECT_EQ(a.derivedValue(1, 3, 1, 1, 4), c[59 * 96]);
    EXPECT_EQ(a.derivedValue(1, 12, 31, 86, 4), c[35040 - 11]);
    EXPECT_EQ(a.derivedValue(3, 1, 1, 1, 4), -997.0f) << "2014 itself is not written";
}

TEST_F(DurationCurve, OpeningFiguresOfTheStoredParameters)
{
    // The stored defaults give the same texts as kDefaults and the same three opening figures as
    // the full computation.
    a.applyDurationDefaults();
    EXPECT_EQ(AnnualDurationCurve::storedTexts(a),
              (DurationCurveTexts{QStringLiteral("100000"), QStringLiteral("8760"), QStringLiteral("5"),
                                  QStringLiteral("0,2")}));
    EXPECT_EQ(AnnualDurationCurve::openingFigures(a),
              (std::array<QString, 3>{QStringLiteral("11,42"), QStringLiteral("57,08"), QStringLiteral("2,28")}));

    a.durationCurveMaxRatio = Variant::fromText(QStringLiteral("viel"));
    EXPECT_EQ(AnnualDurationCurve::openingFigures(a),
              (std::array<QString, 3>{QStringLiteral("11,42"), QStringLiteral("??"), QStringLiteral("2,28")}));
    a.durationCurveSum = Variant::fromText(QStringLiteral("1.000"));
    EXPECT_EQ(AnnualDurationCurve::openingFigures(a),
              (std::array<QString, 3>{QStringLiteral("??"), QStringLiteral("??"), QStringLiteral("??")}));
}

} // namespace

namespace {

TEST(DurationCurveWithoutArchive, OnlyFiguresAndParameters)
{
    // A default-constructed archive that buildNew never set up: the figures and stored texts are
    // still produced.
    kovar::OpenArchive empty;
    const AnnualDurationCurve::Outcome o = AnnualDurationCurve(empty).compute(kDefaults);
    EXPECT_TRUE(o.ok);
    // B indexes the figures array; 0,9600 is the same value the defaults give in
    // DefaultsGiveTheFiguresAndTheCurve.
    EXPECT_EQ(o.figures[AnnualDurationCurve::B], QStringLiteral("0,9600"));
    EXPECT_EQ(empty.durationCurveHours, Variant::fromText(QStringLiteral("8760")));
}

} // namespace
