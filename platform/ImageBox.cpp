/*
 * Paints the held image unscaled from the top-left and fills each exposed area with the window
 * colour first, since the widget claims opaque painting.
 */
#include "platform/ImageBox.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform {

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

} // namespace platform
