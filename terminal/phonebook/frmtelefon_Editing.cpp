// Inserting, deleting, searching and swapping phone-book records.
#include "phonebook/frmtelefon.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

#include "platform/Dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>

namespace {

const QString kSearchPrompt = QStringLiteral("Suchtext eingeben (Name oder Telefonnummer)");
// The search box's place on the screen, in twips.
const QPoint kSearchBoxPosition(1000, 3000);

// Case-insensitive substring test on the name or the number. An empty text would match every
// record, but the search loop stops on an empty answer before it calls this.
bool matches(const kovar::PhoneBookRecord& r, const QString& text)
{
    return r.Name.toString().contains(text, Qt::CaseInsensitive)
        || r.Number.toString().contains(text, Qt::CaseInsensitive);
}

// Has no bounds check: each caller keeps the index inside the book.
kovar::PhoneBookRecord& record(int index)
{
    return kovar::phoneBook()[std::size_t(index)];
}

} // namespace

// Only a selection from 0 to kLastReachableEntry can be edited. Any other value, such as -1 when
// no row is marked, shows the hint and returns -1, which the callers treat as "do nothing".
int frmtelefon::selectedForEditing()
{
    const int selected = kovar::moduleState().selectedEntryIndex;
    if (selected >= 0 && selected <= kovar::kLastReachableEntry)
        return selected;
    OwnDialog own(*this);
    platform::msgBox(QStringLiteral("Erst Eintrag auswählen!!"));
    return -1;
}

bool frmtelefon::confirm(const QString& question)
{
    OwnDialog own(*this);
    return platform::msgBox(question, platform::MsgButtons::YesNo, platform::MsgIcon::Question, {}, 1)
        == platform::MsgResult::Yes;
}

void frmtelefon::Command5_Click()
{
    // The view pointer is taken before the modal dialogs. viewAlive(view) then tells whether the
    // window still exists before its rows are repainted.
    QDialog* view = view_;
    const int selected = selectedForEditing();
    if (selected < 0)
        return;
    QString question = QStringLiteral("Soll an Pos %1  eine freie Zeile eingefügt werden?").arg(selected + 1);
    // Inserting pushes the last reachable record off the end, so the question warns when that
    // record still holds data.
    const kovar::PhoneBookRecord& last = record(kovar::kLastReachableEntry);
    if (kovar::recordHoldsData(last))
        question += QStringLiteral("\r\nDer Eintrag an Pos 2001 geht dabei verloren: ") + last.Name.toString();
    if (!confirm(question))
        return;

    // Walks from the end towards the selection, so each record moves one place down before its own
    // slot is overwritten. For example, with selection 3, record 2 ends up in slot 3 and then slot
    // 3 is blanked below. The i > 0 guard keeps record(i - 1) from reading index -1 when the
    // selection is 0.
    for (int i = kovar::kLastReachableEntry; i >= selected && i > 0; --i)
        kovar::moveRecordFields(record(i), record(i - 1));
    kovar::PhoneBookRecord& fresh = record(selected);
    // One empty byte value is shared by all the text fields of the new blank row.
    const kovar::Variant none = kovar::Variant::fromBytes(QByteArray(""));
    fresh.Index = int16_t(selected);
    fresh.Name = fresh.Number = fresh.VisualisationFile = fresh.ProtocolFile = fresh.Remarks = none;
    fresh.QuarterHourFile = fresh.Snapshot = none;
    fresh.CollectMode = 0;
    fresh.SpareLong1 = 0;
    fresh.SpareLong2 = 0;
    fresh.SpareDate = kovar::kInsertedSpareDate;

    if (viewAlive(view))
        VScroll1_Change();
}

void frmtelefon::Command6_Click()
{
    QDialog* view = view_;
    const int selected = selectedForEditing();
    if (selected < 0 || !confirm(QStringLiteral("Soll Eintrag an Pos %1  gelöscht werden?").arg(selected + 1)))
        return;

    // Deleting works the other way: each following record moves up one place, from the selection
    // to the last reachable slot, and this overwrites the selected one.
    for (int i = selected; i <= kovar::kLastReachableEntry; ++i)
        kovar::moveRecordFields(record(i), record(i + 1));

    if (viewAlive(view))
        VScroll1_Change();
}

