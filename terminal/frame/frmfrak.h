#pragma once

#include "frame/FractalEngine.h"

#include "platform/FormTimer.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class frmfrak;

// The fractal's picture box: shows the rendered picture and passes the mouse to the window's handlers.
class FractalPicture : public QWidget {
    Q_OBJECT
public:
    FractalPicture(frmfrak& owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    frmfrak& owner_;
};

// "Fraktal": renders the Mandelbrot set into a 707 x 553 picture and zooms into the rectangle the user drags with the
// mouse. The rendering runs inside one timer event and does not yield: the window is modal, and what arrives on the
// lines meanwhile waits in the system's buffers until it has finished.
class frmfrak : public QDialog {
    Q_OBJECT
public:
    // Loads the window and shows it modally over `owner`; returns when it has closed.
    static void showModal(QWidget* owner);

    explicit frmfrak(QWidget* parent = nullptr);

    static constexpr int kPictureWidth = 707;
    static constexpr int kPictureHeight = 553;

    // --- fields -------------------------------------------------------------------------------------------------
    // The region, the limits and the picture size (regionXMin ... pictureHeight) with the run-long count grid.
    FractalEngine engine{FractalCountGrid::shared()};
    int16_t zoomStartX = 0;
    int16_t zoomStartY = 0;
    int16_t zoomEndX = 0;
    int16_t zoomEndY = 0;
    QDateTime renderStart;
    // The picture box's drawing, one pixel more each way than shown (the last row and column are rendered too).
    QImage picture;

    platform::FormTimer Timer1{500, true};

    // --- controls -----------------------------------------------------------------------------------------------
    FractalPicture* Picfrak = nullptr;
    QPushButton* Command1 = nullptr; // "BEENDEN"
    QFrame* Shape1 = nullptr;        // the zoom rectangle
    QLineEdit* frqtxt = nullptr;     // X Min
    QLineEdit* Uefftxt = nullptr;    // X Max
    QLineEdit* U3efftxt = nullptr;   // Y Min
    QLineEdit* U5efftxt = nullptr;   // Y Max
    QLineEdit* gtxt = nullptr;       // Grenze g
    QLineEdit* itxt = nullptr;       // Grenze i
    QLineEdit* Text3 = nullptr;      // x
    QLineEdit* Text2 = nullptr;      // y
    QLineEdit* Text1 = nullptr;      // count of the pixel under the pointer
    QLineEdit* Text4 = nullptr;      // time of the last rendering

    // --- handlers -----------------------------------------------------------------------------------------------
    void Form_Load();
    void Timer1_Timer();
    // Button: the mouse buttons as a mask (1 left, 2 right, 4 middle); Shift: 1 Shift, 2 Ctrl, 4 Alt; X, Y in pixels.
    void Picfrak_MouseDown(int Button, int Shift, double X, double Y);
    void Picfrak_MouseMove(int Button, int Shift, double X, double Y);
    void Picfrak_MouseUp(int Button, int Shift, double X, double Y);
    void Command1_Click();

private:
    void showRegion();

    // The finished rows not yet shown are repainted at most this often while rendering.
    static constexpr int kRepaintMs = 40;
};
