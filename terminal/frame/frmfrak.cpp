/*
 * Renders the fractal engine's picture into an image and lets the user zoom by dragging a
 * rectangle over it, all in one modal dialog. FractalPicture paints the shared image and turns
 * mouse events into button and modifier masks with pixel coordinates for the dialog's handlers.
 * MouseDown stores one corner, MouseMove draws the rectangle and fills the readouts, and MouseUp
 * hands both corners to the engine and re-enables Timer1. Timer1 renders once and then disables
 * itself, so each zoom gives exactly one new picture. showModal creates the dialog, loads it, runs
 * it modally and deletes it.
 */
#include "frame/frmfrak.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/Numbers.h"
#include "platform/System.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Several held buttons add up: left and middle together give 5.
int buttonMask(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

// Shift with Alt gives 5, Ctrl alone gives 2.
int shiftMask(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::AltModifier)
        mask |= 4;
    return mask;
}

// A pointer position as the 16-bit pixel coordinate the handlers keep.
int16_t pixel(double v)
{
    // Rounds half to even, then clamps to the int16_t range before narrowing. A pointer far off
    // the widget at 40000.0 becomes 32767 instead of wrapping, and 2.5 becomes 2.
    return int16_t(std::clamp(platform::roundHalfEven(v), -32768.0, 32767.0));
}

// The dialog parent owns the box, and the object name lets it be found by name.
QLineEdit* readOut(QWidget* parent, const char* name, int width)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedWidth(width);
    return box;
}

} // namespace

// --- the picture box ------------------------------------------------------------------------------------------------

FractalPicture::FractalPicture(frmfrak& owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setObjectName(QStringLiteral("Picfrak"));
    setFixedSize(frmfrak::kPictureWidth, frmfrak::kPictureHeight);
    // Tracking sends moves without a pressed button too, so the readouts follow the pointer all
    // the time.
    setMouseTracking(true);
    // paintEvent covers the whole widget with the image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FractalPicture::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    // Only the shown part is drawn; the image's extra last row and column stay off screen.
    p.drawImage(QPoint(0, 0), owner_.picture, QRect(0, 0, frmfrak::kPictureWidth, frmfrak::kPictureHeight));
}

void FractalPicture::mousePressEvent(QMouseEvent* event)
{
    // Press and release pass the one button that changed, while move passes every held button.
    // MouseMove's test for 1 therefore means the left button is held alone.
    owner_.Picfrak_MouseDown(buttonMask(event->button()), shiftMask(event->modifiers()), event->position().x(),
                             event->position().y());
}

void FractalPicture::mouseMoveEvent(QMouseEvent* event)
{
    owner_.Picfrak_MouseMove(buttonMask(event->buttons()), shiftMask(event->modifiers()), event->position().x(),
                             event->position().y());
}

void FractalPicture::mouseReleaseEvent(QMouseEvent* event)
{
    owner_.Picfrak_MouseUp(buttonMask(event->button()), shiftMask(event->modifiers()), event->position().x(),
                           event->position().y());
}

// --- the window -----------------------------------------------------------------------------------------------------

void frmfrak::showModal(QWidget* owner)
{
    QPointer<frmfrak> window = new frmfrak(owner);
    window->Form_Load();
    // The window is only shown if it still exists after loading; deleting a null data() below does
    // nothing.
    if (window) {
        window->setWindowModality(Qt::ApplicationModal);
        platform::execModal(*window);
    }
    delete window.data();
}

frmfrak::frmfrak(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmfrak"));
    setWindowTitle(QStringLiteral("Fraktal"));
    // The image stays window-coloured until the first render has filled it.
    picture = QImage(kPictureWidth + 1, kPictureHeight + 1, QImage::Format_RGB32);
    picture.fill(palette().color(QPalette::Window));

    Picfrak = new FractalPicture(*this, this);
    Command1 = new QPushButton(
        QStringLiteral("                BEENDEN                      oder neuen Ausschnitt mit der Maus wählen"),
        Picfrak);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("beenden"));
    Command1->setAutoDefault(false);
    Command1->adjustSize();
    Command1->move(8, 8);
    Shape1 = new QFrame(Picfrak);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setStyleSheet(QStringLiteral("QFrame { border: 1px solid black; background: transparent; }"));
    // Drags that pass over the rectangle still reach the picture underneath.
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape1->hide();

    frqtxt = readOut(this, "frqtxt", 90);
    Uefftxt = readOut(this, "Uefftxt", 90);
    U3efftxt = readOut(this, "U3efftxt", 90);
    U5efftxt = readOut(this, "U5efftxt", 90);
    gtxt = readOut(this, "gtxt", 60);
    itxt = readOut(this, "itxt", 60);
    Text3 = readOut(this, "Text3", 60);
    Text2 = readOut(this, "Text2", 60);
    Text1 = readOut(this, "Text1", 60);
    Text4 = readOut(this, "Text4", 220);
    auto label = [this](const QString& text) { return new QLabel(text, this); };

    auto* side = new QGridLayout;
    side->addWidget(label(QStringLiteral("Zähler von Pixel")), 0, 0, 1, 2);
    side->addWidget(Text1, 1, 0);
    side->addWidget(Text2, 2, 0);
    side->addWidget(label(QStringLiteral("y")), 2, 1);
    side->addWidget(Text3, 3, 0);
    side->addWidget(label(QStringLiteral("x")), 3, 1);
    side->setRowStretch(4, 1);

    auto* region = new QGridLayout;
    region->addWidget(label(QStringLiteral("X Min")), 0, 0);
    region->addWidget(frqtxt, 0, 1);
    region->addWidget(label(QStringLiteral("X Max")), 0, 2);
    region->addWidget(Uefftxt, 0, 3);
    region->addWidget(label(QStringLiteral("Y Min")), 1, 0);
    region->addWidget(U3efftxt, 1, 1);
    region->addWidget(label(QStringLiteral("Y Max")), 1, 2);
    region->addWidget(U5efftxt, 1, 3);
    auto* limits = new QGridLayout;
    limits->addWidget(label(QStringLiteral("Grenze g")), 0, 0);
    limits->addWidget(gtxt, 0, 1);
    limits->addWidget(label(QStringLiteral("Grenze i")), 1, 0);
    limits->addWidget(itxt, 1, 1);
    auto* below = new QHBoxLayout;
    below->addLayout(region);
    below->addSpacing(24);
    below->addLayout(limits);
    below->addSpacing(24);
    below->addWidget(Text4, 0, Qt::AlignTop);
    below->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(Picfrak, 0, Qt::AlignTop);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(below);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    platform::onEvent(Command1, &QPushButton::clicked, this, &frmfrak::Command1_Click);
    Timer1.onTick(this, &frmfrak::Timer1_Timer);
}

