#include "shared/AppendFile.h"

#include <QFile>

#include <cerrno>

namespace kovar {

bool appendToFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // Append mode puts every write at the end the file has at that moment, whatever else writes to it meanwhile.
    QFile file(path);
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (written) {
        written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    if (!written && error)
        // The system's reason ("No space left on device"); the device's own text is often only "Unknown error".
        *error = errno ? qt_error_string(errno) : file.errorString();
    return written;
}

} // namespace kovar
