#pragma once

#include "controller-sim/OutputScript.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace sim {

class SimController;

// The controller's receive programs for files sent in acknowledged frames: "EMPFB1", "EMPFB2", "EMPFB3" (text
// frames of 985 data bytes with a position, or 992 without), "EMPFWEITER" (text frames from a reported position on),
// "EMPFB2BIN" and "EMPFBATB2BIN" (byte pairs, 492 bytes a frame), "EMPFTY" and "EMPFTY2" (TY frames of 65536 or 8192
// bytes with a running sum). Decoded here with this side's own reading of the frames: every position, sum and mark is
// checked, the padding zeros are counted, the file is rebuilt (a frame sent again after it was taken is not stored
// twice), and each frame is answered "OKK" or "ERR" as the script says. A trailer that comes before its frame is
// complete (the terminal's "Abbrechen") marks the transfer aborted.
class TransferReceiver : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        Err,     // answer "ERR" (the frame is not stored)
        Spoil,   // one data byte arrives changed, as by line noise: the check fails and the answer is "ERR"
        Silence, // no answer (the frame counts as lost)
        Late,    // stored, answered "OKK" only once the terminal has begun to send something again (after its
                 // time-out); meant for a frame that is not the last
        Announce, // answered "NEUV2.0" as a late announcement would arrive (not stored)
    };
    enum class Announce { AtOnce, Late, Never };

    struct Script {
        // "NEUV2.0" after a start command: at once, after announceDelayMs, or never.
        Announce announce = Announce::AtOnce;
        int announceDelayMs = 0;
        // Zeros the terminal sends after a last text frame beyond N - n (binary: pairs beyond 492 - n).
        int extraPadding = 0;
        // The answer to "EMPFWEITER": "%08d" of the position and "Fortsetzung Datei"; a text of its own; or none.
        std::optional<qint64> resumePosition;
        std::optional<QByteArray> resumeText;
        // Faults by frame number (1 = the first frame of a transfer; each applies to that frame's first sending).
        QMap<int, Fault> faults;
        // Every answer is cut this way on its way out.
        Cut answerCut;
    };

    enum class Kind { Text, Binary, Ty };

    struct Session {
        QByteArray command;
        Kind kind = Kind::Text;
        bool newLayout = true;   // text frames: the layout the frames came in
        bool layoutKnown = false;
        qint64 startOffset = 0;  // a resumed transfer rebuilds the file from here on
        QByteArray rebuilt;
        int framesTaken = 0;
        int repeatsTaken = 0;    // frames sent again after they were taken (answered "OKK", not stored)
        int errAnswers = 0;
        int lastFramePadding = -1; // zeros ("F" for TY) after the last frame's data, as received
        int zerosAfterEnd = 0;   // zeros that came after the transfer ended
        bool complete = false;
        bool aborted = false;
        QStringList problems;    // frames that did not check out, in words
    };

    // Takes the transfer commands of `controller`, except those in `leave` (answered otherwise).
    explicit TransferReceiver(SimController& controller, const QList<QByteArray>& leave = {}, QObject* parent = nullptr);

    Script script;

    const QList<Session>& sessions() const { return sessions_; }
    // The newest session; nullptr before the first.
    const Session* last() const { return sessions_.isEmpty() ? nullptr : &sessions_.last(); }

Q_SIGNALS:
    void frameAnswered(const QByteArray& answer);
    void sessionEnded();

private:
    void start(const QByteArray& command);
    bool take(char byte);
    void checkText();
    void checkBinary();
    void checkTy();
    void frameDoneText(QByteArray data, qint64 claimedSum, qint64 position, bool last, int padding);
    // The scripted fault of the frame that begins where the taken file ends, once per frame; it is kept for
    // frameDone.
    Fault faultFor();
    // Takes or refuses the frame just read: `start` is the file offset of its first byte, `ok` whether its fields
    // checked out.
    void frameDone(const QByteArray& data, qint64 start, bool ok, bool last, int padding, const QString& problem);
    void answer(const QByteArray& text);
    void end(bool aborted);
    Session& session() { return sessions_.last(); }

    SimController& controller_;
    QList<Session> sessions_;
    bool active_ = false;
    bool swallowZeros_ = false;
    int frameNumber_ = 0;      // frames seen, first sendings
    qint64 accepted_ = 0;      // file bytes taken, counted from the start of the file
    qint64 lastFrameStart_ = -1;
    QByteArray lastFrameData_;
    quint64 tySum_ = 0;        // the running sum through the last taken frame
    int frameSize_ = 0;
    QByteArray buf_;
    int trailingZeros_ = 0;
    QSet<int> faultsUsed_;
    Fault pendingFault_ = Fault::None;
    bool lateAnswer_ = false;
};

} // namespace sim
