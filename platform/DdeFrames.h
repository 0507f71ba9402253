#pragma once

#include <QByteArray>
#include <QList>

namespace platform::dde {

// The frames of the local link. Every frame is a header line ended by LF; a DATA header is followed by exactly n raw
// bytes:
//   ADVISE <topic> <item>      client: follow this item
//   ACK <topic> <item>         server: the link is open (a DATA frame with the current text follows)
//   NACK <topic> <item>        server: no such item here
//   DATA <topic> <item> <n>    server: the item's text is now these n bytes (n may be 0)
// Topic and item are 1 to 255 printable ASCII characters without blanks; n is decimal digits without a leading zero,
// at most kMaxData.
struct Frame {
    enum class Kind { Advise, Ack, Nack, Data };
    Kind kind = Kind::Advise;
    QByteArray topic;
    QByteArray item;
    QByteArray data; // DATA only

    bool operator==(const Frame&) const = default;
};

// Cuts a byte stream into frames. Bytes may arrive in pieces of any size. Once the stream is malformed (a header that
// is too long, has a wrong keyword, a bad name or a bad count, also one above kMaxData) the reader fails for good and
// takes no more input.
class FrameReader {
public:
    static constexpr int kMaxHeader = 600;
    static constexpr int kMaxName = 255;
    // Far above any item's text: a larger count is malformed, so that nobody waits for it or holds it.
    static constexpr qint64 kMaxData = 16 * 1024 * 1024;

    // Appends every frame completed by `bytes` to `frames`; false once the stream is malformed.
    bool feed(const char* bytes, qsizetype size, QList<Frame>& frames);
    bool feed(const QByteArray& bytes, QList<Frame>& frames) { return feed(bytes.constData(), bytes.size(), frames); }
    bool failed() const { return failed_; }

    // The encoded frame; the names must be valid (isValidName).
    static QByteArray encode(const Frame& frame);
    static bool isValidName(const QByteArray& name);

private:
    bool takeHeader();

    QByteArray header_;
    Frame pending_;
    qint64 remaining_ = -1; // payload bytes still to come for pending_; -1: reading a header
    bool failed_ = false;
};

} // namespace platform::dde
