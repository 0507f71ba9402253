#pragma once

#include "shared/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

namespace kovar {

// The bytes of one export file, gathered in a buffer and handed to the file in large chunks. The file is replaced
// whole or not at all (AtomicFileWriter): until commit() the old file stays as it was, and a writer destroyed or
// aborted before commit() leaves no temporary file behind. Texts go in as the bytes they are stored as (code page
// 1252); numbers are formatted straight into the buffer (room() and advance()).
class ExportWriter {
public:
    static constexpr std::size_t kDefaultChunk = std::size_t(2) << 20; // 2 MiB

    explicit ExportWriter(const QString& path, std::size_t chunkBytes = kDefaultChunk);
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    // Creates the temporary file beside the target. False with errorString() on failure.
    bool open();

    // A place with at least `n` free bytes (n no larger than the chunk); fill some of them, then advance() by as many.
    char* room(std::size_t n)
    {
        if (std::size_t(end_ - pos_) < n)
            spill();
        return pos_;
    }
    void advance(std::size_t n) { pos_ += n; }

    void put(char c)
    {
        *room(1) = c;
        ++pos_;
    }
    void put(const char* data, std::size_t size);
    void put(std::string_view text) { put(text.data(), text.size()); }
    void put(const QByteArray& bytes) { put(bytes.constData(), std::size_t(bytes.size())); }

    // Writes what is left, checks that everything reached the file and puts it in place of the target. False with
    // errorString() when anything failed since open(); the target is then unchanged and the temporary file gone.
    bool commit();
    // Drops what was written; the target stays as it was.
    void abort();

    // A write failed: further writes are dropped and commit() fails. Loops may ask this to stop early.
    bool failed() const { return file_.failed(); }
    // The system's reason for the first failure ("No space left on device").
    QString errorString() const { return file_.errorString(); }
    // Bytes given to the writer so far.
    qint64 written() const { return handedOver_ + (pos_ - buffer_.get()); }

private:
    // Hands the buffer to the file and empties it.
    void spill();

    AtomicFileWriter file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t chunk_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    qint64 handedOver_ = 0;
};

} // namespace kovar
