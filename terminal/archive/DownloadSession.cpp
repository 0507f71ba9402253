#include "archive/DownloadSession.h"

#include "shared/CollectionRunLog.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBookHooks.h"

#include "platform/FormTimer.h"
#include "platform/Text.h"

#include <cstring>

namespace kovar {

namespace {

constexpr char kEsc = '\x1b';
constexpr qsizetype kMarkerLength = DownloadBlockDecoder::kMarkerLength;

// The head holds all that an init block and the rest behind it are read for; a capture cut behind its head is
// longer than any record block, also after an init block was taken from its front.
constexpr int kMaxChannels = DownloadBlockDecoder::kMaxChannels;
static_assert(DownloadSession::kCaptureHead >= 2 * DownloadBlockDecoder::initBlockReadLength(kMaxChannels));
static_assert(DownloadSession::kCaptureHead - DownloadBlockDecoder::initBlockReadLength(kMaxChannels)
              > DownloadBlockDecoder::fourHourBlockLength(kMaxChannels));
static_assert(DownloadBlockDecoder::fourHourBlockLength(kMaxChannels)
              > DownloadBlockDecoder::quarterHourBlockLength(kMaxChannels));
static_assert(DownloadSession::kCaptureLimit > DownloadSession::kCaptureHead);

// A box of the date range: digits only, within [low, high]; its field with leading zeros.
std::optional<QByteArray> rangeField(const QString& text, int low, int high, int width)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 4)
        return std::nullopt;
    int v = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v < low || v > high)
        return std::nullopt;
    return QByteArray::number(v).rightJustified(width, '0');
}

} // namespace

const QString DownloadSession::kTooManyChannels = QStringLiteral("Der Regler meldet mehr Kanäle als die Datei hat.");
const QString DownloadSession::kConnectionEnded = QStringLiteral("Übertragung unvollständig: Verbindung unterbrochen");
const QString DownloadSession::kStartAfterStop =
    QStringLiteral("Startdatum liegt nach dem Stopdatum: nichts abzuholen");

DownloadSession::DownloadSession(Host& host, DownloadFields& fields, platform::FormTimer& watchdog,
                                 platform::FormTimer& sequencer)
    : host_(host), f_(fields), watchdog_(watchdog), sequencer_(sequencer)
{
}

std::optional<QByteArray> DownloadSession::dateRange(const QString& startDay, const QString& startMonth,
                                                     const QString& startYear, const QString& stopDay,
                                                     const QString& stopMonth, const QString& stopYear)
{
    const std::optional<QByteArray> fields[] = {
        rangeField(startDay, 1, 31, 2), rangeField(startMonth, 1, 12, 2), rangeField(startYear, 2000, 2099, 4),
        rangeField(stopDay, 1, 31, 2),  rangeField(stopMonth, 1, 12, 2),  rangeField(stopYear, 2000, 2099, 4),
    };
    QByteArray range;
    for (const std::optional<QByteArray>& field : fields) {
        if (!field)
            return std::nullopt;
        // Every field goes out twice.
        range += *field + *field;
    }
    return range;
}

bool DownloadSession::startsAfterStop(const QByteArray& range)
{
    // Year, month and day of each end, in the order in which the range holds them (every field twice).
    const auto date = [&range](qsizetype at) { return range.mid(at + 8, 4) + range.mid(at + 4, 2) + range.mid(at, 2); };
    return range.size() == 32 && date(0) > date(16);
}

// --- starts ----------------------------------------------------------------------------------------------------------

