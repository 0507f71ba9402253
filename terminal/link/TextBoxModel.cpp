/*
 * Holds the window text with a selection and tells listeners of each change. Every edit goes
 * through replace(), which reports the position, the removed text and the inserted length.
 * setSelText trims the head first when a limit is set.
 */
#include "link/TextBoxModel.h"

#include <algorithm>

namespace kovar {

TextBoxModel::~TextBoxModel()
{
    // Iterates over a copy, so a listener may remove itself from within modelDestroyed.
    const auto listeners = listeners_;
    for (Listener* l : listeners)
        l->modelDestroyed();
}

void TextBoxModel::setText(const QString& text)
{
    replace(0, length(), text);
    selStart_ = 0;
    selLength_ = 0;
}

void TextBoxModel::setSelStart(int pos)
{
    selStart_ = std::clamp(pos, 0, length());
    selLength_ = 0;
}

void TextBoxModel::setSelLength(int n)
{
    selLength_ = std::clamp(n, 0, length() - selStart_);
}

void TextBoxModel::setSelText(const QString& text)
{
    if (trimAbove_ > 0 && length() > trimAbove_)
        removeHead(keepFrom_ - 1);
    const int pos = selStart_;
    replace(pos, selLength_, text);
    // The insertion point ends behind the inserted text, so successive calls append in order.
    selStart_ = pos + int(text.size());
    selLength_ = 0;
}

void TextBoxModel::append(const QString& text)
{
    setSelStart(length());
    setSelText(text);
}

void TextBoxModel::removeHead(int n)
{
    n = std::clamp(n, 0, length());
    if (n == 0)
        return;
    const int start = selStart_;
    const int end = selStart_ + selLength_;
    replace(0, n, {});
    selStart_ = std::max(0, start - n);
    // Example: selection 10..15 with n = 12 becomes start 0, length 3; a selection wholly inside
    // the removed head ends empty at 0.
    selLength_ = std::max(0, end - n) - selStart_;
}

void TextBoxModel::setLimit(int trimAbove, int keepFrom)
{
    trimAbove_ = trimAbove;
    keepFrom_ = std::max(keepFrom, 1);
}

void TextBoxModel::replace(int pos, int n, const QString& text)
{
    if (n == 0 && text.isEmpty())
        return;
    QString removed = text_.mid(pos, n);
    if (n == 0 && pos == length())
        text_.append(text);
    else
        text_.replace(pos, n, text);
    for (Listener* l : listeners_)
        l->textReplaced(*this, pos, removed, int(text.size()));
}

void TextBoxModel::addListener(Listener* l)
{
    listeners_.push_back(l);
}

void TextBoxModel::removeListener(Listener* l)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

} // namespace kovar
