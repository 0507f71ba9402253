#pragma once

#include "archive/DownloadBlockDecoder.h"

#include "shared/ControllerOperationGate.h"

#include "platform/Wait.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {
class FormTimer;
}

namespace kovar {

// The fields of a quarter-hour download that the evaluation window shows and its opening presets.
struct DownloadFields {
    int16_t packetMode = 1;    // 0 four-hour packets ("DUE4"), 1 quarter-hour packets ("DUE3")
    int16_t downloadPhase = 0; // 2 an init block is expected, 1 no block (the range is pending), 0 record blocks
    int32_t newRecordCount = 0; // records stored by the running download
    // Seconds since the capture last changed, and since the watchdog started.
    int64_t idleSeconds = 0;
    int64_t downloadSeconds = 0;
};

// How a download was started; it decides how the download ends.
enum class DownloadKind {
    ByHand,    // "Download starten" in a window the user opened
    Automatic, // in a window the automatic collection opened
    Requested, // at the controller's request ("DUE5")
};

// The terminal's side of a quarter-hour download, without the window: the capture, the marker dispatcher, the answers
// to each block, the date-range sequencer, the watchdog and the ends of a download.
//
// Capture. While the link captures, every received chunk is appended here (the window's receive box txtempf). Only
// the new chunk and the bytes of a marker begun before it are searched. Markers (ESC ESC "D4" .. "D7") are handled
// in the order in which they stand; the text behind a marker starts the next capture, so a block begun in the chunk
// of ESC ESC "D6" is kept, and a last block sent together with ESC ESC "D4" ends the download at once.
//
// - D7: the block buffer (txtausw) is parsed as it stands (normally answered "ER"), the phase becomes 1 and the
//   sequencer sends the date range again. A controller that refuses the range for ever would be sent it for ever:
//   the range goes out again at most kRangeRepeats times in a row (records stored start the count anew); the next
//   ESC ESC "D7" ends the download as a time-out would.
// - D6: record blocks follow (phase 0).
// - D5: the capture up to the marker is the block; it is parsed by the phase and answered. A block that comes while
//   the range is pending is dropped and an init block is awaited again.
// - D4: the end.
//
// A capture that grows past kCaptureLimit without a marker can no longer be a whole block: what stands behind its
// first kCaptureHead characters is dropped as it comes, so that such text costs neither memory nor time beyond what
// it takes to look at it once. The block it ends reads as it would have whole: an init block is read from its front,
// which the head holds, and a block cut behind its head is still longer than any record block.
//
// The handling of one marker may wait (the tenth of a second before an "ER"); text received meanwhile is handled
// after it, in order. A block answered "ER" ten times in a row ends the download as a time-out would, and what the
// controller sends after that is no longer answered.
//
// Sequencer (Timer5, 500 ms, a counter of its own): 0.5 s after "OK" to an init block the block buffer is emptied
// and the phase set to 1, 1.0 s after it the twelve fields of the range are sent; after ESC ESC "D7" the range goes
// out at the next tick.
//
// Watchdog (Timer4, 1 s): more than 15 s without received text ends the download as a time-out.
//
// The line. A download owns the line (ControllerOperationGate) from its start, before its Ctrl-A, to the end of its
// capture: nothing of the terminal's own (a visualisation's "v", say) goes into its exchange. A start that finds the
// line owned by another operation sends nothing: by hand it says so, at the controller's request the window closes,
// in the collection the plant ends as timed out. The collection's download runs under a share of the run's hold, so
// that an "Abbruch" of the run leaves the line owned until the download's end.
//
// However it ends, the download gives the line back at once: its end mark, a refused init block, closing the panel
// or the window, the watchdog's time-out, and its connection ending (a hang-up, the socket or the port closed, on its
// own line), which ends it as a time-out would, with the status kConnectionEnded. No range goes out after such an end.
//
// A download by hand that timed out keeps listening: the panel stays open with "Timeout (keine Reaktion)" and the
// capture goes on, while the line counts as free. When its controller sends again, the download takes the line back
// and goes on where it was (its blocks stored and answered, ESC ESC "D4" ending it with Chr(8)); the watchdog watches
// it anew. It stops listening when the panel or the window closes, when anything else takes the line (an operation,
// or a text the terminal sends of its own accord), and with its connection.
class DownloadSession {
public:
    // What the download needs of its window.
    class Host {
    public:
        virtual ~Host() = default;
        // The download's bytes, on the line it runs on whatever line is in use meanwhile.
        virtual void send(LinkLine line, const QByteArray& text) = 0;
        // labstatus.
        virtual void setStatus(const QString& text) = 0;
        // A wait of n ticks of 100 ms with events running, of its kind (a pause or a wait for an answer); false when
        // the window closed meanwhile.
        virtual bool waitTicks(int n, platform::WaitKind kind) = 0;
        // The window is still open: after a close nothing of it may be touched.
        virtual bool alive() const = 0;
        // Where blocks are stored: the archive open in the window.
        virtual DownloadTarget target() = 0;
        virtual void showCaptureBox(bool shown) = 0;
        // RefreshChannelsAndRedraw, after the range has gone out.
        virtual void refreshChannels() = 0;
        virtual void evaluateFormulas() = 0;
        // The chart date saved before an automatic download, put back and repaired.
        virtual void restoreViewDate() = 0;
        virtual void normaliseViewDate() = 0;
        // Bytes for the terminal window, inserted at its caret (which then goes to the end).
        virtual void writeToTerminal(const QByteArray& text) = 0;
        // Label33 and Label58, shown during an automatic download.
        virtual void showWatchdog(const QString& seconds, const QString& fileNumber) = 0;
        // The controller has more channels than the archive (a download by hand).
        virtual void tellTooManyChannels() = 0;
        // Another operation owns the line (a download by hand that sends nothing).
        virtual void tellLineBusy() = 0;
        // checkauflegen is ticked.
        virtual bool hangUpWhenDone() const = 0;
        // The main window's Timer20 (hang-up a second later) and Timer31 (remote operation ended, hang-up 20 s later),
        // armed for the connection on the download's line.
        virtual void startHangUp(LinkLine line) = 0;
        virtual void startLateHangUp(LinkLine line) = 0;
        // Closes the window with saving.
        virtual void closeWindow() = 0;
    };

