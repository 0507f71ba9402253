#include "shared/AppendFile.h"

#include <QFile>

namespace kovar {

bool appendToFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // Append mode puts every write at the end the file has at that moment, whatever else writes to it meanwhile.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written && error)
        *error = file.errorString();
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return written;
}

} // namespace kovar
