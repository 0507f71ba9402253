// The value editor: the panel picbearb of the evaluation window, which lists 15 quarter-hours by up to six channels of
// the open archive (or the sorted values of the duration curve shown) and lets the user correct single values. The
// table itself is kovar::ValueEditorTable; the panel shows what its last fill wrote and hands it the user's actions.
#include "archive/frmgrafick.h"

#include "platform/Dialogs.h"
#include "platform/Handlers.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace {

using Table = kovar::ValueEditorTable;

// Panel geometry, in pixels.
constexpr int kLabelWidth = 110;
constexpr int kCellWidth = 92;
constexpr int kCellHeight = 19;
constexpr int kTableLeft = 5 + kLabelWidth + 2;
constexpr int kTableTop = 28;
constexpr int kTableWidth = Table::kColumns * kCellWidth;
constexpr int kTableHeight = Table::kRows * kCellHeight;
constexpr int kStepTop = kTableTop + kTableHeight + 24;

template <typename Control>
Control* control(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* c = new Control(parent);
    c->setObjectName(name);
    c->setGeometry(geometry);
    return c;
}

// A text field the fill writes and nobody types into (headers and row labels).
QLineEdit* shownText(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* t = control<QLineEdit>(parent, name, geometry);
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    return t;
}

QPushButton* panelButton(QWidget* parent, const QString& text, const QString& name, const QRect& geometry)
{
    auto* b = control<QPushButton>(parent, name, geometry);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

void setTextColour(QWidget* w, const QColor& colour)
{
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) {
        if (w->palette().color(role) == colour)
            continue;
        QPalette p = w->palette();
        p.setColor(role, colour);
        w->setPalette(p);
    }
}

} // namespace

// The window's key preview and the cells' focus losses. Key presses are looked at for the window's own fields only,
// once each (at the field that has the focus, before the field sees them); nothing is swallowed.
class frmgrafick::EditorEvents : public QObject {
public:
    explicit EditorEvents(frmgrafick& window) : window_(window) { qApp->installEventFilter(this); }

    void addCell(QLineEdit* cell, int column, int row) { cells_.insert(cell, {column, row}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const auto cell = cells_.constFind(watched);
            if (cell == cells_.cend())
                return false;
            // Another window taking over (a message box among them) or the cell's own context menu is no leaving of
            // the cell: it still has the focus in its window.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return false;
            switch (cell->column) {
            case 1: window_.datbearb1_LostFocus(cell->row); break;
            case 2: window_.datbearb2_LostFocus(cell->row); break;
            case 3: window_.datbearb3_LostFocus(cell->row); break;
            case 4: window_.datbearb4_LostFocus(cell->row); break;
            case 5: window_.datbearb5_LostFocus(cell->row); break;
            default: window_.datbearb6_LostFocus(cell->row); break;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto* field = qobject_cast<QWidget*>(watched);
            if (!window_.keyPreview || !field || field != QApplication::focusWidget() || field->window() != &window_)
                return false;
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty())
                window_.Form_KeyPress(text.at(0).unicode());
        }
        return false;
    }

private:
    struct Place {
        int column;
        int row;
    };
    frmgrafick& window_;
    QHash<QObject*, Place> cells_;
};

void frmgrafick::destroyEditorEvents()
{
    delete editorEvents_;
    editorEvents_ = nullptr;
}

// --- controls ------------------------------------------------------------------------------------------------------------

QLineEdit* frmgrafick::datbearb(int column, int row) const
{
    const std::array<QLineEdit*, Table::kRows + 1>* const columns[] = {&datbearb1, &datbearb2, &datbearb3,
                                                                       &datbearb4, &datbearb5, &datbearb6};
    return (*columns[column - 1])[std::size_t(row)];
}