    static const QString kTooManyChannels;
    // labstatus when the connection ended under a download.
    static const QString kConnectionEnded;
    // labstatus when the range's start lies after its stop.
    static const QString kStartAfterStop;
    static constexpr qsizetype kCaptureHead = 32 * 1024;
    static constexpr qsizetype kCaptureLimit = 64 * 1024;
    static constexpr int kErrorsBeforeTimeout = 10;
    static constexpr int kRangeRepeats = 5;
    static constexpr int kIdleSecondsAllowed = 15;
    static inline const QString kHolder = QStringLiteral("frmgrafick.download_Click");

    DownloadSession(Host& host, DownloadFields& fields, platform::FormTimer& watchdog, platform::FormTimer& sequencer);

    // The date range from the six boxes: digits only, day 1..31, month 1..12, year 2000..2099; the 32 characters
    // of the twelve fields (each field twice), or nothing when a box holds anything else.
    static std::optional<QByteArray> dateRange(const QString& startDay, const QString& startMonth,
                                               const QString& startYear, const QString& stopDay,
                                               const QString& stopMonth, const QString& stopYear);

    // The range of dateRange() starts on a later day than it stops: there is nothing to ask for.
    static bool startsAfterStop(const QByteArray& range);

    // An automatic download whose range starts after its stop (the archive already holds every day up to the stop):
    // nothing is requested, and the download ends as a finished one with no new records.
    void endWithNothingNew();

