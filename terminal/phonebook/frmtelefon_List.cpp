// The phone book's list: ten rows over the records, the switchable fourth column, colours, clicks, keys, in-place
// editing and the caller-name warning.
#include "phonebook/frmtelefon.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

#include "platform/FormControls.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kCyan(0, 255, 255);

// Line edits paint their field through Base and other widgets through Window, so the colour lands
// where each control shows it.
void setBack(QWidget* control, const QColor& colour)
{
    QPalette p = control->palette();
    p.setColor(qobject_cast<QLineEdit*>(control) ? QPalette::Base : QPalette::Window, colour);
    control->setPalette(p);
}

// The captions of the header and of the two labels beside the fourth column for one column mode.
struct ColumnLabels {
    const char* header; // Label5
    const char* left;   // Label8
    const char* right;  // Label9
};

// Indexed by columnMode - 1. An empty left caption on the first row and an empty right caption on
// the last mean there is no further column that way.
const ColumnLabels kColumnLabels[4] = {
    {"   Bemerkungen", "", "Protokolldatei --->"},
    {"   Protokolldatei", "<--- Bemerkungen", "Visualisierungsdatei --->"},
    {"   Visualisierungsdatei", "<--- Protokolldatei", "1/4h-Datendatei --->"},
    {"   Speicherort 1/4h-Datendatei", "<--- Visualisierungsdatei", ""},
};

} // namespace

// Gathers the four captions each of Label5, Label8 and Label9 can get from HScroll1_Change and
// hands each label its list.
void frmtelefon::reserveColumnCaptions()
{
    QStringList headers;
    QStringList lefts;
    QStringList rights;
    for (const ColumnLabels& labels : kColumnLabels) {
        headers.append(QString::fromLatin1(labels.header));
        lefts.append(QString::fromLatin1(labels.left));
        rights.append(QString::fromLatin1(labels.right));
    }
    platform::formcontrols::reserveCaptions(Label5, headers);
    platform::formcontrols::reserveCaptions(Label8, lefts);
    platform::formcontrols::reserveCaptions(Label9, rights);
}

// Matches the field-getter signature storeCell() takes. A mode outside 1 to 4 gives nullptr, and
// callers then leave the fourth column and the record alone.
kovar::Variant* frmtelefon::columnField(kovar::PhoneBookRecord& record, int mode)
{
    switch (mode) {
    case 1: return &record.Remarks;
    case 2: return &record.ProtocolFile;
    case 3: return &record.VisualisationFile;
    case 4: return &record.QuarterHourFile;
    default: return nullptr;
    }
}

// storeCell() returns while fillingRows_ is above zero, so the text set here is never written back
// into the record.
void frmtelefon::showCell(QLineEdit* cell, const QString& text)
{
    // Showing a record's value stores nothing back: the record keeps its value as it is (an Empty field or a number
    // would otherwise come back as text).
    ++fillingRows_;
    cell->setText(text);
    --fillingRows_;
}

// A row whose record index falls outside the phone book keeps its old cells. The number column is
// 1-based: with the first visible entry at 10, row 0 shows "11".
void frmtelefon::fillRows()
{
    const int first = firstVisibleEntry();
    for (int i = 0; i < kRows; ++i) {
        const int r = first + i;
        if (r < 0 || r >= kovar::kPhoneBookSize)
            continue;
        kovar::PhoneBookRecord& record = kovar::phoneBook()[std::size_t(r)];
        showCell(nam1[i], record.Name.toString());
        showCell(num1[i], record.Number.toString());
        if (const kovar::Variant* field = columnField(record, columnMode))
            showCell(txtversch[i], field->toString());
        showCell(nr[i], QString::number(r + 1));
    }
}

void frmtelefon::markRow(int row, const QColor& colour)
{
    setBack(nr[row], colour);
    setBack(nam1[row], colour);
    setBack(num1[row], colour);
}

