#pragma once

#include "link/RemoteScreen.h"

#include <QRegularExpression>
#include <QStringList>

#include <string>

namespace kovartest {

// One layer of the remote display's cells as text (0 characters, 1 attributes, 2 redraw marks as "a"): every row
// holding anything but blanks, as "rr:cc text" from its first to its last such column; rows joined with "\n". The
// marks need the screen.
inline std::string layer(const kovar::ScreenBuffer& cells, int which, const kovar::RemoteScreen* screen = nullptr)
{
    static const QRegularExpression notBlank(QStringLiteral("[^ ]"));
    QStringList rows;
    for (int row = 0; row < kovar::kScreenRows; ++row) {
        QString text;
        for (int col = 0; col < kovar::kScreenColumns; ++col) {
            const kovar::ScreenCell& c = cells[col][row];
            const char v = which == 0 ? c.ch : which == 1 ? c.attr : (screen && screen->isMarked(col, row) ? 'a' : ' ');
            text += QChar::fromLatin1(v);
        }
        const qsizetype first = text.indexOf(notBlank);
        if (first < 0)
            continue;
        const qsizetype last = text.lastIndexOf(notBlank);
        rows << QStringLiteral("%1:%2 %3")
                    .arg(row, 2, 10, QLatin1Char('0'))
                    .arg(first, 2, 10, QLatin1Char('0'))
                    .arg(text.mid(first, last - first + 1));
    }
    return rows.join(QLatin1Char('\n')).toStdString();
}

inline std::string layer(const kovar::RemoteScreen& screen, int which)
{
    return layer(screen.cells, which, &screen);
}

inline std::string cursorOf(const kovar::LinkFields& f)
{
    return std::to_string(f.cursorRow) + "," + std::to_string(f.cursorCol);
}

} // namespace kovartest
