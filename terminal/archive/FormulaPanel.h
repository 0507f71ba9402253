#pragma once

#include "archive/DerivedChannels.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>

namespace kovar {

// What the formula panel shows of a formula when it opens.
struct FormulaPanelContents {
    static constexpr int kNoButton = -1;
    // Operands 1..8: the list of the combo box and its text. Operand 1 lists "S1".."SN", operands 2..8 "1" first.
    std::array<QStringList, 9> operandItems;
    std::array<QString, 9> operandTexts;
    QString factorText;
    QString caption;           // "Berechnung 1 !!" or "Berechnung 2 !!"
    QString description;
    QColor descriptionColour;  // RGB(255, 255, 128) for B1, RGB(255, 128, 128) for B2
    // Operators 1..8: the option button to select (0 "+" .. 3 "/"), kNoButton for a stored code outside 0..3.
    std::array<int, 9> operatorButton{};
};

// The formula panel's logic without its widgets: which formula it edits (`editingFormula1`, the window's field), what
// an opening shows, and what the panel's handlers write into the formula.
//
// Operators and the description are written at once (operatorChosen, descriptionChanged); the factor and the
// operands only by takeOver. The window runs the write-back handlers itself after an opening has set its controls, as
// the controls' own events would, so that the formula holds exactly what the panel shows.
class FormulaPanel {
public:
    FormulaPanel(OpenArchive& archive, bool& editingFormula1) : a_(archive), editingFormula1_(editingFormula1) {}

    // The "=" beside derived row 0 edits B2 only in the narrow layout away from the list's first page.
    static bool openformelEditsFormula1(bool wideLayout, bool listOnFirstPage)
    {
        return wideLayout || listOnFirstPage;
    }

    // An opening for B1 (`formula1`) or B2 with `channelCount` channels to list: sets editingFormula1 and gives what the
    // controls show. A stored channel beyond the list shows as it is ("S200").
    FormulaPanelContents open(bool formula1, int channelCount);

    // Operator k (1..8) of the edited formula becomes `index` (0..3), an Integer.
    void operatorChosen(int k, int index);
    // The description of the edited formula becomes `text`.
    void descriptionChanged(const QString& text);

    // "Schließen und übernehmen", up to the evaluation: the factor (strict German single, stored as a Single), operand
    // 1 (channelOfText), operands 2..8 (a text without a capital "S" is the constant 1, stored as 0; else
    // channelOfText), each stored as an Integer as soon as it converts. False at the first text that does not convert:
    // what was taken before it stays, nothing after it is taken.
    bool takeOver(const QString& factorText, const std::array<QString, 9>& operandTexts);

private:
    FormulaTerms& tracks() { return editingFormula1_ ? a_.formula1Tracks : a_.formula2Tracks; }
    FormulaTerms& operators() { return editingFormula1_ ? a_.formula1Operators : a_.formula2Operators; }
    Variant& factor() { return editingFormula1_ ? a_.formula1Factor : a_.formula2Factor; }
    Variant& description() { return editingFormula1_ ? a_.formula1Text : a_.formula2Text; }

    OpenArchive& a_;
    bool& editingFormula1_;
};

} // namespace kovar