void frmgrafick::buildEditorPanel(QWidget* parent)
{
    openbearb = panelButton(parent, QStringLiteral("Daten bearbeiten"), QStringLiteral("openbearb"), {320, 680, 130, 26});
    openbearb->setToolTip(QStringLiteral("1/4h-Daten ansehen und bearbeiten"));
    platform::onEvent(openbearb, &QPushButton::clicked, this, [this] { openbearb_Click(); });

    picbearb = control<QFrame>(parent, QStringLiteral("picbearb"),
                               {10, 10, kTableLeft + kTableWidth + 24, kStepTop + 66});
    picbearb->setFrameShape(QFrame::Box);
    picbearb->setAutoFillBackground(true);
    movablePanels.attach(picbearb);
    editorEvents_ = new EditorEvents(*this);

    // The cells in a fixed-pitch font, so that the numbers stand under each other.
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    fixed.setPointSizeF(8.25);

    for (int k = 1; k <= Table::kColumns; ++k)
        txbearb[k] = shownText(picbearb, QStringLiteral("txbearb") + QString::number(k),
                               {kTableLeft + (k - 1) * kCellWidth, 5, kCellWidth, 20});
    for (int i = 1; i <= Table::kRows; ++i)
        txbearbdat[i] = shownText(picbearb, QStringLiteral("txbearbdat") + QString::number(i),
                                  {5, kTableTop + (i - 1) * kCellHeight, kLabelWidth, kCellHeight});
    // Created column by column, so that Tab runs down each column as Enter does.
    std::array<QLineEdit*, Table::kRows + 1>* const columns[] = {&datbearb1, &datbearb2, &datbearb3,
                                                                 &datbearb4, &datbearb5, &datbearb6};
    for (int k = 1; k <= Table::kColumns; ++k) {
        for (int i = 1; i <= Table::kRows; ++i) {
            QLineEdit* cell = control<QLineEdit>(
                picbearb, QStringLiteral("datbearb%1_%2").arg(k).arg(i),
                {kTableLeft + (k - 1) * kCellWidth, kTableTop + (i - 1) * kCellHeight, kCellWidth, kCellHeight});
            cell->setFont(fixed);
            (*columns[k - 1])[std::size_t(i)] = cell;
            editorEvents_->addCell(cell, k, i);
        }
    }

    // The bars take the focus when clicked, so that a cell being left stores its entry before the table moves.
    srollbearbzeit = control<QScrollBar>(picbearb, QStringLiteral("srollbearbzeit"),
                                         {kTableLeft + kTableWidth + 2, kTableTop, 17, kTableHeight});
    srollbearbzeit->setOrientation(Qt::Vertical);
    srollbearbzeit->setSingleStep(1);
    srollbearbzeit->setPageStep(10);
    srollbearbdat = control<QScrollBar>(picbearb, QStringLiteral("srollbearbdat"),
                                        {kTableLeft, kTableTop + kTableHeight + 2, kTableWidth, 17});
    srollbearbdat->setOrientation(Qt::Horizontal);
    srollbearbdat->setSingleStep(1);
    srollbearbdat->setPageStep(3);
    for (QScrollBar* bar : {srollbearbzeit, srollbearbdat}) {
        bar->setMinimum(0);
        bar->setMaximum(0);
        bar->setTracking(false); // a change when the thumb is let go, not while it is dragged
        bar->setFocusPolicy(Qt::StrongFocus);
    }
    platform::onEvent(srollbearbzeit, &QScrollBar::valueChanged, this, [this] { srollbearbzeit_Change(); });
    platform::onEvent(srollbearbdat, &QScrollBar::valueChanged, this, [this] { srollbearbdat_Change(); });

    bearbminus15viert = panelButton(picbearb, QStringLiteral("- 2h45"), QStringLiteral("bearbminus15viert"),
                                    {5, kStepTop, 66, 24});
    bearbplus15viert = panelButton(picbearb, QStringLiteral("+ 2h45"), QStringLiteral("bearbplus15viert"),
                                   {73, kStepTop, 66, 24});
    bearbminustag = panelButton(picbearb, QStringLiteral("- Tag"), QStringLiteral("bearbminustag"),
                                {141, kStepTop, 66, 24});
    bearbplustag = panelButton(picbearb, QStringLiteral("+ Tag"), QStringLiteral("bearbplustag"),
                               {209, kStepTop, 66, 24});
    bearbminusmonat = panelButton(picbearb, QStringLiteral("- Monat"), QStringLiteral("bearbminusmonat"),
                                  {277, kStepTop, 66, 24});
    bearbplusmonat = panelButton(picbearb, QStringLiteral("+ Monat"), QStringLiteral("bearbplusmonat"),
                                 {345, kStepTop, 66, 24});
    bearbmonat = control<QLabel>(picbearb, QStringLiteral("bearbmonat"), {420, kStepTop + 4, 80, 18});
    bearbjahr = control<QLabel>(picbearb, QStringLiteral("bearbjahr"), {505, kStepTop + 4, 50, 18});
    platform::onEvent(bearbminus15viert, &QPushButton::clicked, this, [this] { bearbminus15viert_Click(); });
    platform::onEvent(bearbplus15viert, &QPushButton::clicked, this, [this] { bearbplus15viert_Click(); });
    platform::onEvent(bearbminustag, &QPushButton::clicked, this, [this] { bearbminustag_Click(); });
    platform::onEvent(bearbplustag, &QPushButton::clicked, this, [this] { bearbplustag_Click(); });
    platform::onEvent(bearbminusmonat, &QPushButton::clicked, this, [this] { bearbminusmonat_Click(); });
    platform::onEvent(bearbplusmonat, &QPushButton::clicked, this, [this] { bearbplusmonat_Click(); });

    Label4 = control<QLabel>(picbearb, QStringLiteral("Label4"), {5, kStepTop + 34, 180, 18});
    Label4->setText(QStringLiteral("übertragene Fehldaten"));
    setTextColour(Label4, QColor(Table::kMissingColour));
    Label5 = control<QLabel>(picbearb, QStringLiteral("Label5"), {190, kStepTop + 34, 220, 18});
    Label5->setText(QStringLiteral("noch nicht übertragene Daten"));
    setTextColour(Label5, QColor(Table::kNotTransferredColour));

    closebearb = panelButton(picbearb, QStringLiteral("Schließen"), QStringLiteral("closebearb"),
                             {kTableLeft + kTableWidth - 70, kStepTop + 30, 90, 26});
    platform::onEvent(closebearb, &QPushButton::clicked, this, [this] { closebearb_Click(); });

    // The cover over the step buttons and the month labels, shown with the duration-curve table.
    picabdeck = control<QFrame>(picbearb, QStringLiteral("picabdeck"), {2, kStepTop - 3, 560, 30});
    picabdeck->setAutoFillBackground(true);
    picabdeck->hide();

    picbearb->hide();
}

