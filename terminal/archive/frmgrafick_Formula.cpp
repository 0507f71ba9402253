// The evaluation window's formulas: the derived channels B1 and B2 (kovar::DerivedChannels), their readable form in
// the channel list, the callers of the evaluation, and the formula panel picformel.
#include "archive/frmgrafick.h"

#include "platform/FormControls.h"

#include "shared/CollectionRunLog.h"

#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <memory>
#include <vector>

namespace {

using platform::formcontrols::button;
using platform::formcontrols::label;
using platform::formcontrols::textBox;

const QString kInputError = QStringLiteral("Fehlerhafte Eingabe!");

// A press of the left button on a formula text opens the panel, as a click on it does.
class ClickOpens : public QObject {
public:
    // Parented to the text field it watches, so the filter is deleted together with that field.
    ClickOpens(QObject* parent, std::function<void()> open) : QObject(parent), open_(std::move(open)) {}

protected:
    // It acts on the release of the left button, not on the press, and never consumes the event:
    // the base filter's result is passed on, so the field still gets the click.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            open_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> open_;
};

// The text of the box that reports an evaluation error: "BERECHNUNGSFEHLER (Überlauf)".
QString evaluationErrorText(const kovar::FormulaError& e)
{
    return QStringLiteral("BERECHNUNGSFEHLER (") + e.errorText() + QLatin1Char(')');
}

} // namespace

// --- the evaluation ------------------------------------------------------------------------------------------------------

void frmgrafick::installFormulas()
{
    // The current hooks are copied first and only these two are replaced, so every other hook
    // already registered keeps its value when the set is registered again.
    Charts c = charts();
    c.buildFormulaDisplay = [](frmgrafick& w) { w.BuildFormulaDisplay(); };
    c.evaluateFormulas = [](frmgrafick& w) { w.EvaluateFormulas(); };
    registerCharts(c);
}

// A temporary DerivedChannels works on the archive with the feedInNegative flag. A
// kovar::FormulaError is not caught here; evaluateFormulasAndGoOn and closeformel_Click catch it.
void frmgrafick::EvaluateFormulas()
{
    kovar::DerivedChannels(archive, feedInNegative).EvaluateFormulas();
}

void frmgrafick::BuildFormulaDisplay()
{
    // row.row indexes txkanalb directly. The description of row 0 goes to txberech1, and that of
    // any other row goes to txberech2.
    for (const kovar::FormulaDisplayRow& row : kovar::formulaDisplayRows(archive, wideLayout, listOnFirstPage)) {
        txkanalb[std::size_t(row.row)]->setText(row.text);
        (row.row == 0 ? txberech1 : txberech2)->setText(row.description);
    }
}

// Returns whether the caller may go on. It is false only when the window is closed, before or
// after the evaluation, and true when no evaluation hook is registered. How a FormulaError is
// reported depends on the caller; errors of any other type pass on.
bool frmgrafick::evaluateFormulasAndGoOn(EvaluationCaller caller)
{
    if (closed_)
        return false;
    if (!charts().evaluateFormulas)
        return true;
    try {
        charts().evaluateFormulas(*this);
    } catch (const kovar::FormulaError& e) {
        const QString text = evaluationErrorText(e);
        switch (caller) {
        // The error is dropped without a message, and the caller goes on.
        case EvaluationCaller::Creation:
            // The new archive is saved with whatever the evaluation wrote.
            break;
        case EvaluationCaller::ByHand: {
            // The operation stays marked as running for as long as the modal box is open.
            Operation running(*this);
            platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
            break;
        }
        case EvaluationCaller::Collection:
            // The text is sent to the run report with a leading space, converted to CP1252.
            report(' ' + platform::toCp1252(text));
            break;
        case EvaluationCaller::ControllerRequest:
            // The same text goes to the terminal, formatted as a line of the collection run log.
            writeToTerminal(kovar::CollectionRunLog::terminalLine(' ' + platform::toCp1252(text)));
            break;
        }
    }
    // Checked again because the box or the evaluation may have closed the window meanwhile.
    return !closed_;
}

