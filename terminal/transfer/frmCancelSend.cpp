/*
 * Builds the one progress-and-cancel window of file transfers and connects its buttons, timer and
 * activation to the shared module state. The transfer code sets the file's label and shows the
 * window through showTransfer. While the window is active, a one-second timer asks
 * CancelSendDisplay for the status texts and copies them into the four status-bar panels and the
 * error label. "Abbrechen" only sets transferStop, which the running transfer polls. "Bremse" asks
 * CancelSendDisplay for the next brake step and shows its colour and text. Deactivation stops the
 * timer and, unless a stop is set, brings the window back to the front.
 */
#include "transfer/frmCancelSend.h"

#include "shared/ModuleState.h"

#include "platform/Clock.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

namespace {

// The QPointer clears itself when the widget is destroyed, so instance() then builds a new window
// and existing() returns null.
QPointer<frmCancelSend>& theInstance()
{
    static QPointer<frmCancelSend> form;
    return form;
}

// Twips to pixels at 15 twips a pixel.
int px(int twips)
{
    // Integer division truncates: 5850 twips give 390 pixels, 2235 give 149, and 4932 give 328.
    return twips / 15;
}

// Object names of the status-bar labels. panel() finds a label by its name, so these must match
// the keys that Timer1_Timer and panelText use.
const char* const kPanelKeys[] = {"byte", "proz", "time", "speed"};

} // namespace

frmCancelSend& frmCancelSend::instance()
{
    QPointer<frmCancelSend>& form = theInstance();
    if (!form)
        form = new frmCancelSend();
    return *form;
}

frmCancelSend* frmCancelSend::existing()
{
    return theInstance().data();
}

frmCancelSend::frmCancelSend() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCancelSend"));
    setWindowTitle(QStringLiteral("Dateiübertragung"));
    // The status bar sits below the area laid out in twips, so the fixed size is 390 by 149 + 22 =
    // 171 pixels.
    const int statusHeight = 22;
    setFixedSize(px(5850), px(2235) + statusHeight);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(px(120), px(120), px(4932), px(492));
    Label1->setWordWrap(true);

    Command1 = new QPushButton(QStringLiteral("Abbrechen"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(px(2160), px(855), px(972), px(372));
    platform::onEvent(Command1, &QPushButton::clicked, this, &frmCancelSend::Command1_Click);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(px(120), px(1320), px(1695), px(375));

    Command2 = new QPushButton(QStringLiteral("Bremse"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(px(3960), px(1380), px(1140), px(405));
    platform::onEvent(Command2, &QPushButton::clicked, this, &frmCancelSend::Command2_Click);
    // The starting face colour, until showBrake replaces it with the colour of a brake step.
    brakeColour_ = QColor(192, 192, 192);
    platform::formcontrols::setFaceColour(Command2, brakeColour_);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(px(5280), px(1590), px(450), px(210));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, px(2235), px(5850), statusHeight);
    // Each panel gets stretch 1, so the four share the bar's width equally.
    for (const char* key : kPanelKeys) {
        auto* label = new QLabel(StatusBar1);
        label->setObjectName(QString::fromLatin1(key));
        StatusBar1->addWidget(label, 1);
    }

    // Room for the widest texts the transfers show: a 32-bit count, a whole percentage, a day's time, a fast line.
    namespace fc = platform::formcontrols;
    // Each label is sized for the widest text it is given here, and fitCaptions then applies these
    // sizes to the whole form.
    fc::reserveCaptions(Label2, {QStringLiteral("Fehler: 2147483647")});
    fc::reserveCaptions(Label3, {QStringLiteral("3")});
    fc::reserveCaptions(panel(QStringLiteral("byte")), {QStringLiteral("Byte: 2147483647")});
    fc::reserveCaptions(panel(QStringLiteral("proz")), {QStringLiteral("100,0% ")});
    fc::reserveCaptions(panel(QStringLiteral("time")), {QStringLiteral("23:59:59 ")});
    fc::reserveCaptions(panel(QStringLiteral("speed")), {QStringLiteral("999999,9 Byte/s")});
    fc::fitCaptions(*this);

    // The timer runs only while Form_Activate has enabled it; Form_Deactivate disables it again.
    Timer1.onTick(this, &frmCancelSend::Timer1_Timer);
}

QLabel* frmCancelSend::panel(const QString& key) const
{
    // findChild matches the object name set in the constructor. An unknown key gives null:
    // panelText allows for that, but Timer1_Timer uses only the four fixed keys and dereferences
    // the result directly.
    return StatusBar1->findChild<QLabel*>(key);
}

QString frmCancelSend::panelText(const QString& key) const
{
    const QLabel* label = panel(key);
    return label ? label->text() : QString();
}

QColor frmCancelSend::brakeColour() const
{
    return brakeColour_;
}

void frmCancelSend::showBrake(const kovar::transfer::CancelSendDisplay::Brake& brake)
{
    brakeColour_ = brake.colour;
    platform::formcontrols::setFaceColour(Command2, brakeColour_);
    Label3->setText(brake.text);
}

void frmCancelSend::showTransfer(const QString& label)
{
    Label1->setText(label);
    show();
    raise();
    activateWindow();
}

void frmCancelSend::Command1_Click()
{
    kovar::moduleState().transferStop = true;
}

void frmCancelSend::Command2_Click()
{
    showBrake(kovar::transfer::CancelSendDisplay::stepBrake(kovar::moduleState()));
}

void frmCancelSend::Form_Activate()
{
    // Topmost: the window carries the stays-on-top hint from its creation; it only has to come to the front.
    raise();
    // When CancelSendDisplay::activate returns true for the module state and the current time, the
    // brake button and label are reset to the off state.
    if (kovar::transfer::CancelSendDisplay::activate(kovar::moduleState(), platform::Clock::now()))
        showBrake(kovar::transfer::CancelSendDisplay::brakeOff());
    Timer1.setEnabled(true);
}

void frmCancelSend::Form_Deactivate()
{
    if (!kovar::moduleState().transferStop) {
        // Shown again once the window system has finished the change of focus that deactivated it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again when the queued call runs, because a stop may have been set
                // between the deactivation and this call.
                if (kovar::moduleState().transferStop)
                    return;
                show();
                raise();
                activateWindow();
            },
            Qt::QueuedConnection);
    }
    Timer1.setEnabled(false);
}

void frmCancelSend::Timer1_Timer()
{
    // tick fills panels_ from the module state and the time, and panels_ persists from one tick to
    // the next.
    kovar::transfer::CancelSendDisplay::tick(kovar::moduleState(), platform::Clock::now(), panels_);
    panel(QStringLiteral("byte"))->setText(panels_.byte);
    panel(QStringLiteral("proz"))->setText(panels_.proz);
    panel(QStringLiteral("time"))->setText(panels_.time);
    panel(QStringLiteral("speed"))->setText(panels_.speed);
    Label2->setText(panels_.errors);
}

void frmCancelSend::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only activation changes of a visible window count, so hiding the window neither restarts the
    // timer nor brings the window back.
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    if (isActiveWindow())
        Form_Activate();
    else
        Form_Deactivate();
}