// --- the table on the panel ------------------------------------------------------------------------------------------------

void frmgrafick::showEditorTable()
{
    picabdeck->setVisible(editor.coverShown());
    if (editor.coverShown())
        picabdeck->raise();
    bearbmonat->setText(editor.monthLabel());
    bearbjahr->setText(editor.yearLabel());
    for (int k = 1; k <= Table::kColumns; ++k)
        txbearb[k]->setText(editor.header(k));
    for (int i = 1; i <= Table::kRows; ++i)
        txbearbdat[i]->setText(editor.rowLabel(i));
    for (int k = 1; k <= Table::kColumns; ++k) {
        // Only measured values are typed in: an entry in any other column would land unseen in channel 0, and the
        // duration-curve table's values belong to no slot.
        const bool editable = editor.cellEditable(k);
        for (int i = 1; i <= Table::kRows; ++i) {
            QLineEdit* cell = datbearb(k, i);
            const Table::Cell& c = editor.cell(k, i);
            cell->setText(c.text);
            setTextColour(cell, c.colour);
            cell->setReadOnly(!editable);
        }
    }
    // Set as the table says, without the bars' own change signals (a bar clamps and signals by itself).
    {
        const QSignalBlocker blocker(srollbearbzeit);
        srollbearbzeit->setRange(0, std::max(editor.srollbearbzeit.maximum, 0));
        srollbearbzeit->setValue(editor.srollbearbzeit.position);
    }
    {
        const QSignalBlocker blocker(srollbearbdat);
        srollbearbdat->setRange(0, std::max(editor.srollbearbdat.maximum, 0));
        srollbearbdat->setValue(editor.srollbearbdat.position);
        srollbearbdat->setVisible(editor.srollbearbdat.visible);
    }
}

void frmgrafick::FillEditorTable()
{
    editor.fill();
    showEditorTable();
}