// --- the formula panel ---------------------------------------------------------------------------------------------------

std::array<QRadioButton*, 4>& frmgrafick::optrech(int k)
{
    // k runs from 1 to 8 and selects the radio-button group of operator k; no other value has a
    // group.
    std::array<QRadioButton*, 4>* const groups[] = {&optrech1, &optrech2, &optrech3, &optrech4,
                                                    &optrech5, &optrech6, &optrech7, &optrech8};
    return *groups[k - 1];
}

void frmgrafick::buildFormulaPanel(QWidget* parent)
{
    // "=" of row 0 stands where openformel2 stands in row 1.
    const QRect row0 = txberech1->geometry();
    // openformel keeps the same offset from txberech1 that openformel2 has from txberech2.
    // Example: txberech1 at x 20, txberech2 at 300 and openformel2 at 500 give openformel x 220,
    // with row 1's top, width and height.
    const QRect row1 = openformel2->geometry();
    openformel = button(QStringLiteral("="), parent, QStringLiteral("openformel"),
                        {row0.left() + row1.left() - txberech2->geometry().left(), row1.top(), row1.width(), row1.height()});
    openformel->setToolTip(QStringLiteral("Eingabe Berechnung"));
    // Each channel text gets its own click filter carrying its index. Index 0 opens the panel as
    // openformel does, and any other index as openformel2 does.
    for (std::size_t k = 0; k < txkanalb.size(); ++k) {
        txkanalb[k]->setToolTip(kovar::kFormulaTooltip);
        txkanalb[k]->installEventFilter(new ClickOpens(txkanalb[k], [this, k] { txkanalb_Click(int(k)); }));
    }
    platform::onEvent(openformel, &QPushButton::clicked, this, [this] { openformel_Click(); });
    platform::onEvent(openformel2, &QPushButton::clicked, this, [this] { openformel2_Click(); });

    // Operand k stands in column k, its operator in the frame below it, the factor last: read from left to right as
    // the formula is evaluated.
    constexpr int kColumn = 80;
    // The width 10 + 9 × 80 + 10 = 740 holds eight operand columns plus the factor column.
    picformel = platform::formcontrols::panel(parent, QStringLiteral("picformel"), {100, 120, 10 + 9 * kColumn + 10, 330});
    Label22 = label(QStringLiteral("Formel einstellen:       "), picformel, QStringLiteral("Label22"), {10, 8, 140, 18});
    Label30 = label(QStringLiteral("Berechnung 1 !!"), picformel, QStringLiteral("Label30"), {160, 8, 160, 18});
    Label24 = label(QStringLiteral("z.B.: S1 - S2 * 1 * 1 * 1 * 1 * 1 * 1 * 1"), picformel, QStringLiteral("Label24"),
                    {10, 30, 330, 18});
    Label25 = label(QStringLiteral("oder  S5 * 1 * 1 * 1 * 1 * 1 * 1 * 8,9"), picformel, QStringLiteral("Label25"),
                    {350, 30, 330, 18});
    Label23 = label(QStringLiteral("(S= Datenspur)"), picformel, QStringLiteral("Label23"), {10, 52, 120, 18});
    Label26 = label(QStringLiteral("(gerechnet wird von links nach rechts, Punkt vor Strich wird nicht brücksichtigt!)"),
                    picformel, QStringLiteral("Label26"), {130, 52, 600, 18});

    // The frames of operators 1..8 carry the names they have in the form.
    static const char* const kFrameNames[] = {"", "Frame1", "Frame2", "Frame4", "Frame5",
                                              "Frame6", "Frame7", "Frame8", "Frame9"};
    static const char* const kSymbols[] = {"+", "-", "*", "/"};
    // Operand i stands at x = 10 + (i − 1) × 80, so i = 3 gives 170. Its operator frame is shifted
    // half a column to the right, to 210, between operand i and operand i + 1.
    for (int i = 1; i <= 8; ++i) {
        const int x = 10 + (i - 1) * kColumn;
        // Slot 0 of cbospur stays empty, so the operands are indexed 1 to 8.
        cbospur[std::size_t(i)] =
            platform::formcontrols::typedBox(picformel, QStringLiteral("cbospur%1").arg(i), {x, 80, kColumn - 12, 22});

        auto* frame = new QFrame(picformel);
        // kFrameNames[0] is never read, and the names skip Frame3.
        frame->setObjectName(QString::fromLatin1(kFrameNames[i]));
        frame->setFrameShape(QFrame::Box);
        frame->setGeometry(x + kColumn / 2, 110, kColumn - 12, 100);
        optrechFrames[std::size_t(i)] = frame;
        std::array<QRadioButton*, 4>& group = optrech(i);
        for (int j = 0; j < 4; ++j) {
            // Button j stands for kSymbols[j] (+, −, *, /), and this j is the Index that reaches
            // formulaPanel.operatorChosen.
            auto* option = new QRadioButton(QString::fromLatin1(kSymbols[j]), frame);
            option->setObjectName(QStringLiteral("optrech%1_%2").arg(i).arg(j));
            option->setGeometry(6, 4 + j * 24, kColumn - 24, 22);
            group[std::size_t(j)] = option;
            // The lambda keeps i and j by value. Every optrechN_Click handler forwards to
            // operatorChosen with its own group number.
            platform::onEvent(option, &QRadioButton::clicked, this, [this, i, j] {
                switch (i) {
                case 1: optrech1_Click(j); break;
                case 2: optrech2_Click(j); break;
                case 3: optrech3_Click(j); break;
                case 4: optrech4_Click(j); break;
                case 5: optrech5_Click(j); break;
                case 6: optrech6_Click(j); break;
                case 7: optrech7_Click(j); break;
                default: optrech8_Click(j); break;
                }
            });
        }
    }
    // The factor sits in the ninth column at x 650 and starts as "1".
    txfaktor = textBox(picformel, QStringLiteral("txfaktor"), {10 + 8 * kColumn, 80, kColumn - 12, 22});
    txfaktor->setText(QStringLiteral("1"));
    txberech3 = textBox(picformel, QStringLiteral("txberech3"), {10, 222, 400, 22});
    txberech3->setText(QStringLiteral("---------------"));
    txberech3->setAutoFillBackground(true);
    closeformel = button(QStringLiteral("Schließen und übernehmen"), picformel, QStringLiteral("closeformel"),
                         {10, 256, 250, 28});
    notformel = button(QStringLiteral("Abbruch"), picformel, QStringLiteral("notformel"), {270, 256, 120, 28});

    // Every change of the description text, typed or set, is passed to formulaPanel.
    platform::onEvent(txberech3, &QLineEdit::textChanged, this, [this] { txberech3_Change(); });
    platform::onEvent(closeformel, &QPushButton::clicked, this, [this] { closeformel_Click(); });
    platform::onEvent(notformel, &QPushButton::clicked, this, [this] { notformel_Click(); });
    movablePanels.attach(picformel);
}

