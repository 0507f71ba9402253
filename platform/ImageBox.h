#pragma once

#include <QImage>
#include <QWidget>

namespace platform {

// A picture box that shows an image drawn elsewhere, unscaled at its top-left corner; the image must outlive the box.
// Mouse positions on the box are the image's pixels.
class ImageBox : public QWidget {
public:
    explicit ImageBox(const QImage& image, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& image_;
};

} // namespace platform