void frmgrafick::ClampEditorMonth()
{
    editor.clampEditorMonth();
}

void frmgrafick::NormaliseWorkQuarter()
{
    editor.normaliseWorkQuarter();
}

// --- opening and closing -----------------------------------------------------------------------------------------------

void frmgrafick::openbearb_Click()
{
    picbearb->show();
    picbearb->raise();
    editor.open(viewDay, viewMonth, viewYear);
    showEditorTable();
}

void frmgrafick::closebearb_Click()
{
    picbearb->hide();
}

// --- scroll bars and steps -----------------------------------------------------------------------------------------------

void frmgrafick::srollbearbzeit_Change()
{
    editor.timePositionChanged(srollbearbzeit->value());
    showEditorTable();
}

void frmgrafick::srollbearbdat_Change()
{
    editor.columnPositionChanged(srollbearbdat->value());
    showEditorTable();
}

void frmgrafick::bearbminus15viert_Click()
{
    editor.step(Table::Step::Minus15Quarters);
    showEditorTable();
}

void frmgrafick::bearbplus15viert_Click()
{
    editor.step(Table::Step::Plus15Quarters);
    showEditorTable();
}

void frmgrafick::bearbminustag_Click()
{
    editor.step(Table::Step::MinusDay);
    showEditorTable();
}

void frmgrafick::bearbplustag_Click()
{
    editor.step(Table::Step::PlusDay);
    showEditorTable();
}

void frmgrafick::bearbminusmonat_Click()
{
    editor.step(Table::Step::MinusMonth);
    showEditorTable();
}

void frmgrafick::bearbplusmonat_Click()
{
    editor.step(Table::Step::PlusMonth);
    showEditorTable();
}

// --- entries ------------------------------------------------------------------------------------------------------------

void frmgrafick::Form_KeyPress(int KeyAscii)
{
    // Enter is passed on as it is; the focused cell moves the focus down when it is left.
    if (KeyAscii == 13)
        editor.enterPressed = true;
}

void frmgrafick::datbearb1_LostFocus(int Index)
{
    editorCellLostFocus(1, Index);
}

void frmgrafick::datbearb2_LostFocus(int Index)
{
    editorCellLostFocus(2, Index);
}

void frmgrafick::datbearb3_LostFocus(int Index)
{
    editorCellLostFocus(3, Index);
}

void frmgrafick::datbearb4_LostFocus(int Index)
{
    editorCellLostFocus(4, Index);
}

void frmgrafick::datbearb5_LostFocus(int Index)
{
    editorCellLostFocus(5, Index);
}

void frmgrafick::datbearb6_LostFocus(int Index)
{
    editorCellLostFocus(6, Index);
}

void frmgrafick::editorCellLostFocus(int column, int row)
{
    // While a refusal is pending or shown, the focus moves that its box causes are no entries.
    if (closed_ || entryRefusalPending_)
        return;
    const Table::EntryOutcome outcome = editor.writeBack(column, row, datbearb(column, row)->text());
    switch (outcome.entry) {
    case Table::Entry::Stored:
        showEditorTable();
        RefreshChannelsAndRedraw();
        break;
    case Table::Entry::Refused:
        // The box comes once the focus has reached the control the user went to.
        entryRefusalPending_ = true;
        QTimer::singleShot(0, this, [this] { refuseEntry(); });
        return;
    case Table::Entry::Unchanged:
    case Table::Entry::NotStored:
        break;
    }
    if (outcome.focusRow > 0 && !closed_) {
        // Moved once the focus change under way has ended.
        QPointer<QLineEdit> next = datbearb(column, outcome.focusRow);
        QTimer::singleShot(0, next, [next] { next->setFocus(Qt::OtherFocusReason); });
    }
}

void frmgrafick::refuseEntry()
{
    Operation running(*this);
    if (!closed_)
        platform::msgBox(QStringLiteral("Fehlerhafte Eingabe!"), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation, platform::Dialogs::applicationTitle());
    entryRefusalPending_ = false;
    if (closed_)
        return;
    // The cell shows the stored value again; nothing was stored, so the chart stays as it is.
    FillEditorTable();
}
