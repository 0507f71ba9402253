/*
 * Turns frames into bytes and cuts a byte stream back into frames. encode writes the keyword, the
 * names and, for DATA, the decimal count and raw payload. feed gathers header bytes up to LF and
 * hands the line to takeHeader, which checks it and sets pending_ and remaining_; feed then copies
 * payload bytes until remaining_ reaches zero and appends the frame. The partial header and
 * pending frame persist between calls, so one frame may span any number of feeds.
 */
#include "platform/DdeFrames.h"

#include <algorithm>
#include <cstring>

namespace platform::dde {

namespace {

const char* keyword(Frame::Kind kind)
{
    switch (kind) {
    case Frame::Kind::Advise:
        return "ADVISE";
    case Frame::Kind::Ack:
        return "ACK";
    case Frame::Kind::Nack:
        return "NACK";
    case Frame::Kind::Data:
        return "DATA";
    }
    return "";
}

} // namespace

bool FrameReader::isValidName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > kMaxName)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

QByteArray FrameReader::encode(const Frame& frame)
{
    QByteArray out = keyword(frame.kind);
    out += ' ' + frame.topic + ' ' + frame.item;
    if (frame.kind == Frame::Kind::Data)
        out += ' ' + QByteArray::number(frame.data.size()) + '\n' + frame.data;
    else
        out += '\n';
    return out;
}

bool FrameReader::takeHeader()
{
    // split keeps empty parts, so two blanks in a row give an empty name that isValidName rejects.
    const QList<QByteArray> parts = header_.split(' ');
    header_.clear();
    if (parts.size() < 3 || parts.size() > 4)
        return false;
    const QByteArray& word = parts[0];
    Frame f;
    if (word == "ADVISE")
        f.kind = Frame::Kind::Advise;
    else if (word == "ACK")
        f.kind = Frame::Kind::Ack;
    else if (word == "NACK")
        f.kind = Frame::Kind::Nack;
    else if (word == "DATA")
        f.kind = Frame::Kind::Data;
    else
        return false;
    // DATA needs exactly four parts; the other kinds need exactly three.
    if ((f.kind == Frame::Kind::Data) != (parts.size() == 4))
        return false;
    if (!isValidName(parts[1]) || !isValidName(parts[2]))
        return false;
    f.topic = parts[1];
    f.item = parts[2];
    remaining_ = 0;
    if (f.kind == Frame::Kind::Data) {
        const QByteArray& count = parts[3];
        // Plain decimal digits, no leading zero: every count has one spelling.
        if (count.isEmpty() || count.size() > 15 || (count.size() > 1 && count[0] == '0'))
            return false;
        // Fifteen digits keep n below 10^15, so the loop cannot overflow before the kMaxData
        // check; "16777217" passes the digits and fails there.
        qint64 n = 0;
        for (char c : count) {
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + (c - '0');
        }
        if (n > kMaxData)
            return false;
        remaining_ = n;
    }
    pending_ = std::move(f);
    return true;
}

bool FrameReader::feed(const char* bytes, qsizetype size, QList<Frame>& frames)
{
    qsizetype i = 0;
    while (!failed_) {
        if (remaining_ < 0) {
            if (i >= size)
                break;
            // A header: up to its LF.
            const void* lf = std::memchr(bytes + i, '\n', size_t(size - i));
            const qsizetype end = lf ? static_cast<const char*>(lf) - bytes : size;
            // Counts header bytes across feeds, so a line that never ends fails at byte 601
            // instead of growing.
            if (header_.size() + (end - i) > kMaxHeader) {
                failed_ = true;
                break;
            }
            header_.append(bytes + i, end - i);
            i = end;
            if (!lf)
                break;
            ++i; // the LF
            if (!takeHeader()) {
                failed_ = true;
                break;
            }
        }
        // The payload of the pending frame (nothing for frames without one).
        const qint64 take = std::min<qint64>(remaining_, size - i);
        pending_.data.append(bytes + i, take);
        i += take;
        remaining_ -= take;
        // Input is used up and the payload is incomplete; the next feed goes on filling pending_.
        if (remaining_ > 0)
            break;
        frames.append(std::move(pending_));
        pending_ = Frame();
        remaining_ = -1;
    }
    return !failed_;
}

} // namespace platform::dde
