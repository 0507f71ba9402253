/*
 * The main window of one site's visualisation: it builds the shared controls, lets the site add
 * its display, then binds the site's animation table to status arrays and frame sets. Each new
 * text on the link is parsed, and the parser calls the sink methods at the end of this file to
 * fill captions, status arrays, the general-fault flag and the fault list; after an end mark the
 * window writes "neuanf" back to the terminal. Timer4 turns the phase counters that pick the
 * frames. Every way out goes through Command1_Click and endProgram, and ended_ is checked after
 * each call that can run the event loop.
 */
#include "engine/frmsceno.h"

#include "engine/Controls.h"
#include "engine/Display.h"
#include "engine/Frames.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Numbers.h"
#include "platform/ScreenFit.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>

#include <cstdio>
#include <cstdlib>

namespace {

// A function-local static, so the hook can be set before any window exists; while it is empty,
// endProgram ends the process itself.
frmsceno::ExitHook& exitHookSlot()
{
    static frmsceno::ExitHook hook;
    return hook;
}

// The restored window: 11535 x 8970 twips at 15 twips per pixel.
constexpr int kTwipsPerPixel = 15;
// At 15 twips per pixel the window is 769 x 598 pixels, because resize divides in integers: 11535
// / 15 = 769 and 8970 / 15 = 598.
constexpr double kWidthTwips = 11535;
constexpr double kHeightTwips = 8970;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlack(0, 0, 0);

// The texts of the window's buttons, panels and messages.
const QString kNoPrint = QStringLiteral("Die Visualisierung kann nicht gedruckt werden.");
const QString kNoClipboard = QStringLiteral("Der Text kann nicht in die Zwischenablage kopiert werden.");

} // namespace

void frmsceno::setExitHook(ExitHook hook)
{
    exitHookSlot() = std::move(hook);
}

// parser_ is built from site_, so site_ must stay declared before parser_: members initialise in
// declaration order, not in the order of this list.
frmsceno::frmsceno(const vis::SiteConfig& site, QWidget* parent)
    : QMainWindow(parent), statusArrays(site.statusUpperBounds), site_(site), parser_(site_)
{
    setObjectName(QStringLiteral("frmsceno"));
    buildControls();

    connect(&Timer3, &platform::FormTimer::tick, this, &frmsceno::Timer3_Timer);
    connect(&Timer4, &platform::FormTimer::tick, this, &frmsceno::Timer4_Timer);
    connect(&Timer5, &platform::FormTimer::tick, this, &frmsceno::Timer5_Timer);
    // Text that reaches the link after the end is dropped, and setTxttovis then drops a text equal
    // to the last one.
    connect(&txttovisLink, &platform::dde::Link::changed, this, [this](const QByteArray& text) {
        if (!ended_)
            setTxttovis(text);
    });
    // Until the terminal's item can be reached, the link is tried again every 1.5 s; a link that ends stays closed.
    connect(&txttovisLink, &platform::dde::Link::failed, this, [this] {
        // Timer3_Timer switches itself off before it opens the link, so each failure buys exactly
        // one more attempt.
        if (!ended_)
            Timer3.setEnabled(true);
    });

    // Form_Load may end the program before the constructor returns, when another instance holds
    // the name; the caller tests ended() before showing the window.
    Form_Load();
}

frmsceno::~frmsceno()
{
    qApp->removeEventFilter(this);
}

