/*
 * Provides the widgets the site windows are built from: a box that fills its background and then
 * calls its artwork callback, a symbol that shows one pixmap at that pixmap's size, a round lamp,
 * and a text box that returns its set text unchanged until it is edited.
 */
#include "engine/Controls.h"

#include <QPainter>

namespace vis {

PictureBox::PictureBox(const QColor& background, QWidget* parent) : QWidget(parent), background_(background)
{
    // The paint event fills the whole rect itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (artwork)
        artwork(painter);
}

FrameSymbol::FrameSymbol(QWidget* parent) : QWidget(parent) {}

void FrameSymbol::setFrame(const QString& set, int index, const QPixmap& image)
{
    // A frame is identified by its set and index; the pixmap is not compared, so repeating the
    // shown frame repaints nothing.
    if (index == index_ && set == set_)
        return;
    set_ = set;
    index_ = index;
    image_ = image;
    if (size() != image_.size())
        resize(image_.size());
    update();
}

QString FrameSymbol::frameId() const
{
    return index_ < 0 ? QString() : QStringLiteral("%1(%2)").arg(set_).arg(index_);
}

void FrameSymbol::paintEvent(QPaintEvent*)
{
    // Before the first frame nothing is painted and the parent shows through.
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, image_);
}

Lamp::Lamp(QWidget* parent) : QWidget(parent) {}

void Lamp::setFillColor(const QColor& colour)
{
    if (colour == fill_)
        return;
    fill_ = colour;
    update();
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(fill_);
    // Moving half a pixel in on each side keeps the 1-pixel antialiased rim inside the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus on, as in every text box of the window; it types nothing.
    setTabChangesFocus(true);
}

void TextBox::setText(const QString& text)
{
    text_ = text;
    // A CR of its own would start a line of its own in the document.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(shown);
    // Cleared so that text() returns `text_`, with its line ends as given, until the user edits
    // the box.
    document()->setModified(false);
}

QString TextBox::text() const
{
    if (!document()->isModified())
        return text_;
    QString edited = toPlainText();
    // For example, an edited box showing the lines "a" and "b" returns "a\r\nb".
    edited.replace(u'\n', QStringLiteral("\r\n"));
    return edited;
}

} // namespace vis
