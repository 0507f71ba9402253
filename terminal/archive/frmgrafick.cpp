// The evaluation window as a frame: the one instance, its controls and layout, its load, its two tickers, and every
// way it closes.
#include "archive/frmgrafick.h"

#include "archive/ChannelPaging.h"
#include "archive/DownloadBlockDecoder.h"

#include "platform/FormControls.h"

#include "shared/ArchiveWindowHooks.h"
#include "shared/CollectionRunLog.h"
#include "shared/ModuleState.h"

#include "platform/BusyPointer.h"
#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/ImageBox.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Restored, the window has this size (it opens maximized).
constexpr int kDesignWidth = 1350;
constexpr int kDesignHeight = 720;
// The screen is wider than this many pixels: the channel list shows two columns.
constexpr int kWideAbove = 1350;
// The chart's picture, and the channel list's two columns beside it.
constexpr int kChartWidth = 640;
constexpr int kChartHeight = 560;
constexpr int kListLeft = 640;
constexpr int kSecondColumnLeft = 975;

// The main window that owns the window; it may be gone (the end of the program, tests).
QPointer<QWidget>& ownerSlot()
{
    static QPointer<QWidget> owner;
    return owner;
}

QPointer<frmgrafick>& currentSlot()
{
    static QPointer<frmgrafick> current;
    return current;
}

using platform::formcontrols::button;
using platform::formcontrols::checkBox;
using platform::formcontrols::label;

} // namespace

// --- the one instance ------------------------------------------------------------------------------------------------

frmgrafick::Owner& frmgrafick::owner()
{
    static Owner registered;
    return registered;
}

void frmgrafick::install(Owner registered)
{
    ownerSlot() = registered.window;
    owner() = std::move(registered);
    kovar::ArchiveWindowHooks& hooks = kovar::archiveWindowHooks();
    hooks.loadAndShowModeless = [] { loadAndShowModeless(); };
    hooks.unloadIfLoaded = [] { unloadIfLoaded(); };
}

frmgrafick::Charts& frmgrafick::charts()
{
    static Charts registered;
    return registered;
}

void frmgrafick::registerCharts(Charts registered)
{
    charts() = std::move(registered);
}

frmgrafick* frmgrafick::loaded()
{
    return currentSlot().data();
}

frmgrafick& frmgrafick::load()
{
    if (frmgrafick* w = loaded())
        return *w;
    auto* w = new frmgrafick(ownerSlot().data());
    currentSlot() = w;
    w->Form_Load();
    return *w;
}

bool frmgrafick::showModal()
{
    if (frmgrafick* open = loaded()) {
        // The collection's window (or one already shown): it stays as it is, in front.
        open->raise();
        open->activateWindow();
        return false;
    }
    QPointer<frmgrafick> w = &load();
    w->setWindowModality(Qt::ApplicationModal);
    w->showMaximized();
    if (!w || w->closed_)
        return true;
    // Its end: its unload, or the window deleted with its owner.
    QObject watch;
    platform::runModal([&](std::function<void()> done) {
        connect(w, &frmgrafick::unloaded, &watch, done);
        connect(w, &QObject::destroyed, &watch, done);
    });
    return true;
}

void frmgrafick::loadAndShowModeless()
{
    // The collection's download and a controller's request never run in one window.
    kovar::moduleState().graphicsRequested = false;
    kovar::moduleState().graphicsRequestLine.reset();
    frmgrafick& w = load();
    w.openedByCollection_ = true;
    w.setWindowModality(Qt::NonModal);
    w.showMaximized();
}

void frmgrafick::unloadIfLoaded()
{
    if (frmgrafick* w = loaded())
        w->Unload();
}

frmgrafick::frmgrafick(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmgrafick"));
    resize(kDesignWidth, kDesignHeight);
    buildControls();
    setUpDownload();
    Timer2.onTick(this, &frmgrafick::Timer2_Timer);
    Timer3.onTick(this, &frmgrafick::Timer3_Timer);
    Timer4.onTick(this, &frmgrafick::Timer4_Timer);
    Timer5.onTick(this, &frmgrafick::Timer5_Timer);
}

frmgrafick::~frmgrafick()
{
    destroyEditorEvents();
    if (kovar::ControllerLink* link = kovar::ControllerLink::instance();
        link && link->captureReceiveBox() == this)
        link->setCaptureReceiveBox(nullptr);
}