void frmgrafick::openformel_Click()
{
    // Which formula this button edits depends on the layout flags; openformel2 always edits
    // formula 2.
    openFormulaPanel(kovar::FormulaPanel::openformelEditsFormula1(wideLayout, listOnFirstPage));
}

void frmgrafick::openformel2_Click()
{
    openFormulaPanel(false);
}

void frmgrafick::txkanalb_Click(int Index)
{
    if (Index == 0)
        openformel_Click();
    else
        openformel2_Click();
}

// The panel is shown before formulaPanel.open computes the contents that fill the controls below.
void frmgrafick::openFormulaPanel(bool formula1)
{
    picformel->show();
    picformel->raise();
    // Sets editingFormula1 before anything below is shown, so that the write-back handlers reach this formula.
    const kovar::FormulaPanelContents c = formulaPanel.open(formula1, archive.channelCount());
    {
        // The controls are filled quietly; the handlers their changes stand for run once, below.
        std::vector<std::unique_ptr<QSignalBlocker>> quiet;
        // Each blocker stays active until this block closes, so clearing and filling the eight
        // combo boxes fires no handler.
        for (int i = 1; i <= 8; ++i) {
            QComboBox* combo = cbospur[std::size_t(i)];
            quiet.push_back(std::make_unique<QSignalBlocker>(combo));
            combo->clear();
            combo->addItems(c.operandItems[std::size_t(i)]);
            combo->setEditText(c.operandTexts[std::size_t(i)]);
        }
        quiet.push_back(std::make_unique<QSignalBlocker>(txberech3));
        txfaktor->setText(c.factorText);
        Label30->setText(c.caption);
        txberech3->setText(c.description);
        QPalette p = txberech3->palette();
        p.setColor(QPalette::Base, c.descriptionColour);
        txberech3->setPalette(p);
        for (int k = 1; k <= 8; ++k) {
            const int chosen = c.operatorButton[std::size_t(k)];
            for (int j = 0; j < 4; ++j) {
                QRadioButton* option = optrech(k)[std::size_t(j)];
                // A code without a button leaves all four unselected.
                option->setAutoExclusive(false);
                option->setChecked(j == chosen);
                option->setAutoExclusive(true);
            }
        }
    }
    // With the blockers released, the description handler runs once. Then each group that has a
    // chosen button reports its operator; groups with kNoButton are skipped.
    txberech3_Change();
    for (int k = 1; k <= 8; ++k) {
        const int chosen = c.operatorButton[std::size_t(k)];
        if (chosen != kovar::FormulaPanelContents::kNoButton)
            formulaPanel.operatorChosen(k, chosen);
    }
}

