// The frames of the local item link: any bytes, cut anywhere, either fail for good or give frames that encode back to
// the bytes they came from.
#include "platform/DdeFrames.h"

#include <cstdint>
#include <cstdlib>

using platform::dde::Frame;
using platform::dde::FrameReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest arrives: in pieces of 1 to 256 bytes.
    const size_t piece = size_t(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype total = qsizetype(size - 1);

    FrameReader reader;
    QList<Frame> frames;
    qsizetype fed = 0;
    bool ok = true;
    for (qsizetype at = 0; at < total && ok; at += qsizetype(piece)) {
        const qsizetype n = std::min<qsizetype>(qsizetype(piece), total - at);
        ok = reader.feed(bytes + at, n, frames);
        fed = at + n;
    }
    if (!ok)
        return 0;
    // A stream that was taken whole: its frames encode to exactly the bytes that completed them.
    QByteArray encoded;
    for (const Frame& f : frames) {
        if (!FrameReader::isValidName(f.topic) || !FrameReader::isValidName(f.item))
            std::abort();
        if (f.kind != Frame::Kind::Data && !f.data.isEmpty())
            std::abort();
        encoded += FrameReader::encode(f);
    }
    const QByteArray input(bytes, fed);
    if (!input.startsWith(encoded))
        std::abort();
    // Read again in one piece, the same frames come out.
    FrameReader again;
    QList<Frame> same;
    if (!again.feed(encoded, same) || same != frames)
        std::abort();
    return 0;
}
