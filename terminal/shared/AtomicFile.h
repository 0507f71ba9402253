#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace kovar {

// Replaces a file as a whole or not at all: the new contents go into a temporary file beside it, which takes the
// old file's place only when every byte was written and flushed. Large files are written piece by piece, so no
// second copy of them is needed in memory. A writer that is destroyed without commit() leaves the old file alone.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Opens the temporary file; with ownerOnly it is readable and writable by the owner only, before anything is
    // written into it. False with errorString() on failure.
    bool open(bool ownerOnly = false);
    // Appends a piece. After the first failure every further write is ignored and commit() fails.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Hands what was written so far to the system, so that a full disk or a lost device shows now and not only at
    // commit(). False with errorString() when that fails; commit() then fails too.
    bool flush();
    // Flushes, checks, and puts the file in place. False with errorString() when anything failed; the old file then
    // stays as it was.
    bool commit();
    // Drops what was written; the old file stays.
    void abort();

    bool failed() const { return failed_; }
    // The system's reason for the first failure ("No space left on device").
    QString errorString() const { return error_; }
    QString path() const { return path_; }

private:
    void fail(const QString& reason);

    QString path_;
    QSaveFile file_;
    QString error_;
    bool failed_ = false;
    bool open_ = false;
};

// Writes `bytes` as the whole new contents of `path`. False with `error` set to the system's reason on failure.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr, bool ownerOnly = false);

} // namespace kovar
