/*
 * The function-key dialog builds twelve rows of two line edits, loads them from the terminal
 * settings in Form_Load and writes them back only on OK. showModalAndSave creates it on the heap,
 * runs it modally and deletes it. It then calls the save callback however the dialog closed, as
 * long as the window that showed it still exists. Clicking a box resets all boxes to white and
 * paints the clicked one cyan. This goes through an event filter because QLineEdit has no click
 * signal.
 */
#include "frame/frmFunctionKeys.h"

#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Settings.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Base is the palette role a QLineEdit fills its text area with.
void setBoxColour(QLineEdit* box, const QColor& colour)
{
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

} // namespace

frmftast::frmftast(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kovar Funktionstastenbelegung"));
    // Modal for the main window only: the device panels and the other windows of their own stay usable.
    setWindowModality(Qt::WindowModal);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(" Funktionstastenbelegung")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("   Strg + Funktionstastenbelegung ")), 0, 2);
    // Rows 1..12 use i directly as the array index, so element 0 of both arrays stays null.
    for (int i = 1; i <= 12; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("F%1").arg(i)), i, 0);
        ftast[i] = new QLineEdit;
        altftast[i] = new QLineEdit;
        ftast[i]->setObjectName(QStringLiteral("ftast%1").arg(i));
        altftast[i]->setObjectName(QStringLiteral("altftast%1").arg(i));
        // The dialog watches mouse presses on every box to drive the highlight.
        ftast[i]->installEventFilter(this);
        altftast[i]->installEventFilter(this);
        grid->addWidget(ftast[i], i, 1);
        grid->addWidget(altftast[i], i, 2);
    }

    explainCtrlA = new QLabel(QString::fromUtf8(" <01> : contr A für RTOS-Betriebssystem"));
    explainReturn = new QLabel(QString::fromUtf8(" <13> : Return für Befehlsabschluß"));
    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"));
    platform::onEvent(cmdOK, &QPushButton::clicked, this, &frmftast::cmdOK_Click);
    platform::onEvent(cmdCancel, &QPushButton::clicked, this, &frmftast::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(explainCtrlA);
    layout->addWidget(explainReturn);
    layout->addLayout(buttons);

    Form_Load();
}

void frmftast::showModalAndSave(QWidget* parent, const std::function<void()>& saveeinst)
{
    // On the heap: the window it is shown for may go while it is open, and the dialog goes with it.
    const QPointer<QWidget> owner(parent);
    // A QPointer turns null if the dialog goes with its parent during the modal loop; the delete
    // below is then a delete of nullptr and does nothing.
    QPointer<frmftast> dialog = new frmftast(parent);
    platform::execModal(*dialog);
    delete dialog.data();
    // The settings are saved for the window that showed the dialog, while it is there.
    if (saveeinst && (!parent || owner))
        saveeinst();
}

void frmftast::Form_Load()
{
    adjustSize();
    const QSize screen = platform::screenSize();
    // Centres on the screen after adjustSize, so width() and height() are the laid-out size.
    platform::placeWindow(*this, {(screen.width() - width()) / 2, (screen.height() - height()) / 2});

    const kovar::TerminalSettings& s = kovar::settings().terminal;
    for (int i = 1; i <= 12; ++i) {
        ftast[i]->setText(s.fkeyTexts[i].toString());
        altftast[i]->setText(s.ctrlFkeyTexts[i].toString());
    }
}

void frmftast::cmdOK_Click()
{
    kovar::TerminalSettings& s = kovar::settings().terminal;
    for (int i = 1; i <= 12; ++i) {
        // All twelve entries of both lists are overwritten, empty boxes included.
        s.fkeyTexts[i] = kovar::Variant::fromText(ftast[i]->text());
        s.ctrlFkeyTexts[i] = kovar::Variant::fromText(altftast[i]->text());
    }
    accept();
}

void frmftast::cmdCancel_Click()
{
    reject();
}

void frmftast::ResetHighlight()
{
    // Clears any earlier highlight, so at most one box shows cyan.
    for (int i = 1; i <= 12; ++i) {
        setBoxColour(ftast[i], QColor(255, 255, 255));
        setBoxColour(altftast[i], QColor(255, 255, 255));
    }
}

void frmftast::ftast_Click(int index)
{
    ResetHighlight();
    setBoxColour(ftast[index], QColor(0, 255, 255));
}

void frmftast::altftast_Click(int index)
{
    ResetHighlight();
    setBoxColour(altftast[index], QColor(0, 255, 255));
}

bool frmftast::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Each box is a distinct object, so at most one of them matches the watched object.
        for (int i = 1; i <= 12; ++i) {
            if (watched == ftast[i])
                ftast_Click(i);
            else if (watched == altftast[i])
                altftast_Click(i);
        }
    }
    // The press is not consumed here; the base filter decides, so the box still handles it.
    return QDialog::eventFilter(watched, event);
}