frmgrafick::Operation::~Operation()
{
    if (--w_.operations_ == 0 && w_.closed_)
        platform::deleteLater(&w_);
}

// --- controls ----------------------------------------------------------------------------------------------------------

void frmgrafick::buildControls()
{
    // The chart: one pixel per chart unit, 96 dots per inch as on the screen the fonts are measured for.
    picture1Image = QImage(kChartWidth, kChartHeight, QImage::Format_RGB32);
    picture1Image.setDotsPerMeterX(3780);
    picture1Image.setDotsPerMeterY(3780);
    picture1Image.fill(Qt::white);
    Picture1 = new platform::ImageBox(picture1Image, this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(0, 0, kChartWidth, kChartHeight);
    QPalette white = Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(white);

    buildChannelList(this);

    comtag = button(QStringLiteral("Tagesgang"), this, QStringLiteral("comtag"), {4, 592, 100, 24});
    comwoch = button(QStringLiteral("Wochengang"), this, QStringLiteral("comwoch"), {108, 592, 100, 24});
    commonat = button(QStringLiteral("Monatsgang"), this, QStringLiteral("commonat"), {212, 592, 100, 24});
    comjahr = button(QStringLiteral("Jahresgang"), this, QStringLiteral("comjahr"), {316, 592, 100, 24});
    for (QPushButton* b : {comtag, comwoch, commonat, comjahr})
        b->setAutoFillBackground(true);

    Label46 = label(QStringLiteral("neueste 1/4h-Daten (Spur1):"), this, QStringLiteral("Label46"), {10, 645, 170, 20});
    neudat = label({}, this, QStringLiteral("neudat"), {185, 645, 20, 20});
    neumon = label({}, this, QStringLiteral("neumon"), {210, 645, 20, 20});
    neujah = label({}, this, QStringLiteral("neujah"), {235, 645, 40, 20});
    Label33 = label({}, this, QStringLiteral("Label33"), {290, 645, 260, 20});
    Label33->hide();

    opendathol = button(QStringLiteral("Daten holen"), this, QStringLiteral("opendathol"), {10, 680, 110, 26});
    opendathol->setToolTip(QStringLiteral("Daten von Steuerung herunterladen"));
    neupfad = button(QStringLiteral("neuer Pfad für Datendatei"), this, QStringLiteral("neupfad"), {130, 680, 180, 26});
    neupfad->setToolTip(QStringLiteral("bereits vorhandene Datei wird eingelesen"));
    // Disabled while the archive opens or a download captures, it keeps the keyboard: keys meanwhile act on nothing.
    platform::formcontrols::keepKeyboardWhileDisabled(neupfad);
    schließen = button(QStringLiteral("Schließen"), this, QStringLiteral("schließen"), {1150, 680, 110, 26});
    schließen->setToolTip(QStringLiteral("Schließen (aktueller Zustand wird gespeichert)"));
    schließen2 = button({}, this, QStringLiteral("schließen2"), {1265, 680, 26, 26});
    schließen2->setToolTip(QStringLiteral("Schließen ohne Speichern"));

    buildChartControls();
    buildDownloadPanel(this);
    buildEditorPanel(this);
    buildFormulaPanel(this);
    buildSpecialPanel();

    platform::onEvent(schließen, &QPushButton::clicked, this, [this] { schließen_Click(); });
    platform::onEvent(schließen2, &QPushButton::clicked, this, [this] { schließen2_Click(); });
    platform::onEvent(neupfad, &QPushButton::clicked, this, [this] { neupfad_Click(); });
    platform::onEvent(opendathol, &QPushButton::clicked, this, [this] { opendathol_Click(); });
    platform::onEvent(com1bis30, &QPushButton::clicked, this, [this] { com1bis30_Click(); });
    // Last: the panel under everything built before.
    buildReadoutControls();

    namespace fc = platform::formcontrols;
    fc::reserveCaptions(com1bis30, kovar::pageButtonCaptions());
    fc::reserveCaptions(Label101, {QStringLiteral("B1:"), QStringLiteral("B2:")});
    fc::reserveCaptions(Label30, {QStringLiteral("Berechnung 1 !!"), QStringLiteral("Berechnung 2 !!")});
    fc::reserveCaptions(labstatus, {kovar::DownloadBlockDecoder::recordStatus(28, 12, 2014, 96),
                                    QStringLiteral("Timeout (keine Reaktion)"),
                                    QStringLiteral("warte auf Rückmeldung")});
    fc::fitCaptions(*this);
}

void frmgrafick::buildChannelList(QWidget* parent)
{
    // Rows lie 20 pixels apart, row i at the top i * 20 + 10, beside the chart; rows 31..60 form the second column
    // of the wide layout. A row: colour button, text, the two axis boxes, sum and average.
    for (int i = 1; i <= kListRows; ++i) {
        const int x = i <= 30 ? kListLeft : kSecondColumnLeft;
        const int y = (i <= 30 ? i : i - 30) * 20 + 10;
        const QString n = QString::number(i);
        Commandkanal[i] = button({}, parent, QStringLiteral("Commandkanal") + n, {x + 2, y, 18, 18});
        Commandkanal[i]->setAutoFillBackground(true);
        txkanal[i] = new QLineEdit(parent);
        txkanal[i]->setObjectName(QStringLiteral("txkanal") + n);
        txkanal[i]->setGeometry(x + 22, y, 170, 18);
        txkanal[i]->setReadOnly(true);
        kanallinks[i] = checkBox(parent, QStringLiteral("kanallinks") + n, {x + 196, y, 18, 18});
        kanalrechts[i] = checkBox(parent, QStringLiteral("kanalrechts") + n, {x + 214, y, 18, 18});
        summkanal[i] = label({}, parent, QStringLiteral("summkanal") + n, {x + 234, y, 48, 18});
        schnittkanal[i] = label({}, parent, QStringLiteral("schnittkanal") + n, {x + 284, y, 48, 18});
        summkanal[i]->hide();
        schnittkanal[i]->hide();
        platform::onEvent(kanallinks[i], &QCheckBox::clicked, this, [this, i] { kanallinks_Click(i); });
        platform::onEvent(kanalrechts[i], &QCheckBox::clicked, this, [this, i] { kanalrechts_Click(i); });
    }
    Label1 = label(QStringLiteral("Y-Skala    li   re"), parent, QStringLiteral("Label1"), {kListLeft + 141, 10, 96, 18});
    Label3 = label(QStringLiteral("Summe"), parent, QStringLiteral("Label3"), {kListLeft + 238, 10, 50, 18});
    Label2 = label(QStringLiteral("ø"), parent, QStringLiteral("Label2"), {kListLeft + 290, 10, 20, 18});
    Label28 = label(QStringLiteral("Y-Skala    li   re"), parent, QStringLiteral("Label28"),
                    {kSecondColumnLeft + 141, 10, 96, 18});
    Label21 = label(QStringLiteral("Summe"), parent, QStringLiteral("Label21"), {kSecondColumnLeft + 238, 10, 50, 18});
    Label27 = label(QStringLiteral("ø"), parent, QStringLiteral("Label27"), {kSecondColumnLeft + 290, 10, 20, 18});

    // Derived rows 0 and 1 under the measured rows; rows 4, 2 and 3 stand on the special-functions panel, which the
    // special functions fill.
    picsonder = platform::formcontrols::panel(parent, QStringLiteral("picsonder"), {40, 40, 560, 420});
    Label101 = label(QStringLiteral("B1:"), parent, QStringLiteral("Label101"), {kListLeft + 2, 632, 22, 18});
    label100 = label(QStringLiteral("B2:"), parent, QStringLiteral("label100"), {kSecondColumnLeft + 2, 632, 22, 18});
    for (int k = 0; k < 5; ++k) {
        const QString n = QString::number(k);
        QWidget* host = k < 2 ? parent : picsonder;
        const int x = k == 0 ? kListLeft : k == 1 ? kSecondColumnLeft : 20;
        const int y = k < 2 ? 632 : k == 4 ? 25 : k == 2 ? 250 : 272;
        Commandkanalb[k] = button({}, host, QStringLiteral("Commandkanalb") + n, {x + 24, y, 18, 18});
        Commandkanalb[k]->setAutoFillBackground(true);
        kanallinksb[k] = checkBox(host, QStringLiteral("kanallinksb") + n, {x + 196, y, 18, 18});
        kanalrechtsb[k] = checkBox(host, QStringLiteral("kanalrechtsb") + n, {x + 214, y, 18, 18});
        summkanalb[k] = label({}, host, QStringLiteral("summkanalb") + n, {x + 234, y, 48, 18});
        schnittkanalb[k] = label({}, host, QStringLiteral("schnittkanalb") + n, {x + 284, y, 48, 18});
        summkanalb[k]->hide();
        schnittkanalb[k]->hide();
        platform::onEvent(kanallinksb[k], &QCheckBox::clicked, this, [this, k] { kanallinksb_Click(k); });
        platform::onEvent(kanalrechtsb[k], &QCheckBox::clicked, this, [this, k] { kanalrechtsb_Click(k); });
        if (k < 2) {
            txkanalb[k] = new QLineEdit(parent);
            txkanalb[k]->setObjectName(QStringLiteral("txkanalb") + n);
            txkanalb[k]->setGeometry(x + 44, y, 148, 18);
            txkanalb[k]->setReadOnly(true);
        }
    }
    txberech1 = label({}, parent, QStringLiteral("txberech1"), {kListLeft + 2, 654, 300, 16});
    txberech2 = label({}, parent, QStringLiteral("txberech2"), {kSecondColumnLeft + 2, 654, 300, 16});
    openformel2 = button(QStringLiteral("="), parent, QStringLiteral("openformel2"), {kSecondColumnLeft + 310, 654, 22, 18});
    openformel2->setToolTip(QStringLiteral("Eingabe Berechnung"));

    com1bis30 = button(QStringLiteral("31 - 60 anzeigen"), parent, QStringLiteral("com1bis30"),
                       {kListLeft + 2, 674, 130, 22});
}

QString frmgrafick::caption() const
{
    return QStringLiteral("1/4h-Daten Auswertung  <") + kovar::moduleState().archiveProjectName + QLatin1Char('>');
}

// --- load -----------------------------------------------------------------------------------------------------------

void frmgrafick::Form_Load()
{
    wideLayout = platform::screenSize().width() > kWideAbove;
    com1bis30->setVisible(!wideLayout);
    for (int i = 31; i <= kListRows; ++i) {
        Commandkanal[i]->setVisible(wideLayout);
        txkanal[i]->setVisible(wideLayout);
        kanallinks[i]->setVisible(wideLayout);
        kanalrechts[i]->setVisible(wideLayout);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Commandkanalb[1], txkanalb[1], kanallinksb[1], kanalrechtsb[1],
                                                      openformel2, txberech2, Label28, Label27, Label21, label100})
        w->setVisible(wideLayout);

    setWindowTitle(caption());

    const QSize screen = platform::screenSize();
    platform::placeWindow(*this, {(screen.width() - width()) / 2, (screen.height() - height()) / 2});

    Timer3.setEnabled(true);
    keyPreview = true;
    closeWithoutSaving = false;

    if (kovar::ControllerLink* link = kovar::ControllerLink::instance())
        link->setCaptureReceiveBox(this);
}