// CheckNumberIsPlain runs for each row's entry before entryIsHost is read, so a row's number cell
// turns yellow from that entry's check. The choose buttons are hidden and the selection is cleared
// to -1.
void frmtelefon::ResetRowColours()
{
    const int first = firstVisibleEntry();
    for (int i = 0; i < kRows; ++i) {
        setBack(nam1[i], kWhite);
        kovar::CheckNumberIsPlain(first + i);
        setBack(num1[i], kovar::moduleState().entryIsHost ? kYellow : kWhite);
        setBack(txtversch[i], kWhite);
        setBack(nr[i], tooltipColour());
        Comausw[i]->hide();
    }
    kovar::moduleState().selectedEntryIndex = -1;
}

void frmtelefon::VScroll1_Change()
{
    if (!loaded_)
        return;
    ResetRowColours();
    // Before the cells are written, so that nothing of the old rows lands in the new records.
    setFirstVisibleEntry(VScroll1->value());
    fillRows();
    ResetRowColours();
    RefreshEntryDetails();
}

void frmtelefon::scrollTo(int value)
{
    VScroll1->setValue(value);
}

void frmtelefon::HScroll1_Change()
{
    if (!loaded_)
        return;
    // The horizontal scroll value is the mode itself. Only modes 1 to 4 change the captions.
    columnMode = int16_t(HScroll1->value());
    const int first = firstVisibleEntry();
    for (int i = 0; i < kRows; ++i) {
        if (const kovar::Variant* field = columnField(kovar::phoneBook()[std::size_t(first + i)], columnMode))
            showCell(txtversch[i], field->toString());
    }
    if (columnMode >= 1 && columnMode <= 4) {
        const ColumnLabels& labels = kColumnLabels[columnMode - 1];
        Label5->setText(QString::fromLatin1(labels.header));
        Label8->setText(QString::fromLatin1(labels.left));
        Label9->setText(QString::fromLatin1(labels.right));
    }
    // Mode 1 shows remarks, which have no choose button. txtversch_Click shows one only in modes 2
    // to 4.
    if (columnMode == 1)
        for (QPushButton* b : Comausw)
            b->hide();
}

// Example: with the first visible entry at 100, Index 3 selects entry 103. During a swap the pick
// goes to the swap step and true comes back, so the caller skips its own action.
bool frmtelefon::selectRow(int Index, const QColor& colour)
{
    kovar::ModuleState& ms = kovar::moduleState();
    ResetRowColours();
    markRow(Index, colour);
    ms.selectedEntryIndex = firstVisibleEntry() + Index;
    if (swapAwaitingFirst) {
        swapFirstIndex = int16_t(ms.selectedEntryIndex);
        SwapFirstChosen();
        return true;
    }
    if (swapAwaitingSecond) {
        swapSecondIndex = int16_t(ms.selectedEntryIndex);
        SwapSecondChosen();
        return true;
    }
    return false;
}

void frmtelefon::Picture1_Click(int Index)
{
    selectRow(Index, kRed);
    RefreshEntryDetails();
}

void frmtelefon::Picture1_DblClick(int Index)
{
    if (!selectRow(Index, scrollBarColour())) {
        // The dial button's own handler.
        QDialog* view = view_;
        Command1->click();
        if (!viewAlive(view))
            return;
    }
    RefreshEntryDetails();
}