bool DownloadSession::begin(DownloadKind kind, const QByteArray& range, const ControllerOperationGate::Hold* under)
{
    kind_ = kind;
    range_ = range;
    errorsInARow_ = 0;
    rangeRequestsInARow_ = 0;
    gaveUp_ = false;
    ended_ = false;
    listening_ = false;
    // A step of a collection run takes a share of the run's hold: it keeps the line also when the run is stopped
    // meanwhile, until its own end. A download that still listens after a time-out takes its line back.
    if (under && under->held())
        lineHold_ = under->share(kHolder);
    else if (lineHold_.held())
        lineHold_.keepLine();
    else
        lineHold_ = ControllerOperationGate::instance().tryAcquire(kHolder);
    if (!lineHold_.held()) {
        refuseOwnedLine();
        return false;
    }
    // On the line of the run it is a step of (the line its entry was dialled on); one that a controller asked for from
    // its remote display on that controller's line, whichever line is in use; else on the line in use. Only that
    // line's end ends it, and only that line's text is captured.
    ModuleState& ms = moduleState();
    const std::optional<LinkLine> givenLine = kind == DownloadKind::Requested   ? ms.graphicsRequestLine
                                              : kind == DownloadKind::Automatic ? collectionEntryLine()
                                                                                : std::nullopt;
    line_ = lineHold_.line().value_or(givenLine.value_or(selectedLine()));
    lineHold_.endsWithConnection(line_, [this] { connectionEnded(); });
    ms.captureMode = true;
    ms.captureLine = line_;
    ms.captureClearPending = true;
    host_.showCaptureBox(true);
    return true;
}

void DownloadSession::refuseOwnedLine()
{
    switch (kind_) {
    case DownloadKind::ByHand:
        host_.tellLineBusy();
        return;
    case DownloadKind::Requested:
        host_.closeWindow();
        return;
    case DownloadKind::Automatic:
        timeOut();
        return;
    }
}

void DownloadSession::send(const QByteArray& text)
{
    host_.send(line_, text);
}

void DownloadSession::endCapture()
{
    listening_ = false;
    moduleState().captureMode = false;
    moduleState().captureLine.reset();
    lineHold_.release();
}

void DownloadSession::listen()
{
    listening_ = true;
    lineHold_.yieldLine([this] { stopListening(); });
}

void DownloadSession::resume()
{
    if (!lineHold_.keepLine()) {
        stopListening();
        return;
    }
    listening_ = false;
    ended_ = false;
    f_.idleSeconds = 0;
    watchdog_.setEnabled(true);
}

void DownloadSession::stopListening()
{
    endCapture();
    host_.showCaptureBox(false);
}

bool DownloadSession::requestDownload(DownloadKind kind, const QByteArray& range,
                                      const ControllerOperationGate::Hold* under)
{
    if (!begin(kind, range, under))
        return host_.alive();
    f_.downloadPhase = 2;
    send(QByteArray(1, '\x01'));
    if (!host_.waitTicks(15, platform::WaitKind::Pause))
        return false;
    // The connection may have ended in the wait: the request goes nowhere else.
    if (ended_)
        return true;
    if (collectQuarterHourPackets())
        f_.packetMode = 1;
    send(f_.packetMode >= 1 ? QByteArrayLiteral("DUE3\r") : QByteArrayLiteral("DUE4\r"));
    host_.setStatus(QStringLiteral("warte auf Rückmeldung"));
    if (!host_.waitTicks(8, platform::WaitKind::Answer))
        return false;
    // A controller quicker than the wait may have ended the download in it; a watchdog started now would report a
    // time-out over that end.
    if (ended_)
        return true;
    // What arrived during the waits (the echo of the request) goes with the next chunk.
    moduleState().captureClearPending = true;
    f_.idleSeconds = 0;
    f_.downloadSeconds = 0;
    watchdog_.setEnabled(true);
    return true;
}

bool DownloadSession::requestAtControllersCall(const QByteArray& range)
{
    if (!begin(DownloadKind::Requested, range, nullptr))
        return host_.alive();
    // No init block and no range: record blocks come at once.
    f_.downloadPhase = 0;
    send(QByteArray(1, '\x01'));
    if (!host_.waitTicks(3, platform::WaitKind::Pause))
        return false;
    if (ended_)
        return true;
    send(QByteArrayLiteral("DUE5\r"));
    host_.setStatus(QStringLiteral("warte auf Rückmeldung"));
    f_.idleSeconds = 0;
    f_.downloadSeconds = 0;
    watchdog_.setEnabled(true);
    return true;
}