// --- tickers and waits ------------------------------------------------------------------------------------------------

void frmgrafick::Timer1_Timer()
{
    tickCounter.tick();
}

void frmgrafick::Timer2_Timer()
{
    redrawTicks -= 1;
    if (redrawTicks < 1) {
        redrawLock = false;
        Timer2.setEnabled(false);
    }
}

bool frmgrafick::waitTicks(int n, platform::WaitKind kind, const std::function<bool()>& keepWaiting)
{
    if (closed_)
        return false;
    // The window is not deleted while one of its operations waits, so the guard may look at it.
    platform::waitTicks(tickCounter, n, kind,
                        [this, &keepWaiting] { return !closed_ && (!keepWaiting || keepWaiting()); });
    return !closed_;
}

void frmgrafick::press(QPushButton* button)
{
    Q_EMIT button->clicked(false);
}

QColor frmgrafick::backColour(const QWidget* control)
{
    return control->palette().color(QPalette::Button);
}

void frmgrafick::setBackColour(QWidget* control, const QColor& colour)
{
    // Every redraw sets the list's colours again; a colour that stays costs nothing.
    if (control->palette().color(QPalette::Button) == colour && control->palette().color(QPalette::Window) == colour)
        return;
    QPalette p = control->palette();
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::Window, colour);
    control->setPalette(p);
    // A button shows the colour itself on its face, not the style's shading of it.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        platform::formcontrols::setFaceColour(button, colour);
}

