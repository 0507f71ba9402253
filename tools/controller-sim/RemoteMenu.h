#pragma once

#include <QByteArray>
#include <QList>

namespace sim {

// The controller's start screen in remote operation: the header row, then pages of fields, one value marked as the
// input field (inverse). Down (Chr(10)) and Up (Chr(11)) move the field, ESC "F" turns to the next page and ESC "H"
// back to the first; each answer redraws only what changed, a page turn the whole screen.
class RemoteMenu {
public:
    struct Field {
        QByteArray label;
        QByteArray value;
    };

    // `header`: the whole first row (the header text and the plant's name).
    explicit RemoteMenu(const QByteArray& header);

    // The first page with its first field marked: the cleared screen, the header, the fields, the page line.
    QByteArray start();
    // What the controller answers to a key; empty when the key changes nothing.
    QByteArray key(char c);

    int page() const { return page_; }
    int field() const { return field_; }
    const QList<QList<Field>>& pages() const { return pages_; }

    // Where a field's value stands (1-based), and its width: the marked cells.
    static constexpr int FirstRow = 3;
    static constexpr int LabelColumn = 2;
    static constexpr int ValueColumn = 20;
    static constexpr int ValueWidth = 8;
    static constexpr int PageRow = 24;

private:
    QByteArray screen() const;
    QByteArray mark() const;

    QByteArray header_;
    QList<QList<Field>> pages_;
    int page_ = 0;
    int field_ = 0;
    bool escape_ = false;
};

} // namespace sim
