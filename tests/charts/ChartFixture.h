#pragma once

#include "charts/ChartRenderer.h"

#include "archive/ChartDate.h"
#include "archive/OpenArchive.h"
#include "archive/PeriodDays.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace charttest {

using kovar::ChartDate;
using kovar::Variant;

inline const std::array<QString, 8> kWeekdayNames = {QString(),           QStringLiteral("Mo"), QStringLiteral("Di"),
                                                     QStringLiteral("Mi"), QStringLiteral("Do"), QStringLiteral("Fr"),
                                                     QStringLiteral("Sa"), QStringLiteral("So")};

// The chart's screen picture: white, 96 dots per inch.
inline QImage chartPicture()
{
    QImage image(640, 560, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

// What a drawing wrote into the list: every statistics row and count label in order, and the pauses.
struct RecordingTarget : kovar::ChartTarget {
    std::vector<Statistics> statistics;
    std::vector<Counts> counts;
    int pauses = 0;

    void showStatistics(const Statistics& s) override { statistics.push_back(s); }
    void showCounts(const Counts& c) override { counts.push_back(c); }
    bool pauseAfterCurve() override
    {
        ++pauses;
        return true;
    }
    // The last statistics written into the row, or nothing.
    const Statistics* row(bool derived, int row) const
    {
        for (auto it = statistics.rbegin(); it != statistics.rend(); ++it)
            if (it->derived == derived && it->row == row)
                return &*it;
        return nullptr;
    }
};

// A 30-channel archive beginning in 2015, built in the test: every value not yet transferred, no channel shown, every
// channel in "kW" on the left axis with the colour 0x0000C0 + channel (red in the lowest byte), and the default scales
// (left 100 / -10 / 10, right 30 / 3).
class ChartArchiveTest : public ::testing::Test {
protected:
    static constexpr int kStartYear = 2015;

    void SetUp() override { build(30); }

    // A new archive of `channels` channels in place of the fixture's.
    void build(int channels)
    {
        archive.buildNew(channels, kStartYear, QDate(2016, 1, 2));
        for (int c = 0; c <= channels; ++c) {
            archive.channelShown[std::size_t(c)] = Variant::fromBoolean(false);
            archive.channelUnits[std::size_t(c)] = Variant::fromText(QStringLiteral("kW"));
            archive.channelColours[std::size_t(c)] = Variant::fromLong(colour(c));
        }
        for (int d = 0; d < 5; ++d)
            archive.derivedColours[std::size_t(d)] = Variant::fromLong(0x00C000 + d);
    }

    static int32_t colour(int channel) { return 0x0000C0 + channel; }
    static QRgb rgbOf(int32_t colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

    void show(int channel, bool shown = true)
    {
        archive.channelShown[std::size_t(channel)] = Variant::fromBoolean(shown);
    }
    void showDerived(int derived, bool shown = true)
    {
        archive.derivedShown[std::size_t(derived)] = Variant::fromBoolean(shown);
    }

    // The values of `count` days from `from` of channel `channel` (derived: of derived channel `channel`): value(day
    // index from 0, quarter 1..96). Days past the archive are skipped.
    void fill(int channel, ChartDate from, int count, const std::function<float(int day, int q)>& value,
              bool derived = false)
    {
        int i = 0;
        for (const kovar::PeriodDay& day : kovar::periodDays(from, count, kStartYear)) {
            if (day.inArchive) {
                for (int q = 1; q <= 96; ++q) {
                    float& slot = derived ? archive.derivedValue(day.yearIndex, day.date.month, day.date.day, q, channel)
                                          : archive.value(day.yearIndex, day.date.month, day.date.day, q, channel);
                    slot = value(i, q);
                }
            }
            ++i;
        }
    }
    void fillConstant(int channel, ChartDate from, int count, float v)
    {
        fill(channel, from, count, [v](int, int) { return v; });
    }

    // The view of `date` (normalised) with the default scales.
    kovar::ChartView view(ChartDate date, int period, bool alwaysQuarterHours = false) const
    {
        kovar::ChartView v;
        kovar::normaliseChartDate(date, kStartYear);
        v.date = date;
        v.dayNumber = kovar::chartDayNumber(date);
        v.weekday = kovar::chartWeekday(v.dayNumber);
        v.period = period;
        v.alwaysQuarterHours = alwaysQuarterHours;
        v.scaleValues = {Variant::fromInteger(100), Variant::fromInteger(-10), Variant::fromInteger(10),
                         Variant::fromInteger(30), Variant::fromInteger(3)};
        v.scales = kovar::drawableChartScales(v.scaleValues);
        v.firstListedChannel = 1;
        v.listOnFirstPage = true;
        v.wideLayout = false;
        return v;
    }

    // The days a view walks.
    std::vector<kovar::PeriodDay> days(const kovar::ChartView& v) const
    {
        return kovar::periodDays(v.date, kovar::periodDayCount(v.period, v.date), kStartYear);
    }

    // Draws the view onto `picture` through the renderer; what it wrote into the list is in `target`.
    void draw(const kovar::ChartView& v)
    {
        kovar::DurationBuffer buffer(durationStorage, durationFill, durationCount);
        const kovar::ChartInput input{archive, v, kWeekdayNames, legend, buffer};
        kovar::ChartRenderer(canvas, input, target).DrawPeriodChart();
    }

    // How many pixels of the picture have the colour.
    int pixelsOf(QRgb rgb) const
    {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += picture.pixel(x, y) == rgb;
        return n;
    }

    kovar::ChannelValues values(int channel) const { return {&archive.quarterHourArchive(), channel}; }

    // The texts of the last drawing, as written (top-left corner in screen pixels).
    const kovar::ChartCanvas::WrittenText* text(const QString& t) const
    {
        for (const auto& w : canvas.writtenTexts())
            if (w.text == t)
                return &w;
        return nullptr;
    }

    kovar::OpenArchive archive;
    QImage picture = chartPicture();
    kovar::ChartCanvas canvas{&picture};
    RecordingTarget target;
    kovar::ChartLegend legend;
    std::vector<float> durationStorage = std::vector<float>(37001, 0.0f);
    int32_t durationFill = 1;
    int32_t durationCount = 0;
};

} // namespace charttest
