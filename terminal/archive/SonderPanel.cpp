/*
 * Fills the special-functions panel from the open archive, takes its two channel fields back, and
 * runs the feed-in and purchase computation. open() works in a fixed order: first the
 * duration-curve texts and figures, then the channel list with the clamped demand and generation
 * channels, then the date lists. A FormulaError, or a start year that is no 32-bit integer, ends
 * it early, and the two flags tell the caller how far it got.
 */
#include "archive/SonderPanel.h"

#include "archive/ChannelText.h"
#include "archive/DerivedChannels.h"

namespace kovar {

namespace {

// Decimal texts of first..last inclusive; empty when first is greater than last.
QStringList numbers(int first, int last)
{
    QStringList items;
    for (int i = first; i <= last; ++i)
        items << QString::number(i);
    return items;
}

} // namespace

SpecialPanelContents SonderPanel::open(int channelCount, const QDate& today)
{
    SpecialPanelContents c;
    c.curveTexts = AnnualDurationCurve::storedTexts(a_);
    c.figures = AnnualDurationCurve::openingFigures(a_);
    try {
        for (int k = 1; k <= channelCount; ++k)
            c.channelItems << QStringLiteral("S%1").arg(k);
        // Both clamps run before either text is built. So if element 10 throws, element 9 keeps
        // its clamped value, the channel list stays filled, and channelsFilled stays false.
        clampStoredChannel(a_.formula1Tracks[9], 1, channelCount);
        clampStoredChannel(a_.formula1Tracks[10], 1, channelCount);
    } catch (const FormulaError&) {
        // Any error ends the opening silently; what was filled stays.
        return c;
    }
    c.demandText = QStringLiteral("S") + a_.formula1Tracks[9].toString();
    c.generationText = QStringLiteral("S") + a_.formula1Tracks[10].toString();
    c.channelsFilled = true;

    const std::optional<int32_t> firstYear = a_.archiveStartYear.toInt32();
    if (!firstYear)
        return c;
    c.dayItems = numbers(1, 31);
    c.monthItems = numbers(1, 12);
    // One entry per year index 0..9. For example, start year 2014 gives "2014".."2023".
    c.yearItems = numbers(*firstYear, *firstYear + 9);
    c.today = {today.day(), today.month(), today.year()};
    c.datesFilled = true;
    return c;
}

bool SonderPanel::takeChannels(const QString& demandText, const QString& generationText)
{
    const platform::Conversion<int16_t> demand = channelOfText(demandText);
    if (!demand.ok())
        return false;
    a_.formula1Tracks[9] = Variant::fromInteger(demand.value);
    const platform::Conversion<int16_t> generation = channelOfText(generationText);
    if (!generation.ok())
        return false;
    a_.formula1Tracks[10] = Variant::fromInteger(generation.value);
    return true;
}

void SonderPanel::computeFeedInPurchase()
{
    // A fresh DerivedChannels is built on each call, so the negation flag is read as it stands at
    // that moment.
    DerivedChannels(a_, feedInNegative_).ComputeFeedInPurchase();
}

} // namespace kovar
