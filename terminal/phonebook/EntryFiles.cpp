/*
 * Answers file questions for the phone book: whether a record names a visualisation program or a
 * large enough archive, and what the system says about a chosen path. Stored paths are mapped
 * through platform::hostPath before the file system is asked.
 */
#include "phonebook/EntryFiles.h"

#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace kovar::EntryFiles {

bool namesVisualisation(const QString& storedPath)
{
    // The ".exe" test needs no file, so such a name counts even when the program is absent.
    if (storedPath.contains(QStringLiteral(".exe"), Qt::CaseInsensitive))
        return true;
    if (storedPath.isEmpty())
        return false;
    const QFileInfo info(platform::hostPath(storedPath));
    return info.isFile() && info.isExecutable();
}

bool hasArchive(const QString& storedPath)
{
    if (storedPath.isEmpty())
        return false;
    const QFileInfo info(platform::hostPath(storedPath));
    return info.isFile() && info.size() >= kArchiveMinimumBytes;
}

Examined examine(const QString& path)
{
    const QByteArray native = QFile::encodeName(platform::hostPath(path));
    struct stat st {};
    if (!native.isEmpty() && ::stat(native.constData(), &st) == 0)
        return {Examined::Exists, {}};
    // An empty encoded name skips stat and counts as missing; any other error is read from errno
    // right after the failed stat.
    const int error = native.isEmpty() ? ENOENT : errno;
    if (error == ENOENT || error == ENOTDIR)
        return {Examined::Missing, {}};
    return {Examined::Refused, qt_error_string(error)};
}

} // namespace kovar::EntryFiles
