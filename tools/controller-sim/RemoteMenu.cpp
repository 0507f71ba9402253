/*
 * A small state machine over fixed demo pages: start() resets to the first field of page one and
 * returns the full screen, while key() updates page, field and a pending-ESC flag and returns only
 * the bytes the change needs.
 */
#include "controller-sim/RemoteMenu.h"

#include "controller-sim/ScreenWriter.h"

namespace sim {

RemoteMenu::RemoteMenu(const QByteArray& header) : header_(header)
{
    pages_ = {
        {{"Vorlauf", "55,0"}, {"Ruecklauf", "40,5"}, {"Aussen", "7,5"}, {"Kessel", "68,0"}},
        {{"Brenner", "Ein"}, {"Pumpe 1", "Ein"}, {"Pumpe 2", "Aus"}},
    };
}

QByteArray RemoteMenu::start()
{
    page_ = 0;
    field_ = 0;
    escape_ = false;
    return screen();
}

QByteArray RemoteMenu::mark() const
{
    // Moving to column 28 and marking from column 19 inverts columns 20 to 27, the eight value
    // cells, on row 3 plus the field.
    const int row = FirstRow + field_;
    // The field's cells are marked from the column behind the given one up to the one before the cursor.
    return ScreenWriter().moveTo(row, ValueColumn + ValueWidth).inverseField(row, ValueColumn - 1);
}

QByteArray RemoteMenu::screen() const
{
    ScreenWriter s;
    s.clearScreen().text(header_).cr().lineFeed();
    const QList<Field>& fields = pages_.at(page_);
    for (int i = 0; i < fields.size(); ++i)
        s.moveTo(FirstRow + i, LabelColumn).text(fields[i].label).moveTo(FirstRow + i, ValueColumn).text(fields[i].value);
    // The page line counts from one: "Seite 1/2" on the first of two pages.
    s.moveTo(PageRow, LabelColumn)
        .text("Seite " + QByteArray::number(page_ + 1) + "/" + QByteArray::number(pages_.size())
              + "   Bild ab: weiter   Pos1: Anfang");
    return s.bytes() + mark();
}

QByteArray RemoteMenu::key(char c)
{
    if (escape_) {
        // The byte after ESC is always consumed; "F" on the last page or "H" on the first returns
        // nothing.
        escape_ = false;
        if (c == 'F' && page_ + 1 < pages_.size()) {
            ++page_;
            field_ = 0;
            return screen();
        }
        if (c == 'H' && page_ != 0) {
            page_ = 0;
            field_ = 0;
            return screen();
        }
        return {};
    }
    if (c == '\x1b') {
        escape_ = true;
        return {};
    }
    const int count = int(pages_.at(page_).size());
    if (c == '\n' && field_ + 1 < count) {
        ++field_;
        // Down and Up redraw no text, only the marks: clear all, then mark the new field; at the
        // last or first field the key returns nothing.
        return ScreenWriter().clearMarks().bytes() + mark();
    }
    if (c == '\x0b' && field_ > 0) {
        --field_;
        return ScreenWriter().clearMarks().bytes() + mark();
    }
    return {};
}

} // namespace sim
