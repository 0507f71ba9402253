#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

namespace sim {

// The simulator's delays are given as the terminal's nominal times; KOVAR_TIME_SCALE shrinks them the same way it
// shrinks the terminal's timers, so that a run at a small scale keeps the same order of events.
double timeScale();
int scaledMs(int nominalMs);

// How one piece of output is cut into chunks on its way to the terminal. Every chunk is written on its own, with a
// pause between chunks, so that the terminal receives them as separate reads.
struct Cut {
    QList<int> offsets;      // cut before each of these byte offsets (ascending; out-of-range ones are ignored)
    bool byteByByte = false; // every byte a chunk of its own
    int gapMs = 10;          // pause between two chunks

    bool cuts() const { return byteByByte || !offsets.isEmpty(); }
    static Cut none() { return {}; }
    static Cut at(QList<int> offsets, int gapMs = 10) { return Cut{std::move(offsets), false, gapMs}; }
    static Cut bytes(int gapMs = 10) { return Cut{{}, true, gapMs}; }
    // The chunks `bytes` falls into under this cut.
    QList<QByteArray> split(const QByteArray& bytes) const;
};

// An ordered queue of output: pieces (cut as asked) and pauses. Everything leaves in the order it was queued; output
// queued while earlier output is still being cut waits for it. Uncut output with nothing ahead of it leaves at once.
class OutputScript : public QObject {
    Q_OBJECT
public:
    explicit OutputScript(QObject* parent = nullptr);

    // The cut used by send() without a cut of its own.
    void setDefaultCut(const Cut& cut) { defaultCut_ = cut; }
    const Cut& defaultCut() const { return defaultCut_; }

    OutputScript& send(const QByteArray& bytes);
    OutputScript& send(const QByteArray& bytes, const Cut& cut);
    OutputScript& pause(int ms);
    // Drops everything still queued.
    void clear();
    bool idle() const { return queue_.isEmpty() && !timer_.isActive(); }

Q_SIGNALS:
    void chunk(const QByteArray& bytes);
    // The queue ran empty.
    void drained();

private:
    struct Item {
        QByteArray bytes; // empty: a pause
        int delayMs = 0;  // before this item
    };
    void pump();
    void schedule();

    Cut defaultCut_;
    QList<Item> queue_;
    QTimer timer_;
    bool pumping_ = false;
};

} // namespace sim
