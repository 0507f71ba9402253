/*
 * Replaces every forbidden or control character of a proposed name by "_", keeping its length and
 * all other characters.
 */
#include "shared/FileNames.h"

namespace kovar {

QString cleanFileName(const QString& proposed)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString name = proposed;
    for (QChar& c : name) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace kovar
