#include "shared/AppendFile.h"

#include <QFile>

namespace kovar {

bool appendToFile(const QString& path, const QByteArray& bytes)
{
    // Append mode puts every write at the end the file has at that moment, whatever else writes to it meanwhile.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace kovar