// Builds only the controls every site shares, at fixed pixel positions; the site adds the rest in
// buildDisplay.
void frmsceno::buildControls()
{
    setWindowTitle(site_.caption);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    setAutoFillBackground(true);

    // The client area: a site that draws its plant on the form itself paints it there.
    auto* client = new vis::PictureBox(vis::kPictureGrey, this);
    client->setObjectName(QStringLiteral("clientArea"));
    clientArea = client;
    setCentralWidget(client);

    labDate = new QLabel(QStringLiteral("PC-Zeit:"), client);
    labDate->setObjectName(QStringLiteral("labDate"));
    labDate->setGeometry(8, 8, 60, 20);
    txtdate = new QLineEdit(client);
    txtdate->setObjectName(QStringLiteral("txtdate"));
    txtdate->setFrame(false);
    txtdate->setAlignment(Qt::AlignCenter);
    QPalette datePal = txtdate->palette();
    datePal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    txtdate->setPalette(datePal);
    txtdate->setGeometry(70, 8, 150, 20);

    Command1 = new QPushButton(QStringLiteral("Visualisierung Beenden"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(8, 560, 170, 28);
    connect(Command1, &QPushButton::clicked, this, &frmsceno::Command1_Click);
    Command2 = new QPushButton(QStringLiteral("Visualisierung Drucken"), client);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(186, 560, 170, 28);
    connect(Command2, &QPushButton::clicked, this, &frmsceno::Command2_Click);

    // The fault window, red, with the fault list in red; the site places it and its buttons.
    Picstoer = new vis::PictureBox(kRed, client);
    Picstoer->setObjectName(QStringLiteral("Picstoer"));
    Picstoer->setGeometry(150, 120, 440, 260);
    textstoerzeig = new vis::TextBox(Picstoer);
    textstoerzeig->setObjectName(QStringLiteral("textstoerzeig"));
    QPalette faultPal = textstoerzeig->palette();
    faultPal.setColor(QPalette::Text, kRed);
    textstoerzeig->setPalette(faultPal);
    textstoerzeig->setGeometry(8, 36, 424, 216);
    // The fault list starts as the parser's head line, which is code page 1252 text.
    textstoerzeig->setText(platform::fromCp1252(vis::DataBlockParser::kFaultListHead));
    closestoer = new QPushButton(QStringLiteral("Schließen"), Picstoer);
    closestoer->setObjectName(QStringLiteral("closestoer"));
    closestoer->setGeometry(352, 4, 80, 26);
    connect(closestoer, &QPushButton::clicked, this, &frmsceno::closestoer_Click);
    openstoer = new QPushButton(QStringLiteral("anstehende Störungen anzeigen"), client);
    openstoer->setObjectName(QStringLiteral("openstoer"));
    openstoer->setToolTip(QStringLiteral("Störungsfenster öffnen"));
    openstoer->setGeometry(364, 560, 200, 28);
    connect(openstoer, &QPushButton::clicked, this, &frmsceno::openstoer_Click);
    // Registered as a panel so that finishDisplay raises it above the pictures the site adds
    // later.
    panels_.append(Picstoer);
    Picstoer->hide();

    // The general-fault lamp beside the fault button, green until the first tick says otherwise.
    stoerges = new vis::Lamp(client);
    stoerges->setObjectName(QStringLiteral("stoerges"));
    stoerges->setGeometry(570, 566, 16, 16);

    // The print title, hidden but while the window is printed.
    prjlab = new QLabel(site_.caption, client);
    prjlab->setObjectName(QStringLiteral("prjlab"));
    QFont titleFont = prjlab->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    prjlab->setFont(titleFont);
    prjlab->setGeometry(8, 2, 560, 24);
    prjlab->hide();
}

// Claims the served name first, so a second instance ends before anything is shown. Draws the
// frame sets before the site builds its display, and runs finishDisplay last so that it sees the
// site's symbols and panels.
void frmsceno::Form_Load()
{
    // Both site programs serve the same name: while one runs, a second one ends at once. Where the name cannot be
    // served, no terminal can follow the window: the user is told, and the window runs on as without a terminal.
    switch (txttoterm.listen()) {
    case platform::dde::Server::ListenResult::NameInUse:
        platform::msgBox(QStringLiteral("Visualisierung läuft bereits!!"), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        // The return matters only when an exit hook is set: without one, endProgram never comes
        // back; with one, the rest of the load must not run.
        endProgram(0);
        return;
    case platform::dde::Server::ListenResult::UnsafeFolder:
        platform::msgBox(QStringLiteral("Die Verbindung zum Kovar-Programm ist nicht möglich. %1")
                             .arg(txttoterm.unsafeFolderReason()),
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        break;
    case platform::dde::Server::ListenResult::Listening:
    case platform::dde::Server::ListenResult::Failed:
        break;
    }

    // The restored window: centred across, and with 1/1.7 of the free height above it.
    const QSize screen = platform::screenSize();
    // A 1024 x 768 screen gives left = (15360 − 11535) / 2 = 1912.5 twips, or 127.5 pixels, which
    // rounds half to even to 128. It gives top = (11520 − 8970) / 1.7 = 1500 twips, or 100 pixels.
    const double left = (screen.width() * double(kTwipsPerPixel) - kWidthTwips) / 2;
    const double top = (screen.height() * double(kTwipsPerPixel) - kHeightTwips) / 1.7;
    platform::placeWindow(*this, {int(platform::roundHalfEven(left / kTwipsPerPixel)),
                                  int(platform::roundHalfEven(top / kTwipsPerPixel))});
    resize(int(kWidthTwips) / kTwipsPerPixel, int(kHeightTwips) / kTwipsPerPixel);

    Timer3.setEnabled(true);
    // Key preview: every key pressed in the window comes here before the control that has the focus.
    qApp->installEventFilter(this);

    frameSets = vis::drawFrameSets();
    if (site_.buildDisplay)
        site_.buildDisplay(*this);
    finishDisplay();
}

// Runs once the site's controls exist. It fits the captions, lifts the panels and then the print
// title to the top, and turns each animation line into an Animated entry. Those entries point into
// frameSets, so frameSets must not change afterwards.
void frmsceno::finishDisplay()
{
    platform::formcontrols::fitCaptions(*this);
    for (QWidget* panel : std::as_const(panels_))
        panel->raise();
    prjlab->raise();
    for (QWidget* picture : std::as_const(draggables_))
        for (QWidget* child : picture->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_NoMousePropagation);

    // A step whose frame set does not exist points at this empty list, so showFrame never shows a
    // frame for it.
    static const QList<QPixmap> kNoFrames;
    animation_.clear();
    for (const vis::AnimationStep& step : std::as_const(site_.animation)) {
        Animated a;
        // value() yields null for an unknown array or member, and such a line is skipped without a
        // trace.
        a.symbol = symbols.value(step.symbol).value(step.index);
        if (!a.symbol)
            continue;
        for (const vis::StatusElement& state : step.states) {
            // A state that names an unknown array is left out; a line left with no states always
            // shows its stopped frame.
            if (const std::vector<bool>* array = statusArrays.array(state.array)) {
                a.arrays.push_back(array);
                a.indexes.push_back(state.index);
            }
        }
        const auto frames = frameSets.constFind(step.frames);
        a.frames = frames == frameSets.cend() ? &kNoFrames : &frames.value();
        a.frameSet = step.frames;
        // Holds a pointer rather than a copy, so each tick reads the counter's new value.
        a.phase = step.phase == vis::Phase::Pump ? &pumpPhase : step.phase == vis::Phase::Wheel ? &wheelPhase : &motorPhase;
        a.offset = step.offset;
        a.stoppedFrame = step.stoppedFrame;
        animation_.push_back(a);
        // Until the first tick every status is off.
        showFrame(a, a.stoppedFrame);
    }
}

// The panel starts hidden. The open button shows or hides it, the close button only hides it, and
// either button may be null.
void frmsceno::addPanel(QWidget* panel, QAbstractButton* openButton, QAbstractButton* closeButton)
{
    panels_.append(panel);
    panel->hide();
    if (openButton)
        connect(openButton, &QAbstractButton::clicked, this, [this, panel] { togglePanel(panel); });
    if (closeButton)
        connect(closeButton, &QAbstractButton::clicked, this, [this, panel] { hidePanel(panel); });
}

void frmsceno::addDraggable(QWidget* picture)
{
    draggables_.append(picture);
    draggable_.attach(picture);
}

void frmsceno::Timer3_Timer()
{
    Timer3.setEnabled(false);
    txttovisLink.open();
}

void frmsceno::setTxttovis(const QByteArray& text)
{
    // The same block twice in a row is parsed only once.
    if (text == txttovis_)
        return;
    txttovis_ = text;
    txttovis_Change();
}

void frmsceno::txttovis_Change()
{
    if (ended_)
        return;
    txtauswert = txttovis_;
    txtdate->setText(platform::nowText(platform::Clock::now()));
    // Stopping Timer5 ends the repeated "neuanf" for the last block while this one is parsed.
    Timer5.setEnabled(false);
    ParseDataBlock();
}

void frmsceno::ParseDataBlock()
{
    // The terminal's item stays empty through the parse and the wait, and reads "neuanf" again
    // only after an end mark.
    txttoterm.setText(QByteArray());
    // The parse's own copy: a parse nested in the wait below works on the next block.
    const QByteArray block = txtauswert;
    QPointer<frmsceno> alive(this);
    const vis::DataBlockParser::Outcome outcome = parser_.parse(block, *this);
    // The parse runs the site's handlers and the parser's waits, so on return the window may be
    // gone or ended, and nothing here may touch it then.
    if (!alive || ended_)
        return;
    // The bytes after what the parser used are kept for the next parse: a 200-byte block with rest
    // 150 leaves its last 50 bytes in txtauswert.
    txtauswert = block.mid(outcome.rest);
    if (outcome.quit) {
        Command1_Click();
        return;
    }
    if (!waitAlive(10))
        return;
    if (outcome.endMarkSeen) {
        txttoterm.setText(QByteArrayLiteral("neuanf"));
        Timer5.setEnabled(true);
    }
}

// While Timer5 is enabled, each tick empties the item, waits ten ticks and writes "neuanf" again.
// The terminal sees a change every time, until a new block stops the timer.
void frmsceno::Timer5_Timer()
{
    txttoterm.setText(QByteArray());
    if (!waitAlive(10))
        return;
    txttoterm.setText(QByteArrayLiteral("neuanf"));
}

void frmsceno::Command1_Click()
{
    // quitting_ keeps a second key, click or close from starting the quit again while the wait
    // below runs the event loop.
    if (ended_ || quitting_)
        return;
    quitting_ = true;
    txttoterm.setText(QByteArrayLiteral("ENDE"));
    QPointer<frmsceno> alive(this);
    // When the block box held text, emptying it runs the receive cycle once more.
    setTxttovis(QByteArray());
    if (!alive || ended_)
        return;
    if (!waitAlive(5))
        return;
    endProgram(0);
}

void frmsceno::Command2_Click()
{
    prjlab->setVisible(true);
    // The whole picture, also where the window shows only part of it.
    const QScrollArea* scroll = platform::windowScrollArea(*this);
    const QPixmap image = (scroll ? scroll->widget() : centralWidget())->grab();
    const bool printed = printImage(image);
    prjlab->setVisible(false);
    // The program runs on as before: nothing but the message depends on the printer.
    if (!printed)
        platform::msgBox(kNoPrint, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, site_.caption);
}

bool frmsceno::printImage(const QPixmap& image)
{
    std::unique_ptr<QPrinter> printer(platform::newPrintJob(site_.caption));
    // An image wider than it is high prints across the page; a square one prints upright.
    printer->setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(printer.get()))
        return false;
    // As large as the page takes it, without changing its proportions, from the top left of the printable area.
    const QRect page = painter.viewport();
    // For example, a 769 x 598 image on a 4000 x 2800 viewport becomes 3600 x 2800: the height
    // limits it, and the width is 2800 × 769 / 598 rounded down.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    // A failed end of painting and a printer left in its error state both count as not printed.
    return painter.end() && printer->printerState() != QPrinter::Error;
}

void frmsceno::puttoclip_Click()
{
    // textzaehl exists only when the site made it; without it the click does nothing.
    if (!textzaehl)
        return;
    if (!platform::clearClipboard() || !platform::setClipboardText(textzaehl->text()))
        platform::msgBox(kNoClipboard, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, site_.caption);
}

void frmsceno::Timer4_Timer()
{
    // The counters run pump 1, 2, 3, 1, wheel 0 to 3 and motor 0, 1. With offset 4, for example,
    // the pump counter picks frames 5 to 7 of "pmpdreh", the wheel on the panel grey.
    pumpPhase = pumpPhase + 1 > 3 ? 1 : pumpPhase + 1;
    wheelPhase = wheelPhase + 1 > 3 ? 0 : wheelPhase + 1;
    motorPhase = motorPhase + 1 > 1 ? 0 : motorPhase + 1;

    for (const Animated& step : animation_) {
        bool on = false;
        // Any state that is on turns the symbol; an index outside its array counts as off.
        for (size_t i = 0; i < step.arrays.size() && !on; ++i) {
            const std::vector<bool>& array = *step.arrays[i];
            const int index = step.indexes[i];
            on = index >= 0 && size_t(index) < array.size() && array[size_t(index)];
        }
        showFrame(step, on ? *step.phase + step.offset : step.stoppedFrame);
    }

    if (stoerges)
        stoerges->setFillColor(statusArrays.generalFault ? (pumpPhase == 3 ? kRed : kBlack) : kGreen);
    for (int input : {35, 66}) {
        const std::vector<bool>& inputs = statusArrays.binaryInput;
        const bool on = size_t(input) < inputs.size() && inputs[size_t(input)];
        // Each input lights its lamp in bdi only when the site made that lamp; an input beyond the
        // array reads as off.
        if (vis::Lamp* lamp = bdi.value(input))
            lamp->setFillColor(on ? kRed : kGreen);
    }
}

void frmsceno::showFrame(const Animated& step, int frame)
{
    // A frame outside the set is not shown, and the symbol keeps whatever frame it had.
    if (frame >= 0 && frame < step.frames->size())
        step.symbol->setFrame(step.frameSet, frame, step.frames->at(frame));
}

void frmsceno::openstoer_Click()
{
    togglePanel(Picstoer);
}

void frmsceno::closestoer_Click()
{
    hidePanel(Picstoer);
}

void frmsceno::togglePanel(QWidget* panel)
{
    // Shows a hidden panel and hides a shown one.
    panel->setVisible(panel->isHidden());
}

void frmsceno::hidePanel(QWidget* panel)
{
    panel->setVisible(false);
}

void frmsceno::closeEvent(QCloseEvent* event)
{
    // Every way of closing the window takes the quit path, which ends the program before the close completes.
    event->ignore();
    Command1_Click();
}

bool frmsceno::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !ended_) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Any key but V quits, Shift, Ctrl and Alt alone included.
        if (widget && widget->window() == this && static_cast<QKeyEvent*>(event)->key() != Qt::Key_V)
            Command1_Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Returns false when, by the end of the wait, the window is gone or has ended; every caller then
// returns at once without touching the window again.
bool frmsceno::waitAlive(int ticks)
{
    QPointer<frmsceno> alive(this);
    platform::waitTicks(waitTicks, ticks, platform::WaitKind::Pause, [alive] { return alive && !alive->ended_; });
    return alive && !ended_;
}

void frmsceno::endProgram(int exitCode)
{
    if (ended_)
        return;
    ended_ = true;
    // All four timers stop, so no tick arrives after the end, whether or not a hook keeps the
    // process alive.
    for (platform::FormTimer* t : {&Timer2, &Timer3, &Timer4, &Timer5})
        t->setEnabled(false);
    txttovisLink.close();
    qApp->removeEventFilter(this);
    // With a hook set, the process is not ended here: the hook receives the exit code, and the
    // flush and exit below are skipped.
    if (const ExitHook& hook = exitHookSlot()) {
        hook(exitCode);
        return;
    }
    // What was written to the terminal ("ENDE" above all) leaves before the process ends.
    platform::dde::flushAll();
    // std::_Exit runs no destructors and no atexit handlers, so buffered output is flushed by hand
    // first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// --- parser sink --------------------------------------------------------------------------------------------------

void frmsceno::caption(const vis::TagSpec& tag, int index, const QString& text)
{
    vis::setCaption(*this, tag.target, index, text);
}

void frmsceno::status(const vis::TagSpec& tag, int index, bool on)
{
    // A record for an array the site lacks, or for an index beyond the array's bound, is dropped:
    // with bound 70, index 71 changes nothing.
    std::vector<bool>* a = statusArrays.array(tag.target);
    if (a && index >= 0 && size_t(index) < a->size())
        (*a)[size_t(index)] = on;
}

void frmsceno::generalFault(bool on)
{
    statusArrays.generalFault = on;
}

void frmsceno::faultList(const QString& text)
{
    // The text is kept in textstoer as well as shown in the fault window.
    textstoer = text;
    textstoerzeig->setText(textstoer);
}

void frmsceno::analogRecord(const vis::TagSpec& tag, const vis::RecordFields& fields)
{
    // Each site hook may be empty, and then the record or step is simply ignored.
    if (site_.analogRecord)
        site_.analogRecord(*this, tag, fields);
}

void frmsceno::counterRecord(const vis::RecordFields& fields)
{
    if (site_.counterRecord)
        site_.counterRecord(*this, fields);
}

void frmsceno::siteRecord(const vis::TagSpec& tag, const vis::RecordFields& fields)
{
    if (site_.siteRecord)
        site_.siteRecord(*this, tag, fields);
}

void frmsceno::beforeEndMarks()
{
    if (site_.beforeEndMarks)
        site_.beforeEndMarks(*this);
}

void frmsceno::closingSteps()
{
    if (site_.closingSteps)
        site_.closingSteps(*this);
}
