/*
 * Holds one modeless dialog that sends the typed text into the controller file /ed/lcdxx1 and then
 * defines the controller job that shows it. instance(), loaded() and closeEvent share one guarded
 * pointer, so a closed dialog is replaced by a new, empty one at the next opening. Command1_Click
 * checks the text with lineBytes, takes the command sequence, disables both buttons through
 * setRunning, runs the copy steps, then sends displayJob for the current lcdDeviceKind and closes.
 * While that runs, closeEvent refuses a close unless the program is shutting down.
 */
#include "maintenance/frmputlcd.h"

#include "maintenance/CommandSequence.h"
#include "maintenance/MaintenancePanel.h"
#include "maintenance/MaintenancePanels.h"

#include "link/ControllerLink.h"

#include "shared/ModuleState.h"

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"
#include "platform/Text.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kovar::maintenance {

namespace {

// A function-local QPointer turns null by itself once the dialog, deleted on close, is destroyed.
// closeEvent also clears it earlier, at the close itself.
QPointer<frmputlcd>& theDialog()
{
    static QPointer<frmputlcd> dialog;
    return dialog;
}

// Each of the four values is converted on its own, so the form's twip layout maps straight to
// pixel geometry.
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// The dialog's sequence on its own ticker.
class LcdSequenceHost : public SequenceHost {
public:
    // The dialog is held through a QPointer, so alive() turns false if the dialog is deleted while
    // its sequence still runs.
    explicit LcdSequenceHost(frmputlcd& dialog) : dialog_(&dialog) {}
    platform::WaitCounter& waitCounter() override { return dialog_->waitTicks; }
    bool alive() const override { return dialog_ && !programEnded(); }
    // Without a ControllerLink instance the bytes are dropped and nothing is reported.
    void send(LinkLine line, const QByteArray& bytes) override
    {
        if (ControllerLink* link = ControllerLink::instance())
            link->sendOn(line, bytes);
    }

private:
    QPointer<frmputlcd> dialog_;
};

} // namespace

const QString frmputlcd::RefusedText =
    QStringLiteral("Der Text enthält Zeichen, die nicht gesendet werden können.");

// A new dialog is created only when none is loaded. After the program has ended nothing is created
// and callers get nullptr.
frmputlcd* frmputlcd::instance()
{
    if (programEnded())
        return nullptr;
    if (!theDialog())
        theDialog() = new frmputlcd;
    return theDialog();
}

frmputlcd* frmputlcd::loaded()
{
    return theDialog();
}

void frmputlcd::showDialog()
{
    frmputlcd* dialog = instance();
    if (!dialog)
        return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

frmputlcd::frmputlcd() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmputlcd"));
    // The close deletes the widget, which also nulls the QPointer in theDialog().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Text > LCD"));
    setFixedSize(twipsToPixels(7860), twipsToPixels(5115));

    namespace fc = platform::formcontrols;
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(480, 360, 6015, 2775));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSize(12);
    Text1->setFont(courier);
    // Tab moves on to the buttons; Enter starts a new line of the text.
    Text1->setTabChangesFocus(true);
    Label1 = fc::label(QStringLiteral("Bei OK wird der eingegebene Text "), this, QStringLiteral("Label1"),
                       twipsRect(480, 3480, 2775, 255));
    Label2 = fc::label(QStringLiteral("alle 60s für 60 MIN auf das LC-Display"), this, QStringLiteral("Label2"),
                       twipsRect(480, 3720, 2895, 255));
    Label3 = fc::label(QStringLiteral("der Steuerung geschrieben"), this, QStringLiteral("Label3"),
                       twipsRect(480, 3960, 2895, 255));
    // Neither button is the default or the cancel button: Enter in the text makes a new line.
    Command1 = fc::button(QStringLiteral("OK"), this, QStringLiteral("Command1"), twipsRect(3600, 3720, 1455, 615));
    Command2 = fc::button(QStringLiteral("Abbrechen"), this, QStringLiteral("Command2"),
                          twipsRect(5400, 3720, 1335, 615));
    Command1->setDefault(false);
    Command2->setDefault(false);
    // Disabled while the text goes to the controller, the button keeps the keyboard: keys meanwhile act on nothing.
    fc::keepKeyboardWhileDisabled(this);
    for (QLabel* l : {Label1, Label2, Label3})
        l->setWordWrap(false);
    fc::fitCaptions(*this);
    Text1->setFocus();
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);

    platform::onEvent(Command1, &QPushButton::clicked, this, &frmputlcd::Command1_Click);
    platform::onEvent(Command2, &QPushButton::clicked, this, &frmputlcd::Command2_Click);
}

