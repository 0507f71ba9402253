#pragma once

#include "shared/LinkLine.h"

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

namespace platform {
class ReceivedTextHeld;
}

namespace kovar {

// The line a chunk came on.
using Transport = LinkLine;

// Received chunks are handed to the chain from posted events, one chunk per event, not from inside the transport's
// own signal: so a modal window or a wait opened inside the chain runs a nested event loop that still delivers the
// next chunks (Qt does not emit readyRead again inside its own slot). Each chunk is handled completely, nested ones
// first. While the gate is held (a question asked inside the chain is open), chunks wait in arrival order and are
// handled after it, one at a time. No wait judges text it was kept from reading: while the gate is held the count of
// every wait for an answer stands still (platform::ReceivedTextHeld, platform::WaitKind), and goes on as the last
// chunk held back is taken, before its chain runs.
//
// Intake. A transport that can make its peer wait (TCP/IP) is told to stop taking text while the gate is held and
// while the chunks waiting to be handled reach the backlog bound, and to take it again once neither holds: its text
// then waits at the peer, and what waits here stays far below the held bound. A transport that cannot wait (the
// serial line) goes on posting. What waits behind the gate is bounded: the text beyond the bound is dropped, never
// silently: in its place a gap of that many characters is handed on, in order, after the text that was kept; one
// gap takes every character dropped until a chunk is kept again.
class ReceiveDispatcher : public QObject {
    Q_OBJECT
public:
    using Chain = std::function<void(const QByteArray& chunk, Transport transport)>;
    // A gap where `dropped` received characters were given up.
    using GapHandler = std::function<void(qint64 dropped)>;

    static constexpr qsizetype kHeldLimit = 4 * 1024 * 1024;
    static constexpr qsizetype kBacklogLimit = 1024 * 1024;

    explicit ReceiveDispatcher(QObject* parent = nullptr);
    ~ReceiveDispatcher() override;

    void setChain(Chain chain) { chain_ = std::move(chain); }
    void setGapHandler(GapHandler handler) { gap_ = std::move(handler); }
    // Called with true when the intake is to stop (the gate is held, or the backlog reached its bound) and with false
    // when it may go on (before the chunks that waited are handled).
    void setIntakeChanged(std::function<void(bool stop)> changed) { intakeChanged_ = std::move(changed); }
    bool intakeStopped() const { return intakeStopped_; }
    // The bound of what waits behind the gate (kHeldLimit unless set).
    void setHeldLimit(qsizetype bytes) { heldLimit_ = bytes; }
    // The backlog at which the intake stops (kBacklogLimit unless set).
    void setBacklogLimit(qsizetype bytes) { backlogLimit_ = bytes; }

    // Queues a chunk; it is handled from the event loop.
    void post(const QByteArray& chunk, Transport transport);

    // Chunks not handled yet (held back or not yet reached by the event loop).
    int pending() const { return int(queue_.size()); }
    // Their bytes.
    qsizetype pendingBytes() const { return queuedBytes_; }
    // Characters dropped behind the gate whose gap has not been handed on yet.
    qint64 droppedBytes() const { return droppedBytes_; }
    // Processes events until no chunk is pending or the gate is held. For tests and benchmarks.
    void drain();

    // Holding the gate keeps new chunks back; nested holds count.
    void hold();
    void release();
    bool held() const { return holds_ > 0; }

    // Holds the gate for the lifetime of the object.
    class Hold {
    public:
        explicit Hold(ReceiveDispatcher* d) : d_(d) { if (d_) d_->hold(); }
        ~Hold() { if (d_) d_->release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ReceiveDispatcher* d_;
    };

private:
    struct Item {
        QByteArray chunk;
        Transport transport;
        qint64 dropped = 0; // a gap: no chunk, this many characters dropped
    };
    void schedule(int events);
    void settleTextHeld();
    void deliverOne();
    void updateIntake();

    Chain chain_;
    GapHandler gap_;
    std::function<void(bool)> intakeChanged_;
    std::deque<Item> queue_;
    qsizetype queuedBytes_ = 0;
    qint64 droppedBytes_ = 0;
    qsizetype heldLimit_ = kHeldLimit;
    qsizetype backlogLimit_ = kBacklogLimit;
    int scheduled_ = 0;
    int holds_ = 0;
    // While the gate is held, and until the last of the chunks it held back (heldLeft_, at the queue's front) is taken:
    // the counts of the waits for an answer stand still.
    std::unique_ptr<platform::ReceivedTextHeld> textHeld_;
    int heldLeft_ = 0;
    bool intakeStopped_ = false;
};

} // namespace kovar
