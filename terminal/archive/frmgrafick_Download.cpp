// The evaluation window's download panel ("Daten holen"): its controls and handlers, and what the download session
// uses of the window.
#include "archive/frmgrafick.h"

#include "platform/FormControls.h"

#include "shared/CollectionRunLog.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBookHooks.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Handlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using platform::formcontrols::button;
using platform::formcontrols::checkBox;
using platform::formcontrols::dateBox;
using platform::formcontrols::label;

// Adds from..to inclusive as decimal text. When from exceeds to, the box stays empty.
void fill(QComboBox* box, int from, int to)
{
    // Emptied first, so that opening the panel again lists every item once.
    box->clear();
    for (int v = from; v <= to; ++v)
        box->addItem(QString::number(v));
}

} // namespace

// What the download session uses of the window.
class frmgrafick::DownloadHost : public kovar::DownloadSession::Host {
public:
    // Holds only a reference, so the window must outlive this host; the session in turn refers to
    // the host.
    explicit DownloadHost(frmgrafick& w) : w_(w) {}

    // Without a ControllerLink instance, the text is dropped without notice.
    void send(kovar::LinkLine line, const QByteArray& text) override
    {
        if (kovar::ControllerLink* link = kovar::ControllerLink::instance())
            link->sendOn(line, text);
    }
    void setStatus(const QString& text) override { w_.labstatus->setText(text); }
    bool waitTicks(int n, platform::WaitKind kind) override { return w_.waitTicks(n, kind); }
    // Turns false as soon as the window is closed, letting the session stop acting on a dead
    // window.
    bool alive() const override { return !w_.closed_; }
    // Built from the archive, with the start year overridden by the window's own reading of it (0
    // when the archive value is unreadable).
    kovar::DownloadTarget target() override
    {
        kovar::DownloadTarget t = kovar::DownloadTarget::of(w_.archive);
        t.archiveStartYear = w_.archiveStartYear();
        return t;
    }
    // After the visibility change, setFileChoiceEnabled is run again so the file controls follow
    // the new state.
    void showCaptureBox(bool shown) override
    {
        w_.txtempf->setVisible(shown);
        w_.setFileChoiceEnabled();
    }
    void refreshChannels() override { w_.RefreshChannelsAndRedraw(); }
    // The result of evaluateFormulasAndGoOn is not passed back; only the caller tag differs
    // between the three download kinds.
    void evaluateFormulas() override
    {
        // Every end of a download goes on after an error of the evaluation; who is told depends on who started it.
        switch (w_.downloadSession_->kind()) {
        case kovar::DownloadKind::ByHand:
            w_.evaluateFormulasAndGoOn(EvaluationCaller::ByHand);
            return;
        case kovar::DownloadKind::Automatic:
            w_.evaluateFormulasAndGoOn(EvaluationCaller::Collection);
            return;
        case kovar::DownloadKind::Requested:
            w_.evaluateFormulasAndGoOn(EvaluationCaller::ControllerRequest);
            return;
        }
    }
    // The saved date is put back and normalised, which also recomputes viewDayNumber and
    // viewWeekday.
    void restoreViewDate() override
    {
        w_.viewDay = w_.savedViewDay;
        w_.viewMonth = w_.savedViewMonth;
        w_.viewYear = w_.savedViewYear;
        w_.NormaliseViewDate();
    }
    void normaliseViewDate() override { w_.NormaliseViewDate(); }
    void writeToTerminal(const QByteArray& text) override { frmgrafick::writeToTerminal(text); }
    // Label33 and Label58 stay visible once shown; nothing in this host hides them again.
    void showWatchdog(const QString& seconds, const QString& fileNumber) override
    {
        w_.Label33->setText(seconds);
        w_.Label33->show();
        w_.Label58->setText(fileNumber);
        w_.Label58->show();
    }
    void tellTooManyChannels() override
    {
        platform::msgBox(kovar::DownloadSession::kTooManyChannels, platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
    }
    void tellLineBusy() override
    {
        platform::msgBox(kovar::ControllerOperationGate::BusyText, platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
    }
    // Read at the time of the call, so ticking the box during a download still takes effect.
    bool hangUpWhenDone() const override { return w_.checkauflegen->isChecked(); }
    // The owner's hooks are optional; when one is unset, no hang-up is started. download_Click
    // also calls this directly.
    void startHangUp(kovar::LinkLine line) override
    {
        if (owner().startTimer20)
            owner().startTimer20(line);
    }
    void startLateHangUp(kovar::LinkLine line) override
    {
        if (owner().startTimer31)
            owner().startTimer31(line);
    }
    void closeWindow() override { w_.Unload(); }

private:
    frmgrafick& w_;
};

// Defined here, where DownloadHost is a complete type, so the owning smart pointer can delete it.
void frmgrafick::DownloadHostDeleter::operator()(DownloadHost* host) const
{
    delete host;
}

// The host is created first because the session is built with a reference to it. Timer4 drives the
// watchdog and Timer5 the sequencer (see their handlers).
void frmgrafick::setUpDownload()
{
    downloadHost_.reset(new DownloadHost(*this));
    downloadSession_ = std::make_unique<kovar::DownloadSession>(*downloadHost_, *this, Timer4, Timer5);
}

// Dereferences without a check, so setUpDownload must have run first.
kovar::DownloadSession& frmgrafick::downloadSession()
{
    return *downloadSession_;
}

void frmgrafick::buildDownloadPanel(QWidget* parent)
{
    picdownload = new QFrame(parent);
    picdownload->setObjectName(QStringLiteral("picdownload"));
    picdownload->setFrameShape(QFrame::Box);
    picdownload->setGeometry(20, 20, 500, 330);
    picdownload->setAutoFillBackground(true);
    QWidget* p = picdownload;

    Label12 = label(QStringLiteral("1/4h-Daten von Steuerung herunterladen. Eine Online-Verbindung zur Steuerung "
                                        "muß bestehen. Bitte Start- und Enddatum eintragen, dann \"Download starten\"."),
                         p, QStringLiteral("Label12"), {10, 5, 480, 40});
    Label12->setWordWrap(true);
    Label14 = label(QStringLiteral("Tag"), p, QStringLiteral("Label14"), {95, 48, 50, 16});
    Label15 = label(QStringLiteral("Monat"), p, QStringLiteral("Label15"), {150, 48, 50, 16});
    Label16 = label(QStringLiteral("Jahr"), p, QStringLiteral("Label16"), {205, 48, 70, 16});
    Label13 = label(QStringLiteral("Startdatum:"), p, QStringLiteral("Label13"), {10, 66, 80, 22});
    Label17 = label(QStringLiteral("Stopdatum:"), p, QStringLiteral("Label17"), {10, 96, 80, 22});
    cbodatstart = dateBox(p, QStringLiteral("cbodatstart"), {95, 66, 50, 22});
    cbomonstart = dateBox(p, QStringLiteral("cbomonstart"), {150, 66, 50, 22});
    cbojahrstart = dateBox(p, QStringLiteral("cbojahrstart"), {205, 66, 70, 22});
    cbodatstop = dateBox(p, QStringLiteral("cbodatstop"), {95, 96, 50, 22});
    cbomonstop = dateBox(p, QStringLiteral("cbomonstop"), {150, 96, 50, 22});
    cbojahrstop = dateBox(p, QStringLiteral("cbojahrstop"), {205, 96, 70, 22});

    Frame1 = new QFrame(p);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setGeometry(290, 60, 190, 62);
    // Both buttons share Frame1 as their parent, so Qt makes them mutually exclusive. Index 0 is
    // 4h packets and index 1 is 1/4h packets.
    optuebertrag[0] = new QRadioButton(QStringLiteral("4h Pakete"), Frame1);
    optuebertrag[1] = new QRadioButton(QStringLiteral("1/4h Pakete"), Frame1);
    for (int i = 0; i < 2; ++i) {
        optuebertrag[i]->setObjectName(QStringLiteral("optuebertrag%1").arg(i));
        optuebertrag[i]->setGeometry(8, 6 + 26 * i, 170, 22);
        platform::onEvent(optuebertrag[i], &QRadioButton::clicked, this, [this, i] { optuebertrag_Click(i); });
    }

    checkauflegen = checkBox(p, QStringLiteral("checkauflegen"), {10, 130, 20, 20});
    Label53 = label(QStringLiteral("Auflegen wenn Fertig"), p, QStringLiteral("Label53"), {32, 130, 200, 20});
    // Starts empty; the session fills it through setStatus.
    labstatus = label({}, p, QStringLiteral("labstatus"), {10, 158, 480, 20});
    download = button(QStringLiteral("Download starten"), p, QStringLiteral("download"), {10, 184, 140, 26});
    closedathol = button(QStringLiteral("Schließen"), p, QStringLiteral("closedathol"), {350, 184, 140, 26});
    // Read-only and hidden until the session calls showCaptureBox(true).
    txtempf = new QPlainTextEdit(p);
    txtempf->setObjectName(QStringLiteral("txtempf"));
    txtempf->setReadOnly(true);
    txtempf->setTabChangesFocus(true);
    txtempf->setGeometry(10, 218, 480, 104);
    txtempf->hide();
    picdownload->hide();
    movablePanels.attach(picdownload);

    // Label58 is placed on the parent, not on the panel, so the watchdog's file number can show
    // even when the download panel is hidden.
    Label58 = label({}, parent, QStringLiteral("Label58"), {560, 645, 120, 20});
    Label58->hide();

    platform::onEvent(download, &QPushButton::clicked, this, [this] { download_Click(); });
    platform::onEvent(closedathol, &QPushButton::clicked, this, [this] { closedathol_Click(); });
}

// --- handlers ------------------------------------------------------------------------------------------------------

void frmgrafick::opendathol_Click()
{
    if (closed_)
        return;
    // Opening the panel leaves duration-curve mode and greys its button.
    durationCurveMode = false;
    setBackColour(comdauer, QColor(224, 224, 224));

    picdownload->show();
    picdownload->raise();
    // Clearing the receive box can leave the window closed, so closed_ is checked again before the
    // controls are touched.
    kovar::moduleState().captureClearPending = true;
    clearReceiveBox();
    if (closed_)
        return;

    // Any packetMode of 1 or more selects 1/4h packets. Calling the handler writes the mode back,
    // so packetMode 2 becomes 1 and is stored with the archive.
    const int mode = packetMode >= 1 ? 1 : 0;
    optuebertrag[mode]->setChecked(true);
    optuebertrag_Click(mode);

    fill(cbodatstart, 1, 31);
    fill(cbodatstop, 1, 31);
    fill(cbomonstart, 1, 12);
    fill(cbomonstop, 1, 12);
    // Ten years are listed: start year Y gives Y to Y+9.
    fill(cbojahrstart, archiveStartYear(), archiveStartYear() + 9);
    fill(cbojahrstop, archiveStartYear(), archiveStartYear() + 9);
    // Both the start and stop fields default to today.
    const QDate today = platform::Clock::today();
    for (QComboBox* box : {cbodatstart, cbodatstop})
        box->setCurrentText(QString::number(today.day()));
    for (QComboBox* box : {cbomonstart, cbomonstop})
        box->setCurrentText(QString::number(today.month()));
    for (QComboBox* box : {cbojahrstart, cbojahrstop})
        box->setCurrentText(QString::number(today.year()));
}

void frmgrafick::optuebertrag_Click(int Index)
{
    // packetMode is updated even without an open archive; only the stored choice needs one.
    packetMode = int16_t(Index);
    // The choice is kept with the archive.
    if (archive.isOpen())
        archive.setPacketMode(Index);
}

void frmgrafick::download_Click()
{
    // One download at a time.
    if (closed_ || kovar::moduleState().captureMode)
        return;
    Operation running(*this);
    const std::optional<QByteArray> range =
        kovar::DownloadSession::dateRange(cbodatstart->currentText(), cbomonstart->currentText(),
                                          cbojahrstart->currentText(), cbodatstop->currentText(),
                                          cbomonstop->currentText(), cbojahrstop->currentText());
    if (!range) {
        // The plant is reported and the line hung up before Unload, because the window is gone
        // afterwards.
        if (openedByCollection_) {
            // Nobody answers a box in the collection: the plant is reported and the line given up.
            report(" Fehlerhafte Eingabe!");
            // The plant's connection is on the line its entry was dialled on.
            downloadHost_->startHangUp(kovar::collectionEntryLine().value_or(kovar::selectedLine()));
            Unload();
            return;
        }
        platform::msgBox(QStringLiteral("Fehlerhafte Eingabe!"), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        return;
    }
    const kovar::ModuleState& ms = kovar::moduleState();
    // A request from the controller takes precedence over the collection, and the collection over
    // a download started by hand.
    const kovar::DownloadKind kind = ms.graphicsRequested ? kovar::DownloadKind::Requested
                                     : openedByCollection_ ? kovar::DownloadKind::Automatic
                                                           : kovar::DownloadKind::ByHand;
    // A range that starts after its stop is never sent: the controller would only ask for it again.
    if (kovar::DownloadSession::startsAfterStop(*range)) {
        // Automatic downloads end as "nothing new" so the run can go on; a user sees the reason in
        // the status line instead.
        if (kind == kovar::DownloadKind::Automatic)
            downloadSession_->endWithNothingNew();
        else
            labstatus->setText(kovar::DownloadSession::kStartAfterStop);
        return;
    }
    // The collection's download is a step of the run, which owns the line.
    downloadSession_->requestDownload(kind, *range,
                                      kind == kovar::DownloadKind::Automatic ? kovar::collectionRunHold() : nullptr);
}

void frmgrafick::txtempf_Change()
{
    if (closed_)
        return;
    Operation running(*this);
    // Each change of the receive box hands the new input to the session.
    downloadSession_->dispatch();
}

void frmgrafick::Timer4_Timer()
{
    if (closed_)
        return;
    Operation running(*this);
    // Every tick runs the watchdog, unless the window has already been closed.
    downloadSession_->watchdogTick();
}

void frmgrafick::Timer5_Timer()
{
    if (closed_)
        return;
    Operation running(*this);
    // Each tick advances the sequencer that sends the requested ranges.
    downloadSession_->sequencerTick();
}

void frmgrafick::closedathol_Click()
{
    if (closed_)
        return;
    Operation running(*this);
    // Order matters here: the panel is hidden, the capture ended, the sequencer stopped and the
    // box cleared, and only then is closed_ rechecked, because clearing can close the window.
    picdownload->hide();
    txtempf->hide();
    downloadSession_->endCapture();
    // No range goes out after the capture has ended; the watchdog runs on.
    downloadSession_->stopSequencer();
    clearReceiveBox();
    if (closed_)
        return;
    setFileChoiceEnabled();
    // A false result from the evaluation stops here and skips the redraw.
    if (!evaluateFormulasAndGoOn(EvaluationCaller::ByHand))
        return;
    RefreshChannelsAndRedraw();
}