frmputlcd::~frmputlcd()
{
    Timer1.setEnabled(false);
}

// First rejects C0 controls other than CR, LF and TAB, and DEL (0x7f). It then rejects any text
// that cannot be encoded in code page 1252. For example, "A\nB" becomes A CR LF B, and "A\r\nB"
// stays four bytes. The reserve allows one extra byte for each LF.
std::optional<QByteArray> frmputlcd::lineBytes(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\r' && u != u'\n' && u != u'\t') || u == 0x7f)
            return std::nullopt;
    }
    if (!platform::isCp1252(text))
        return std::nullopt;
    QByteArray bytes = platform::toCp1252(text);
    // A typed line break is LF here; the controller's lines end in CR LF. A pasted CR LF stays as it is.
    QByteArray out;
    out.reserve(bytes.size() + bytes.count('\n'));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The i == 0 test comes first, so bytes[i - 1] is never read before the start.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out.append('\r');
        out.append(bytes[i]);
    }
    return out;
}

QByteArray frmputlcd::displayJob(int kind)
{
    if (kind == 1)
        return "DEFINE.X--copy ed.lcdxx1 > LCD.; ALL 60 SEC DURING 60 MIN X";
    if (kind == 2)
        return "DEFINE.X--copy ed.lcdxx1 > AT.; ALL 60 SEC DURING 60 MIN X";
    return {};
}

void frmputlcd::setRunning(bool on)
{
    running_ = on;
    Command1->setEnabled(!on);
    Command2->setEnabled(!on);
}

// running_ blocks a second OK while the steps run. self is kept because the dialog may be deleted
// before runSteps returns.
void frmputlcd::Command1_Click()
{
    if (running_)
        return;
    const std::optional<QByteArray> text = lineBytes(Text1->toPlainText());
    if (!text) {
        platform::msgBox(RefusedText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    QPointer<frmputlcd> self(this);
    LcdSequenceHost host(*this);
    CommandSequence sequence(host, QStringLiteral("frmputlcd.Command1_Click"));
    // If the sequence cannot be acquired, nothing is sent and the buttons stay enabled.
    if (!sequence.acquire())
        return;
    setRunning(true);
    using namespace step;
    // Ctrl-A, the COPY into /ed/lcdxx1, the converted text, Ctrl-D, then Ctrl-A, UNLOAD X and a
    // final Ctrl-A. Each step is followed by wait(10).
    const Sequence steps = {ctrlA(), wait(10), line("COPY PRIO 0 /TYB/ > /ed/lcdxx1"), wait(10),
                            line(*text), wait(10),
                            ctrlD(), wait(10),
                            ctrlA(), wait(10), line("UNLOAD X"), wait(10),
                            ctrlA(), wait(10)};
    const CommandSequence::Outcome outcome = sequence.runSteps(steps);
    if (!self)
        return;
    if (outcome != CommandSequence::Outcome::Completed) {
        // Stopped with its connection: the dialog stays, and can be used or closed again.
        setRunning(false);
        return;
    }
    // The device is the one the last opener set, read as the line goes.
    const QByteArray job = displayJob(moduleState().lcdDeviceKind);
    if (!job.isEmpty())
        sequence.runSteps({step::line(job)});
    setRunning(false);
    // running_ is already false here, so closeEvent accepts this close.
    close();
}

void frmputlcd::Command2_Click()
{
    if (running_)
        return;
    close();
}

void frmputlcd::closeEvent(QCloseEvent* event)
{
    // While the steps run, a close is refused with a message, except during shutdown, when it
    // always goes through.
    if (running_ && !shuttingDown()) {
        event->ignore();
        platform::msgBox(MaintenancePanel::CloseRefusedText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    Timer1.setEnabled(false);
    // Unloaded: the next opening loads a new, empty dialog, also before this one is deleted.
    if (theDialog() == this)
        theDialog() = nullptr;
    event->accept();
}

} // namespace kovar::maintenance
