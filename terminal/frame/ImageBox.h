#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

// A picture box that shows an image drawn elsewhere: it paints the image at its top-left corner and tells its owner
// when its size changes, so that the image can follow.
class ImageBox : public QWidget {
public:
    explicit ImageBox(const QImage& image, QWidget* parent = nullptr);

    std::function<void(const QSize&)> onResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage& image_;
};
