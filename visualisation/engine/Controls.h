#pragma once

#include <QColor>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace vis {

// A picture box: an area in one colour with the site's artwork painted on it. Display fields, symbols and buttons lie
// on it as its children.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(const QColor& background, QWidget* parent);

    QColor background() const { return background_; }
    // Paints the artwork in the box's own coordinates, over the background.
    std::function<void(QPainter&)> artwork;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
};

// A symbol the animation turns: it shows one frame of a frame set and takes the frame's size.
class FrameSymbol : public QWidget {
    Q_OBJECT
public:
    explicit FrameSymbol(QWidget* parent);

    void setFrame(const QString& set, int index, const QPixmap& image);
    // The frame shown, as "pmpdreh(5)"; empty before the first one.
    QString frameId() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString set_;
    int index_ = -1;
    QPixmap image_;
};

// A lamp: a filled circle in its fill colour, with a thin dark rim.
class Lamp : public QWidget {
    Q_OBJECT
public:
    explicit Lamp(QWidget* parent);

    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_{0, 255, 0};
};

// A multi-line text box. It keeps its text exactly as it was set, line ends CR LF included, and shows it broken into
// lines there; once the user has edited it, its text is what it shows, with CR LF between the lines.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

    void setText(const QString& text);
    QString text() const;

private:
    QString text_;
};

} // namespace vis
