#pragma once

#include <QString>

#include <vector>

namespace kovar {

// The text of a rich-text box as the forms use it: a string of characters with an insertion point and a selection.
// Line ends stay as they were inserted (CR, LF or CR LF); lengths count every character. The widget that shows the
// box listens to the changes, so that it can follow with small edits instead of redrawing the whole text.
class TextBoxModel {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // `removed` (the old text at `pos`) was replaced by `insertedLength` characters; the model holds the new text.
        virtual void textReplaced(const TextBoxModel& model, int pos, const QString& removed, int insertedLength) = 0;
        // The model goes away before the listener (a widget may outlive the window's fields).
        virtual void modelDestroyed() {}
    };

    TextBoxModel() = default;
    ~TextBoxModel();
    TextBoxModel(const TextBoxModel&) = delete;
    TextBoxModel& operator=(const TextBoxModel&) = delete;

    const QString& text() const { return text_; }
    int length() const { return int(text_.size()); }
    void setText(const QString& text);

    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    // Both are clamped to the text, as the box clamps them.
    void setSelStart(int pos);
    void setSelLength(int n);
    QString selText() const { return text_.mid(selStart_, selLength_); }
    // Replaces the selection; the insertion point ends behind the inserted text with nothing selected.
    void setSelText(const QString& text);

    // Insertion point to the end, then the text inserted there.
    void append(const QString& text);
    // Drops the first n characters; the insertion point moves with the text.
    void removeHead(int n);
    // A box that keeps a bounded text: whenever text is put in (setSelText, append) while the box holds more than
    // `trimAbove` characters, every character in front of character `keepFrom` (counted from 1) is dropped first.
    // setText replaces the whole text and is not cut.
    void setLimit(int trimAbove, int keepFrom);
    void clear() { setText({}); }

    void addListener(Listener* l);
    void removeListener(Listener* l);

private:
    void replace(int pos, int n, const QString& text);

    QString text_;
    // No limit while 0.
    int trimAbove_ = 0;
    int keepFrom_ = 1;
    int selStart_ = 0;
    int selLength_ = 0;
    std::vector<Listener*> listeners_;
};

} // namespace kovar
