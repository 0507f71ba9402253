/*
 * Builds the byte texts of a plant's protocol entries and appends or prepares the file at a stored
 * path, mapped through platform::hostPath. Timestamps and the creation date come from
 * platform::Clock, so a set clock gives fixed text.
 */
#include "shared/EntryProtocol.h"

#include "shared/AppendFile.h"

#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace kovar::EntryProtocol {

namespace {
// Each entry opens with this break; an entry ends with a space, so the next entry's break closes
// its line.
const QByteArray kCrLf = QByteArrayLiteral("\r\n");
} // namespace

bool isUsable(const QString& storedPath)
{
    if (storedPath.isEmpty())
        return false;
    const QFileInfo info(platform::hostPath(storedPath));
    // The 4-byte minimum means a 3-byte file is refused and a 4-byte one accepted; a folder fails
    // isFile.
    return info.isFile() && info.size() >= 4;
}

bool appendAt(const QString& storedPath, const QByteArray& bytes, QString* error)
{
    // An empty path writes nothing and leaves `error` untouched.
    if (storedPath.isEmpty())
        return false;
    return appendToFile(platform::hostPath(storedPath), bytes, error);
}

QByteArray creationLine()
{
    return "neu angelegt am:  " + platform::Clock::today().toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + kCrLf;
}

bool createFile(const QString& storedPath, QString* error)
{
    // Append mode creates a missing file and never cuts an existing one short.
    QFile file(platform::hostPath(storedPath));
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
    // Size 0 right after opening means the file was just created or was empty; a file of 10 bytes
    // is left as it is.
    if (ok && file.size() == 0) {
        const QByteArray line = creationLine();
        // A short write or a failed flush counts as failure.
        ok = file.write(line) == line.size() && file.flush();
    }
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

QByteArray now()
{
    return platform::nowText(platform::Clock::now()).toLatin1();
}

QByteArray dialEntry(const QByteArray& prefix, const QByteArray& number)
{
    // Two breaks leave a blank line before each call, e.g. prefix "0", number "123" gives CR LF CR
    // LF, the time, "  Anwahl: atd0123 ".
    return kCrLf + kCrLf + now() + "  Anwahl: atd" + prefix + number + " ";
}

QByteArray attemptEntry(const QByteArray& target)
{
    return kCrLf + kCrLf + now() + "  Verbindungsversuch mit: " + target + " ";
}

QByteArray connectEntry()
{
    return kCrLf + now() + "  CONNECT ";
}

QByteArray remoteEntry()
{
    return kCrLf + now() + "  *FERNBED ";
}

QByteArray hangUpEntry()
{
    return kCrLf + now() + "  AUFGELEGT ";
}

QByteArray snapshotEntry(const QByteArray& block)
{
    // The block goes in unchanged behind a single break.
    return kCrLf + block;
}

QByteArray recordingEnd()
{
    return kCrLf + kCrLf;
}

} // namespace kovar::EntryProtocol
