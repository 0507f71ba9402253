#include "link/ScanBuffer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace kovar {

namespace {

// How often a character turns up in controller text, roughly: control characters and rare punctuation least, then
// capitals, other punctuation, digits, small letters, and blanks most.
int commonness(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '*' || c == '<' || c == '>' || c == ':')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1;
    if (c == ' ')
        return 5;
    if (c >= 'a' && c <= 'z')
        return 4;
    if (c >= '0' && c <= '9')
        return 3;
    return 2;
}

} // namespace

ScanBuffer::Key ScanBuffer::add(const QByteArray& keyword)
{
    Entry e{keyword, 0, keyword.isEmpty() ? char(0) : keyword[0], 0};
    for (qsizetype i = 1; i < keyword.size(); ++i) {
        if (commonness(keyword[i]) < commonness(e.anchor)) {
            e.anchor = keyword[i];
            e.anchorAt = i;
        }
    }
    keys_.push_back(e);
    return Key(keys_.size() - 1);
}

ScanBuffer::Key ScanBuffer::add(std::span<ScanBuffer* const> buffers, const QByteArray& keyword)
{
    std::optional<Key> key;
    for (ScanBuffer* buffer : buffers) {
        const Key k = buffer->add(keyword);
        if (key && *key != k)
            throw std::logic_error("scan buffers registered different keywords");
        key = k;
    }
    if (!key)
        throw std::logic_error("a keyword registered with no scan buffer");
    return *key;
}

void ScanBuffer::setText(const QByteArray& text)
{
    origin_ += text_.size() + 1;
    text_ = text;
    for (Entry& e : keys_)
        e.clean = 0;
}

void ScanBuffer::dropFront(qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, text_.size());
    // Removing from the front only moves the start of the data; no copy of the rest.
    text_.remove(0, n);
    origin_ += n;
    for (Entry& e : keys_)
        e.clean = std::max<qsizetype>(0, e.clean - n);
}

qsizetype ScanBuffer::find(Key key)
{
    Entry& e = keys_[size_t(key)];
    if (!incremental_)
        return text_.indexOf(e.word);
    const qsizetype at = findFrom(e, e.clean);
    if (at >= 0)
        e.clean = at;
    else
        e.clean = std::max(e.clean, text_.size() - e.word.size() + 1);
    return at;
}

qsizetype ScanBuffer::findFrom(const Entry& e, qsizetype from) const
{
    const char* data = text_.constData();
    const qsizetype size = text_.size();
    const qsizetype length = e.word.size();
    if (length == 0)
        return from <= size ? from : -1;
    // A start at `from` or later has its anchor at from + anchorAt or later, and the whole word inside the text.
    for (qsizetype start = from; start + length <= size;) {
        const auto* hit = static_cast<const char*>(
            std::memchr(data + start + e.anchorAt, e.anchor, size_t(size - length + 1 - start)));
        if (!hit)
            return -1;
        start = hit - data - e.anchorAt;
        if (std::memcmp(data + start, e.word.constData(), size_t(length)) == 0)
            return start;
        ++start;
    }
    return -1;
}

} // namespace kovar
