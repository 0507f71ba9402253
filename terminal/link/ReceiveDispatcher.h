#pragma once

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>

namespace kovar {

enum class Transport { Tcp, Serial };

// Received chunks are handed to the chain from posted events, one chunk per event, not from inside the transport's
// own signal: so a modal window or a wait opened inside the chain runs a nested event loop that still delivers the
// next chunks (Qt does not emit readyRead again inside its own slot). Each chunk is handled completely, nested ones
// first. While the gate is held (the LOG write-error question is open), chunks wait in arrival order and are handled
// after it, one at a time. What waits behind the gate is bounded: beyond kHeldLimit bytes the oldest waiting chunks
// are dropped, so that a controller that goes on sending while the question stays open costs no more memory.
class ReceiveDispatcher : public QObject {
    Q_OBJECT
public:
    using Chain = std::function<void(const QByteArray& chunk, Transport transport)>;

    static constexpr qsizetype kHeldLimit = 4 * 1024 * 1024;

    explicit ReceiveDispatcher(QObject* parent = nullptr);

    void setChain(Chain chain) { chain_ = std::move(chain); }

    // Queues a chunk; it is handled from the event loop.
    void post(const QByteArray& chunk, Transport transport);

    // Chunks not handled yet (held back or not yet reached by the event loop).
    int pending() const { return int(queue_.size()); }
    // Their bytes.
    qsizetype pendingBytes() const { return queuedBytes_; }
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
    };
    void schedule(int events);
    void deliverOne();

    Chain chain_;
    std::deque<Item> queue_;
    qsizetype queuedBytes_ = 0;
    int scheduled_ = 0;
    int holds_ = 0;
};

} // namespace kovar