void frmfrak::Form_Load()
{
    // Message boxes without a title of their own name this window from now on, for the rest of the run.
    platform::Dialogs::setApplicationTitle(QStringLiteral("Fraktal"));
    engine.pictureWidth = kPictureWidth;
    engine.pictureHeight = kPictureHeight;
    // The layout's size must be known before centring, since width() and height() are used for the
    // position.
    adjustSize();
    const QSize screen = platform::screenSize();
    // A 1920-pixel-wide screen and a 1000-pixel-wide window give x = 460.
    platform::placeWindow(*this, {(screen.width() - width()) / 2, (screen.height() - height()) / 2});
    engine.reset();
    showRegion();
    gtxt->setText(platform::formatNumber(engine.escapeLimit, QStringLiteral("##.0")));
    itxt->setText(platform::formatNumber(engine.iterationLimit, QStringLiteral("###")));
    // The first picture is rendered on Timer1's first tick, after the window is up.
    Timer1.setEnabled(true);
}

void frmfrak::showRegion()
{
    const QString pattern = QStringLiteral("##.00000");
    frqtxt->setText(platform::formatNumber(engine.regionXMin, pattern));
    Uefftxt->setText(platform::formatNumber(engine.regionXMax, pattern));
    U3efftxt->setText(platform::formatNumber(engine.regionYMin, pattern));
    U5efftxt->setText(platform::formatNumber(engine.regionYMax, pattern));
}

void frmfrak::Timer1_Timer()
{
    Command1->hide();
    // Disabling the timer here makes every enable produce exactly one rendering.
    Timer1.setEnabled(false);
    picture.fill(palette().color(QPalette::Window));
    renderStart = platform::Clock::now();

    // No event is handled until the picture is done; only the finished rows are shown meanwhile.
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    const int lastRow = engine.pictureHeight;
    // The callback runs per row. It repaints at the final row, or once kRepaintMs has passed since
    // the last repaint. repaint() paints at once, whereas update() would wait for the event loop,
    // which does not run until rendering ends.
    engine.render(picture, [&](int row) {
        if (row < lastRow && sinceRepaint.elapsed() < kRepaintMs)
            return;
        Picfrak->repaint();
        sinceRepaint.restart();
    });

    Command1->show();
    // Elapsed milliseconds become days, and 0.00001 days is 0.864 s. Shorter renders leave Text4
    // as it was. A 2500 ms render gives about 0.0289 days, which is shown as 2.5 seconds.
    const double days = double(renderStart.msecsTo(platform::Clock::now())) / 86400000.0;
    if (days > 0.00001)
        Text4->setText(QStringLiteral("benötigte Zeit: ")
                       + platform::formatNumber(days * 86400.0, QStringLiteral("#########.00")) + QStringLiteral(" s"));
}

void frmfrak::Picfrak_MouseDown(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    // Any button, with any modifier, starts a new corner.
    zoomStartX = pixel(X);
    zoomStartY = pixel(Y);
}

void frmfrak::Picfrak_MouseMove(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Shift);
    const int x = pixel(X);
    const int y = pixel(Y);
    if (Button == 1) {
        // The rectangle is normalised, so dragging up or left works as well. From (100,80) to
        // (40,120) it gives x 40, y 80, width 60 and height 40.
        Shape1->setGeometry(std::min<int>(zoomStartX, x), std::min<int>(zoomStartY, y), std::abs(x - zoomStartX),
                            std::abs(y - zoomStartY));
        Shape1->show();
    } else {
        Shape1->hide();
    }
    // A pointer dragged off the picture has no count.
    const std::optional<int16_t> count = engine.countAt(X, Y);
    Text1->setText(count ? platform::formatNumber(*count, QStringLiteral("####")) : QString());
    Text3->setText(platform::formatNumber(x, QStringLiteral("####")));
    Text2->setText(platform::formatNumber(y, QStringLiteral("####")));
}

void frmfrak::Picfrak_MouseUp(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    zoomEndX = pixel(X);
    zoomEndY = pixel(Y);
    // Every release zooms to the corners in the order they were taken, whichever button was used.
    engine.zoom(zoomStartX, zoomStartY, zoomEndX, zoomEndY);
    showRegion();
    // The new region is rendered on the next tick.
    Timer1.setEnabled(true);
}

void frmfrak::Command1_Click()
{
    // Ending the dialog lets execModal return in showModal, which then deletes the window.
    done(QDialog::Accepted);
}
