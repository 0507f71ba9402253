/*
 * Fills the panel of one of two calculations and takes its edits back. open() builds eight operand
 * lists and texts, the operator buttons, the factor, caption, description and colour from the
 * chosen formula's stored terms, and records which formula is being edited in editingFormula1_.
 * The edit handlers write through operators(), tracks(), factor() and description(). Slot 0 of
 * every nine-entry array is unused and slots 1..8 hold the terms. Operand 1 must name a channel,
 * while operands 2..8 may also be the constant 1, stored as channel 0.
 */
#include "archive/FormulaPanel.h"

#include "archive/ChannelText.h"

namespace kovar {

FormulaPanelContents FormulaPanel::open(bool formula1, int channelCount)
{
    const FormulaTerms& t = formula1 ? a_.formula1Tracks : a_.formula2Tracks;
    const FormulaTerms& ops = formula1 ? a_.formula1Operators : a_.formula2Operators;
    FormulaPanelContents c;
    QStringList channels;
    // Channels are offered as S1..Sn; with channelCount 0 the lists hold no channel, though
    // operands 2..8 still offer "1".
    for (int k = 1; k <= channelCount; ++k)
        channels << QStringLiteral("S%1").arg(k);
    for (int i = 1; i <= 8; ++i) {
        const Variant& track = t[std::size_t(i)];
        if (i == 1) {
            c.operandItems[1] = channels;
            c.operandTexts[1] = QStringLiteral("S") + track.toString();
        } else {
            c.operandItems[std::size_t(i)] = QStringList{QStringLiteral("1")} + channels;
            // A stored channel 0 shows as the constant "1", any other number as "S" followed by
            // it, so 3 gives "S3".
            c.operandTexts[std::size_t(i)] =
                track.number() == 0.0 ? QStringLiteral("1") : QStringLiteral("S") + track.toString();
        }
    }
    c.factorText = (formula1 ? a_.formula1Factor : a_.formula2Factor).toString();
    editingFormula1_ = formula1;
    c.caption = formula1 ? QStringLiteral("Berechnung 1 !!") : QStringLiteral("Berechnung 2 !!");
    c.description = (formula1 ? a_.formula1Text : a_.formula2Text).toString();
    c.descriptionColour = formula1 ? QColor(255, 255, 128) : QColor(255, 128, 128);
    for (int k = 1; k <= 8; ++k) {
        c.operatorButton[std::size_t(k)] = formulaOperatorCode(ops[std::size_t(k)]);
    }
    return c;
}

void FormulaPanel::operatorChosen(int k, int index)
{
    operators()[std::size_t(k)] = Variant::fromInteger(int16_t(index));
}

void FormulaPanel::descriptionChanged(const QString& text)
{
    description() = Variant::fromText(text);
}

bool FormulaPanel::takeOver(const QString& factorText, const std::array<QString, 9>& operandTexts)
{
    // A factor that fails the strict German single conversion rejects the take-over before
    // anything is written.
    const platform::Conversion<float> f = platform::strictGermanSingle(factorText);
    if (!f.ok())
        return false;
    factor() = Variant::fromSingle(f.value);
    for (int i = 1; i <= 8; ++i) {
        const QString& text = operandTexts[std::size_t(i)];
        // Any text that names no channel becomes 0, the constant 1. A failed conversion of operand
        // 1, or of a later named channel, returns false after the factor and earlier tracks have
        // already been stored.
        if (i > 1 && !namesChannel(text)) {
            tracks()[std::size_t(i)] = Variant::fromInteger(0);
            continue;
        }
        const platform::Conversion<int16_t> channel = channelOfText(text);
        if (!channel.ok())
            return false;
        tracks()[std::size_t(i)] = Variant::fromInteger(channel.value);
    }
    return true;
}

} // namespace kovar