void frmgrafick::optrech1_Click(int Index) { formulaPanel.operatorChosen(1, Index); }
void frmgrafick::optrech2_Click(int Index) { formulaPanel.operatorChosen(2, Index); }
void frmgrafick::optrech3_Click(int Index) { formulaPanel.operatorChosen(3, Index); }
void frmgrafick::optrech4_Click(int Index) { formulaPanel.operatorChosen(4, Index); }
void frmgrafick::optrech5_Click(int Index) { formulaPanel.operatorChosen(5, Index); }
void frmgrafick::optrech6_Click(int Index) { formulaPanel.operatorChosen(6, Index); }
void frmgrafick::optrech7_Click(int Index) { formulaPanel.operatorChosen(7, Index); }
void frmgrafick::optrech8_Click(int Index) { formulaPanel.operatorChosen(8, Index); }

void frmgrafick::txberech3_Change()
{
    formulaPanel.descriptionChanged(txberech3->text());
}

void frmgrafick::closeformel_Click()
{
    if (closed_)
        return;
    Operation running(*this);
    std::array<QString, 9> operands;
    for (int i = 1; i <= 8; ++i)
        operands[std::size_t(i)] = cbospur[std::size_t(i)]->currentText();
    // takeOver gets the factor text and the operand texts 1 to 8, with slot 0 left empty. On
    // refusal the panel stays open with its entries and a box is shown.
    if (!formulaPanel.takeOver(txfaktor->text(), operands)) {
        platform::msgBox(kInputError, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    picformel->hide();
    // The panel is already hidden at this point. An evaluation error shows the same box, skips the
    // redraw and leaves the panel closed.
    try {
        if (charts().evaluateFormulas)
            charts().evaluateFormulas(*this);
    } catch (const kovar::FormulaError&) {
        platform::msgBox(kInputError, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    // Checked again because the window may have been closed during the evaluation.
    if (closed_)
        return;
    RefreshChannelsAndRedraw();
}

void frmgrafick::notformel_Click()
{
    // Nothing is taken over. The controls keep what was typed until the next opening refills them.
    picformel->hide();
}
