#include "link/TextBoxView.h"

#include <QScrollBar>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kovar {

namespace {
constexpr QChar CR(13);
constexpr QChar LF(10);
} // namespace

TextBoxView::TextBoxView(TextBoxModel& model, QWidget* parent)
    : QPlainTextEdit(parent)
    , model_(model)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    model_.addListener(this);
    redraw();
}

TextBoxView::~TextBoxView()
{
    model_.removeListener(this);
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
    return document()->characterCount() - 1;
}

void TextBoxView::textReplaced(const TextBoxModel& model, int pos, const QString& removed, int insertedLength)
{
    holdPaintingBriefly();
    const QString& text = model.text();
    const int oldLength = text.size() - insertedLength + removed.size();
    QTextCursor cursor(document());

    if (pos + removed.size() == oldLength) {
        // An edit at the end: what stands in front of `pos` shows as before.
        const QChar before = pos > 0 ? text.at(pos - 1) : QChar();
        const int drop = renderedLength(removed, before);
        cursor.movePosition(QTextCursor::End);
        if (drop > 0) {
            cursor.setPosition(shownLength() - drop, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        if (insertedLength > 0)
            cursor.insertText(render(QStringView(text).mid(pos, insertedLength), before));
        scrollToEnd();
        return;
    }
    if (pos == 0 && insertedLength == 0) {
        // The head cut: a LF that followed a cut-off CR now makes its own line break, the one the CR showed.
        int drop = renderedLength(removed);
        if (removed.endsWith(CR) && !text.isEmpty() && text.at(0) == LF)
            --drop;
        cursor.setPosition(0);
        cursor.setPosition(drop, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        scrollToEnd();
        return;
    }
    redraw();
}

void TextBoxView::holdPaintingBriefly()
{
    if (paintingHeld_ || !isVisible())
        return;
    paintingHeld_ = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(PaintIntervalMs, this, [this] {
        paintingHeld_ = false;
        scrollToEnd();
        setUpdatesEnabled(true);
    });
}

void TextBoxView::redraw()
{
    setPlainText(render(model_.text()));
    scrollToEnd();
}

void TextBoxView::scrollToEnd()
{
    if (paintingHeld_)
        return; // done once when painting resumes
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace kovar
