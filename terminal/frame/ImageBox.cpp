/*
 * Paints the referenced image unscaled at the top-left over the window colour; the image must
 * outlive the box.
 */
#include "frame/ImageBox.h"

#include <QPaintEvent>
#include <QPainter>

ImageBox::ImageBox(const QImage& image, QWidget* parent) : QWidget(parent), image_(image)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    p.drawImage(event->rect().topLeft(), image_, event->rect());
}
