/*
 * Keeps a read-only plain-text widget in step with a TextBoxModel. Each change reaches
 * textReplaced, which turns an edit at the end or a cut of the head into pending counts and
 * rendered text, and marks any other change for a full redraw. flush puts the pending edits into
 * the document, and redraw rebuilds it from the model; both then scroll to the end. While the
 * widget is visible, a single-shot timer runs the flush; while it is hidden, each change is
 * flushed at once.
 */
#include "link/TextBoxView.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace kovar {

namespace {
constexpr QChar CR(13);
constexpr QChar LF(10);
} // namespace

TextBoxView::TextBoxView(TextBoxModel& model, QWidget* parent)
    : QPlainTextEdit(parent)
    , model_(&model)
{
    setReadOnly(true);
    // Without undo, the many small edits that flush makes build up no history in the document.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Single-shot and not restarted by later edits, so the first edit after a flush decides when
    // the gathered edits go in.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(PaintIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TextBoxView::flush);
    model_->addListener(this);
    redraw();
}

TextBoxView::~TextBoxView()
{
    if (model_)
        model_->removeListener(this);
}

void TextBoxView::modelDestroyed()
{
    // From here on the model is not touched: the destructor skips unregistering, and a redraw
    // shows an empty text.
    model_ = nullptr;
    flushTimer_.stop();
}

void TextBoxView::setTextColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QString TextBoxView::render(QStringView text, QChar before)
{
    QString out;
    out.reserve(text.size());
    QChar prev = before;
    for (QChar c : text) {
        if (c == LF) {
            // A LF right behind a CR adds nothing, because the CR already gave the line break, so
            // "a", CR, LF, "b" shows as two lines.
            if (prev != CR)
                out.append(QLatin1Char('\n'));
        } else if (c == CR) {
            out.append(QLatin1Char('\n'));
        } else {
            out.append(c);
        }
        prev = c;
    }
    return out;
}

int TextBoxView::renderedLength(QStringView text, QChar before)
{
    int n = 0;
    QChar prev = before;
    for (QChar c : text) {
        if (!(c == LF && prev == CR))
            ++n;
        prev = c;
    }
    return n;
}

int TextBoxView::shownLength() const
{
    // The document counts one character more than its text: the closing paragraph separator.
    return document()->characterCount() - 1;
}

void TextBoxView::textReplaced(const TextBoxModel& model, int pos, const QString& removed, int insertedLength)
{
    const QString& text = model.text();
    // The length before the edit: 10 characters now, 3 of them inserted and 2 removed, gives 9.
    const int oldLength = text.size() - insertedLength + removed.size();

    if (redrawPending_) {
        // The whole text is drawn anew at the next flush anyway.
    } else if (pos + removed.size() == oldLength) {
        // An edit at the end: what stands in front of `pos` shows as before.
        const QChar before = pos > 0 ? text.at(pos - 1) : QChar();
        const int drop = renderedLength(removed, before);
        // Characters dropped at the end are taken first from text still waiting to be appended;
        // only the rest must leave the document.
        if (drop <= tailAppend_.size()) {
            tailAppend_.chop(drop);
        } else {
            tailDrop_ += drop - tailAppend_.size();
            tailAppend_.clear();
        }
        tailAppend_ += render(QStringView(text).mid(pos, insertedLength), before);
        // More to drop than the document holds behind the head cut cannot be done with small
        // edits.
        if (tailDrop_ > shownLength() - headCut_)
            redrawPending_ = true;
    } else if (pos == 0 && insertedLength == 0) {
        // The head cut: a LF that followed a cut-off CR now makes its own line break, the one the CR showed.
        int drop = renderedLength(removed);
        // E.g. "a", CR, LF, "b" losing "a" and CR: those showed two characters, but the CR's line
        // break now stands for the LF, so the cut is 1.
        if (removed.endsWith(CR) && !text.isEmpty() && text.at(0) == LF)
            --drop;
        headCut_ += drop;
        // The document's part that stays must still hold the cut; otherwise draw anew.
        if (headCut_ > shownLength() - tailDrop_)
            redrawPending_ = true;
    } else {
        redrawPending_ = true;
    }

    if (isVisible()) {
        if (!flushTimer_.isActive())
            flushTimer_.start();
    } else {
        // While hidden, each change goes into the document at once.
        flush();
    }
}

void TextBoxView::flush()
{
    flushTimer_.stop();
    if (redrawPending_) {
        redraw();
        return;
    }
    if (headCut_ == 0 && tailDrop_ == 0 && tailAppend_.isEmpty())
        return;
    QTextCursor cursor(document());
    if (headCut_ > 0) {
        cursor.setPosition(0);
        // The head goes first because tailDrop_ is counted against the document after the cut, as
        // textReplaced checked it.
        cursor.setPosition(headCut_, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    if (tailDrop_ > 0) {
        // The anchor stays at the end, so this selects the last tailDrop_ shown characters.
        cursor.setPosition(shownLength() - tailDrop_, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (!tailAppend_.isEmpty())
        cursor.insertText(tailAppend_);
    headCut_ = 0;
    tailDrop_ = 0;
    tailAppend_.clear();
    scrollToEnd();
}

void TextBoxView::redraw()
{
    headCut_ = 0;
    tailDrop_ = 0;
    tailAppend_.clear();
    redrawPending_ = false;
    setPlainText(model_ ? render(model_->text()) : QString());
    scrollToEnd();
}

void TextBoxView::scrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace kovar