// --- the receive box ---------------------------------------------------------------------------------------------------

const QByteArray& frmgrafick::txtempfBytes() const
{
    return downloadSession_->capture();
}

void frmgrafick::clearReceiveBox()
{
    downloadSession_->clearCapture();
    showTxtempfLater();
    txtempf_Change();
}

void frmgrafick::appendToReceiveBox(const QByteArray& chunk)
{
    downloadSession_->appendCaptured(chunk);
    showTxtempfLater();
    txtempf_Change();
}

void frmgrafick::showTxtempfLater()
{
    // The visible box follows the bytes once per pass of the event loop, however many chunks came meanwhile.
    if (txtempfRefreshPending_)
        return;
    txtempfRefreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        txtempfRefreshPending_ = false;
        // The box shows the capture's first lines: laying out the whole capture again on every pass would cost time
        // in the square of what a controller sends without a marker, and a head that did not change is not laid out
        // again.
        const QByteArray head = txtempfBytes().left(kTxtempfShown);
        if (head == txtempfShown_)
            return;
        txtempfShown_ = head;
        txtempf->setPlainText(platform::fromCp1252(head));
    });
}

// --- closing -------------------------------------------------------------------------------------------------------

void frmgrafick::schließen_Click()
{
    closeWithoutSaving = false;
    Unload();
}