void frmtelefon::Command7_Click()
{
    kovar::ModuleState& ms = kovar::moduleState();
    QDialog* view = view_;
    QString text;
    {
        OwnDialog own(*this);
        // An empty answer or a cancelled box leaves text empty, so the loop below never starts.
        text = platform::inputBox(kSearchPrompt, QStringLiteral("Suchen"), QString(), kSearchBoxPosition);
    }
    int from = 0;
    // Each pass searches from just after the previous hit, using the text as last edited in the
    // "Weitersuchen" box. When no further match is found, the search ends silently.
    while (!text.isEmpty() && viewAlive(view)) {
        int found = -1;
        for (int i = from; i <= kovar::kLastReachableEntry; ++i) {
            if (matches(record(i), text)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return;

        // The match becomes the first row; a match in the last nine records shows in the last rows.
        ResetRowColours();
        // The scroll bar cannot go past its maximum, so the first visible entry is clamped. A hit
        // near the end then lands in a lower row rather than row 0.
        const int top = std::min(found, VScroll1->maximum());
        setFirstVisibleEntry(top);
        VScroll1->setValue(top);
        ms.selectedEntryIndex = found;
        fillRows();
        // The row is recomputed after the clamp. Only rows 0 to 9 exist to be marked in red.
        const int row = found - firstVisibleEntry();
        if (row >= 0 && row <= 9)
            markRow(row, QColor(255, 0, 0));
        RefreshEntryDetails();

        {
            OwnDialog own(*this);
            text = platform::inputBox(kSearchPrompt, QStringLiteral("Weitersuchen"), text, kSearchBoxPosition);
        }
        from = found + 1;
    }
}

void frmtelefon::Command2_Click()
{
    // A swap finished just before: its panel stays for the new one.
    Timer1.setEnabled(false);
    Picture2->show();
    Label12->clear();
    Label13->clear();
    Label14->clear();
    Label11->setText(QStringLiteral("bitte 1. Tauschposition auswählen"));
    // From here a row click is expected to pick the first position. The two flags move the swap
    // through its steps.
    swapAwaitingFirst = true;
    swapAwaitingSecond = false;
}

void frmtelefon::SwapFirstChosen()
{
    Label11->setText(QStringLiteral("1. Tauschposition:"));
    swapAwaitingFirst = false;
    Label12->setText(QString::number(swapFirstIndex + 1));
    Label13->setText(QStringLiteral("bitte 2. Tauschposition auswählen"));
    swapAwaitingSecond = true;
}

void frmtelefon::SwapSecondChosen()
{
    Label13->setText(QStringLiteral("2. Tauschposition:"));
    swapAwaitingSecond = false;
    Label14->setText(QString::number(swapSecondIndex + 1));
    // The swap uses the spare slot kSwapTemporary: the second record is parked there, the first
    // moves into the second's place, and the parked record goes into the first's place.
    kovar::PhoneBookRecord& parked = record(kovar::kSwapTemporary);
    kovar::moveRecordFields(parked, record(swapSecondIndex));
    kovar::moveRecordFields(record(swapSecondIndex), record(swapFirstIndex));
    kovar::moveRecordFields(record(swapFirstIndex), parked);
    VScroll1_Change();
    Label11->setText(QStringLiteral("Position"));
    Label12->setText(QString::number(swapFirstIndex + 1));
    Label13->setText(QStringLiteral("getauscht gegen Position"));
    Label14->setText(QString::number(swapSecondIndex + 1));
    // Timer1 hides the result panel later, unless a new swap stops it first.
    Timer1.setEnabled(true);
}

void frmtelefon::Command3_Click()
{
    Picture2->hide();
    swapAwaitingFirst = false;
    swapAwaitingSecond = false;
}

void frmtelefon::Timer1_Timer()
{
    // The panel is touched only while the window is loaded.
    if (loaded_) {
        Picture2->hide();
    }
    Timer1.setEnabled(false);
}