// --- capture and dispatch ---------------------------------------------------------------------------------------------

void DownloadSession::clearCapture()
{
    capture_.clear();
    scanFrom_ = 0;
    f_.idleSeconds = 0;
}

void DownloadSession::appendCaptured(const QByteArray& chunk)
{
    if (listening_)
        resume();
    capture_.append(chunk);
    f_.idleSeconds = 0;
}

std::optional<DownloadSession::Found> DownloadSession::nextMarker()
{
    const char* const d = capture_.constData();
    const qsizetype n = capture_.size();
    qsizetype i = scanFrom_;
    while (i < n) {
        const void* hit = std::memchr(d + i, kEsc, size_t(n - i));
        if (!hit)
            break;
        const qsizetype p = static_cast<const char*>(hit) - d;
        const qsizetype available = n - p;
        if (available < kMarkerLength) {
            // The rest of a marker may still come: the search goes on from here with the next chunk.
            const bool begun = (available < 2 || d[p + 1] == kEsc) && (available < 3 || d[p + 2] == 'D');
            if (begun) {
                scanFrom_ = p;
                return std::nullopt;
            }
        } else if (d[p + 1] == kEsc && d[p + 2] == 'D' && d[p + 3] >= '4' && d[p + 3] <= '7') {
            static constexpr Marker kinds[] = {Marker::D4, Marker::D5, Marker::D6, Marker::D7};
            return Found{p, kinds[d[p + 3] - '4']};
        }
        i = p + 1;
    }
    scanFrom_ = n;
    return std::nullopt;
}

QByteArray DownloadSession::takeCapture(qsizetype end)
{
    QByteArray before = std::move(capture_);
    capture_ = before.mid(end);
    before.truncate(end);
    scanFrom_ = 0;
    return before;
}

void DownloadSession::dispatch()
{
    // A chunk that arrives while a marker is handled (inside the wait before an "ER") is handled after it, in order.
    if (dispatching_)
        return;
    dispatching_ = true;
    while (host_.alive()) {
        const std::optional<Found> found = nextMarker();
        if (!found)
            break;
        handle(found->marker, takeCapture(found->at + kMarkerLength));
    }
    trimCapture();
    dispatching_ = false;
}

void DownloadSession::trimCapture()
{
    // No marker begins before scanFrom_, and the search goes on from there: the bytes that come together at the cut
    // are never searched again, so the cut makes no marker.
    if (capture_.size() <= kCaptureLimit || scanFrom_ <= kCaptureHead)
        return;
    capture_.remove(kCaptureHead, scanFrom_ - kCaptureHead);
    scanFrom_ = kCaptureHead;
}

void DownloadSession::handle(Marker marker, QByteArray before)
{
    // After the tenth "ER" in a row nothing is answered any more; only the end is taken.
    if (gaveUp_ && marker != Marker::D4)
        return;
    switch (marker) {
    case Marker::D7:
        // The controller asks for the range again; the stale block buffer is parsed first.
        parseBlock(false);
        if (!host_.alive())
            return;
        if (++rangeRequestsInARow_ > kRangeRepeats) {
            gaveUp_ = true;
            timeOut();
            return;
        }
        f_.downloadPhase = 1;
        sequencer_.setEnabled(true);
        return;
    case Marker::D6:
        f_.downloadPhase = 0;
        return;
    case Marker::D5:
        blockBuffer_ = std::move(before);
        parseBlock(true);
        if (!host_.alive())
            return;
        if (f_.downloadPhase == 1) {
            // A block while the range is pending is dropped; an init block is awaited again.
            sequencer_.setEnabled(false);
            f_.downloadPhase = 2;
        }
        return;
    case Marker::D4:
        endDownload();
        return;
    }
}

