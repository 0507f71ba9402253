#pragma once

#include "shared/ControllerOperationGate.h"
#include "shared/ScannerFlag.h"
#include "transfer/TransferFrames.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferMembers.h"
#include "transfer/TransferSupport.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kovar::transfer {

// The acknowledged transfer: a file chosen by the user goes into the controller in text, binary, resumed or TY
// frames; every frame is answered "OKK" or "ERR" and sent again on "ERR" or silence; the progress dialog shows it
// and can stop and brake it. One engine for every caller: the member record gives the caller's commands, texts and
// timing, the host its counter, link, terminal window and progress dialog.
//
// The whole transfer runs inside the call; every wait processes events, so the controller's answers (through the
// keyword scanner, which sets answerCode), the progress dialog's buttons and the caller's timers run in between.
class AckTransfer {
public:
    enum class Outcome {
        Refused,    // another operation runs, a protocol recording runs, or no link is open; nothing changed
        Cancelled,  // the file dialog was cancelled
        OpenFailed, // the file cannot be sent (not readable, too large); nothing went to the controller
        Completed,  // the last frame was taken
        Stopped,    // "Abbrechen", the port closed by its menu, the link lost, the caller's window gone
        Failed,     // an error while sending; it was shown
    };

    AckTransfer(const TransferMember& member, TransferHost& host);
    AckTransfer(const AckTransfer&) = delete;
    AckTransfer& operator=(const AckTransfer&) = delete;

    // The caller's procedure: the refusals, the file dialog, the transfer. `argument` selects the start command where
    // the member has several. `under`: the hold of a sequence that runs this transfer as one of its steps.
    Outcome run(int argument = 1, const ControllerOperationGate::Hold* under = nullptr);
    // The transfer of a file the caller chose itself (the BATRAM restore): no dialog.
    Outcome runFile(const QString& path, const ControllerOperationGate::Hold* under = nullptr);

    // The sum line's total of the last run (each file byte or pair character once).
    std::uint64_t totalSum() const { return totalSum_; }

    // Texts of this program (the refusals, the resume's failures, a file too large for the 32-bit counters, the
    // cancelled dialog).
    static const QString& BusyText;
    static const QString& RecordingText;
    static const QString& NoLinkText;
    static const QString CancelText;
    static const QString NoResumePositionText;
    static const QString BadResumePositionText;
    static const QString& TooLargeText;

private:
    std::optional<QString> chooseFile();
    // The transfer under its hold, which ends it with its connection.
    Outcome transferUnder(const ControllerOperationGate::Hold& hold, const QString& path);
    Outcome transfer(const QString& path);
    Outcome announce(const QString& path);
    bool awaitResumePosition(qint64 length, qint64& startOffset);
    Outcome sendBlockFrames(qint64 length, qint64 startOffset);
    Outcome sendTyFrames(qint64 length);
    // One attempt of a frame: its turns handed to the link, a progress mark before the data unit `mark`, the answer
    // cleared after the data. False when an error showed while its data was sent.
    bool sendFrame(const TransferFrame& frame, int mark, const QString& progressMark);
    Outcome close(Outcome outcome, bool sumKnown = true);
    // After an attempt's answer wait: "ERR" or a time-out counted, the last frame's "OKK" noted, the brake; true when
    // the frame needs no further attempt.
    bool judgeAnswer(bool last, bool& done);

    // A timed wait on the caller's counter, of its kind; false when the caller's window went meanwhile.
    bool wait(int ticks, platform::WaitKind kind, const std::function<bool()>& until = {})
    {
        return watch_.wait(ticks, kind, until);
    }
    void awaitAnswer(int ticks);
    // Before each data or padding character: events once, then again while 100 or more characters wait.
    void paceOutput();
    void send(const QByteArray& bytes);
    QByteArray readFrame(int n);
    bool showPendingError();
    Outcome stoppedOrFailed() const;

    const TransferMember& member_;
    TransferHost& host_;
    int argument_ = 1;
    QFile file_;
    TextLayout layout_ = TextLayout::New;
    std::uint64_t totalSum_ = 0;
    QString pendingError_;
    bool failed_ = false;
    TransferWatch watch_;
    // awaitingAnswer while a TY frame's answer is awaited; it ends with the transfer.
    ScannerFlag answer_;
};

} // namespace kovar::transfer
