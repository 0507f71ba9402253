// The focus mark the control rules draw (a frame in the highlight colour inside a control's edge), as a test finds it
// in a picture of the control.
#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cstdlib>

namespace kovartest {

// The pixels of `picture` in (or within a shade of) the highlight colour of `control`.
inline int markPixels(const QImage& picture, const QWidget* control)
{
    const QColor mark = control->palette().color(QPalette::Active, QPalette::Highlight);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            if (std::abs(p.red() - mark.red()) + std::abs(p.green() - mark.green()) + std::abs(p.blue() - mark.blue())
                < 40)
                ++count;
        }
    return count;
}

// The picture shows the mark all around the control: at least as many marked pixels as the control's width and height
// together (a frame two pixels wide inside the edge has about four times as many).
inline bool showsFocusMark(const QImage& picture, const QWidget* control)
{
    return markPixels(picture, control) >= control->width() + control->height();
}

} // namespace kovartest
