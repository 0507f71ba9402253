#pragma once

#include <QLineEdit>
#include <QPoint>

namespace kovartest {

// The position in the field's text of the first character the field shows at its left edge. The field is painted
// first: a field places its text as it paints.
inline int firstShownCharacter(QLineEdit* field)
{
    field->grab();
    return field->cursorPositionAt(QPoint(4, field->height() / 2));
}

} // namespace kovartest
