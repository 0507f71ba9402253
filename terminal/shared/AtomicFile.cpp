#include "shared/AtomicFile.h"

#include <cerrno>

namespace kovar {

AtomicFileWriter::AtomicFileWriter(const QString& path) : path_(path), file_(path) {}

void AtomicFileWriter::fail(const QString& reason)
{
    if (!failed_)
        error_ = reason;
    failed_ = true;
}

bool AtomicFileWriter::open(bool ownerOnly)
{
    failed_ = false;
    error_.clear();
    errno = 0;
    if (!file_.open(QIODevice::WriteOnly)) {
        fail(errno ? qt_error_string(errno) : file_.errorString());
        return false;
    }
    open_ = true;
    if (ownerOnly && !file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(file_.errorString());
        abort();
        return false;
    }
    return true;
}

bool AtomicFileWriter::write(const char* data, qint64 size)
{
    if (!open_ || failed_)
        return false;
    errno = 0;
    if (file_.write(data, size) != size) {
        // The system's reason ("File too large"); the device's own text is often only "Unknown error".
        fail(errno ? qt_error_string(errno) : file_.errorString());
        return false;
    }
    return true;
}

bool AtomicFileWriter::flush()
{
    if (!open_ || failed_)
        return false;
    errno = 0;
    if (!file_.flush()) {
        fail(errno ? qt_error_string(errno) : file_.errorString());
        return false;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (!open_) {
        if (!failed_)
            fail(QStringLiteral("not open"));
        return false;
    }
    // commit() does not notice a failing flush of the buffered tail (a full disk) and would put a cut file in place
    // of the old one: the flush is checked first.
    errno = 0;
    if (!failed_ && !file_.flush())
        fail(errno ? qt_error_string(errno) : file_.errorString());
    if (failed_) {
        abort();
        return false;
    }
    open_ = false;
    if (!file_.commit()) {
        fail(file_.errorString());
        return false;
    }
    return true;
}

void AtomicFileWriter::abort()
{
    if (open_)
        file_.cancelWriting();
    open_ = false;
}

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* error, bool ownerOnly)
{
    AtomicFileWriter writer(path);
    const bool ok = writer.open(ownerOnly) && writer.write(bytes) && writer.commit();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace kovar
