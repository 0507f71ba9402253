#pragma once

#include <QByteArray>

#include <span>
#include <vector>

namespace kovar {

// A scan buffer `txtvergl`: the text one line brought that no keyword has consumed yet, searched for the controller's
// keywords after every chunk of that line. Each registered keyword remembers how far the buffer is known to hold no
// start of it, so that a search after an append looks only at the old tail and the new text instead of the whole
// buffer. Changing the text in any other way than through append() and dropFront() forgets what was known.
class ScanBuffer {
public:
    using Key = int;

    // With `incremental` off every search runs over the whole buffer (for comparison in tests).
    explicit ScanBuffer(bool incremental = true) : incremental_(incremental) {}

    // Registers a keyword; the key is what find() takes.
    Key add(const QByteArray& keyword);
    // Registers a keyword with each of several buffers that are searched for the same keywords (one per line): it
    // gets the same key in each. Throws std::logic_error when the buffers' keys have come apart.
    static Key add(std::span<ScanBuffer* const> buffers, const QByteArray& keyword);
    const QByteArray& keyword(Key key) const { return keys_[size_t(key)].word; }

    const QByteArray& text() const { return text_; }
    qsizetype size() const { return text_.size(); }
    bool isEmpty() const { return text_.isEmpty(); }

    void setText(const QByteArray& text);
    void clear() { setText({}); }
    void append(const QByteArray& bytes) { text_.append(bytes); }
    // Drops the first n characters.
    void dropFront(qsizetype n);

    // The 0-based index of the keyword's first occurrence, -1 when it does not occur.
    qsizetype find(Key key);

    // Where the character at `index` stands in all the text the buffer has held: it keeps its place while text in front
    // of it is dropped, and text set anew (a clearing) never takes the place of earlier text. So an occurrence found
    // again in a later chunk is known as the same one.
    qint64 streamPosition(qsizetype index) const { return origin_ + index; }

private:
    struct Entry {
        QByteArray word;
        // No occurrence starts before this index.
        qsizetype clean = 0;
        // The keyword's least common character (in controller text) and its offset: candidates are found with a fast
        // scan for it.
        char anchor = 0;
        qsizetype anchorAt = 0;
    };

    qsizetype findFrom(const Entry& e, qsizetype from) const;

    QByteArray text_;
    qint64 origin_ = 0;
    std::vector<Entry> keys_;
    bool incremental_;
};

} // namespace kovar
