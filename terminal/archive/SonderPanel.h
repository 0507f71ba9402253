#pragma once

#include "archive/AnnualDurationCurve.h"
#include "archive/ChartDate.h"
#include "archive/DateRangeFields.h"
#include "archive/OpenArchive.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

namespace kovar {

// What the special-functions panel shows when it opens.
struct SpecialPanelContents {
    // The duration-curve parameters as stored, and "Schnitt:", "MAX:", "MIN:" of them ("??" where a parameter is no
    // number).
    DurationCurveTexts curveTexts;
    std::array<QString, 3> figures;
    // The demand and generation lists: "S1".."SN", and their texts "S" and the channel. Not filled when a stored
    // channel is no number (the opening ends there).
    bool channelsFilled = false;
    QStringList channelItems;
    QString demandText;
    QString generationText;
    // The six date lists, refilled from empty: days "1".."31", months "1".."12", years archiveStartYear .. + 9, start
    // and stop preset to `today`. Not filled when the opening ended before them.
    bool datesFilled = false;
    QStringList dayItems;
    QStringList monthItems;
    QStringList yearItems;
    ChartDate today;
};

// The special-functions panel's logic without its widgets: what an opening shows, what "Schließen" takes of the two
// channel fields, and the feed-in negation (the window's feedInNegative, false whenever the window is loaded, never
// stored).
class SonderPanel {
public:
    SonderPanel(OpenArchive& archive, bool& feedInNegative) : a_(archive), feedInNegative_(feedInNegative) {}

    // The opening with `channelCount` channels on `today`. The demand and generation channels (formula1Tracks
    // elements 9 and 10) are held within 1..N on the way, a changed one stored as an Integer.
    SpecialPanelContents open(int channelCount, const QDate& today);

    // "Schließen", up to the computation: the demand channel from `demandText`, then the generation channel from
    // `generationText` (channelOfText), each stored as an Integer as soon as it converts. False at the first text that
    // does not convert: a demand channel taken before it stays.
    bool takeChannels(const QString& demandText, const QString& generationText);

    // Feed-in and purchase with the current negation (DerivedChannels::ComputeFeedInPurchase); throws FormulaError.
    void computeFeedInPurchase();

private:
    OpenArchive& a_;
    bool& feedInNegative_;
};

} // namespace kovar