void frmtelefon::Picture1_KeyDown(int Index, int KeyCode, int Shift)
{
    Q_UNUSED(Index);
    Q_UNUSED(Shift);
    kovar::ModuleState& ms = kovar::moduleState();
    const int s = ms.selectedEntryIndex;
    const int f = firstVisibleEntry();
    // ResetRowColours clears the selection to -1, so each key's start puts the old one back.
    auto start = [&] {
        ResetRowColours();
        ms.selectedEntryIndex = s;
    };
    switch (KeyCode) {
    case 38: // Up
        start();
        if (s < f + 1 && f > 0)
            scrollTo(f - 1);
        // The selection is set after scrollTo, so whatever the scroll's handling does to it is
        // overwritten. Selections run from 0 to 1999 and the first row from 0 to 1990.
        ms.selectedEntryIndex = s > 0 ? s - 1 : s;
        break;
    case 33: // PageUp
        start();
        if (s < f + 6)
            scrollTo(f > 4 ? f - 5 : 0);
        ms.selectedEntryIndex = s > 4 ? s - 5 : 0;
        break;
    case 40: // Down
        start();
        // Example: selection 109 with rows from 100 is on the last row, so the list moves to 101
        // and 110 stays on the last row.
        if (s > f + 8 && f < 1990)
            scrollTo(f + 1);
        ms.selectedEntryIndex = s < 1999 ? s + 1 : s;
        break;
    case 34: // PageDown
        start();
        // Example: selection 105 with rows from 100 moves the list to 105 and the selection to
        // 110, now on row 5.
        if (s > f + 4)
            scrollTo(f < 1985 ? f + 5 : 1990);
        ms.selectedEntryIndex = s < 1994 ? s + 5 : 1999;
        break;
    default:
        break;
    }
    fillRows();
    // A selection that ends outside the ten visible rows is kept but not marked.
    const int row = ms.selectedEntryIndex - firstVisibleEntry();
    if (row >= 0 && row <= 9)
        markRow(row, kRed);
    RefreshEntryDetails();
}

// Clicks on the row-number column have no effect.
void frmtelefon::nr_Click(int Index)
{
    Q_UNUSED(Index);
}

// Only the clicked cell turns cyan, not the whole row as with markRow.
void frmtelefon::cellClick(QLineEdit* cell, int Index)
{
    ResetRowColours();
    setBack(cell, kCyan);
    kovar::moduleState().selectedEntryIndex = firstVisibleEntry() + Index;
}

void frmtelefon::nam1_Click(int Index)
{
    cellClick(nam1[Index], Index);
    RefreshEntryDetails();
}

void frmtelefon::num1_Click(int Index)
{
    cellClick(num1[Index], Index);
    RefreshEntryDetails();
}

void frmtelefon::txtversch_Click(int Index)
{
    cellClick(txtversch[Index], Index);
    if (columnMode >= 2 && columnMode <= 4)
        Comausw[Index]->show();
    RefreshEntryDetails();
}

void frmtelefon::storeCell(int Index, QLineEdit* cell, kovar::Variant* (*field)(kovar::PhoneBookRecord&, int))
{
    // Ignored while rows are being filled, before the window is loaded, and for rows outside the
    // phone book.
    if (fillingRows_ || !loaded_)
        return;
    const int r = firstVisibleEntry() + Index;
    if (r < 0 || r >= kovar::kPhoneBookSize)
        return;
    // The text goes through Variant::fromText. A getter that returns nullptr (the fourth column
    // outside modes 1 to 4) leaves the record unchanged.
    if (kovar::Variant* target = field(kovar::phoneBook()[std::size_t(r)], columnMode))
        *target = kovar::Variant::fromText(cell->text());
}

void frmtelefon::nam1_Change(int Index)
{
    // A lambda without captures converts to the function pointer storeCell() takes. It ignores the
    // mode.
    storeCell(Index, nam1[Index], [](kovar::PhoneBookRecord& r, int) { return &r.Name; });
}

void frmtelefon::num1_Change(int Index)
{
    storeCell(Index, num1[Index], [](kovar::PhoneBookRecord& r, int) { return &r.Number; });
}

void frmtelefon::txtversch_Change(int Index)
{
    storeCell(Index, txtversch[Index], &frmtelefon::columnField);
}

void frmtelefon::txtanrufer_Click()
{
    ResetRowColours();
}

void frmtelefon::txtanrufer_Change()
{
    if (!loaded_)
        return;
    // The warning picture shows while the caller name contains "Benu" in any letter case.
    Picture3->setVisible(txtanrufer->text().contains(QStringLiteral("Benu"), Qt::CaseInsensitive));
}

void frmtelefon::Timer3_Timer()
{
    if (!loaded_)
        return;
    // Each tick flips Picture3 between red and white.
    setBack(Picture3, blinkRed ? kRed : kWhite);
    blinkRed = !blinkRed;
}