void DownloadSession::parseBlock(bool receivedBlock)
{
    DownloadTarget target = host_.target();
    const int n = target.controllerChannelCount ? target.controllerChannelCount->toInt(0) : 0;
    const BlockResult r = DownloadBlockDecoder::decode(blockBuffer_, f_.downloadPhase, f_.packetMode, n, target);
    switch (r.outcome) {
    case BlockOutcome::Ignored:
        return;
    case BlockOutcome::InitAccepted:
        host_.setStatus(r.status);
        // What followed the last name stays in the buffer until the sequencer empties it.
        blockBuffer_.remove(0, r.consumed);
        send(QByteArrayLiteral("OK"));
        errorsInARow_ = 0;
        sequencerTicks_ = 4;
        sequencer_.setEnabled(true);
        return;
    case BlockOutcome::Records:
        f_.newRecordCount += r.storedRecords;
        host_.setStatus(r.status);
        blockBuffer_.clear();
        send(QByteArrayLiteral("OK"));
        errorsInARow_ = 0;
        rangeRequestsInARow_ = 0;
        return;
    case BlockOutcome::TooManyChannels:
        blockBuffer_.clear();
        refuseTooManyChannels();
        return;
    case BlockOutcome::TransmissionError:
        // What was stored before the fault stays, and counts.
        f_.newRecordCount += r.storedRecords;
        blockBuffer_.clear();
        host_.setStatus(QStringLiteral("ÜBERTRAGUNGSFEHLER"));
        if (!host_.waitTicks(1, platform::WaitKind::Pause))
            return;
        send(QByteArrayLiteral("ER"));
        // A controller whose blocks never fit (another channel count) would be answered "ER" for ever.
        if (receivedBlock && ++errorsInARow_ >= kErrorsBeforeTimeout) {
            gaveUp_ = true;
            timeOut();
        }
        return;
    }
}

// --- sequencer and watchdog -------------------------------------------------------------------------------------------

void DownloadSession::sendRange()
{
    // Twelve sends: day, day, month, month, year, year of the start, then of the stop.
    static constexpr int widths[] = {2, 2, 2, 2, 4, 4, 2, 2, 2, 2, 4, 4};
    if (range_.isEmpty())
        return;
    qsizetype at = 0;
    for (int w : widths) {
        send(range_.mid(at, w));
        at += w;
    }
}

void DownloadSession::sequencerTick()
{
    --sequencerTicks_;
    if (sequencerTicks_ == 3) {
        host_.setStatus(QStringLiteral("lösche Textfeld"));
        f_.downloadPhase = 1;
        blockBuffer_.clear();
    } else if (sequencerTicks_ < 3) {
        host_.setStatus(QStringLiteral("sende Zeitraum"));
        sendRange();
        host_.refreshChannels();
        sequencer_.setEnabled(false);
    }
}

void DownloadSession::stopSequencer()
{
    sequencer_.setEnabled(false);
}

void DownloadSession::watchdogTick()
{
    ++f_.idleSeconds;
    ++f_.downloadSeconds;
    if (kind_ == DownloadKind::Automatic) {
        ModuleState& ms = moduleState();
        ms.shownFileNumber = ms.sharedFileNumber;
        host_.showWatchdog(QStringLiteral("%1  Timeout %2s").arg(f_.downloadSeconds).arg(f_.idleSeconds),
                           QStringLiteral("Dateinr. ") + ms.sharedFileNumber.toString());
    }
    if (f_.idleSeconds > kIdleSecondsAllowed)
        timeOut();
}

// --- ends -------------------------------------------------------------------------------------------------------------

LinkLine DownloadSession::collectionLine() const
{
    // The plant's connection is on the line its entry was dialled on, also when no download started (nothing new).
    return collectionEntryLine().value_or(line_);
}

void DownloadSession::endCollection(const QByteArray& text)
{
    host_.writeToTerminal(CollectionRunLog::terminalLine(text));
    CollectionRunLog::append(CollectionRunLog::entry(text + "   " + moduleState().shownFileNumber.toBytes()));
    host_.startHangUp(collectionLine());
    host_.closeWindow();
}

void DownloadSession::timeOut()
{
    endUnfinished(QStringLiteral("Timeout (keine Reaktion)"));
}

