#pragma once

#include <QObject>

#include <vector>

class QWidget;

namespace platform {

// Lets the user move panels inside their window by dragging them. A press with any button remembers the grabbed
// point (whole pixels, halves to even); a move with exactly the left button held (not together with another button)
// shifts the panel so that the grabbed point stays under the pointer. Releasing does nothing; the anchor stays
// until the next press. All panels attached to one instance share the anchor, as the panels of one window do.
class MovablePanels : public QObject {
public:
    explicit MovablePanels(QObject* parent = nullptr);

    void attach(QWidget* panel);

    // The anchor of the last press, in the pressed panel's pixels.
    int dragStartX() const { return dragStartX_; }
    int dragStartY() const { return dragStartY_; }

    // The handlers as a panel's mouse events call them; x and y in the panel's pixels, buttons as Qt gives them.
    void mouseDown(double x, double y);
    void mouseMove(QWidget* panel, Qt::MouseButtons buttons, double x, double y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QWidget*> panels_;
    int dragStartX_ = 0;
    int dragStartY_ = 0;
};

} // namespace platform
