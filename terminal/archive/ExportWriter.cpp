#include "archive/ExportWriter.h"

#include <cstring>

namespace kovar {

ExportWriter::ExportWriter(const QString& path, std::size_t chunkBytes)
    : file_(path), buffer_(new char[chunkBytes]), chunk_(chunkBytes)
{
    pos_ = buffer_.get();
    end_ = pos_ + chunk_;
}

bool ExportWriter::open()
{
    pos_ = buffer_.get();
    handedOver_ = 0;
    return file_.open();
}

void ExportWriter::spill()
{
    const std::size_t size = std::size_t(pos_ - buffer_.get());
    // Handed to the system at once, so that a full disk ends the export now and not only at the commit.
    if (size > 0 && file_.write(buffer_.get(), qint64(size)))
        file_.flush();
    handedOver_ += qint64(size);
    pos_ = buffer_.get();
}

void ExportWriter::put(const char* data, std::size_t size)
{
    if (size <= std::size_t(end_ - pos_)) {
        std::memcpy(pos_, data, size);
        pos_ += size;
        return;
    }
    spill();
    if (size >= chunk_) {
        if (file_.write(data, qint64(size)))
            file_.flush();
        handedOver_ += qint64(size);
        return;
    }
    std::memcpy(pos_, data, size);
    pos_ += size;
}

bool ExportWriter::commit()
{
    spill();
    return file_.commit();
}

void ExportWriter::abort()
{
    pos_ = buffer_.get();
    file_.abort();
}

} // namespace kovar
