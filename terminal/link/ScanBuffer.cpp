#include "link/ScanBuffer.h"

#include <algorithm>

namespace kovar {

ScanBuffer::Key ScanBuffer::add(const QByteArray& keyword)
{
    keys_.push_back(Entry{keyword, 0});
    return Key(keys_.size() - 1);
}

void ScanBuffer::setText(const QByteArray& text)
{
    text_ = text;
    for (Entry& e : keys_)
        e.clean = 0;
}

void ScanBuffer::dropFront(qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, text_.size());
    // Removing from the front only moves the start of the data; no copy of the rest.
    text_.remove(0, n);
    for (Entry& e : keys_)
        e.clean = std::max<qsizetype>(0, e.clean - n);
}

qsizetype ScanBuffer::find(Key key)
{
    Entry& e = keys_[size_t(key)];
    if (!incremental_)
        return text_.indexOf(e.word);
    const qsizetype at = text_.indexOf(e.word, e.clean);
    if (at >= 0)
        e.clean = at;
    else
        e.clean = std::max(e.clean, text_.size() - e.word.size() + 1);
    return at;
}

} // namespace kovar