void DownloadSession::connectionEnded()
{
    // Called by the gate while the link ends the connection (a hang-up may go on behind it): a download that listens
    // after its time-out stops listening; what is left to do of a download that ended before, or of one whose capture
    // is over already, is nothing.
    if (listening_) {
        stopListening();
        return;
    }
    if (ended_)
        return;
    endUnfinished(kConnectionEnded);
}

void DownloadSession::endUnfinished(const QString& status)
{
    ended_ = true;
    host_.setStatus(status);
    watchdog_.setEnabled(false);
    // No range goes out any more: it would go into whatever owns the line next.
    sequencer_.setEnabled(false);
    // A download by hand that timed out listens on (its panel stays open with the status); every other end gives the
    // line back at once, and with it the capture: the next owner's answers (a modem's "OK", a visualisation's block)
    // must reach it.
    if (kind_ == DownloadKind::ByHand && status != kConnectionEnded && !gaveUp_) {
        listen();
        return;
    }
    endCapture();
    switch (kind_) {
    case DownloadKind::Requested:
        host_.closeWindow();
        return;
    case DownloadKind::Automatic:
        host_.restoreViewDate();
        endCollection(" ABBRUCH (Timeout)");
        return;
    case DownloadKind::ByHand:
        // The panel stays open with its status; what the controller sends now goes to the terminal window.
        host_.showCaptureBox(false);
        return;
    }
}

void DownloadSession::refuseTooManyChannels()
{
    ended_ = true;
    host_.setStatus(QStringLiteral("ÜBERTRAGUNGSFEHLER"));
    endCapture();
    host_.showCaptureBox(false);
    watchdog_.setEnabled(false);
    sequencer_.setEnabled(false);
    switch (kind_) {
    case DownloadKind::ByHand:
        host_.tellTooManyChannels();
        return;
    case DownloadKind::Requested:
        host_.closeWindow();
        return;
    case DownloadKind::Automatic: {
        // The init block may come before the watchdog's first second has shown the file number: the line takes it as
        // the watchdog would.
        ModuleState& ms = moduleState();
        ms.shownFileNumber = ms.sharedFileNumber;
        host_.restoreViewDate();
        endCollection(' ' + platform::toCp1252(kTooManyChannels));
        return;
    }
    }
}

void DownloadSession::finishCollection()
{
    host_.restoreViewDate();
    host_.evaluateFormulas();
    const QByteArray n = QByteArray::number(f_.newRecordCount);
    host_.writeToTerminal(CollectionRunLog::terminalLine(
        f_.newRecordCount >= 2 ? " FERTIG! " + n + " neue 1/4h-Daten " : " FERTIG! " + n + "!!!!!!!!!! neue 1/4h-Daten "));
    CollectionRunLog::append(
        CollectionRunLog::downloadDone(f_.newRecordCount, moduleState().shownFileNumber.toBytes()));
    host_.startHangUp(collectionLine());
    host_.closeWindow();
}

void DownloadSession::endWithNothingNew()
{
    kind_ = DownloadKind::Automatic;
    range_.clear();
    ended_ = true;
    // No watchdog has shown a file number yet: the entry takes it as the watchdog would.
    ModuleState& ms = moduleState();
    ms.shownFileNumber = ms.sharedFileNumber;
    host_.setStatus(kStartAfterStop);
    finishCollection();
}

void DownloadSession::endDownload()
{
    ended_ = true;
    host_.setStatus(QStringLiteral("Übertragung fertig!"));
    host_.showCaptureBox(false);
    endCapture();
    watchdog_.setEnabled(false);
    // No range goes out after the end.
    sequencer_.setEnabled(false);
    send(QByteArray(1, '\x08'));
    switch (kind_) {
    case DownloadKind::Requested:
        host_.evaluateFormulas();
        host_.closeWindow();
        return;
    case DownloadKind::Automatic:
        finishCollection();
        return;
    case DownloadKind::ByHand:
        if (!host_.hangUpWhenDone())
            return;
        host_.startLateHangUp(line_);
        host_.normaliseViewDate();
        host_.evaluateFormulas();
        host_.closeWindow();
        return;
    }
}

} // namespace kovar
