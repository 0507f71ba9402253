#pragma once

#include <QImage>
#include <QWidget>


// A picture box that shows an image drawn elsewhere, at its top-left corner.
class ImageBox : public QWidget {
public:
    explicit ImageBox(const QImage& image, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& image_;
};