    // A start with "DUE3" or "DUE4" (by hand, or in the collection): capture on, Ctrl-A, 1.5 s, the request (quarter-
    // hour packets when the phone book asks for them), 0.8 s, the capture so far dropped, the watchdog on. `range`
    // is sent after the init block and after every ESC ESC "D7". A download that a quick controller ended during
    // the last wait starts no watchdog. `under`: the hold of the collection run this download is a step of. False when
    // the window closed during a wait.
    bool requestDownload(DownloadKind kind, const QByteArray& range,
                         const ControllerOperationGate::Hold* under = nullptr);
    // The start at the controller's request: capture on with record blocks expected, Ctrl-A, 0.3 s, "DUE5" CR, the
    // watchdog on.
    bool requestAtControllersCall(const QByteArray& range);

    // The receive box: emptied, and a chunk appended (each a change of txtempf); dispatch() handles what the capture
    // holds.
    void clearCapture();
    void appendCaptured(const QByteArray& chunk);
    void dispatch();
    const QByteArray& capture() const { return capture_; }
    // The block buffer (txtausw).
    const QByteArray& blockBuffer() const { return blockBuffer_; }

    // Timer4 and Timer5.
    void watchdogTick();
    void sequencerTick();
    // Closing the panel: the range is no longer sent.
    void stopSequencer();
    // The capture ends (the end of the download, the panel or the window closed): the line is given up.
    void endCapture();

    DownloadKind kind() const { return kind_; }
    int sequencerTicks() const { return sequencerTicks_; }
    int errorsInARow() const { return errorsInARow_; }

private:
    void send(const QByteArray& text);
    enum class Marker { D4, D5, D6, D7 };
    struct Found {
        qsizetype at;
        Marker marker;
    };
    std::optional<Found> nextMarker();
    // The capture behind position `end`; returns what stood before it.
    QByteArray takeCapture(qsizetype end);
    // Drops the searched text beyond the capture's head once the capture is longer than its limit.
    void trimCapture();
    void handle(Marker marker, QByteArray before);
    // ParseReceivedBlock on the block buffer; `receivedBlock` is false for the stale buffer of ESC ESC "D7".
    void parseBlock(bool receivedBlock);
    void sendRange();
    // Takes the line for the download (false: another operation owns it, and the start is refused), then capture on.
    bool begin(DownloadKind kind, const QByteArray& range, const ControllerOperationGate::Hold* under);
    void refuseOwnedLine();
    // The time-out of a download by hand: the capture goes on, the line counts as free.
    void listen();
    // The controller sent again while the download listened: it owns the line again and the watchdog runs.
    void resume();
    // The listening ends: the capture ends and the line goes.
    void stopListening();
    void endDownload();
    // The end of a finished automatic download: the chart date put back, the terminal line and the run-log entry with
    // the count of new records, the hang-up and the close.
    void finishCollection();
    void timeOut();
    // The connection the download ran on has ended (the gate's hook).
    void connectionEnded();
    // The end of a download that did not finish: the watchdog and the sequencer off; the requested and automatic
    // downloads end their window, by hand the capture ends and `status` stays.
    void endUnfinished(const QString& status);
    void refuseTooManyChannels();
    // The automatic download's report of an abnormal end: the terminal line and the run-log entry with the file
    // number, then the hang-up and the close.
    void endCollection(const QByteArray& text);

    Host& host_;
    DownloadFields& f_;
    platform::FormTimer& watchdog_;
    platform::FormTimer& sequencer_;
    DownloadKind kind_ = DownloadKind::ByHand;
    QByteArray range_;
    QByteArray capture_;
    // No marker begins before this position of the capture.
    qsizetype scanFrom_ = 0;
    QByteArray blockBuffer_;
    int sequencerTicks_ = 0;
    int errorsInARow_ = 0;
    int rangeRequestsInARow_ = 0;
    bool dispatching_ = false;
    bool gaveUp_ = false;
    // The download has ended (its end marker, a refused init block, a time-out) since its start.
    bool ended_ = false;
    // A download by hand that timed out still captures, with its line yielded (listen()).
    bool listening_ = false;
    ControllerOperationGate::Hold lineHold_;
    // The line the download runs on, from its begin.
    LinkLine line_ = LinkLine::Serial;
    // The line of the collected plant's connection, for its hang-up.
    LinkLine collectionLine() const;
};

} // namespace kovar