void frmgrafick::schließen2_Click()
{
    Operation running(*this);
    const platform::MsgResult answer = platform::msgBox(QStringLiteral("Aktueller Zustand wird nicht gespeichert!!"),
                                                        platform::MsgButtons::OKCancel, platform::MsgIcon::None,
                                                        platform::Dialogs::applicationTitle());
    if (closed_)
        return;
    if (answer != platform::MsgResult::OK) {
        closeWithoutSaving = false;
        return;
    }
    closeWithoutSaving = true;
    Unload();
}

void frmgrafick::closeEvent(QCloseEvent* event)
{
    if (!closed_)
        Unload();
    if (closed_)
        event->accept();
    else
        event->ignore();
}

void frmgrafick::Unload()
{
    if (closed_ || unloading_)
        return;
    Operation running(*this);
    unloading_ = true;
    const bool close = Form_QueryUnload();
    unloading_ = false;
    if (!close || closed_)
        return;
    closed_ = true;
    // A dialog still open on the window ends as cancelled when it hides; the window is deleted once its operations
    // are over.
    for (platform::FormTimer* t : {&Timer1, &Timer2, &Timer3, &Timer4, &Timer5})
        t->setEnabled(false);
    if (currentSlot() == this)
        currentSlot() = nullptr;
    hide();
    Q_EMIT unloaded();
}

bool frmgrafick::saveForClose(const QString& question)
{
    if (!archiveLoaded)
        return true;
    const bool collecting = kovar::moduleState().autoCollectBusy;
    // At a stop the dialogs show nothing: a failure's box goes to standard error (platform::StopUnderway).
    const bool stopping = platform::StopUnderway::active();
    platform::BusyPointer busy;
    const kovar::ArchiveSaveOutcome outcome = kovar::SaveArchive(
        archive, *this, collecting && !stopping ? kovar::ArchiveMessages::Silent : kovar::ArchiveMessages::Show);
    busy.release();
    if (outcome == kovar::ArchiveSaveOutcome::Saved || outcome == kovar::ArchiveSaveOutcome::NotLoaded)
        return true;
    if (collecting) {
        // Nobody answers boxes in the collection: the failure is reported, and the run goes on.
        report(" DATEI FEHLERHAFT!!!");
        return true;
    }
    // Nor at a stop: the failure went to standard error, and the file stays as it was saved last.
    if (stopping)
        return true;
    // Downloaded records and edits are not dropped unseen.
    return platform::msgBox(question, platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, {}, 1)
           == platform::MsgResult::Yes;
}

bool frmgrafick::Form_QueryUnload()
{
    if (!closeWithoutSaving
        && !saveForClose(QStringLiteral("Die 1/4h-Daten wurden nicht gespeichert. Fenster trotzdem schließen?")))
        return false;
    kovar::ModuleState& ms = kovar::moduleState();
    downloadSession_->endCapture();
    ms.autoCollectBusy = false;
    ms.archiveFormOpen = false;
    if (kovar::ControllerLink* link = kovar::ControllerLink::instance();
        link && link->captureReceiveBox() == this)
        link->setCaptureReceiveBox(nullptr);
    return true;
}

// --- reports --------------------------------------------------------------------------------------------------------

void frmgrafick::report(const QByteArray& text)
{
    writeToTerminal(kovar::CollectionRunLog::terminalLine(text));
    kovar::CollectionRunLog::append(kovar::CollectionRunLog::entry(text));
}

void frmgrafick::writeToTerminal(const QByteArray& text)
{
    kovar::InsertIntoTerminal(text);
}
