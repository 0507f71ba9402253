/*
 * Hosts one day chart in a single window instance, kept in a static guarded pointer and reused by
 * load until it closes. setRecord stores the record text, and txtgraph96_Change parses it, fills
 * the labels and replays the record's drawing segments onto the canvas behind Picture1. An
 * application-wide event filter turns any key pressed in the window into Form_KeyDown, which
 * stores the key in the module state and closes the window through closeWith. closeWith emits
 * unloaded once, and showModal waits in a modal loop for that signal or for destruction, returning
 * the key if one was pressed. Print and copy grab the window or picture with the title label shown
 * for the moment; printPicture scales the grab onto the printer page.
 */
#include "charts/frmgraph96.h"

#include "link/KeyMap.h"

#include "shared/ModuleState.h"

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"
#include "platform/ImageBox.h"
#include "platform/Modal.h"
#include "platform/System.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

#include <memory>

using kovar::DayChartRecord;
namespace fc = platform::formcontrols;

namespace {

// The pointer becomes null once the window is deleted. loaded also treats a closed window still
// waiting for deletion as absent, so load then builds a new one.
QPointer<frmgraph96>& slot()
{
    static QPointer<frmgraph96> window;
    return window;
}

// The picture: the chart in columns 0..345 and rows 0..285 (hour marks below the axis), its texts to the right.
constexpr int kPictureWidth = 560;
constexpr int kPictureHeight = 292;

// Twips (1/1440 inch) in screen pixels.
int pixels(int twips)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    // For example, 1400 twips at 96 dpi gives 93.33 + 0.5, which is 93 pixels, and 50 twips gives
    // 3.
    return int(twips * dpi / 1440.0 + 0.5);
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

frmgraph96* frmgraph96::loaded()
{
    frmgraph96* w = slot().data();
    return w && !w->closed_ ? w : nullptr;
}

frmgraph96& frmgraph96::load()
{
    if (frmgraph96* w = loaded())
        return *w;
    auto* w = new frmgraph96();
    slot() = w;
    w->Form_Load();
    return *w;
}

frmgraph96::frmgraph96()
    : QWidget(nullptr)
    , picture1Image(kPictureWidth, kPictureHeight, QImage::Format_RGB32)
    , canvas_(&picture1Image, kovar::ChartCanvas::kDayChartBaseline)
{
    setObjectName(QStringLiteral("frmgraph96"));
    setWindowTitle(QStringLiteral("1/4h-Daten"));
    picture1Image.fill(Qt::white);
    buildControls();
    // The filter is installed on the whole application, so keys that go to any of the window's
    // controls pass through eventFilter first.
    qApp->installEventFilter(this);
}

frmgraph96::~frmgraph96()
{
    // The application may already be gone when the window is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

void frmgraph96::buildControls()
{
    auto* picture = new platform::ImageBox(picture1Image, this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(8, 8, kPictureWidth, kPictureHeight);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture->setPalette(white);
    Picture1 = picture;

    // The labels are children of Picture1, so their places are in picture coordinates.
    auto text = [&](const QString& caption, const QString& name, const QRect& place) {
        return fc::label(caption, Picture1, name, place);
    };
    constexpr int x = 356;
    Label6 = text(QStringLiteral("1/4h-Daten"), QStringLiteral("Label6"), QRect(x, 2, 200, 18));
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    Label6->hide();
    labname = text(QString(), QStringLiteral("labname"), QRect(x, 26, 200, 16));
    labeinh = text(QString(), QStringLiteral("labeinh"), QRect(x, 44, 200, 16));
    labdat = text(QString(), QStringLiteral("labdat"), QRect(x, 62, 200, 16));
    labyachs = text(QString(), QStringLiteral("labyachs"), QRect(x, 86, 200, 16));
    labdatanz = text(QString(), QStringLiteral("labdatanz"), QRect(x, 116, 200, 16));
    labschnitt = text(QString(), QStringLiteral("labschnitt"), QRect(x, 134, 200, 16));
    labint = text(QString(), QStringLiteral("labint"), QRect(x, 152, 200, 16));
    Label7 = text(QStringLiteral("Fehldaten"), QStringLiteral("Label7"), QRect(x, 186, 200, 16));
    setTextColour(Label7, QColor(255, 0, 0));
    Label8 = text(QStringLiteral("Bereichsübersschreitung"), QStringLiteral("Label8"), QRect(x, 204, 200, 16));
    setTextColour(Label8, QColor(0, 0, 255));

    // The scale's ends left of the axis, level with the plot's top and bottom.
    constexpr int base = kovar::ChartCanvas::kDayChartBaseline;
    // Each label is 16 high and moved up 8, so it centres on the picture rows of the plot's top
    // (250) and bottom (20).
    labymax = text(QString(), QStringLiteral("labymax"), QRect(0, base - DayChartRecord::kTop - 8, 46, 16));
    labymin = text(QString(), QStringLiteral("labymin"), QRect(0, base - DayChartRecord::kBottom - 8, 46, 16));
    labymax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labymin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The hour marks under the axis.
    const int marks = base + 4;
    // The marks sit at 0, 72, 144, 216 and 288 units from the left edge (6 hours is 72 units),
    // shifted by 3 or 6 for one or two digits.
    Label1 = text(QStringLiteral("0    "), QStringLiteral("Label1"), QRect(DayChartRecord::kLeft - 3, marks, 30, 14));
    Label2 = text(QStringLiteral("6"), QStringLiteral("Label2"), QRect(DayChartRecord::kLeft + 72 - 3, marks, 20, 14));
    Label3 = text(QStringLiteral("12"), QStringLiteral("Label3"), QRect(DayChartRecord::kLeft + 144 - 6, marks, 20, 14));
    Label4 = text(QStringLiteral("18"), QStringLiteral("Label4"), QRect(DayChartRecord::kLeft + 216 - 6, marks, 20, 14));
    Label5 = text(QStringLiteral("24"), QStringLiteral("Label5"), QRect(DayChartRecord::kLeft + 288 - 6, marks, 20, 14));

    // The buttons sit 8 below the picture, at row 308. The window is fixed at 576 by 342.
    const int buttons = 8 + kPictureHeight + 8;
    Command3 = fc::button(QStringLiteral("als Balken"), this, QStringLiteral("Command3"), QRect(8, buttons, 120, 26));
    Command2 = fc::button(QStringLiteral("Drucken"), this, QStringLiteral("Command2"), QRect(136, buttons, 120, 26));
    Command1 = fc::button(QStringLiteral("In Zwischenablage kopieren"), this, QStringLiteral("Command1"),
                          QRect(264, buttons, 200, 26));
    platform::onEvent(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    platform::onEvent(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    platform::onEvent(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    setFixedSize(8 + kPictureWidth + 8, buttons + 26 + 8);
    fc::reserveCaptions(Command3, {QStringLiteral("als Balken"), QStringLiteral("als Linien")});
    fc::fitCaptions(*this);
}

void frmgraph96::Form_Load()
{
    platform::placeWindow(*this, {pixels(50), pixels(1400)});
    // The chart starts out drawn as lines.
    dayChartAsLines = true;
}

void frmgraph96::setRecord(const QByteArray& text)
{
    // Every new record is drawn from scratch.
    txtgraph96 = text;
    txtgraph96_Change();
}

std::optional<kovar::DayChartKey> frmgraph96::showModal()
{
    std::optional<kovar::DayChartKey> key;
    // The connections are bound to watch, so they end when showModal returns.
    QObject watch;
    platform::runModal([&](std::function<void()> done) {
        connect(this, &frmgraph96::unloaded, &watch, [&key, done](std::optional<kovar::DayChartKey> k) {
            key = k;
            done();
        });
        // If the window is destroyed without unloaded, the loop ends and key stays empty.
        connect(this, &QObject::destroyed, &watch, done);
        setWindowModality(Qt::ApplicationModal);
        show();
        raise();
        activateWindow();
    });
    return key;
}

void frmgraph96::DrawChartSegment(int x1, int y1, int x2, int y2, int colour)
{
    // A colour code outside the three draws nothing.
    switch (colour) {
    case DayChartRecord::Red:
        canvas_.DrawLine(x1, y1, x2, y2, int32_t(0x0000ff));
        break;
    case DayChartRecord::Black:
        canvas_.DrawLine(x1, y1, x2, y2, int32_t(0));
        break;
    case DayChartRecord::Blue:
        canvas_.DrawLine(x1, y1, x2, y2, int32_t(0xff0000));
        break;
    default:
        break;
    }
}

void frmgraph96::DrawSteppedSegment(int x1, int y1, int x2, int y2)
{
    canvas_.DrawDottedLine(x1, y1, x2, y2);
}

void frmgraph96::txtgraph96_Change()
{
    // The old chart is cleared before the new record is drawn.
    canvas_.Clear();
    Picture1->update();
    const QString caption = QStringLiteral("1/4h-Daten ") + kovar::moduleState().projectName;
    setWindowTitle(caption);
    Label6->setText(caption);

    record = DayChartRecord::parse(txtgraph96);
    const DayChartRecord::Labels l = record.labels();
    labname->setText(l.labname);
    labeinh->setText(l.labeinh);
    labdat->setText(l.labdat);
    labymin->setText(l.labymin);
    labymax->setText(l.labymax);
    labyachs->setText(l.labyachs);
    labdatanz->setText(l.labdatanz);
    labschnitt->setText(l.labschnitt);
    labint->setText(l.labint);

    const DayChartRecord::Drawing d = record.drawing(dayChartAsLines);
    // dayZeroY is kept as a 16-bit value.
    dayZeroY = int16_t(d.dayZeroY);
    {
        // The segments are drawn in the drawing's order within one canvas session, which ends with
        // the block before the repaint request.
        kovar::ChartCanvas::Session session(canvas_);
        for (const DayChartRecord::Segment& s : d.segments) {
            if (s.dotted)
                DrawSteppedSegment(s.x1, s.y1, s.x2, s.y2);
            else
                DrawChartSegment(s.x1, s.y1, s.x2, s.y2, s.colour);
        }
    }
    Picture1->update();
}

void frmgraph96::Command3_Click()
{
    // The chart is redrawn from the stored text in the other mode, and the button names the mode
    // it would switch to next.
    dayChartAsLines = !dayChartAsLines;
    Command3->setText(dayChartAsLines ? QStringLiteral("als Balken") : QStringLiteral("als Linien"));
    txtgraph96_Change();
    update();
}

void frmgraph96::Command2_Click()
{
    // The title label is shown and the print and mode buttons are hidden only for the grab. They
    // are restored before any failure message.
    Label6->show();
    Command2->hide();
    Command3->hide();
    const QPixmap window = grab();
    const std::optional<QString> failure = kovar::printPicture(window, windowTitle(), logicalDpiX());
    Label6->hide();
    Command2->show();
    Command3->show();
    update();
    if (failure) {
        platform::msgBox(QStringLiteral("Diagramm kann nicht gedruckt werden (") + *failure + QLatin1Char(')'),
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    }
}

void frmgraph96::Command1_Click()
{
    platform::clearClipboard();
    Label6->show();
    // Label6 is a child of Picture1, so the copied picture carries the title.
    const QImage chart = Picture1->grab().toImage();
    Label6->hide();
    platform::setClipboardImage(chart);
}

bool frmgraph96::eventFilter(QObject* watched, QEvent* event)
{
    // Events other than key presses, and every event after closing, go to the normal handling.
    if (event->type() != QEvent::KeyPress || closed_)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key meant for another window is passed on untouched.
    if (!widget || widget->window() != this)
        return false;
    // Every key of the window and its controls, Shift alone too, closes it: no control sees it.
    auto* key = static_cast<QKeyEvent*>(event);
    const kovar::KeyMap::Press press = kovar::KeyMap::fromQt(key->key(), key->modifiers(), key->text());
    Form_KeyDown(press.keyCode, press.shift);
    // Returning true means no control of the window gets the key.
    return true;
}

void frmgraph96::Form_KeyDown(int16_t KeyCode, int16_t Shift)
{
    kovar::ModuleState& ms = kovar::moduleState();
    ms.dayChartKeyCode = KeyCode;
    ms.dayChartKeyShift = Shift;
    // The pressed key is stored in the module state before closing, and the key also travels with
    // unloaded.
    ms.dayChartShown = false;
    closeWith(kovar::DayChartKey{KeyCode, Shift});
}

void frmgraph96::Unload()
{
    closeWith(std::nullopt);
}

void frmgraph96::closeEvent(QCloseEvent* event)
{
    // The close box: the window goes, and no key goes to the terminal.
    event->accept();
    // A window already closed by a key or by Unload does not emit again.
    if (!closed_) {
        kovar::moduleState().dayChartShown = false;
        closeWith(std::nullopt);
    }
}

void frmgraph96::closeWith(std::optional<kovar::DayChartKey> key)
{
    // The closed_ guard means unloaded is emitted at most once, whichever path closes the window.
    if (closed_)
        return;
    closed_ = true;
    hide();
    Q_EMIT unloaded(key);
    // Not before the handler that closed it has returned, also when it waits meanwhile.
    platform::deleteLater(this);
}

namespace kovar {

void installDayChartWindow()
{
    // The provider hands out the open window, or builds a new one after the last one closed.
    dayChartWindowProvider() = []() -> DayChartWindow* { return &frmgraph96::load(); };
}

// Returns a failure text, or nothing when the page was printed.
std::optional<QString> printPicture(const QPixmap& picture, const QString& jobName, double screenDpi)
{
    std::unique_ptr<QPrinter> printer(platform::newPrintJob(jobName));
    QPainter painter;
    if (!painter.begin(printer.get()))
        return platform::printFailureReason(*printer);
    // As large as on the screen, from the top left of the printable area; smaller, with its proportions, when the
    // page is smaller.
    const QRect page = painter.viewport();
    // For example, a 600-dpi printer against a 96-dpi screen gives scale 6.25, so a 576-pixel grab
    // becomes 3600 printer dots wide.
    const double scale = printer->resolution() / (screenDpi > 0 ? screenDpi : 96.0);
    QSize size(int(picture.width() * scale + 0.5), int(picture.height() * scale + 0.5));
    if (size.width() > page.width() || size.height() > page.height())
        size = size.scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), picture);
    // The print counts as failed when ending the painter fails or when the printer is left in its
    // error state.
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        return platform::printFailureReason(*printer);
    return std::nullopt;
}

} // namespace kovar
